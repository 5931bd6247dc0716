#pragma once
// A tube of cortex (1600 HU) round a marrow cavity (100 HU) in tissue (0 HU), along z, its
// cortex 1 mm thick at angle 0 rising to 4 mm at +-pi, imaged with 0.5 mm pixels, a Gaussian
// blur of FWHM 1.0 mm in-plane and 20 HU of noise. The tube does not change along z, so the
// blur across slices leaves it as it is.
#include "surfaces/surface_mesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <random>
#include <vector>

namespace tube {

constexpr double pi = 3.14159265358979323846;
constexpr double pixel = 0.05, outer_radius = 1.0, fwhm = 0.1, centre = 1.5;  // cm
constexpr int size = 60;                                                       // pixels a side

// Cortical thickness (cm) at `angle` round the tube's axis.
inline double cortex_at(double angle)
{
    return 0.1 + 0.3 * std::fabs(angle) / pi;
}

// HU at a voxel centre (cm), with noise of `noise_sd` HU drawn from `random`.
inline std::function<double(double, double, double)> hounsfield(std::mt19937& random, double noise_sd = 20)
{
    return [&random, noise = std::normal_distribution<double>(0, noise_sd)](double x, double y, double) mutable {
        const double sigma = fwhm / 2.3548;
        const auto step = [&](double r, double at) { return 0.5 * (1 + std::erf((at - r) / (std::sqrt(2.0) * sigma))); };
        const double r = std::hypot(x - centre, y - centre), angle = std::atan2(y - centre, x - centre);
        return 1600 * step(r, outer_radius) + (100 - 1600) * step(r, outer_radius - cortex_at(angle)) + noise(random);
    };
}

// The fixture's pixel k holds the voxel centred at (k + 0.5) pixels, so the tube's axis lies
// half a pixel lower in the frames' coordinates.
constexpr double axis = centre - pixel / 2;

// Rings of `per_ring` vertices on the tube's outer surface at each z (cm), normals outward
// and tilted out of the slices to a z component of `tilt`, joined by triangles.
inline surface_mesh tube_surface(const std::vector<double>& rings, int per_ring, double tilt = 0)
{
    surface_mesh mesh;
    for (double z : rings)
        for (int k = 0; k < per_ring; ++k) {
            const double angle = -tube::pi + (k + 0.5) * 2 * tube::pi / per_ring;
            const double c = std::cos(angle), s = std::sin(angle);
            const double in_plane = std::sqrt(1 - tilt * tilt);
            mesh.vertices.push_back({axis + tube::outer_radius * c, axis + tube::outer_radius * s, z, c * in_plane,
                                     s * in_plane, tilt, vertex_ordinary, 0});
        }
    for (std::size_t r = 0; r + 1 < rings.size(); ++r)
        for (int k = 0; k < per_ring; ++k) {
            const int a = int(r) * per_ring + k, b = int(r) * per_ring + (k + 1) % per_ring;
            mesh.triangles.push_back({a, b, a + per_ring, 0});
            mesh.triangles.push_back({b, b + per_ring, a + per_ring, 0});
        }
    return mesh;
}

// Thickness errors (mm) grouped by 0.5 mm band of the truth, from 1 mm up.
using error_bands = std::map<int, std::vector<double>>;

inline void add_to_band(error_bands& bands, double truth_mm, double error_mm)
{
    bands[int((truth_mm - 1) / 0.5)].push_back(error_mm);
}

// Every band's mean error within `bias` and its standard deviation within `spread` (mm).
inline void expect_bands_within(const error_bands& bands, double bias, double spread)
{
    for (const auto& [band, errors] : bands) {
        double mean = 0, squares = 0;
        for (double e : errors)
            mean += e;
        mean /= double(errors.size());
        for (double e : errors)
            squares += (e - mean) * (e - mean);
        EXPECT_LE(std::fabs(mean), bias) << "bias in band from " << 1 + 0.5 * band << " mm";
        EXPECT_LE(std::sqrt(squares / double(errors.size() - 1)), spread) << "spread in band from " << 1 + 0.5 * band << " mm";
    }
}

} // namespace tube
