#pragma once
// The Gaussian-derivative kernels with which line detection finds the phantom's edge in each
// analysis column.
#include <vector>

struct derivative_kernel {
    int length = 0;       // 2 * half_length + 1 taps
    int half_length = 0;
    std::vector<float> taps;
};

// The standard deviation used for a setting: the page's range of 1 to 10 pixels, so that a value
// from the settings file never gives an empty or enormous kernel (NaN counts as the default 5).
double usable_kernel_sigma(double sigma);

// Tap t is G(t + 0.5 - c) - G(t - 0.5 - c) of the normal density G of `sigma`, c the half
// length floor(3.7 sigma): positive before the centre, zero at it, negative after it.
void make_gaussian_derivative_kernel(double sigma, derivative_kernel& kernel);

// The same taps in reverse order, for images shown upside down.
void make_mirrored_gaussian_derivative_kernel(double sigma, derivative_kernel& kernel);
