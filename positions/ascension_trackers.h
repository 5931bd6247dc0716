#pragma once
// The Ascension magnetic trackers on the serial port, one family for the layer ("Bird or
// Star"): the Flock of Birds (also with its extended-range controller), the MiniBird, the
// LaserBird, read as one sensor, and the trakSTAR, read in group mode with up to three
// named sensors (probe, reference, pointer).
#include "positions/serial_tracker.h"

#include <memory>

// Detection and set-up for the requested kind (pos_detect_t: auto, flock, mini, laser or
// star) with the probe and pointer tools (polaris_port_t values); null when not found.
std::unique_ptr<serial_tracker> probe_for_bird(serial_t& port, int kind, int probe_tool, int pointer_tool);

// A 14-bit word from its two bytes (low first; bit 7 of the low byte is the phasing bit).
std::int16_t bird_word(unsigned char low, unsigned char high);
// A position word in centimetres for a range in inches, and an angle word in degrees.
float bird_position(std::int16_t word, float range_inches);
float bird_angle(std::int16_t word);
// The farthest a reported position lies from the transmitter, in centimetres: the range on
// every axis.
double bird_reach(float range_inches);
// True when a bird's 12-byte record, followed in a group by its `address` byte (0: no
// address, a single bird), has every byte as a bird sends it.
bool bird_record_framed(const unsigned char* record, int address);
