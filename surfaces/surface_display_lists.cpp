// The surface's OpenGL display lists: side triangles in one, cap triangles in the other,
// coloured by the thickness map shown or the compounded intensity.
#include "surfaces/surface_display_colouring.h"
#include "surfaces/surface_interp.h"
#include "surfaces/thickness_colour_table.h"

#include <GL/gl.h>
#include <algorithm>
#include <wx/log.h>

namespace {

constexpr double corner_limit = 16000;

void emit_vertex(const surface_vertex& v, const surface_display_colouring& c)
{
    if (c.thickness_map) {
        const thickness_rgb rgb = thickness_colour(c.map, v.colour);
        glColor4ub(rgb[0], rgb[1], rgb[2], c.alpha);
    } else if (c.compounded) {
        glColor4ub(static_cast<GLubyte>(c.red * v.colour / 255), static_cast<GLubyte>(c.green * v.colour / 255),
                   static_cast<GLubyte>(c.blue * v.colour / 255), c.alpha);
    }
    const point3 n = point3_unit({v.nx, v.ny, v.nz});
    glNormal3d(n.x, n.y, n.z);
    glVertex3d(v.x, v.y, v.z);
}

void compile_triangles(const surface_interp& surface, const surface_display_colouring& colouring, unsigned list, bool caps,
                       point3* max_corner, point3* min_corner)
{
    glNewList(list, GL_COMPILE);
    glBegin(GL_TRIANGLES);
    for (const surface_mesh& mesh : surface.meshes)
        for (const surface_triangle& t : mesh.triangles) {
            if ((t.state == triangle_cap) != caps)
                continue;
            for (std::int32_t corner : {t.index0, t.index1, t.index2}) {
                const surface_vertex& v = mesh.vertices[corner];
                emit_vertex(v, colouring);
                if (!caps) {
                    *max_corner = {std::max(max_corner->x, v.x), std::max(max_corner->y, v.y), std::max(max_corner->z, v.z)};
                    *min_corner = {std::min(min_corner->x, v.x), std::min(min_corner->y, v.y), std::min(min_corner->z, v.z)};
                }
            }
        }
    glEnd();
    glEndList();
    if (glGetError() == GL_OUT_OF_MEMORY) {
        glNewList(list, GL_COMPILE);
        glEndList();
        wxLogError(caps ? "GL_OUT_OF_MEMORY: insufficient graphics card memory for surface cap list"
                        : "GL_OUT_OF_MEMORY: insufficient graphics card memory for surface list");
    }
}

} // namespace

void surface_interp::generate_triangle_lists(unsigned list, unsigned cap_list, point3* centre, point3* max_corner,
                                             point3* min_corner) const
{
    const auto& colouring_of = installed_surface_display_colouring();
    const surface_display_colouring colouring = colouring_of ? colouring_of(*this) : surface_display_colouring{};
    point3 highest{-corner_limit, -corner_limit, -corner_limit}, lowest{corner_limit, corner_limit, corner_limit};
    compile_triangles(*this, colouring, list, false, &highest, &lowest);
    compile_triangles(*this, colouring, cap_list, true, &highest, &lowest);
    if (max_corner)
        *max_corner = highest;
    if (min_corner)
        *min_corner = lowest;
    if (centre)
        *centre = point3_scale(0.5, point3_add(highest, lowest));
}
