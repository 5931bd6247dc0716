// Synthetic RF frames of a compressed phantom with a known answer: point scatterers (many per
// resolution cell) seen through a Gaussian pulse and beam, frame k compressed by k ε from the
// probe face, each column on its own, a stiff disc straining ε/s (s times stiffer than its
// surroundings, 3 unless asked), optionally a lateral shift.
// Frames are 16-bit RF through the phantom probe's complex band-pass filter pair, or in-phase
// and quadrature pairs for a probe without one.
#pragma once

#include "strain/probe_definition.h"

#include <cstdint>
#include <vector>

struct rf_phantom {
    int vectors = 127;
    int samples = 1000;          // RF samples per vector (values per vector for I/Q pairs)
    double centre_freq = 5;      // MHz
    double sample_rate = 40;     // MHz
    double pitch = 0.03;         // cm between vectors
    double strain = 0.01;        // ε, compression per frame
    double disc_radius = 0;      // cm; 0: no disc
    double stiffness = 3;        // the disc's strain is the background's over this
    double disc_x = 1.9, disc_y = 1.0;  // cm, disc centre (lateral, depth)
    double lateral_shift = 0;    // vectors per frame, to the right
    bool iq = false;             // in-phase and quadrature pairs instead of RF
    double per_cell = 12;        // scatterers per resolution cell
    unsigned seed = 17;

    double depth_cm() const;     // depth of the last RF sample
    double cm_per_sample() const { return 154000.0 / (2e6 * sample_rate); }
};

struct phantom_scatterer {
    double x, y, amplitude;  // cm lateral, cm depth
};

std::vector<phantom_scatterer> phantom_scatterers(const rf_phantom& p);
// Frame k of the sequence, vector after vector.
std::vector<std::int16_t> phantom_frame(const rf_phantom& p, const std::vector<phantom_scatterer>& scatterers, int k);
// The probe whose sampling block (index 0) these frames fit.
probe_definition phantom_probe(const rf_phantom& p);
// Depth in cm at which a scatterer found at depth y (cm, frame k - 1) lies in frame k, the
// axial displacement being the difference; inside the disc the background strain / stiffness.
double phantom_depth_in_frame(const rf_phantom& p, double x, double y0, int k);
// The depth y0 whose material lies at depth y in frame k: the inverse of the above.
double phantom_depth_before(const rf_phantom& p, double x, double y, int k);
bool inside_disc(const rf_phantom& p, double x, double y);
