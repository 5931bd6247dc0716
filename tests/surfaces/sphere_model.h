#pragma once
// A tessellated sphere as an imported model (millimetres), for tests and benchmarks of surfaces.
#include "surfaces/wrl_object.h"

#include <cmath>

// Latitude rings from pole to pole; with an even `rings` the equator holds a vertex at angle 0.
inline wrl_object sphere_model(double cx, double cy, double cz, double radius, int rings, int segments)
{
    wrl_object model;
    const auto add_point = [&](double theta, double phi) {
        const double nx = std::sin(theta) * std::cos(phi), ny = std::sin(theta) * std::sin(phi), nz = std::cos(theta);
        model.points.push_back({cx + radius * nx, cy + radius * ny, cz + radius * nz});
        model.normals.push_back({nx, ny, nz});
    };
    add_point(0, 0);
    for (int i = 1; i < rings; ++i)
        for (int j = 0; j < segments; ++j)
            add_point(M_PI * i / rings, 2 * M_PI * j / segments);
    add_point(M_PI, 0);
    const auto ring_vertex = [&](int i, int j) { return 1 + (i - 1) * segments + (j % segments); };
    const int south = static_cast<int>(model.points.size()) - 1;
    for (int j = 0; j < segments; ++j) {
        model.triangles.push_back({0, ring_vertex(1, j), ring_vertex(1, j + 1)});
        for (int i = 1; i < rings - 1; ++i) {
            model.triangles.push_back({ring_vertex(i, j), ring_vertex(i + 1, j), ring_vertex(i + 1, j + 1)});
            model.triangles.push_back({ring_vertex(i, j), ring_vertex(i + 1, j + 1), ring_vertex(i, j + 1)});
        }
        model.triangles.push_back({ring_vertex(rings - 1, j), south, ring_vertex(rings - 1, j + 1)});
    }
    model.n_points = model.n_normals = static_cast<int>(model.points.size());
    model.n_triangles = static_cast<int>(model.triangles.size());
    return model;
}
