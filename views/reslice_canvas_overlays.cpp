// What the centre and corner views draw over a reslice: the cuts of the objects' surfaces,
// landmarks and curves near the plane, the walls of the sweep partition and the calipers with
// their reading.
#include "views/reslice_canvas.h"

#include "reslice/multi_sweeps.h"
#include "reslice/reslice_info.h"
#include "resources/resource_record.h"
#include "segmentation/curve_set.h"
#include "surfaces/surface_cut.h"
#include "views/calipers.h"
#include "views/overlay_drawing.h"
#include "views/reslice_overlay_geometry.h"
#include "views/reslice_view_hooks.h"
#include "views/review_landmark_tools.h"
#include "views/tool_selection.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

namespace {

// The last surface slot holds the fitted model. The same number bounds the ordinary objects, which
// therefore take only the slots below it.
constexpr int fitted_model_slot = surface_resource_count - 1;

void cross_at(double x, double y)
{
    glBegin(GL_LINES);
    glVertex2d(x - 3, y - 3);
    glVertex2d(x + 3, y + 3);
    glVertex2d(x + 3, y - 3);
    glVertex2d(x - 3, y + 3);
    glEnd();
}

const reslice_info& entry_info(int entry)
{
    return res->reslice->read()[entry];
}

// The objects whose surfaces are cut, in drawing order: those in use when RES_SEE_DRAW asks,
// then the fitted model when RES_SEE_SSM asks.
std::vector<int> objects_to_cut()
{
    std::vector<int> objects;
    if (res->see_draw->read() != 0) {
        // The count is clamped so that a value out of range can neither run past the surface slots
        // nor reach the fitted model, which would then be cut twice when both switches are on.
        const long in_use = std::clamp<long>(res->current_max_objects->read(), 0, fitted_model_slot);
        for (int i = 0; i < in_use; ++i)
            objects.push_back(i);
    }
    if (res->see_ssm->read() != 0)
        objects.push_back(fitted_model_slot);
    return objects;
}

} // namespace

// Gives false when no hook is installed or the hook itself fails, and callers then leave `out`
// unused. On success x and y are reslice pixels but z is a distance in cm, so z must be divided by
// the x scale before it is compared with pixels.
bool reslice_canvas::to_pixels(const point3* points, point3* out, std::size_t count) const
{
    const reslice_view_hooks& hooks = installed_reslice_view_hooks();
    return hooks.world_to_pixel && hooks.world_to_pixel(entry, points, out, count);
}

// The canvas keeps ownership, and the pointer lasts only until the next draw_overlays call, which
// clears every slot. Null means an index out of range, a view that keeps no cuts, or an object
// that had nothing to draw.
const frame_contours* reslice_canvas::last_surface_cut(int object) const
{
    if (object < 0 || object >= static_cast<int>(surface_cuts.size()))
        return nullptr;
    return surface_cuts[static_cast<std::size_t>(object)].get();
}

void reslice_canvas::draw_overlays()
{
    // The kept cuts are those of this paint only.
    for (std::unique_ptr<frame_contours>& cut : surface_cuts)
        cut.reset();
    if (res->see_draw->read() != 0 || res->see_ssm->read() != 0)
        draw_surface_cuts();
    if (res->see_mark->read() != 0) {
        draw_reslice_landmarks();
        draw_reslice_curves();
    }
    const multi_sweeps* sweeps = res->sweeps->read();
    // A single sweep has no neighbour to be divided from. draw_sweep_partition also relies on this
    // test, since it dereferences the sweeps and takes the first one without checking again.
    if (sweeps && sweeps->sweeps.size() > 1)
        draw_sweep_partition();
    if (res->tool->read() == tool_measure)
        draw_reslice_measurement();
}

void reslice_canvas::draw_surface_cuts()
{
    glEnable(GL_LINE_SMOOTH);
    glLineWidth(2.0f);
    begin_blending();
    for (const int object : objects_to_cut()) {
        std::unique_ptr<frame_contours> cut = draw_surface_cut(object);
        // The cut is kept only for roles that ask for it; otherwise it is freed at the end of this
        // pass. The index is not checked here, so surface_cuts needs a slot for each object that
        // objects_to_cut can return.
        if (role.keeps_surface_cuts)
            surface_cuts[static_cast<std::size_t>(object)] = std::move(cut);
    }
    glDisable(GL_LINE_SMOOTH);
    glLineWidth(1.0f);
    glDisable(GL_BLEND);
}

