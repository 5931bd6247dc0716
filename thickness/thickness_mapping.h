#pragma once
// Thickness mapping over a surface: every vertex of an object's surface is measured along its
// normal in the loaded CT volume and the results are stored in the meshes' per-vertex arrays.
// A density pass also bins the apparent cortical peaks by cortical mass and fits the real
// cortical density, background and blur to them.
#include <array>

class surface_interp;

inline constexpr int density_bin_count = 400;

// What a cortical density estimation carries from one surface's pass to the next: the caller
// zeroes it once, each pass adds to the histogram and the orientation sums and refits.
struct density_pass {
    std::array<double, density_bin_count> peak_sums{};    // sum of w x peak density
    std::array<double, density_bin_count> weight_sums{};  // sum of w; negative marks a rejected bin
    std::array<double, density_bin_count> square_sums{};  // sum of w x peak density squared
    // The fitted relationship; kept from the last success when a fit fails.
    double density = 0, density_variance = 0;
    double background = 0, background_variance = 0;
    double sigma = 0, sigma_variance = 0;  // mm
    // Orientation sums of the blur fit s^2 = in-plane^2 + (out-of-plane^2 - in-plane^2) c^2.
    double sum_wc2 = 0, sum_ws2 = 0, sum_w = 0, sum_ws2c2 = 0, sum_wc4 = 0;
    double rms = 0;  // HU; above 0 only after a successful fit
};

// Measures every vertex of `surface` and stores the results; with `pass`, a density pass.
// Does nothing unless positions are recorded, the frames are a loaded medical volume of two
// frames or more, and every frame has its pose and image.
void map_thickness(surface_interp& surface, density_pass* pass = nullptr);

// The in-plane and out-of-plane blur sigma (mm) of the orientation sums so far.
std::array<double, 2> density_pass_blurs(const density_pass& pass);
