#pragma once
// A shape model for known-truth tests: an ellipsoid of semi-axes 30, 20 and 12 mm (an
// icosphere of 2,562 vertices stretched), four landmarks that tell its sides apart, and two
// shape modes, a taper along x and a bend of z along x. Written as a PLY with landmark
// comments and an .ssm file of mean, eigenvalues and modes; the modes are stored as unit
// vectors, as an analysis of a population gives them, with their variances as eigenvalues, so
// that a weight of 1 in standard deviations is the whole taper or bend.
#include "resources/mtx.h"
#include "resources/point3.h"
#include "surfaces/surface_mesh.h"
#include "tools/icosphere_ply.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

struct ellipsoid_shape_model {
    static constexpr double semi_axes[3] = {30, 20, 12};

    std::vector<point3> mean;
    std::vector<std::array<std::int32_t, 3>> triangles;
    std::vector<std::array<double, 6>> modes;  // per vertex: taper x, y, z, bend x, y, z
    std::array<double, 2> deviations{};        // each mode's length: its standard deviation
    std::vector<std::pair<std::string, std::int32_t>> landmarks;

    explicit ellipsoid_shape_model(int subdivisions = 4)
    {
        std::vector<std::array<double, 3>> unit;
        std::vector<std::array<std::uint32_t, 3>> faces;
        unit_icosphere(subdivisions, unit, faces);
        for (const auto& u : unit) {
            const point3 p{semi_axes[0] * u[0], semi_axes[1] * u[1], semi_axes[2] * u[2]};
            mean.push_back(p);
            // Taper: thicker towards +x, thinner towards -x; bend: the ends of the long axis rise.
            const double along = p.x / semi_axes[0];
            modes.push_back({0, 0.15 * p.y * along, 0.15 * p.z * along, 0, 0, 2.0 * along * along});
        }
        for (const auto& f : faces)
            triangles.push_back({static_cast<std::int32_t>(f[0]), static_cast<std::int32_t>(f[1]),
                                 static_cast<std::int32_t>(f[2])});
        for (int j = 0; j < 2; ++j) {
            double sum = 0;
            for (const auto& m : modes)
                for (int axis = 0; axis < 3; ++axis)
                    sum += m[static_cast<std::size_t>(3 * j + axis)] * m[static_cast<std::size_t>(3 * j + axis)];
            deviations[static_cast<std::size_t>(j)] = std::sqrt(sum);
        }
        landmarks = {{"Apex", nearest({1, 0, 0})},
                     {"Side", nearest({0, 1, 0})},
                     {"Top", nearest({0.3, -0.2, 1})},
                     {"Notch", nearest({-0.6, -0.5, 0.3})}};
    }

    std::size_t size() const { return mean.size(); }

    // The weights, in standard deviations, of a shape in model coordinates.
    std::array<double, 2> weights_of(const std::vector<point3>& shape) const
    {
        std::array<double, 2> w{};
        for (std::size_t i = 0; i < shape.size(); ++i) {
            const point3 d = point3_sub(shape[i], mean[i]);
            for (std::size_t j = 0; j < 2; ++j)
                w[j] += d.x * modes[i][3 * j] + d.y * modes[i][3 * j + 1] + d.z * modes[i][3 * j + 2];
        }
        for (std::size_t j = 0; j < 2; ++j)
            w[j] /= deviations[j] * deviations[j];
        return w;
    }

    // The shape with mode weights b0 and b1 in standard deviations, moved by `place` (model mm
    // to world mm).
    std::vector<point3> instance(double b0, double b1, const mtx& place = mtx_identity()) const
    {
        std::vector<point3> points;
        for (std::size_t i = 0; i < mean.size(); ++i) {
            const auto& m = modes[i];
            const point3 p{mean[i].x + b0 * m[0] + b1 * m[3], mean[i].y + b0 * m[1] + b1 * m[4],
                           mean[i].z + b0 * m[2] + b1 * m[5]};
            points.push_back(mtx_transform_point(place, p));
        }
        return points;
    }

    // The model's triangles over `shape` (mm) as a mesh in world centimetres.
    surface_mesh mesh_of(const std::vector<point3>& shape) const
    {
        surface_mesh mesh;
        for (const point3& p : shape) {
            surface_vertex v;
            v.x = p.x / 10, v.y = p.y / 10, v.z = p.z / 10;
            mesh.vertices.push_back(v);
        }
        for (const auto& t : triangles)
            mesh.triangles.push_back({t[0], t[1], t[2], 0});
        return mesh;
    }

    // ASCII PLY with one comment line per landmark, and `extra_comments` before them.
    std::string ply_text(const std::vector<std::string>& extra_comments = {}) const
    {
        std::string text = "ply\nformat ascii 1.0\n";
        for (const std::string& c : extra_comments)
            text += "comment " + c + "\n";
        for (const auto& [name, vertex] : landmarks)
            text += "comment FIT_MODEL_LM \"" + name + "\" " + std::to_string(vertex) + "\n";
        text += "element vertex " + std::to_string(mean.size()) + "\nproperty float x\nproperty float y\nproperty float z\n";
        text += "element face " + std::to_string(triangles.size()) + "\nproperty list uchar int vertex_indices\nend_header\n";
        char line[128];
        for (const point3& p : mean) {
            std::snprintf(line, sizeof line, "%.9g %.9g %.9g\n", p.x, p.y, p.z);
            text += line;
        }
        for (const auto& t : triangles)
            text += "3 " + std::to_string(t[0]) + " " + std::to_string(t[1]) + " " + std::to_string(t[2]) + "\n";
        return text;
    }

    // The .ssm bytes: V, M, the mean, two eigenvalues and the two modes per variable.
    std::string ssm_bytes() const
    {
        std::string bytes;
        const auto put_u32 = [&](std::uint32_t v) {
            for (int k = 0; k < 4; ++k)
                bytes.push_back(static_cast<char>((v >> (8 * k)) & 0xff));
        };
        const auto put_float = [&](double v) {
            const float f = static_cast<float>(v);
            bytes.append(reinterpret_cast<const char*>(&f), 4);
        };
        put_u32(static_cast<std::uint32_t>(3 * mean.size()));
        put_u32(2);
        for (const point3& p : mean)
            for (const double c : {p.x, p.y, p.z})
                put_float(c);
        put_float(deviations[0] * deviations[0]);
        put_float(deviations[1] * deviations[1]);
        for (const auto& m : modes)
            for (int axis = 0; axis < 3; ++axis) {
                put_float(m[static_cast<std::size_t>(axis)] / deviations[0]);
                put_float(m[static_cast<std::size_t>(axis) + 3] / deviations[1]);
            }
        return bytes;
    }

private:
    std::int32_t nearest(point3 direction) const
    {
        double best = -1e300;
        std::int32_t found = 0;
        const double l = std::sqrt(point3_dot(direction, direction));
        for (std::size_t i = 0; i < mean.size(); ++i) {
            const point3 u{mean[i].x / semi_axes[0], mean[i].y / semi_axes[1], mean[i].z / semi_axes[2]};
            const double d = point3_dot(u, direction) / l;
            if (d > best) {
                best = d;
                found = static_cast<std::int32_t>(i);
            }
        }
        return found;
    }
};

inline double rms_distance(const std::vector<point3>& a, const std::vector<point3>& b)
{
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const point3 d = point3_sub(a[i], b[i]);
        sum += point3_dot(d, d);
    }
    return std::sqrt(sum / static_cast<double>(a.size()));
}