// Draws one object's cut and hands it to the caller, or null when nothing was drawn. The tilt is
// applied to the drawn vertices only, so the returned contours stay in untilted reslice pixels.
std::unique_ptr<frame_contours> reslice_canvas::draw_surface_cut(int object)
{
    surface_interp* surface = res->surface(object)->read();
    const contour_object* objects = res->object->read();
    const surface_cut_services& services = installed_surface_cut_services();
    // Written as a negated comparison so that an opacity that is not a number is refused along
    // with zero and negative ones.
    if (!surface || !objects || !(objects[object].opacity > 0.0) || !services.reslice_plane_contour)
        return nullptr;
    std::unique_ptr<frame_contours> cut =
        services.reslice_plane_contour(surface, entry, entry_info(entry).plane_constant, 0.1);
    if (!cut || cut->contours.empty())
        return nullptr;
    const object_colour colour = colour_of_object(object);
    glColor4ub(colour.red, colour.green, colour.blue, 255);
    // This comes after the colour is set and before stippling starts, so the mark takes the
    // object's colour with solid lines. An object whose surface misses the plane has already
    // returned and gets no mark.
    if (res->display_cog->read())
        draw_centre_of_gravity(surface);
    glLineStipple(1, 0x5555);
    glEnable(GL_LINE_STIPPLE);
    for (const contour& c : cut->contours) {
        if (c.points.size() < 2)
            continue;
        glBegin(GL_LINE_STRIP);
        for (const point2& p : c.points) {
            const auto [tx, ty] = tilted(p.x, p.y);
            const auto [x, y] = window_point(tx, ty);
            glVertex2d(x, y);
        }
        // A line strip does not close itself, so a closed contour repeats its first point as the
        // last vertex.
        if (c.closed) {
            const auto [tx, ty] = tilted(c.points.front().x, c.points.front().y);
            const auto [x, y] = window_point(tx, ty);
            glVertex2d(x, y);
        }
        glEnd();
    }
    glDisable(GL_LINE_STIPPLE);
    return cut;
}

void reslice_canvas::draw_centre_of_gravity(surface_interp* surface)
{
    const surface_cut_services& services = installed_surface_cut_services();
    const std::optional<point3> centre =
        services.centre_of_gravity ? services.centre_of_gravity(surface) : std::nullopt;
    point3 pixel;
    // The centre is marked only when it lies within half a pixel of the plane: at 0.02 cm per
    // pixel, closer than 0.01 cm. A scale of 0 therefore marks nothing.
    if (!centre || !to_pixels(&*centre, &pixel, 1) || !(std::fabs(pixel.z) < std::fabs(res->xscale->read()) * 0.5))
        return;
    const auto [tx, ty] = tilted(pixel.x, pixel.y);
    const auto [x, y] = window_point(tx, ty);
    glBegin(GL_LINES);
    glVertex2d(x - 2, y);
    glVertex2d(x + 3, y);
    glVertex2d(x, y - 2);
    glVertex2d(x, y + 3);
    glEnd();
}

void reslice_canvas::draw_label(const wxString& text, double x, double y, bool keep_inside)
{
    // OpenGL drops a whole bitmap string whose raster position falls outside the view volume, so
    // moving the start inside keeps the label visible. Only the start is moved; a long text can
    // still run over the edge.
    if (keep_inside) {
        const auto inside = label_inside_window(x, y, view.client_width, view.client_height);
        x = inside[0];
        y = inside[1];
    }
    glRasterPos2d(x, y);
    draw_bitmap_text(text);
}

