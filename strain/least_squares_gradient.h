// Windowed weighted least-squares gradients: each sample is replaced by the slope of a
// straight line fitted to the values in a window around it. Cost per sample does not depend
// on the window size (prefix sums and summed-volume tables in double precision).
#pragma once

// Fits along each line of an image over 2 half_along + 1 samples (a half-width below 1
// counts as 1) and across up to 2 half_across + 1 lines; the slope is per sample. With
// `rows_contiguous` sample j of line i is at i * samples + j, else at i + j * lines.
// Weights, when given, weight the fit when `weighted` is set and otherwise only mask it;
// they are rewritten with the fit's own weight. Without weights, null samples are left out
// and stay null. Returns the slope of the whole image below its top sixth.
float ls_gradient_2d(float* image, int samples, int lines, int half_along, int half_across,
                     bool rows_contiguous, bool weighted, float null_value, float* weights);

// The same fit in a box over an nx x ny x nz volume (x fastest), along `axis` (0 x, 1 y,
// 2 z), positions unscaled. Returns the slope over all x and z and y from ny / 6 on.
float ls_gradient_3d(float* volume, int nx, int ny, int nz, int half_x, int half_y, int half_z,
                     int axis, float null_value, bool weighted, float* weights);
