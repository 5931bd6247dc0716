// The review view's overlays over its image: the tracked pointer, the region and the calipers.
#include "views/review_canvas.h"

#include "resources/resource_record.h"
#include "views/bitmap_font.h"
#include "views/review_overlay_geometry.h"

#include <GL/gl.h>

#include <array>
#include <cmath>
#include <numbers>
#include <optional>

namespace {

constexpr int live_paired_mode = 2;
constexpr std::int32_t no_pointer = 3;
constexpr double pointer_reach = 100.0;  // pixel widths from the plane

void dashed_circle(double x, double y, double radius)
{
    glLineStipple(1, 0xF0F0);
    glEnable(GL_LINE_STIPPLE);
    glBegin(GL_LINE_LOOP);
    for (int degrees = 0; degrees < 360; degrees += 10) {
        const double a = degrees * std::numbers::pi / 180.0;
        glVertex2d(x + radius * std::cos(a), y + radius * std::sin(a));
    }
    glEnd();
    glDisable(GL_LINE_STIPPLE);
}

void draw_text(const wxString& text)
{
    const auto font = static_cast<unsigned int>(res->glut_font->read());
    for (const wxUniChar c : text)
        glutBitmapCharacter(font, static_cast<unsigned int>(c.GetValue()));
}

} // namespace

std::pair<double, double> review_canvas::overlay_point(double x, double y, double arm_x, double arm_y) const
{
    const view_frame& frame = shown->frame;
    return {(x - shown->origin_x) * frame.zoom_x + arm_x, window_row((y - shown->origin_y) * frame.zoom_y + arm_y)};
}

void review_canvas::draw_overlays_before_calibration()
{
    shown->update_origin();
    if (shown->review_display_mode == live_paired_mode && shown->pointer_status != no_pointer)
        draw_pointer();
}

void review_canvas::draw_overlays_after_calibration()
{
    shown->update_origin();
    if (shown->gestures.region_select || shown->gestures.mask_mode)
        draw_region();
    if (res->tool->read() == tool_measure)
        draw_calipers();
}

void review_canvas::draw_pointer()
{
    const pointer_projection& pointer = shown->pointer;
    if (std::fabs(pointer.distance) > pointer_reach)
        return;
    const auto [x, y] = overlay_point(pointer.pixel_x, pointer.pixel_y);
    if (shown->pointer_status == 0)
        glColor3f(0.0f, 1.0f, 0.0f);
    else
        glColor3f(0.95f, 0.95f, 0.27f);
    glBegin(GL_POLYGON);
    for (int degrees = 0; degrees < 360; degrees += 30) {
        const double a = degrees * std::numbers::pi / 180.0;
        glVertex2d(x + 2.0 * std::cos(a), y + 2.0 * std::sin(a));
    }
    glEnd();
    glPushAttrib(GL_CURRENT_BIT);  // the raster position in force before the label
    glRasterPos2d(x + 5.0, y);
    draw_text("Pointer");
    glPopAttrib();
    dashed_circle(x, y, shown->frame.zoom_x * std::fabs(pointer.distance));
    glFlush();
}

void review_canvas::draw_region()
{
    const review_gestures& g = shown->gestures;
    if (g.mask_mode)
        return;
    const region_rect r = clamp_region(g.region_corner_a, g.region_corner_b, res->buf_width->read() - 1.0,
                                       res->buf_height->read() - 1.0);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(1.0f, 1.0f, 1.0f, 0.8f);
    const auto [x_lo, row_lo] = overlay_point(r.x_lo, r.y_lo);
    const auto [x_hi, row_hi] = overlay_point(r.x_hi, r.y_hi);
    glRectd(x_lo, row_lo, x_hi, row_hi);
    glDisable(GL_BLEND);
}

void review_canvas::draw_calipers()
{
    const calipers_t calipers = res->calipers->read();
    const std::optional<wxString> status = calipers_status_text(calipers, res->xscale->read(), res->yscale->read());
    if (calipers.view != 0)
        return;
    glColor3f(0.0f, 1.0f, 1.0f);
    const auto cross = [this](double x, double y) {
        glBegin(GL_LINES);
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
