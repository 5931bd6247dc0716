// One-dimensional smoothing of a run of floats (mean, Gaussian, median), applied along RF
// lines and across them by the strain filters. A run is `count` floats spaced `stride`
// floats apart. Each routine filters in place from a copy of the input, so no output is
// read back as input, and rewrites the weights (when given) so that stages can be chained.
// A sample equal to `null_value` (exact float equality) is missing data.
#pragma once

// Weighted: each output is Σw·x / Σw over the window, its weight Σw. Unweighted: the mean of
// the window's non-null samples. Without `wrap` the window is cut to the run; with it, every
// position is read modulo count. A negative half-width leaves the run unchanged.
void mean_filter_1d(float* values, int count, int stride, int half_width, float null_value,
                    float* weights, bool wrap);

// Kernel exp(-(d/sigma)^2) over half-width int(2 sigma + 0.5). Weighted: output Σg·w·x / Σg·w
// with weight (Σg·w)^2 / Σg^2·w. A negative or non-finite sigma leaves the run unchanged.
void gaussian_filter_1d(float* values, int count, int stride, float sigma, float null_value,
                        float* weights, bool wrap);

// Running median over a sorted window, the run extended by repeating its end samples.
// Weighted: the pair where the running weight first reaches half the window's weight.
// Unweighted: the middle non-null value when more than half the window is non-null,
// else null; a null sample stays null. A run shorter than the half-width is untouched.
void median_filter_1d(float* values, int count, int stride, int half_width, float null_value,
                      float* weights);

// Orders two (value, weight) float pairs by value: -1, 0 or 1 (NaN compares equal to all).
int compare_value_weight_pairs(const void* a, const void* b);
