/*
 * Turns a fit_model into one surface_mesh: positions go through the whole registration and are
 * divided by 10, normals go through its turning part alone, and the corner order of each triangle
 * follows the sign of the determinant.
 */
#include "surfaces/shape_model_mesh.h"

#include "surfaces/fit_model.h"

surface_mesh shape_model_mesh(const fit_model& model)
{
    const mtx& place = model.registration;
    mtx turn = place;
    // With the translation row zeroed, transforming a normal turns it without shifting it;
    // point3_unit then takes out any scale.
    turn.m[3][0] = turn.m[3][1] = turn.m[3][2] = 0;
    const bool mirrored = mtx_det3(place) < 0;
    surface_mesh mesh;
    mesh.vertices.reserve(model.model.vertices.size());
    for (std::size_t i = 0; i < model.model.vertices.size(); ++i) {
        const point3 p = mtx_transform_point(place, model.model.vertices[i]);
        const point3 n = i < model.model.normals.size() ? point3_unit(mtx_transform_point(turn, model.model.normals[i]))
                                                        : point3{};
        surface_vertex v;
        v.x = p.x / 10.0;
        v.y = p.y / 10.0;
        v.z = p.z / 10.0;
        v.nx = n.x;
        v.ny = n.y;
        v.nz = n.z;
        mesh.vertices.push_back(v);
    }
    mesh.triangles.reserve(model.model.triangles.size());
    for (const auto& t : model.model.triangles)
        mesh.triangles.push_back(mirrored ? surface_triangle{t[0], t[2], t[1], 0} : surface_triangle{t[0], t[1], t[2], 0});
    return mesh;
}
