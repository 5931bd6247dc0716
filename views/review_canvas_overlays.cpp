// The review view's overlays over its image, in the order the paint draws them: the tracked
// pointer, the RF oscilloscope's band, the region or mask, the contours and surface cuts, the
// fitted model, landmarks and curves, the thickness probe and the calipers.
#include "views/review_canvas.h"

#include "resources/resource_record.h"
#include "segmentation/curve_set.h"
#include "surfaces/fit_model.h"
#include "surfaces/surface_cut.h"
#include "thickness/thickness.h"
#include "views/bitmap_font.h"
#include "views/overlay_drawing.h"
#include "views/review_landmark_tools.h"
#include "views/review_overlay_geometry.h"
#include "views/review_page_values.h"
#include "views/rf_image_geometry.h"

#include <GL/gl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <optional>

namespace {

constexpr int live_paired_mode = 2;
constexpr std::int32_t no_pointer = 3;
constexpr double pointer_reach = 100.0;  // pixel widths from the plane
constexpr long thickness_visual_page = 6;
constexpr long rf_oscilloscope_page = 7;
constexpr long strain_display = 3;

// Sets up round, blended points and must be paired with end_points. Blending also applies to lines
// drawn before that call.
void begin_points(bool curves)
{
    glEnable(GL_POINT_SMOOTH);
    glPointSize(static_cast<float>(overlay_point_size(res->glut_font->read(), curves)));
    begin_blending();
}

// This ends blending as well as point smoothing, so blended drawing after it needs its own
// begin_blending.
void end_points()
{
    glDisable(GL_POINT_SMOOTH);
    glDisable(GL_BLEND);
    glPointSize(1.0f);
}

// Binary search needs ascending order. The list of gathered targets that draw_model_points passes
// in must therefore be kept sorted.
bool in_list(const std::vector<std::int32_t>& sorted, std::int32_t value)
{
    return std::binary_search(sorted.begin(), sorted.end(), value);
}

} // namespace

// The arms are added after the zoom, so they stay in window pixels: x 100 with origin 20, zoom 2
// and arm -3 gives 157. The y arm goes in before window_row, so a positive one points down in the
// plain display and up in the inverted one. The origin must be current, which both overlay passes
// see to before they draw.
std::pair<double, double> review_canvas::overlay_point(double x, double y, double arm_x, double arm_y) const
{
    const view_frame& frame = shown->frame;
    return {(x - shown->origin_x) * frame.zoom_x + arm_x, window_row((y - shown->origin_y) * frame.zoom_y + arm_y)};
}

// For use between glBegin and glEnd only, as it emits a single vertex.
void review_canvas::overlay_vertex(double x, double y) const
{
    const auto [sx, sy] = overlay_point(x, y);
    glVertex2d(sx, sy);
}

// The offset is in unzoomed image pixels, so callers add it to a point before the mapping. With an
// image width of 512 side by side it is (512, 0); otherwise the copy lies one image height further
// down the rows.
std::optional<image_point> review_canvas::second_copy_offset() const
{
    if (!view_frame::dual_display() || shown->bscan_buffer.empty())
        return std::nullopt;
    const view_frame& frame = shown->frame;
    if (frame.side_by_side)
        return image_point{static_cast<double>(frame.image_width), 0.0};
    return image_point{0.0, static_cast<double>(frame.image_height)};
}

void review_canvas::draw_overlays_before_calibration()
{
    shown->update_origin();
    if (shown->review_display_mode == live_paired_mode && shown->pointer_status != no_pointer)
        draw_pointer();
}

void review_canvas::draw_overlays_after_calibration()
{
    // The calibration hooks have run since the first pass, so the origin is brought up to date
    // again before overlay_point uses it.
    shown->update_origin();
    const review_gestures& g = shown->gestures;
    // The order from here on decides what covers what, with the calipers on top.
    if (res->current_visual_page->read() == rf_oscilloscope_page && res->rfscope_viable->read()) {
        draw_rfscope_band();
        if (shown->review_display_mode != 0)
            res->redisplay_rfscope->write();
    }
    if (g.region_select || g.mask_mode)
        draw_region();
    if (g.click_polygon || g.drawing || res->see_draw->read() != 0)
        draw_contour_block();
    if (res->see_ssm->read() != 0) {
        draw_surface_cut(shape_model_object);
        draw_model_points();
    }
    if (res->see_mark->read() != 0)
        draw_landmarks();
    if (res->see_mark->read() != 0)
        draw_curves();
    if (res->current_visual_page->read() == thickness_visual_page)
        draw_thickness_probe();
    if (res->tool->read() == tool_measure)
        draw_calipers();
}

