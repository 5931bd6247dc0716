// The strain settings of the resource record as the two-dimensional strain pipeline uses
// them, read once per call. Values a file may carry outside their dialog ranges are brought
// back into range here, where they are used.
#pragma once

#include "strain/strain_display.h"
#include "strain/window_estimator.h"
#include "strain/displacement_tracker.h"

struct strain_settings {
    int subsample = 5;       // at least 1
    int half_cycles = 4;     // at least 1
    bool window_2d = true;
    bool window_3d = true;   // elevational window of the 3-D pipeline
    bool elevational = true;   // elevational tracking of the 3-D pipeline
    int skip_pixels = 8;     // at least 1
    bool diff_2d = false, diff_3d = true;
    int diff_offset = 1;     // at least 0
    bool gradient_2d = false, gradient_3d = true;
    bool logcompress = false;
    bool weighting = true;   // "Low strain": off makes the signal-to-noise image the fitting weights
    int filter_range = 25;   // at least 0, and within the post-filter's widest reach
    int filter_range_asked = 25;  // RES_STRAIN_FILTER_RANGE
    int persistence = 20;    // at least 0
    int normalise = 8;
    int component = 0;       // RES_RF_STRAIN_DISPLAY
    int rf_filter = 1;
    int rf_freq = 0;
    int rf_focus = 0, rf_focii = 1;
    int rf_samples = 1000, rf_vectors = 127;
    double rf_scale = 0.01;
    double yscale = 0.01;
    long frames_in_vol = 1;
    long texo_tx_type = 0;
    bool pos_rec = true, flapping = false, recording_now = false;
    estimator_settings estimator;
    tracking_settings tracking;
    elastography::post_filter_settings post_filter;
    elastography::display_settings display;
    bool regularise_anywhere() const { return post_filter.algorithm == 4; }
    int reg_type() const { return post_filter.regularisation.reg_type; }
};

// The current settings from the resource record, with the current probe's geometry.
strain_settings read_strain_settings();
