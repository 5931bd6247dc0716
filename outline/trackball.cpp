/*
 * Shows a ball that turns with the mouse or arrow keys and applies the same turn to one reslice
 * plane. Both inputs become a quaternion passed to turn_by, which adds it to the ball's stored
 * rotation, asks for a repaint and, if the plane can move, works out its new position. Painting
 * uses only the stored rotation, so the ball responds even when the plane is fixed.
 */
#include "outline/trackball.h"

#include "app/main_frame.h"
#include "outline/outline_canvas.h"
#include "reslice/reslice_geometry.h"
#include "reslice/reslice_info.h"
#include "resources/resource_record.h"

#include <GL/gl.h>
#include <GL/glu.h>

namespace {

constexpr double widget_half_box = 11.0;
constexpr double ball_radius = 10.0;

// The outline view's modelview; without that view the eye frame is the world's.
const double* outline_modelview()
{
    static const double identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // The cast yields null for a missing window or one of another class, and both cases fall
    // through to the identity.
    if (main_frame_ptr)
        if (const auto* view = dynamic_cast<const outline_canvas*>(main_frame_ptr->outline_window))
            return view->modelview();
    return identity;
}

} // namespace

trackball::trackball(int reslice_index, wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                     long style, const wxString& name)
    : manipulator_canvas(reslice_index, widget_half_box, "trackball", parent, id, pos, size, style, name)
{
}

trackball::~trackball()
{
    // Created by draw at the first paint, so it may still be null here.
    if (quadric)
        gluDeleteQuadric(quadric);
}

void trackball::on_drag_step(const wxPoint& from, const wxPoint& to)
{
    const wxSize client = GetClientSize();
    // Maps pixels to the widget's -11 to 11 box: in a client 200 wide, pixel 150 gives 5.5. The y
    // version is flipped because window rows count downwards.
    const auto x = [&](const wxPoint& p) { return (2.0 * p.x - client.x) * widget_half_box / client.x; };
    const auto y = [&](const wxPoint& p) { return (client.y - 2.0 * p.y) * widget_half_box / client.y; };
    turn_by(quaternion_from_drag(x(from), y(from), x(to), y(to)));
}

void trackball::on_arrow_key(arrow_key key, bool shift)
{
    // A key that yields no turn leaves both ball and plane alone.
    if (const std::optional<quaternion> q = arrow_key_turn(key, shift, res->cursor_rotation->read()))
        turn_by(*q);
}

void trackball::turn_by(const quaternion& q)
{
    // The new turn goes on the left of the accumulated one. Quaternion products don't commute, so
    // swapping the operands would change how successive drags combine.
    turned = quaternion_multiply(q, turned);
    Refresh();
    if (!entry_movable())
        return;
    const reslice_info& e = entry();
    // The turn was made in the viewer's frame, so the outline view's modelview is passed along to
    // relate it to the plane's world vectors. Without a result the plane stays put.
    if (const std::optional<plane_values> plane =
            turn_plane(q, outline_modelview(), to_point3(e.normal), to_point3(e.centre), to_point3(e.up_point)))
        move_plane(*plane);
}

void trackball::draw()
{
    const mtx turn = quaternion_to_matrix(turned);
    // The matrix keeps its translation in row 3, which is the memory order OpenGL expects, so it
    // is passed without transposing.
    glMultMatrixd(&turn.m[0][0]);
    if (!quadric)
        quadric = gluNewQuadric();
    if (!quadric)
        return;  // the cleared background only; the next paint tries again
    gluQuadricDrawStyle(quadric, GLU_FILL);
    glColor3f(clear_red, clear_green, clear_blue);
    gluSphere(quadric, ball_radius, 16, 10);
    gluQuadricDrawStyle(quadric, GLU_LINE);
    glColor3f(line_grey, line_grey, line_grey);
    // The wire sphere is slightly larger so that its lines stand clear of the filled ball; at 10.2
    // it still fits the half box of 11.
    gluSphere(quadric, ball_radius + 0.2, 16, 10);
    gluQuadricDrawStyle(quadric, GLU_FILL);
}
