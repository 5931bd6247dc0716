#pragma once
// A tessellated sphere as an imported model (millimetres) or a surface mesh (centimetres),
// for tests and benchmarks of surfaces.
#include "surfaces/surface_mesh.h"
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

// The same sphere as a mesh, coordinates taken as they are.
inline surface_mesh sphere_mesh(double cx, double cy, double cz, double radius, int rings, int segments)
{
    const wrl_object model = sphere_model(cx, cy, cz, radius, rings, segments);
    surface_mesh mesh;
    for (std::size_t i = 0; i < model.points.size(); ++i) {
        surface_vertex v;
        v.x = model.points[i][0];
        v.y = model.points[i][1];
        v.z = model.points[i][2];
        v.nx = model.normals[i][0];
        v.ny = model.normals[i][1];
        v.nz = model.normals[i][2];
        mesh.vertices.push_back(v);
    }
    for (const auto& t : model.triangles)
        mesh.triangles.push_back({t[0], t[1], t[2], 0});
    return mesh;
}