// The working contour comes first and the others follow. The sweep boundary is drawn before the
// other contours, except during a vertex drag, when it comes after them and so lies on top. Mask
// mode leaves it out both times.
void review_canvas::draw_contour_block()
{
    const review_gestures& g = shown->gestures;
    draw_contour(g.working_contour, colour_of_object(static_cast<int>(res->current_object->read())));
    if (sweep_boundary_drawing && !g.vertex_drag && !g.mask_mode)
        sweep_boundary_drawing();
    const contour_object* objects = res->object->read();
    // The count is held to the size of the object table, so a setting of -1 loops over nothing and
    // one that is too large cannot index past the end.
    const long count = std::clamp(static_cast<long>(res->current_max_objects->read()), 0L, static_cast<long>(object_record_count));
    const auto frame = static_cast<std::int32_t>(res->buf_current_frame->read());
    for (int i = 0; objects && i < count; ++i) {
        // An object with no entry for this frame shows the cut through its surface instead. An
        // entry that exists but holds no contours draws neither.
        const auto entry = std::find_if(objects[i].frames.begin(), objects[i].frames.end(),
                                        [frame](const frame_contours& f) { return f.frame == frame; });
        if (entry == objects[i].frames.end()) {
            draw_surface_cut(i);
            continue;
        }
        // The working contour was drawn above. It is recognised by its address, not by its points.
        for (const contour& c : entry->contours)
            if (!c.points.empty() && &c != g.working_contour)
                draw_contour(&c, colour_of_object(i));
    }
    if (sweep_boundary_drawing && g.vertex_drag && !g.mask_mode)
        sweep_boundary_drawing();
}

// Null or empty outlines return before any GL state is changed. After that the line width,
// smoothing and blending set here are put back at the end, so later overlays start from the
// defaults.
void review_canvas::draw_contour(const contour* outline, const object_colour& colour)
{
    if (!outline || outline->points.empty())
        return;
    const review_gestures& g = shown->gestures;
    glEnable(GL_LINE_SMOOTH);
    glLineWidth(2.0f);
    begin_points(false);
    int alpha = 255;
    // A selected contour is faded from 255 to 80, and so is every contour other than the working
    // one while there is a working one.
    if (std::find(g.selected_contours.begin(), g.selected_contours.end(), outline) != g.selected_contours.end())
        alpha = 80;
    if (g.working_contour && g.working_contour != outline)
        alpha = 80;
    std::array<int, 3> rgb{colour.red, colour.green, colour.blue};
    int outline_alpha = alpha;
    // The mask outline is white whatever the object's colour is, and is not faded by a selection.
    // Only the line uses these values; the vertex dots below keep the ordinary alpha.
    if (g.mask_mode && outline == g.working_contour) {
        rgb = {255, 255, 255};
        outline_alpha = 200;
    }
    const std::vector<point2>& points = outline->points;
    const std::optional<image_point> second = second_copy_offset();
    if (points.size() >= 2) {
        glColor4ub(static_cast<GLubyte>(rgb[0]), static_cast<GLubyte>(rgb[1]), static_cast<GLubyte>(rgb[2]),
                   static_cast<GLubyte>(outline_alpha));
        // Concavity values count only when there is one for each point; otherwise all points are
        // kept. A point at or above the threshold is left out of the strip, so the line runs
        // straight between its kept neighbours.
        const bool measured = outline->concavity.size() == points.size();
        const auto kept = [&](std::size_t i) { return !measured || outline->concavity[i] < concavity_threshold; };
        glBegin(GL_LINE_STRIP);
        for (std::size_t i = 0; i < points.size(); ++i)
            if (kept(i))
                overlay_vertex(points[i].x, points[i].y);
        // The strip is closed by repeating the first point, which is done only if that point was
        // itself kept.
        if (outline->closed && kept(0))
            overlay_vertex(points[0].x, points[0].y);
        glEnd();
        if (second) {
            glBegin(GL_LINE_STRIP);
            for (const point2& p : points)
                overlay_vertex(p.x + second->x, p.y + second->y);
            if (outline->closed)
                overlay_vertex(points[0].x + second->x, points[0].y + second->y);
            glEnd();
        }
    }
    const tool_selection_t tool = res->tool->read();
    // The vertices are marked only for the tools that act on contours, and not while one is being
    // drawn.
    if (!g.drawing && (tool == tool_select || tool == tool_draw || tool == tool_erase)) {
        // White dots would vanish on a near-white outline, so a colour with all channels above 192
        // gets dots at half its brightness: 255 becomes 127.
        const bool bright = colour.red > 192 && colour.green > 192 && colour.blue > 192;
        if (bright)
            glColor4ub(colour.red / 2, colour.green / 2, colour.blue / 2, static_cast<GLubyte>(alpha));
        else
            glColor4ub(255, 255, 255, static_cast<GLubyte>(alpha));
        glBegin(GL_POINTS);
        for (const point2& p : points) {
            overlay_vertex(p.x, p.y);
            if (second)
                overlay_vertex(p.x + second->x, p.y + second->y);
        }
        glEnd();
    }
    if (g.click_polygon && g.grabbed_object >= 0 && outline == g.grabbed_contour)
        draw_tracing_arrow(*outline, colour);
    glDisable(GL_LINE_SMOOTH);
    end_points();
    glLineWidth(1.0f);
    glFlush();
}

