// Speckle that spreads along a motor sweep: scatterers at every elevation, each frame seeing
// them through a Gaussian elevational beam, so neighbouring frames of a volume share speckle
// and a volume moved along the sweep by part of a frame can be tracked.
#pragma once

#include "tools/rf_phantom.h"

#include <vector>

class rf_sweep_speckle {
public:
    // Frames 0 .. frames - 1 of every volume; beam_frames is the beam's standard deviation,
    // shift_frames how far along the sweep each volume lies from the one before.
    rf_sweep_speckle(const rf_phantom& phantom, int frames, double beam_frames, double shift_frames);

    // The scatterers frame f of volume v sees, their amplitudes weighted by the beam.
    std::vector<phantom_scatterer> seen_by(int f, int v) const;

private:
    std::vector<phantom_scatterer> scatterers_;
    std::vector<double> elevation_;  // in frames
    double beam_, shift_;
};
