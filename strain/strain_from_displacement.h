// Turns the tracked displacement on the window grid into normalised strain: resampling from
// the points the measurements belong to onto the grid, the gradient with its signal-to-noise
// figure and normalisation, or the scaled displacement itself, and persistence over frames.
// Window-grid images are n_rows x n_cols, row index fastest.
#pragma once

struct strain_grid {
    int n_rows = 0;
    int n_cols = 0;
    int skip = 1;  // display rows between window rows
    int lat = 1;   // vectors between window columns
    int count() const { return n_rows * n_cols; }
};

// Whether an estimator's measurements belong to a centroid rather than the window centre.
bool measurements_need_resampling(int algorithm);

// Moves each measurement from its location (pairs display row, vector position) onto the
// regular grid, axially column by column and then laterally row by row. Targets outside the
// measured span take the nearest measurement with weight 0. Between a measurement and one
// weighted no more than `floor`, which measured nothing trustworthy, nothing is blended: the
// nearer one is taken. `lateral` may be null.
void resample_to_window_grid(const strain_grid& grid, float* axial, float* weight, const float* location,
                             float* lateral, float floor = 0);

// The tracking grid between motor volumes: rows x cols x planes, rows fastest.
struct volume_tracking_grid {
    int rows = 0, cols = 0, planes = 0;
    int skip = 1, lat_step = 1, el_step = 1;  // display rows, vectors and frames between grid points
    long long count() const { return static_cast<long long>(rows) * cols * planes; }
};

// The same between volumes, with locations (display row, vector, frame): axially, then
// laterally, then across planes. `lateral` and `elevational` may be null.
void resample_to_volume_grid(const volume_tracking_grid& g, float* axial, float* weight, const float* location,
                             float* lateral, float* elevational, float floor = 0);

struct volume_gradient_settings {
    int component = 0;      // 0 axial, 1 axial shear, 2 lateral, 3 elevational, 4 quality
    int gradient_length = 1;  // D, grid rows; 0 keeps displacement
    int lateral_half = 0, elevational_half = 0;  // gradient half-widths in columns and planes
    float axial_scale = 1;  // ds / (K spp): strain per sub-sampled sample per grid row
    int scanned_height = 1; // display rows, for the mean slope of displacement
    int model = 8;          // normalisation model; 0 divides by the mean gradient
    bool signal_to_noise_weights = false;  // "Low strain": fit the normalisation by the SNR grid
};

// Displacement to normalised strain on the tracking grid between volumes, or the displacement
// itself with its mean slope (gradient length 0); `scratch` holds 2 count floats (the shear
// copy) and `snr` count floats when asked for. Returns the mean-gradient figure, 0 where the
// grid has no weight; a model-0 grid whose gradient is 0 is no data (weights 0), never divided.
float volume_displacement_to_strain(const volume_tracking_grid& g, const volume_gradient_settings& s, float* axial,
                                    float* lateral, float* elevational, float* weight, float* scratch, float* snr);

struct gradient_settings {
    int component = 0;          // 0 axial, 1 axial shear, 2 lateral, 4 quality
    int diff_offset = 1;        // gradient half length in windows; 1 plain differences
    int lateral_half = 0;       // lateral gradient half length in columns
    int normalise_model = 8;    // 10 disables the model
    float axial_scale = 1;      // sub / (samples_per_row x skip)
};

// Gradient, optional signal-to-noise image and normalisation. `location` (2 count floats) is
// scratch for the shear component; `snr` may be null. Returns the mean signal-to-noise figure
// (0 without an image).
float displacement_to_strain(const strain_grid& grid, const gradient_settings& settings, float* axial,
                             float* lateral, float* weight, float* location, float* snr);

// The 3 x 3 (edge-clipped) ratio of mean to spread of `axial`, 0 where the spread is 0 or the
// weight is not positive. Returns its mean.
float signal_to_noise_image(const strain_grid& grid, const float* axial, const float* weight, float* snr);

// Divides the displayed displacement by `divisor` and multiplies weights by
// (divisor / rows_per_sample)^2; a divisor of 0 or not finite leaves both as they are.
void scale_displacement(int count, float divisor, float rows_per_sample, float* values, float* weight);

// Weighted mean displacement below the top sixth of every column.
float mean_displacement_below_top(const strain_grid& grid, const float* values, const float* weight);

// Decay per frame so that a frame's weight falls to 5 % after `frames` frames.
float persistence_decay(int frames);

// Blends this frame into the kept images' values, weighting the kept ones by the decay. Fewer
// than 2 frames (or a negative range) keep this frame as it is.
void apply_persistence(int count, int frames, float* values, float* weight, const float* kept_values,
                       const float* kept_weight);