void review_canvas::draw_tracing_arrow(const contour& outline, const object_colour& colour)
{
    const review_gestures& g = shown->gestures;
    const std::size_t n = outline.points.size();
    // The grabbed index may no longer fit the contour, and then no arrow is drawn.
    if (g.grabbed_vertex >= n)
        return;
    // Adding n before subtracting 1 keeps the unsigned index from wrapping below zero: with 5
    // points, vertex 0 has vertex 4 as its previous neighbour.
    const std::size_t next = g.insert_side == 1 ? (g.grabbed_vertex + 1) % n : (g.grabbed_vertex + n - 1) % n;
    const point2 p = outline.points[g.grabbed_vertex], q = outline.points[next];
    // The shaft runs half way to the neighbour, u is its direction and w is at right angles to it.
    // For p (0, 0) and q (8, 0), h is (4, 0), u is (1, 0), w is (0, -1) and the tip t is (4, 0).
    const point2 h{(q.x - p.x) / 2.0, (q.y - p.y) / 2.0};
    const double length = std::hypot(h.x, h.y);
    // Two vertices at the same place give length 0; the zero vector is then kept instead of
    // dividing by it, and the barbs collapse onto the vertex.
    const point2 u = length > 0.0 ? point2{h.x / length, h.y / length} : h;
    const double w_length = std::hypot(h.y, -h.x);
    const point2 w = w_length > 0.0 ? point2{h.y / w_length, -h.x / w_length} : point2{h.y, -h.x};
    const double z = shown->frame.zoom_x;
    const point2 t{p.x + h.x, p.y + h.y};
    glColor4ub(colour.red, colour.green, colour.blue, 255);
    glBegin(GL_LINES);
    overlay_vertex(p.x, p.y);
    overlay_vertex(t.x, t.y);
    for (const double side : {1.0, -1.0}) {
        overlay_vertex(t.x, t.y);
        // Each barb goes 4 back and 5 sideways. Dividing by the zoom cancels the one applied in
        // the mapping, so the head does not grow with it. In the example above at zoom 2, the
        // barbs end at (2, 2.5) and (2, -2.5).
        overlay_vertex(t.x - (4.0 * u.x + side * 5.0 * w.x) / z, t.y - (4.0 * u.y + side * 5.0 * w.y) / z);
    }
    glEnd();
}

