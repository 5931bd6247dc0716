// The window grid of a two-dimensional strain image and the quantities derived from the
// probe, the sampling rate and the strain settings: what each call of the pipeline works on.
#pragma once

#include "strain/probe_definition.h"
#include "strain/strain_settings.h"
#include "strain/window_estimator.h"

#include <optional>

// What the caller hands over besides the samples (display rows, window of the frame).
struct elastogram_call {
    int samples = 0;            // RF samples per vector handed over
    int vectors = 0;
    int rows_out = 0;           // rows of the strain picture (of the window in window mode)
    int display_top = 0;        // display row of RF sample 0
    float samples_per_row = 1;  // RF samples per display row
    int sample_offset = 0;
    int window_vector = 0, window_sample = 0;
    int full_vectors = 0, full_height = 0;  // both non-zero: window mode
    bool window_mode() const { return full_vectors != 0 && full_height != 0; }
};

struct elastogram_geometry {
    elastogram_call call;       // in window-mode form: full size, window start and rows_out cut
    int row0 = 0;               // picture row of the window's first row
    bool window_mode = false;
    bool baseband = false;      // the RF already holds in-phase and quadrature pairs
    double sample_rate = 0;     // MHz
    double centre_freq = 0, baseband_freq = 0;  // MHz
    double vector_scale = 0;    // cm between vectors
    int sub = 1, n_sub = 0;
    int skip = 1, n_rows = 0;
    int lat = 1, n_cols = 0;
    float fs_sub = 0, omega = 0, aspect = 0;
    int half_window = 0, lateral_half_window = 0, lateral_gradient_half = 0;
    float axial_range_f = 0, lateral_range_f = 0;
    int axial_range = 0, lateral_range = 0;

    int grid_count() const { return n_rows * n_cols; }
    int signal_count() const { return n_sub * call.vectors; }
    int display_count() const { return call.vectors * call.rows_out; }
    // Window geometry of the estimators; offsets from the display only outside window mode.
    window_geometry window() const;
};

// Nothing when the probe, scale or sampling rate cannot give a geometry (one warning says
// why; no rate block is refused by the complex filter later and gives no warning here).
std::optional<elastogram_geometry> derive_elastogram_geometry(const elastogram_call& call,
                                                              const strain_settings& settings,
                                                              const probe_definition& probe);

// A geometry with fewer than 3 sub-sampled samples, 3 rows or 2 columns gives no strain.
bool large_enough(const elastogram_geometry& g);
