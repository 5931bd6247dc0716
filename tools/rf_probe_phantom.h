#pragma once
// RF recordings of known content for each kind of probe, written with the probe definition file
// that describes them: a linear probe, a curved one, a steered linear probe firing at -10, 0
// and +10 degrees, and one whose frames hold demodulated (I, Q) pairs. The content is a few
// point targets, or a pair of speckle frames the second of which is displaced by a known
// shift. Point targets sit where the conversion's geometry puts them, so a test can look for
// them at computed pixels.
#include "strain/probe_definition.h"

#include <wx/string.h>

#include <cstdint>
#include <string>
#include <vector>

enum class rf_probe_kind { linear, curved, steered, iq };
enum class rf_probe_content { points, speckle_pair };

struct rf_probe_phantom {
    rf_probe_kind kind = rf_probe_kind::linear;
    rf_probe_content content = rf_probe_content::points;
    int positions = 127;          // lateral positions (vectors per angle)
    int samples = 2000;           // RF samples per vector
    double sample_rate = 40;      // MHz
    double centre_freq = 5;       // MHz
    double pitch = 0.03;          // cm between positions; the curved probe's arc length between beams
    double radius = 3;            // cm, curved probe
    double pixel_size_cm = 0.01;  // RES_RF_SCALE
    // The displacement of the pair's second frame: samples along the beam, positions across.
    int shift_samples = 3, shift_positions = 1;
    unsigned seed = 23;
};

struct rf_point_target {
    int position;   // lateral position (beam)
    int sample;     // along the beam
};

// The probe name the recording's data set and its probe file carry.
wxString rf_probe_phantom_name(rf_probe_kind kind);
// The probe definition of the phantom (as loaded, taps already scaled).
probe_definition rf_probe_phantom_probe(const rf_probe_phantom& p);
// The text of its probe*.cfg file: reading it gives rf_probe_phantom_probe.
std::string rf_probe_phantom_file_text(const rf_probe_phantom& p);
// The point targets of the points content.
std::vector<rf_point_target> rf_probe_phantom_targets(const rf_probe_phantom& p);
// The frames of the content, vector after vector (angles interleaved for the steered probe).
std::vector<std::vector<std::int16_t>> rf_probe_phantom_frames(const rf_probe_phantom& p);

// Replaces the current data set by the recording, committed and unsaved.
void make_rf_probe_recording(const rf_probe_phantom& p);
// Writes the recording as the data file, its image file and probeP.cfg beside them.
bool write_rf_probe_recording(const wxString& data_file_path, const rf_probe_phantom& p);
// What the recording holds, for the person who made it.
std::string rf_probe_phantom_truth(const rf_probe_phantom& p);

// "linear", "curved", "steered" or "iq"; false for any other word.
bool rf_probe_kind_from(const char* word, rf_probe_kind& kind);
// Writes the recording and prints what it holds; the exit status of qv_make_phantom.
int write_rf_probe_phantom(const char* output, const rf_probe_phantom& p);