void review_canvas::draw_surface_cut(int object)
{
    surface_interp* surface = res->surface(object)->read();
    const contour_object* objects = res->object->read();
    const surface_cut_services& services = installed_surface_cut_services();
    // An object with opacity 0 is hidden here too. The cutting service may not be installed, so it
    // is tested before the call.
    if (!surface || !objects || objects[object].opacity == 0.0 || !services.plane_contour)
        return;
    const std::unique_ptr<frame_contours> cut = services.plane_contour(surface, 0.1);
    if (!cut || cut->contours.empty())
        return;
    const object_colour colour = colour_of_object(object);
    glColor3ub(colour.red, colour.green, colour.blue);
    if (res->display_cog->read() && services.centre_of_gravity)
        if (const std::optional<point3> centre = services.centre_of_gravity(surface)) {
            point3 in_frame;
            // The centre is marked only when it lies within half a pixel width of the plane: with
            // an xscale of 0.02, closer than 0.01.
            if (world_to_frame(&*centre, &in_frame, 1) && std::fabs(in_frame.z) < std::fabs(res->xscale->read() / 2.0)) {
                glBegin(GL_LINES);
                for (const auto& [ax, ay, bx, by] : {std::array{-2.0, 0.0, 3.0, 0.0}, std::array{0.0, -2.0, 0.0, 3.0}}) {
                    const auto [x1, y1] = overlay_point(in_frame.x, in_frame.y, ax, ay);
                    const auto [x2, y2] = overlay_point(in_frame.x, in_frame.y, bx, by);
                    glVertex2d(x1, y1);
                    glVertex2d(x2, y2);
                }
                glEnd();
            }
        }
    // The pattern lights every other pixel, which sets a cut apart from the solid line of a drawn
    // contour.
    glLineStipple(1, 0x5555);
    glEnable(GL_LINE_STIPPLE);
    glEnable(GL_LINE_SMOOTH);
    glLineWidth(2.0f);
    begin_blending();
    for (const contour& c : cut->contours) {
        if (c.points.size() < 2)
            continue;
        glBegin(GL_LINE_STRIP);
        for (const point2& p : c.points)
            overlay_vertex(p.x, p.y);
        if (c.closed)
            overlay_vertex(c.points[0].x, c.points[0].y);
        glEnd();
        glFlush();
    }
    glDisable(GL_LINE_STIPPLE);
    glDisable(GL_LINE_SMOOTH);
    glDisable(GL_BLEND);
    glLineWidth(1.0f);
}

void review_canvas::draw_pointer()
{
    const pointer_projection& pointer = shown->pointer;
    // The distance is signed, so the limit holds on both sides of the plane.
    if (std::fabs(pointer.distance) > pointer_reach)
        return;
    const auto [x, y] = overlay_point(pointer.pixel_x, pointer.pixel_y);
    if (shown->pointer_status == 0)
        glColor3f(0.0f, 1.0f, 0.0f);
    else
        glColor3f(0.95f, 0.95f, 0.27f);
    glBegin(GL_POLYGON);
    // Twelve points 30 degrees apart make a dot of radius 2. They are added after the mapping, so
    // the dot keeps its size at any zoom.
    for (int degrees = 0; degrees < 360; degrees += 30) {
        const double a = degrees * std::numbers::pi / 180.0;
        glVertex2d(x + 2.0 * std::cos(a), y + 2.0 * std::sin(a));
    }
    glEnd();
    glPushAttrib(GL_CURRENT_BIT);  // the raster position in force before the label
    glRasterPos2d(x + 5.0, y);
    draw_bitmap_text("Pointer");
    glPopAttrib();
    // The radius is the distance from the plane in zoomed pixels: 5 pixel widths at zoom 2 give
    // 10. The circle closes onto the dot as the pointer reaches the plane.
    dashed_circle(x, y, shown->frame.zoom_x * std::fabs(pointer.distance));
    glFlush();
}

void review_canvas::draw_region()
{
    const review_gestures& g = shown->gestures;
    begin_blending();
    glColor4f(1.0f, 1.0f, 1.0f, 0.8f);
    // A mask raster takes precedence over the region. In mask mode without a raster nothing is
    // filled, since both other branches need mask mode to be off.
    if (!g.mask_raster.empty())
        draw_mask_preview();
    else if (!g.mask_mode && res->rf_display->read() == strain_display)
        draw_rf_region();
    else if (!g.mask_mode) {
        // The last valid pixel is one less than the size, so a width of 640 limits x to 639.
        const region_rect r = clamp_region(g.region_corner_a, g.region_corner_b, res->buf_width->read() - 1.0,
                                           res->buf_height->read() - 1.0);
        const auto [x_lo, row_lo] = overlay_point(r.x_lo, r.y_lo);
        const auto [x_hi, row_hi] = overlay_point(r.x_hi, r.y_hi);
        glRectd(x_lo, row_lo, x_hi, row_hi);
    }
    glDisable(GL_BLEND);
}

