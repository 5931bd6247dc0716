/*
 * Slides a reslice plane within itself by mouse or arrow keys and draws the grid that follows. A
 * drag is measured as a fraction of the widget, a key press as a length from the program's
 * settings; both go through the grid-move helpers to move_plane. The drawn offsets are kept apart
 * from the plane and are never read back from it.
 */
#include "outline/trackgrid.h"

#include "outline/grid_moves.h"
#include "reslice/reslice_geometry.h"
#include "reslice/reslice_info.h"
#include "resources/resource_record.h"

#include <GL/gl.h>

namespace {

constexpr double grid_half_box = 4.0;

} // namespace

grid_plane grid_plane_of(const reslice_info& entry)
{
    // The scale is read on each call, so a changed setting counts from the next move.
    return {to_point3(entry.normal), to_point3(entry.centre), to_point3(entry.up_point), double(entry.width),
            double(entry.height), res->xscale->read()};
}

void draw_grid_lines(double offset, bool vertical)
{
    glColor3f(0.43137f, 0.43137f, 0.43137f);
    glBegin(GL_LINES);
    for (const double at : grid_lines(offset)) {
        if (vertical) {
            glVertex2d(at, -grid_half_box);
            glVertex2d(at, grid_half_box);
        } else {
            glVertex2d(-grid_half_box, at);
            glVertex2d(grid_half_box, at);
        }
    }
    glEnd();
}

trackgrid::trackgrid(int reslice_index, wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                     long style, const wxString& name)
    : manipulator_canvas(reslice_index, grid_half_box, "trackgrid", parent, id, pos, size, style, name)
{
}

void trackgrid::on_drag_step(const wxPoint& from, const wxPoint& to)
{
    const wxSize client = GetClientSize();
    // Fractions of the widget make the drag independent of its size: 50 pixels in a width of 200
    // give 0.25, which is 2 of the box's 8 units.
    const double dx = double(to.x - from.x) / client.x;
    const double dy = double(from.y - to.y) / client.y;  // upwards positive
    grid_x += 2 * grid_half_box * dx;
    grid_y += 2 * grid_half_box * dy;
    Refresh();
    // Tested after the offsets are updated, so the grid follows the mouse even when the plane may
    // not move.
    if ((dx == 0 && dy == 0) || !entry_movable())
        return;
    if (const std::optional<plane_values> plane = slide_in_plane(grid_plane_of(entry()), dx, dy))
        move_plane(*plane);
}

void trackgrid::on_arrow_key(arrow_key key, bool)
{
    const double step = res->cursor_movement->read();
    double across = 0, against_up = 0;
    switch (key) {
    case arrow_key::left: across = -step * res->xscale->read(); break;
    case arrow_key::right: across = step * res->xscale->read(); break;
    case arrow_key::up: against_up = step * res->yscale->read(); break;
    case arrow_key::down: against_up = -step * res->yscale->read(); break;
    }
    // A cursor movement of zero ends here, before the entry is looked at.
    if (across == 0 && against_up == 0)
        return;
    // Taken before the move, so the grid shift below uses the sizes the step was made with.
    const grid_plane plane = grid_plane_of(entry());
    if (const std::optional<plane_values> moved = step_in_plane(plane, across, against_up))
        move_plane(*moved);
    grid_x += grid_units_for_step(across, plane.width * plane.x_scale);
    grid_y += grid_units_for_step(against_up, plane.height * plane.x_scale);
    Refresh();
}

void trackgrid::draw()
{
    draw_grid_lines(grid_x, true);
    draw_grid_lines(grid_y, false);
}
