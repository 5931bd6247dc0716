/*
 * Draws curves and their labels with immediate-mode GL calls. draw_curve walks the points in pairs
 * and passes them to draw_curve_segment, which clips the pair to the slab, maps image points to
 * window units and adds the circle, ribbon and name. Colour and blending are GL state that the
 * curve code leaves alone, so a caller sets them first.
 */
#include "views/overlay_drawing.h"

#include "resources/resource_record.h"
#include "views/bitmap_font.h"

#include <GL/gl.h>

#include <cmath>
#include <numbers>

object_colour colour_of_object(int index)
{
    const contour_object* objects = res->object->read();
    if (!objects || index < 0 || index >= object_record_count || !objects[index].colour)
        return {255, 255, 255, 255};
    return *objects[index].colour;
}

void set_pale_colour(int object)
{
    const object_colour c = colour_of_object(object);
    const colour_fraction pale = pale_colour(c.red, c.green, c.blue);
    glColor3d(pale.red, pale.green, pale.blue);
}

// Blending stays on after the return. Smoothed lines depend on it, because GL delivers their edge
// coverage through alpha.
void begin_blending()
{
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

void dashed_circle(double x, double y, double radius)
{
    // GL reads the pattern from its lowest bit, so four fragments are skipped and then four drawn.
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

void draw_bitmap_text(const wxString& text)
{
    const auto font = static_cast<unsigned int>(res->glut_font->read());
    for (const wxUniChar c : text)
        glutBitmapCharacter(font, static_cast<unsigned int>(c.GetValue()));
}

void draw_curve_segment(const slab_point& a, const slab_point& b, const wxString& name, int size,
                        const overlay_mapping& to_window, double pixels_per_image_pixel)
{
    const std::optional<slab_segment> clipped = clip_to_slab(a, b);
    if (!clipped)
        return;
    const auto vertex = [&to_window](double x, double y) {
        const auto [wx, wy] = to_window(x, y);
        glVertex2d(wx, wy);
    };
    const slab_point& ca = clipped->a;
    const slab_point& cb = clipped->b;
    // The unit normal of the step, in image coordinates. Coincident ends, as in an open curve's
    // first step, leave it zero, so the ribbon collapses without a division by zero.
    double nx = cb.y - ca.y, ny = ca.x - cb.x;
    if (const double length = std::hypot(nx, ny); length > 0.0) {
        nx /= length;
        ny /= length;
    }
    glEnable(GL_LINE_SMOOTH);
    for (const float width : {2.0f, 1.0f}) {
        glLineWidth(width);
        glBegin(GL_LINES);
        vertex(ca.x, ca.y);
        vertex(cb.x, cb.y);
        glEnd();
    }
    glDisable(GL_LINE_SMOOTH);
    // This tests and centres on the unclipped end, so the circle marks a real curve point. It
    // comes before the next glBegin because such blocks cannot nest.
    if (std::fabs(b.depth) < 5.0) {
        const auto [sx, sy] = to_window(b.x, b.y);
        dashed_circle(sx, sy, std::fabs(b.depth) * pixels_per_image_pixel);
    }
    glLineStipple(1, 0xF0F0);
    glEnable(GL_LINE_STIPPLE);
    glBegin(GL_LINES);
    // Offsets keep the sign of the depth, so the ribbon's two edges swap sides where the step
    // crosses the plane.
    const auto band_line = [&vertex, nx, ny](const slab_point& p, double pd, const slab_point& q, double qd) {
        vertex(p.x + pd * nx, p.y + pd * ny);
        vertex(q.x + qd * nx, q.y + qd * ny);
    };
    if (std::fabs(b.depth) > 5.0)
        band_line(cb, cb.depth, cb, -cb.depth);
    if (std::fabs(a.depth) > 5.0)
        band_line(ca, ca.depth, ca, -ca.depth);
    band_line(cb, cb.depth, ca, ca.depth);
    band_line(ca, -ca.depth, cb, -cb.depth);
    glEnd();
    glDisable(GL_LINE_STIPPLE);
    if ((ca.depth > 0.0) != (cb.depth > 0.0)) {
        // Differing signs keep the divisor from being zero. Depths -1 at ca and 3 at cb give r =
        // 3/4, a point one quarter of the way from ca to cb.
        const double r = cb.depth / (cb.depth - ca.depth);
        glBegin(GL_POINTS);
        vertex(r * ca.x + (1.0 - r) * cb.x, r * ca.y + (1.0 - r) * cb.y);
        glEnd();
    }
    if (!name.empty()) {
        const auto [x1, y1] = to_window(ca.x, ca.y);
        const auto [x2, y2] = to_window(cb.x, cb.y);
        glRasterPos2d((x1 + x2) / 2.0 + size - 1, (y1 + y2) / 2.0 + size - 1);
        draw_bitmap_text(name);
    }
}

void draw_curve(const std::vector<slab_point>& points, bool closed, const wxString& name, int size,
                const overlay_mapping& to_window, double pixels_per_image_pixel)
{
    if (points.empty())
        return;
    slab_point previous = closed ? points.back() : points.front();
    bool named = false;
    for (const slab_point& next : points) {
        draw_curve_segment(previous, next, named ? wxString() : name, size, to_window, pixels_per_image_pixel);
        // Set after the draw, so the name passes on to the next step as long as steps are clipped
        // away entirely.
        named = named || clip_to_slab(previous, next).has_value();
        previous = next;
    }
}