void review_canvas::draw_mask_preview()
{
    const review_gestures& g = shown->gestures;
    const frame_contours& bounds = g.mask_contours;
    const long height = res->buf_height->read();
    const auto inside = [&](long i, long j) {
        // The raster covers only the grid around the mask contours, so image positions are first
        // made relative to the grid's corner. With corner (10, 5) and width 20, pixel (12, 6) is
        // cell 2 + 1 * 20 = 22. Positions off the grid or past the raster's end count as outside.
        const long gx = i - bounds.grid_x0, gy = j - bounds.grid_y0;
        if (gx < 0 || gy < 0 || gx >= bounds.grid_width || gy >= bounds.grid_height)
            return false;
        const auto cell = static_cast<std::size_t>(gx + gy * bounds.grid_width);
        return cell < g.mask_raster.size() && g.mask_raster[cell] >= 1;
    };
    glBegin(GL_QUADS);
    for (long j = std::max<long>(0, bounds.grid_y0); j < std::min<long>(height, bounds.grid_y0 + bounds.grid_height); ++j)
        for (long i = bounds.grid_x0; i < bounds.grid_x0 + bounds.grid_width; ++i) {
            if (!inside(i, j))
                continue;
            // Neighbouring inside pixels of a row are merged into one quad, which also keeps
            // blended quads from meeting inside a run. Pixels 4 to 6 give a quad from 3.5 to 6.5,
            // as a pixel's centre is at its whole number, and setting i to 6 lets the loop go on
            // at 7.
            long m = i;
            while (inside(m + 1, j))
                ++m;
            overlay_vertex(i - 0.5, j - 0.5);
            overlay_vertex(m + 0.5, j - 0.5);
            overlay_vertex(m + 0.5, j + 0.5);
            overlay_vertex(i - 0.5, j + 0.5);
            i = m;
        }
    glEnd();
}

void review_canvas::draw_rf_region()
{
    const std::optional<rf_image_geometry> geometry = rf_image_geometry::current();
    if (!geometry)
        return;
    const review_gestures& g = shown->gestures;
    // In this display the region's corners are in vectors and samples, not image pixels, so the
    // limits come from the RF data.
    const region_rect r = clamp_region(g.region_corner_a, g.region_corner_b, res->rf_vectors->read() - 1.0,
                                       res->rf_samples->read() - 1.0);
    const auto pair_at = [&](double v) {
        const image_point near = geometry->to_image(v, r.y_lo, 0.0);
        const image_point far = geometry->to_image(v, r.y_hi, 0.0);
        overlay_vertex(near.x, near.y);
        overlay_vertex(far.x, far.y);
    };
    // One pair of points for each vector step lets the strip follow a geometry that is not
    // rectangular in the image.
    glBegin(GL_QUAD_STRIP);
    for (double v = r.x_lo; v < r.x_hi; v += 1.0)
        pair_at(v);
    // The loop stops short of the far edge, so that edge is added by itself: 2.0 to 4.5 gives
    // pairs at 2, 3, 4 and 4.5.
    pair_at(r.x_hi);
    glEnd();
}

