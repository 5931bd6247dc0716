#pragma once
// Recordings of the RF strain phantom as the Record page leaves them, for the strain tests and
// `qv_make_phantom --strain`: a freehand sweep whose frame k lies k spacings along z and is
// compressed by k ε, or motor volumes of F frames at fixed elevations, volume v compressed by
// v ε, a stiff sphere straining ε over its stiffness around the middle frame of every volume.
#include "tools/rf_phantom.h"

#include <wx/string.h>

#include <cstdint>
#include <string>

struct rf_phantom_recording {
    rf_phantom phantom;
    int frames = 9;                  // all frames of the recording
    int frames_in_volume = 1;        // above 1: motor volumes of that many frames
    double frame_spacing_cm = 0.02;  // along z between neighbouring frames (of a volume)
    double pixel_size_cm = 0.01;
    // Motor volumes: above 0, frames share speckle through an elevational beam of this standard
    // deviation (frames), each volume lying elevational_shift frames further along the sweep.
    double elevational_beam = 0;
    double elevational_shift = 0;
    int dropped_frame = -1;          // a frame that came through blank, every sample at `dropped_value`
    std::int16_t dropped_value = 0;  // 0 dropped; a saturated receiver's extreme
};

// The phantom's probe, installed through the probe reader as start-up reads probe files.
void install_rf_phantom_probe(const rf_phantom& p);

// Replaces the current data set by the recording and commits it, unsaved as after recording.
void make_rf_phantom_recording(const rf_phantom_recording& r);
// Makes the recording and writes its data file and image file through the program's writer,
// and the phantom's probe file (probeP.cfg) beside them.
bool write_rf_phantom_recording(const wxString& data_file_path, const rf_phantom_recording& r);

// What the strain of the recording should show, for the person who made it.
std::string rf_phantom_truth(const rf_phantom_recording& r);
