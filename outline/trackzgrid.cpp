/*
 * Moves a reslice plane along its normal and shifts the vertical grid lines along with it. A press
 * fixes the world displacement for a full-width drag, and each drag step applies its share of
 * that; the arrow keys compute their own distance and need no press first.
 */
#include "outline/trackzgrid.h"

#include "import/reader_flags.h"
#include "outline/grid_moves.h"
#include "outline/trackgrid.h"
#include "reslice/reslice_info.h"
#include "resources/resource_record.h"

trackzgrid::trackzgrid(int reslice_index, wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                       long style, const wxString& name)
    : manipulator_canvas(reslice_index, 4.0, "trackzgrid", parent, id, pos, size, style, name)
{
}

void trackzgrid::on_drag_start()
{
    if (!entry().placed)
        return;
    // Fixed at the press because the plane moves during the drag; equal mouse movements then give
    // equal shifts.
    if (const std::optional<point3> step = normal_drag_step(grid_plane_of(entry())))
        drag_step = *step;
}

void trackzgrid::on_drag_step(const wxPoint& from, const wxPoint& to)
{
    // Only sideways movement counts. 100 pixels in a width of 400 give 0.25: the grid moves 2
    // units and the plane a quarter of drag_step.
    const double dx = double(to.x - from.x) / GetClientSize().x;
    grid_x += 8 * dx;
    Refresh();
    if (dx == 0 || !entry_movable())
        return;
    move_plane(shift_plane(grid_plane_of(entry()), point3_scale(dx, drag_step)));
}

void trackzgrid::on_arrow_key(arrow_key key, bool)
{
    // The cursor movement times the mean of both scales: 2 with scales 0.1 and 0.3 gives 0.4.
    const double pixel_step = res->cursor_movement->read() * (res->xscale->read() + res->yscale->read()) / 2;
    // Regular volume data steps a whole slice up and down.
    const bool slice_steps = res->buf_dicom->read() && volume_regular_slices;
    double d = 0;
    switch (key) {
    case arrow_key::right: d = pixel_step; break;
    case arrow_key::left: d = -pixel_step; break;
    // Only up and down step by slices; left and right keep the pixel step.
    case arrow_key::up: d = slice_steps ? volume_slice_spacing : pixel_step; break;
    case arrow_key::down: d = slice_steps ? -volume_slice_spacing : -pixel_step; break;
    }
    if (d == 0)
        return;
    const grid_plane plane = grid_plane_of(entry());
    move_plane(shift_plane(plane, point3_scale(d, plane.normal)));
    grid_x += grid_units_for_step(d, (plane.width + plane.height) * plane.x_scale);
    Refresh();
}

void trackzgrid::draw()
{
    draw_grid_lines(grid_x, true);
}