void review_canvas::draw_rfscope_band()
{
    const std::optional<rf_image_geometry> geometry = rf_image_geometry::current();
    if (!geometry)
        return;
    const long samples = res->rf_samples->read(), vectors = res->rf_vectors->read();
    const bool steered = !geometry->steering_angles.empty();
    // With steering angles, the band takes every rf_focii-th vector. The floor of 1 keeps the loop
    // below moving forward if that setting is 0.
    const long step = steered ? std::max(1L, static_cast<long>(res->rf_focii->read())) : 1L;
    // The inner maximum keeps the upper bound from falling below the lower one when the count is
    // 0, which std::clamp does not allow.
    const auto clamp_to = [](long v, long count) { return std::clamp(v, 0L, std::max(0L, count - 1)); };
    const long sa = clamp_to(res->rfscope_start_s->read(), samples);
    // The end is inclusive, hence the 1 taken off: a start of 100 with 50 samples ends at 149.
    const long sb = clamp_to(sa + res->rfscope_s->read() - 1, samples);
    // When steered, the start counts groups and rfscope_a picks one member from 1: start 4, step 3
    // and member 2 give 4 * 3 + 2 - 1 = 13.
    const long first = steered ? res->rfscope_start_v->read() * step + res->rfscope_a->read() - 1
                               : res->rfscope_start_v->read();
    const long va = clamp_to(first, vectors);
    const long vb = clamp_to(va + step * (res->rfscope_v->read() - 1), vectors);
    begin_blending();
    glColor4f(0.0f, 1.0f, 0.0f, 0.5f);
    const auto pair_at = [&](long v, double offset) {
        const image_point near = geometry->to_image(static_cast<double>(v), static_cast<double>(sa), offset);
        const image_point far = geometry->to_image(static_cast<double>(v), static_cast<double>(sb), offset);
        overlay_vertex(near.x, near.y);
        overlay_vertex(far.x, far.y);
    };
    glBegin(GL_QUAD_STRIP);
    // One leading pair at offset -0.5 and then one at 0.5 for each vector make a quad for each
    // vector, so a band of a single vector still has a width.
    pair_at(va, -0.5);
    for (long v = va; v <= vb; v += step)
        pair_at(v, 0.5);
    glEnd();
    glDisable(GL_BLEND);
}

void review_canvas::draw_thickness_probe()
{
    const thickness* measurement = res->thickness->read();
    // A measurement belongs to the frame it was made on, so it is drawn only while that frame is
    // shown in display mode 0.
    if (!measurement || !measurement->valid || shown->review_display_mode != 0 ||
        res->buf_current_frame->read() != measurement->frame || measurement->lines.empty())
        return;
    glColor3f(0.0f, 1.0f, 1.0f);
    const auto line = [this](const thickness_sampling_line& l) {
        glBegin(GL_LINES);
        overlay_vertex(l.start[0], l.start[1]);
        overlay_vertex(l.end[0], l.end[1]);
        glEnd();
    };
    glLineStipple(1, 0x1111);
    glEnable(GL_LINE_STIPPLE);
    for (std::size_t i = 1; i < measurement->lines.size(); ++i)
        line(measurement->lines[i]);
    glDisable(GL_LINE_STIPPLE);
    const thickness_sampling_line& central = measurement->lines[0];
    line(central);
    // Without a fit there are no edges to mark, and a zero length would divide by zero in the
    // marks below.
    if (!measurement->fit_ok || measurement->line_length == 0.0)
        return;
    const double length = measurement->line_length;
    // Maps a distance along the central line to an image point: from x 100 to 200 with length 50,
    // t = 25 gives 150. A negative t or one beyond the length falls outside the line's ends.
    const auto mark = [&](double t) {
        overlay_vertex(central.start[0] + (central.end[0] - central.start[0]) * t / length,
                       central.start[1] + (central.end[1] - central.start[1]) * t / length);
    };
    const thickness_positions& at = measurement->positions;
    begin_points(false);
    glColor3f(1.0f, 0.0f, 0.0f);
    glBegin(GL_POINTS);
    if (measurement->outer_layer) {
        // The outermost marks may lie at most half a line length beyond the line's ends. For a
        // length of 40 the outer one must be above -20 and the inner one below 60.
        if (at.outer_first > -length / 2.0)
            mark(at.outer_first);
        mark(at.outer_second);
    }
    mark(at.first_edge);
    // When the second edge has been extended, both its positions are shown in pale red. The colour
    // must then return to red for the inner layer's marks.
    if (at.extended_second_edge > at.second_edge) {
        glColor3f(1.0f, 0.5f, 0.5f);
        mark(at.second_edge);
        mark(at.extended_second_edge);
        glColor3f(1.0f, 0.0f, 0.0f);
    } else {
        mark(at.second_edge);
    }
    if (measurement->inner_layer) {
        mark(at.inner_first);
        if (at.inner_second < 1.5 * length)
            mark(at.inner_second);
    }
    glEnd();
    end_points();
}

