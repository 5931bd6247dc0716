#pragma once
// The in-plane grid widget: a grid of lines that follows the mouse and slides one reslice plane
// within itself, across by drags left and right, against its up direction by drags upwards,
// and by the arrow keys in steps of the cursor movement.
#include "outline/manipulator_canvas.h"

struct grid_plane;

class trackgrid final : public manipulator_canvas {
public:
    trackgrid(int reslice_index, wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
              const wxSize& size = wxDefaultSize, long style = 0, const wxString& name = "trackgrid");

    // Where the drawn grid stands, in widget units of its 8-unit box; it only accumulates.
    double offset_x() const { return grid_x; }
    double offset_y() const { return grid_y; }

private:
    void on_drag_step(const wxPoint& from, const wxPoint& to) override;
    void on_arrow_key(arrow_key key, bool shift) override;
    void draw() override;

    double grid_x = 0.0;
    double grid_y = 0.0;
};

// The entry's plane with the sizes and scale the grids move it by.
grid_plane grid_plane_of(const reslice_info& entry);
// Draws grey lines across the grids' box at the given x positions, or y positions.
void draw_grid_lines(double offset, bool vertical);
