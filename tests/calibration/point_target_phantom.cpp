/*
 * Makes the data for point and pointer-tip calibration from known answers: image points with their
 * tracked tips, rendered tip frames, and pointer poses that share one pivot. Each is worked
 * forwards from the phantom's fields or the arguments, so a solver's result can be compared with
 * them. The random generators are seeded by the caller, and the order of draws decides the data.
 */
#include "point_target_phantom.h"

#include "resources/mtx.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <random>

std::vector<calib_point> point_target_phantom::points(int count, double f, double noise, std::uint32_t seed) const
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::normal_distribution<double> tip_noise(0.0, noise > 0.0 ? noise : 1.0);
    const mtx calibration = mtx_from_pose(pose[0], pose[1], pose[2], pose[3], pose[4], pose[5]);
    const double angles[3] = {0.0, 45.0, -45.0};
    std::vector<calib_point> result;
    for (int k = 0; k < count; ++k) {
        auto probe = std::make_unique<pose_t>();
        probe->x = static_cast<float>(10.0 * unit(random));
        probe->y = static_cast<float>(10.0 * unit(random));
        probe->z = static_cast<float>(10.0 * unit(random));
        probe->azimuth = static_cast<float>(180.0 * unit(random));
        probe->elevation = static_cast<float>(40.0 * unit(random));
        probe->roll = static_cast<float>(40.0 * unit(random));
        calib_point p;
        // Keeps the point inside the middle 80 percent of the image, on whole pixels: columns 77
        // to 691 for a width of 768.
        p.x = std::round(width * (0.5 + 0.4 * unit(random)));
        p.y = std::round(height * (0.5 + 0.4 * unit(random)));
        p.angle = angles[k % 3];
        const double a = p.angle * std::numbers::pi / 180.0;
        // The tip is offset from the marked point by an amount that depends on the line angle:
        // nothing at 0 degrees, about 0.049 cm sideways and 0.021 cm down at 45, the sideways part
        // reversed at -45. The factor f scales only the row.
        const point3 in_image{sx * p.x - 0.07 * std::sin(a), f * sy * p.y + 0.07 * (1.0 - std::cos(a)), 0.0};
        const point3 tip = mtx_transform_point(mtx_multiply(mtx_from_pose_f(*probe), calibration), in_image);
        const double moved[3] = {tip.x, tip.y, tip.z};
        for (int i = 0; i < 3; ++i)
            p.tip[i] = moved[i] + (noise > 0.0 ? tip_noise(random) : 0.0);
        p.pose = make_pose_handle(std::move(probe));
        result.push_back(p);
    }
    return result;
}

image_handle tip_frame(int width, int height, double column, double row, double angle_degrees, std::uint32_t seed)
{
    std::mt19937 random(seed);
    std::normal_distribution<double> speckle(0.0, 6.0);
    const double t = std::tan(angle_degrees * std::numbers::pi / 180.0);
    auto pixels = std::make_unique<std::uint8_t[]>(static_cast<std::size_t>(width) * height);
    for (int r = 0; r < height; ++r) {
        // At 45 degrees the tail is 10 columns further left 10 rows below the tip.
        const double tail_column = column - (r - row) * t;
        for (int c = 0; c < width; ++c) {
            double value = 30.0;
            if (r >= row && r <= row + 120.0 && std::abs(c - tail_column) <= 2.5)
                value = 150.0;
            const double d2 = (c - column) * (c - column) + (r - row) * (r - row);
            // The larger value wins, so the spot covers the tail near the tip. It peaks at 230 and
            // falls to the tail's 150 about 3 pixels out.
            value = std::max(value, 30.0 + 200.0 * std::exp(-d2 / 18.0));
            // Clamped before the cast, since converting a double outside the byte's range is
            // undefined.
            pixels[static_cast<std::size_t>(r) * width + c] =
                static_cast<std::uint8_t>(std::clamp(value + speckle(random), 0.0, 255.0));
        }
    }
    return make_image_handle(std::move(pixels), width * height);
}

// Draws the rotation first, then solves for the position that puts the tip on the pivot; tremor is
// added to the position alone.
pose_t pivot_phantom::pose(std::mt19937& random, double tremor) const
{
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::normal_distribution<double> shake(0.0, tremor > 0.0 ? tremor : 1.0);
    const auto moved = [&] { return tremor > 0.0 ? shake(random) : 0.0; };
    pose_t pose;
    pose.azimuth = static_cast<float>(120.0 * unit(random));
    pose.elevation = static_cast<float>(40.0 * unit(random));
    pose.roll = static_cast<float>(40.0 * unit(random));
    // The pose's position must still be zero here, so that this is the tip turned but not moved.
    const point3 turned = mtx_transform_point(mtx_from_pose_f(pose), tip);
    pose.x = static_cast<float>(pivot.x - turned.x + moved());
    pose.y = static_cast<float>(pivot.y - turned.y + moved());
    pose.z = static_cast<float>(pivot.z - turned.z + moved());
    return pose;
}

std::vector<mtx> pivot_phantom::readings(int count, double tremor, std::uint32_t seed) const
{
    // One generator runs through all the poses; seeding it inside the loop would repeat the same
    // pose.
    std::mt19937 random(seed);
    std::vector<mtx> result;
    for (int k = 0; k < count; ++k)
        result.push_back(mtx_from_pose_f(pose(random, tremor)));
    return result;
}