void review_canvas::draw_landmarks()
{
    const landmarks* list = res->landmarks->read();
    if (!list)
        return;
    const review_gestures& g = shown->gestures;
    pose_handle pose;
    const bool posed = displayed_image(pose);
    const double x_scale = res->xscale->read(), y_scale = res->yscale->read();
    const std::optional<image_point> second = second_copy_offset();
    const int size = overlay_point_size(res->glut_font->read(), false);
    begin_points(false);
    for (std::size_t i = 0; i < list->entries.size(); ++i) {
        const landmark& mark = list->entries[i];
        point3 spot;
        double depth = 0.0;
        // A landmark held in the frame stores its frame in the third coordinate and needs no pose;
        // dividing by the scales gives pixels. The other types are world points, which are skipped
        // when the frame has no pose, cannot be mapped or is too far from them.
        if (mark.type == landmark_in_frame) {
            if (!in_frame_landmark_on(mark.position[2], res->buf_current_frame->read()))
                continue;
            spot = {mark.position[0] / x_scale, mark.position[1] / y_scale, 0.0};
        } else {
            const point3 world{mark.position[0], mark.position[1], mark.position[2]};
            if (!posed || !world_to_frame(&world, &spot, 1) || !landmark_drawn_at(mark.type, spot.z, x_scale))
                continue;
            depth = spot.z;
        }
        // The index alone could point at another landmark if the list changed during the drag, so
        // the record is compared too. Only the place in the image follows the mouse; the depth
        // stays that of the stored position.
        if (g.landmark_drag && g.dragged_landmark == i && same_landmark(mark, g.dragged_record)) {
            spot.x = g.landmark_drag_point.x;
            spot.y = g.landmark_drag_point.y;
        }
        if (mark.type == landmark_surface)
            set_pale_colour(mark.surface);
        else
            glColor3f(0.0f, 1.0f, 1.0f);
        draw_landmark_at(spot.x, spot.y, mark.name, size, false);
        if (mark.type == landmark_surface) {
            const auto [sx, sy] = overlay_point(spot.x, spot.y);
            // The circle's radius shows the distance from the plane: a depth of 0.05 with x_scale
            // 0.01 at zoom 2 gives 10.
            dashed_circle(sx, sy, std::fabs(depth / x_scale) * shown->frame.zoom_x);
        }
        if (second)
            draw_landmark_at(spot.x + second->x, spot.y + second->y, mark.name, size, true);
    }
    end_points();
}

void review_canvas::draw_landmark_at(double x, double y, const wxString& name, int size, bool clamp_label)
{
    const auto [sx, sy] = overlay_point(x, y);
    glBegin(GL_POINTS);
    glVertex2d(sx, sy);
    glEnd();
    double lx = sx + size - 1, ly = sy + size - 1;
    // OpenGL drops a whole bitmap text when its raster position is outside the view. Clamping
    // keeps the second copy's name visible at the window's edge even when its point is scrolled
    // off.
    if (clamp_label) {
        const view_frame& frame = shown->frame;
        lx = std::clamp(lx, 0.5, frame.client_width - 1.5);
        ly = std::clamp(ly, 0.5, frame.client_height - 1.5);
    }
    glRasterPos2d(lx, ly);
    draw_bitmap_text(name);
}

void review_canvas::draw_curves()
{
    const curve_set* curves = res->curve->read();
    pose_handle pose;
    if (!curves || !displayed_image(pose))
        return;
    const double x_scale = res->xscale->read();
    const int size = overlay_point_size(res->glut_font->read(), true);
    const overlay_mapping to_window = [this](double x, double y) { return overlay_point(x, y); };
    begin_points(true);
    for (const surface_curve& curve : curves->curves) {
        if (curve.vertices.empty())
            continue;
        set_pale_colour(curve.object);
        std::vector<slab_point> points;
        for (const curve_vertex& v : curve.vertices) {
            const point3 world{v.position[0], v.position[1], v.position[2]};
            point3 in_frame;
            world_to_frame(&world, &in_frame, 1);
            // In-frame x and y are pixels already; z is divided by x_scale to match, so 0.03 at
            // 0.01 becomes 3 pixel widths.
            points.push_back({in_frame.x, in_frame.y, in_frame.z / x_scale});
        }
        draw_curve(points, curve.closed, curve.name, size, to_window, shown->frame.zoom_x);
    }
    end_points();
}