void reslice_canvas::draw_reslice_landmarks()
{
    const landmarks* list = res->landmarks->read();
    if (!list)
        return;
    const double x_scale = res->xscale->read();
    const double tolerance = landmark_tolerance(entry_info(entry).thickness, x_scale);
    const int point_size = overlay_point_size(res->glut_font->read(), false);
    glPointSize(static_cast<float>(point_size));
    glEnable(GL_POINT_SMOOTH);
    const landmark* dragged = dragged_record_in_list();
    for (const landmark& mark : list->entries) {
        if (mark.type == landmark_in_frame)
            continue;
        const point3 world{mark.position[0], mark.position[1], mark.position[2]};
        point3 pixel;
        // A failed mapping ends the whole pass rather than skipping one landmark; those already
        // drawn stay.
        if (!to_pixels(&world, &pixel, 1))
            return;
        const bool surface = mark.type == landmark_surface;
        if (!landmark_near_plane(surface, pixel.z, tolerance))
            continue;
        // The dragged landmark is recognised by its address, so the loop must go over references
        // to the list's own entries, not copies. Only x and y follow the drag; the distance, and
        // with it the circle's radius, still comes from the stored position.
        if (&mark == dragged) {
            pixel.x = landmark_drag_point[0];
            pixel.y = landmark_drag_point[1];
        }
        // The circle stays round the untilted position; the point and label follow the tilt.
        const auto [tilted_x, tilted_y] = tilted(pixel.x, pixel.y);
        const auto [tx, ty] = window_point(tilted_x, tilted_y);
        if (surface) {
            set_pale_colour(mark.surface);
            const auto [x, y] = window_point(pixel.x, pixel.y);
            // Dividing the distance by the scale turns cm into reslice pixels, and the zoom turns
            // those into window pixels: 0.3 cm at 0.02 cm per pixel is 15 pixels, a radius of 30
            // at zoom 2.
            const double pixels = x_scale != 0.0 ? std::fabs(pixel.z / x_scale) : 0.0;
            dashed_circle(x, y, pixels * view.zoom_x);
        } else {
            glColor3f(0.0f, 1.0f, 1.0f);
        }
        glBegin(GL_POINTS);
        glVertex2d(tx, ty);
        glEnd();
        draw_label(mark.name, tx + point_size - 1, ty + point_size - 1, role.labels_inside);
    }
}

void reslice_canvas::draw_reslice_curves()
{
    const curve_set* curves = res->curve->read();
    const double x_scale = res->xscale->read();
    // The scale is a divisor below, so without one no curve is drawn.
    if (!curves || x_scale == 0.0)
        return;
    const int point_size = overlay_point_size(res->glut_font->read(), true);
    glPointSize(static_cast<float>(point_size));
    glEnable(GL_POINT_SMOOTH);
    const overlay_mapping to_window = [this](double x, double y) { return window_point(x, y); };
    for (const surface_curve& curve : curves->curves) {
        std::vector<slab_point> points;
        for (const curve_vertex& v : curve.vertices) {
            const point3 world{v.position[0], v.position[1], v.position[2]};
            point3 pixel;
            if (!to_pixels(&world, &pixel, 1))
                return;
            // The distance from the plane is converted to pixels so that all three coordinates
            // share one unit: 0.1 cm at 0.02 cm per pixel becomes 5.
            points.push_back({pixel.x, pixel.y, pixel.z / x_scale});
        }
        set_pale_colour(curve.object);
        draw_curve(points, curve.closed, curve.name, point_size, to_window, view.zoom_x);
    }
}

void reslice_canvas::draw_sweep_partition()
{
    if (!res->use_partitioning->read())
        return;
    const multi_sweeps& sweeps = *res->sweeps->read();
    const reslice_info& info = entry_info(entry);
    // The first sweep's direction carries all the wall ends onto the plane, whichever sweeps a
    // wall divides.
    const point3 direction = sweeps.sweeps.front().direction;
    glColor3f(0.0f, 0.0f, 1.0f);
    glBegin(GL_LINES);
    for (const point3& end : sweeps.dividing_segments) {
        const point3 on_plane = onto_plane_along(end, info.normal, info.plane_constant, direction);
        point3 pixel;
        // This must break and not return, because glEnd still has to run. The points are taken in
        // pairs, and GL_LINES ignores a last vertex left without its partner.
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
    // Each view draws only the calipers set in it, and nothing until the first point is placed.
    if (calipers.view != role.caliper_view || !calipers.first_set)
        return;
    glColor3f(0.0f, 1.0f, 1.0f);
    const auto [x0, y0] = window_point(calipers.first_x, calipers.first_y);
    cross_at(x0, y0);
    if (!calipers.second_set) {
        // With one point there is no distance yet, so the previous reading is cleared.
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
    // The distance is taken from the stored reslice pixels, not the window points, so zoom and
    // scroll do not change the reading.
    const double mm = reslice_caliper_distance_mm(calipers.first_x, calipers.first_y, calipers.second_x,
                                                  calipers.second_y, res->xscale->read());
    res->alert_string->write(wxString::Format("Reslice distance measurement %.1lf mm", mm));
    base_res_t::make_pending_writes_happen();
}
