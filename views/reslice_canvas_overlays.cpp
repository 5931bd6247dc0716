// What the centre and corner views draw over a reslice: landmarks near the plane, the walls of
// the sweep partition and the calipers with their reading.
#include "views/reslice_canvas.h"

#include "reslice/multi_sweeps.h"
#include "reslice/reslice_info.h"
#include "resources/resource_record.h"
#include "segmentation/contour_object.h"
#include "segmentation/landmarks.h"
#include "views/bitmap_font.h"
#include "views/calipers.h"
#include "views/reslice_overlay_geometry.h"
#include "views/reslice_view_hooks.h"
#include "views/tool_selection.h"

#include <GL/gl.h>

#include <cmath>
#include <numbers>

namespace {

int font_height()
{
    const long font = res->glut_font->read();
    return font >= 0 && font < static_cast<long>(gl_font_sizes.size()) ? gl_font_sizes[font] : gl_font_sizes[4];
}

void cross_at(double x, double y)
{
    glBegin(GL_LINES);
    glVertex2d(x - 3, y - 3);
    glVertex2d(x + 3, y + 3);
    glVertex2d(x + 3, y - 3);
    glVertex2d(x - 3, y + 3);
    glEnd();
}

// The colour of the object a surface landmark lies on; white for an object not in the list.
void set_object_colour(int object)
{
    const contour_object* objects = res->object->read();
    if (!objects || object < 0 || object >= res->current_max_objects->read() || !objects[object].colour) {
        glColor3f(1.0f, 1.0f, 1.0f);
        return;
    }
    const object_colour& colour = *objects[object].colour;
    const std::array<float, 3> c = adjusted_object_colour(colour.red, colour.green, colour.blue);
    glColor3f(c[0], c[1], c[2]);
}

} // namespace

bool reslice_canvas::to_pixels(const point3* points, point3* out, std::size_t count) const
{
    const reslice_view_hooks& hooks = installed_reslice_view_hooks();
    return hooks.world_to_pixel && hooks.world_to_pixel(entry, points, out, count);
}

void reslice_canvas::draw_overlays()
{
    if (res->see_mark->read() != 0)
        draw_reslice_landmarks();
    const multi_sweeps* sweeps = res->sweeps->read();
    if (sweeps && sweeps->sweeps.size() > 1)
        draw_sweep_partition();
    if (res->tool->read() == tool_measure)
        draw_reslice_measurement();
}

void reslice_canvas::draw_label(const wxString& text, double x, double y, bool keep_inside)
{
    if (keep_inside) {
        const auto inside = label_inside_window(x, y, view.client_width, view.client_height);
        x = inside[0];
        y = inside[1];
    }
    glRasterPos2d(x, y);
    const auto font = static_cast<unsigned int>(res->glut_font->read());
    for (const wxUniChar c : text)
        glutBitmapCharacter(font, static_cast<unsigned int>(c.GetValue()));
}

void reslice_canvas::draw_reslice_landmarks()
{
    const landmarks* list = res->landmarks->read();
    if (!list)
        return;
    const reslice_info& info = res->reslice->read()[entry];
    const double x_scale = res->xscale->read();
    const double tolerance = landmark_tolerance(info.thickness, x_scale);
    const double point_size = std::floor(0.4 * font_height() + 0.5);
    glPointSize(static_cast<float>(point_size));
    glEnable(GL_POINT_SMOOTH);
    for (const landmark& mark : list->entries) {
        if (mark.type == landmark_in_frame)
            continue;
        const point3 world{mark.position[0], mark.position[1], mark.position[2]};
        point3 pixel;
        if (!to_pixels(&world, &pixel, 1))
            return;
        const bool surface = mark.type == landmark_surface;
        if (!landmark_near_plane(surface, pixel.z, tolerance))
            continue;
        // The circle stays round the untilted position; the point and label follow the tilt.
        const auto [x, y] = window_point(pixel.x, pixel.y);
        const auto [tilted_x, tilted_y] = tilted(pixel.x, pixel.y);
        const auto [tx, ty] = window_point(tilted_x, tilted_y);
        if (surface) {
            set_object_colour(mark.surface);
            const double radius = std::fabs(pixel.z) / x_scale * view.zoom_x;
            glLineStipple(1, 0xF0F0);
            glEnable(GL_LINE_STIPPLE);
            glBegin(GL_LINE_LOOP);
            for (int step = 0; step < 36; ++step) {
                const double angle = step * 10.0 * std::numbers::pi / 180.0;
                glVertex2d(x + radius * std::cos(angle), y + radius * std::sin(angle));
            }
            glEnd();
            glDisable(GL_LINE_STIPPLE);
        } else {
            glColor3f(0.0f, 1.0f, 1.0f);
        }
        glBegin(GL_POINTS);
        glVertex2d(tx, ty);
        glEnd();
        draw_label(mark.name, tx + point_size - 1, ty + point_size - 1, role.labels_inside);
    }
}

void reslice_canvas::draw_sweep_partition()
{
    if (!res->use_partitioning->read())
        return;
    const multi_sweeps& sweeps = *res->sweeps->read();
    const reslice_info& info = res->reslice->read()[entry];
    const point3 direction = sweeps.sweeps.front().direction;
    glColor3f(0.0f, 0.0f, 1.0f);
    glBegin(GL_LINES);
    for (const point3& end : sweeps.dividing_segments) {
        const point3 on_plane = onto_plane_along(end, info.normal, info.plane_constant, direction);
        point3 pixel;
        if (!to_pixels(&on_plane, &pixel, 1))
            break;
        const auto [tx, ty] = tilted(pixel.x, pixel.y);
        const auto [x, y] = window_point(tx, ty);
        glVertex2d(x, y);
    }
    glEnd();
}

void reslice_canvas::draw_reslice_measurement()
{
    const calipers_t calipers = res->calipers->read();
    if (calipers.view != role.caliper_view || !calipers.first_set)
        return;
    glColor3f(0.0f, 1.0f, 1.0f);
    const auto [x0, y0] = window_point(calipers.first_x, calipers.first_y);
    cross_at(x0, y0);
    if (!calipers.second_set) {
        res->alert_string->write("");
        base_res_t::make_pending_writes_happen();
        return;
    }
    const auto [x1, y1] = window_point(calipers.second_x, calipers.second_y);
    cross_at(x1, y1);
    glLineStipple(1, 0x5555);
    glEnable(GL_LINE_STIPPLE);
    glBegin(GL_LINES);
    glVertex2d(x0, y0);
    glVertex2d(x1, y1);
    glEnd();
    glDisable(GL_LINE_STIPPLE);
    const double mm = reslice_caliper_distance_mm(calipers.first_x, calipers.first_y, calipers.second_x,
                                                  calipers.second_y, res->xscale->read());
    res->alert_string->write(wxString::Format("Reslice distance measurement %.1lf mm", mm));
    base_res_t::make_pending_writes_happen();
}