void review_canvas::draw_model_points()
{
    const fit_model* model = res->fit_model->read();
    pose_handle pose;
    if (!model || !displayed_image(pose))
        return;
    const double x_scale = res->xscale->read();
    const std::vector<std::int32_t>& gathered = shown->gestures.selected_targets;
    // The smaller of the stated count and the loaded vertices is used, and a negative count
    // becomes 0, so each index below this number has a vertex.
    const auto targets = static_cast<std::int32_t>(std::min<std::size_t>(
        static_cast<std::size_t>(std::max(0, model->target.count)), model->target.loaded_vertices.size()));
    const auto draw_if_near = [&](std::int32_t t) {
        const point3& p = model->target.loaded_vertices[static_cast<std::size_t>(t)];
        // The model's vertices are held at ten times the world's unit, so 25 becomes 2.5 before
        // the mapping.
        const point3 world{p.x / 10.0, p.y / 10.0, p.z / 10.0};
        point3 in_frame;
        if (world_to_frame(&world, &in_frame, 1) &&
            target_near_frame(in_frame.z, x_scale, page_values.display_compounding))
            overlay_vertex(in_frame.x, in_frame.y);
    };
    begin_points(false);
    // Every target near the frame is first drawn in dark red, and the matched ones are then drawn
    // again over it in full red. Gathered targets are left out of both passes.
    glColor3f(0.5f, 0.0f, 0.0f);
    glBegin(GL_POINTS);
    for (std::int32_t t = 0; t < targets; ++t)
        if (!in_list(gathered, t))
            draw_if_near(t);
    glEnd();
    // Matched targets: those a model vertex pairs with inside the search radius.
    if (model->model.searched_radius2 > 0 && model->model.count > 0 && model->search_steps_per_mm != 0.0) {
        // The search range is in steps and is turned into a distance, then squared to compare with
        // the stored squared distances: 20 steps at 4 per mm give 5, so the limit is 25 and a
        // value of exactly 25 does not match.
        const double range = page_values.search_range / model->search_steps_per_mm;
        const double limit = range * range;
        // Index and distance are read side by side, so the shorter list sets the end.
        const std::size_t matched = std::min(model->model.closest_index.size(), model->model.closest_distance2.size());
        glColor3f(1.0f, 0.0f, 0.0f);
        glBegin(GL_POINTS);
        for (std::size_t i = 0; i < matched; ++i) {
            const std::int32_t t = model->model.closest_index[i];
            if (t >= 0 && t < targets && !in_list(gathered, t) && model->model.closest_distance2[i] < limit)
                draw_if_near(t);
        }
        glEnd();
    }
    end_points();
}

void review_canvas::draw_calipers()
{
    const calipers_t calipers = res->calipers->read();
    const std::optional<wxString> status = calipers_status_text(calipers, res->xscale->read(), res->yscale->read());
    // Calipers that belong to another view are neither drawn here nor allowed to write the status
    // text from this paint.
    if (calipers.view != 0)
        return;
    glColor3f(0.0f, 1.0f, 1.0f);
    const auto cross = [this](double x, double y) {
        glBegin(GL_LINES);
        // The arms are given as window offsets, so the cross keeps its size at any zoom.
        for (const auto& [ax, ay, bx, by] : {std::array{-3.0, -3.0, 3.0, 3.0}, std::array{-3.0, 3.0, 3.0, -3.0}}) {
            const auto [x1, y1] = overlay_point(x, y, ax, ay);
            const auto [x2, y2] = overlay_point(x, y, bx, by);
            glVertex2d(x1, y1);
            glVertex2d(x2, y2);
        }
        glEnd();
    };
    if (calipers.first_set)
        cross(calipers.first_x, calipers.first_y);
    if (calipers.second_set) {
        cross(calipers.second_x, calipers.second_y);
        const auto [x1, y1] = overlay_point(calipers.first_x, calipers.first_y);
        const auto [x2, y2] = overlay_point(calipers.second_x, calipers.second_y);
        glLineStipple(1, 0x5555);
        glEnable(GL_LINE_STIPPLE);
        glBegin(GL_LINES);
        glVertex2d(x1, y1);
        glVertex2d(x2, y2);
        glEnd();
        glDisable(GL_LINE_STIPPLE);
    }
    if (status)
        res->alert_string->write(*status);
}
