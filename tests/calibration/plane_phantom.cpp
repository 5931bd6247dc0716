/*
 * Builds synthetic calibration lines whose true answer is known. For each line a random pose is
 * drawn, its position is solved so that the image cuts the plane, and the rows where the image's
 * two side edges meet the plane are worked out. One generator feeds poses and noise, so a seed
 * repeats the whole set.
 */
#include "plane_phantom.h"

#include <memory>
#include <numbers>
#include <random>

namespace {
constexpr double radians = std::numbers::pi / 180.0;
}

vec3 plane_phantom::sensor_point(double x, double corrected_row) const
{
    const vec3 turned =
        rotation_zyx(azimuth * radians, elevation * radians, roll * radians).r * vec3{sx * x, sy * corrected_row, 0.0};
    return {t[0] + turned[0], t[1] + turned[1], t[2] + turned[2]};
}

std::vector<calib_line_status> plane_phantom::lines(int count, double f, double noise, std::uint32_t seed) const
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    // A normal distribution needs a positive deviation, so 1.0 stands in when there is no noise;
    // row_noise is then not drawn from.
    std::normal_distribution<double> row_noise(0.0, noise > 0.0 ? noise : 1.0);
    const plane_normal plane(t1, t2);
    std::vector<calib_line_status> result;
    for (int k = 0; k < count; ++k) {
        auto pose = std::make_unique<pose_t>();
        pose->azimuth = static_cast<float>(180.0 * unit(random));
        pose->elevation = static_cast<float>(30.0 * unit(random));
        pose->roll = static_cast<float>(30.0 * unit(random));
        const mat3 r = rotation_zyx(pose->azimuth * radians, pose->elevation * radians, pose->roll * radians).r;
        // The image point (320, target row) lands on a point of the plane.
        const double u = 4.0 * unit(random), v = 4.0 * unit(random);
        // Solves d + n·(u, v, z) = 0 for z, which needs a plane that is not vertical (n[2] not
        // zero).
        const double z = -(d + plane.n[0] * u + plane.n[1] * v) / plane.n[2];
        const vec3 reach = r * sensor_point(320.0, (250.0 + 100.0 * unit(random)) * f);
        pose->x = static_cast<float>(u - reach[0]);
        pose->y = static_cast<float>(v - reach[1]);
        pose->z = static_cast<float>(z - reach[2]);
        // The rows where the image meets the plane, from the pose as stored.
        const vec3 p{pose->x, pose->y, pose->z};
        const auto distance = [&](double x, double corrected_row) {
            const vec3 q = r * sensor_point(x, corrected_row);
            return d + dot(plane.n, vec3{p[0] + q[0], p[1] + q[1], p[2] + q[2]});
        };
        // Distance is linear in the corrected row, so two samples give its zero. With a = -5 and b
        // = -4.98 the corrected row is 5 / 0.02 = 250; dividing by f = 1.25 gives the recorded row
        // 200.
        const auto row_at = [&](double x) {
            const double a = distance(x, 0.0), b = distance(x, 1.0);
            return -a / (b - a) / f;
        };
        calib_line_status line;
        line.decision = 1;
        line.line[0] = 0.0f;
        line.line[1] = static_cast<float>(width);
        line.line[2] = static_cast<float>(row_at(0.0) + (noise > 0.0 ? row_noise(random) : 0.0));
        line.line[3] = static_cast<float>(row_at(width) + (noise > 0.0 ? row_noise(random) : 0.0));
        line.pose = make_pose_handle(std::move(pose));
        result.push_back(line);
    }
    return result;
}
