#pragma once
// Recognition of the Strain page's presets ("Fast", "Default", "Fine") in the current strain
// settings.
#include "strain/strain_preset_counts.h"

#include <cstdint>

enum class strain_preset { none, fast, standard, fine };

// The settings the recognition compares, copied from their resources.
struct strain_preset_settings {
    // Probe and sampling: rate, centre frequency and bandwidth in MHz; pixel size RES_RF_SCALE.
    double sample_rate = 0;
    double centre_freq = 0;
    double bandwidth = 0;
    double rf_scale = 0;
    // Freehand three-dimensional data: positions recorded, frames held, one frame per volume.
    bool free3d = false;
    // Regularisation.
    bool reg_smooth_el = false, reg_smooth_lat = false, reg_smooth_ax = false;
    bool reg_cont_el = true, reg_cont_lat = true, reg_cont_ax = true;
    std::int64_t reg_smooth = 0, reg_type = 2;
    // Normalisation and tracking.
    std::int64_t norm_scale = 35, normalise = 8;
    bool weighting = true, gradient_3d = true, gradient_2d = false;
    std::int64_t diff_offset = 1;
    bool track_from_top = true, track_from_zero = false;
    std::int64_t dropouts = 3;
    bool diff_3d = true, diff_2d = false, window_3d = true, window_2d = true;
    std::int64_t pweighting = 1, eweighting = 1, algorithm = 5;
    bool logcompress = false;
    std::int64_t half_cycles = 4, postfilter_algorithm = 4;
    // What tells the presets apart.
    bool latel_smooth = false;
    std::int64_t subsample = 0, skip_pixels = 0;
    bool elevational = false, lateral = false;
};

// The preset the settings equal; none when no preset fits or the probe values are unusable.
strain_preset recognise_strain_preset(const strain_preset_settings& settings);
