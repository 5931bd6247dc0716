/*
 * Measures a point against each triangle in turn by dropping it perpendicularly onto the
 * triangle's plane, and keeps the smallest height whose foot lies inside that triangle. Distances
 * to edges and corners are not considered.
 */
#include "mesh_distance.h"

#include "outline/view_vectors.h"
#include "surfaces/surface_geometry.h"
#include "surfaces/surface_interp.h"

#include <algorithm>
#include <cmath>

double distance_to_mesh(const surface_interp& surface, const point3& p)
{
    // Returned unchanged when no triangle contains a foot, so an upper-bound check then fails.
    double best = 1e30;
    for (const surface_mesh& mesh : surface.meshes)
        for (const surface_triangle& t : mesh.triangles) {
            const point3 a = position_of(mesh.vertices[t.index0]), b = position_of(mesh.vertices[t.index1]),
                         c = position_of(mesh.vertices[t.index2]);
            const point3 e1 = point3_sub(b, a), e2 = point3_sub(c, a), n = point3_unit(cross_product(e1, e2));
            const double h = point3_dot(point3_sub(p, a), n);
            const point3 q = point3_sub(p, point3_scale(h, n));
            // Barycentric coordinates of the foot q.
            const point3 v = point3_sub(q, a);
            const double d00 = point3_dot(e1, e1), d01 = point3_dot(e1, e2), d11 = point3_dot(e2, e2);
            const double d20 = point3_dot(v, e1), d21 = point3_dot(v, e2), den = d00 * d11 - d01 * d01;
            const double s = (d11 * d20 - d01 * d21) / den, u = (d00 * d21 - d01 * d20) / den;
            // The small tolerance admits feet on a shared edge that rounding puts just outside
            // both triangles.
            if (s >= -1e-9 && u >= -1e-9 && s + u <= 1 + 1e-9)
                best = std::min(best, std::fabs(h));
        }
    return best;
}

