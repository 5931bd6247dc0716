#pragma once
// The normal grid widget: vertical lines that follow the mouse and move one reslice plane along
// its normal, by drags left and right and by the arrow keys.
#include "outline/manipulator_canvas.h"
#include "resources/point3.h"

class trackzgrid final : public manipulator_canvas {
public:
    trackzgrid(int reslice_index, wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
               const wxSize& size = wxDefaultSize, long style = 0, const wxString& name = "trackzgrid");

    // Where the drawn grid stands, in widget units of its 8-unit box; it only accumulates.
    double offset() const { return grid_x; }

private:
    void on_drag_start() override;
    void on_drag_step(const wxPoint& from, const wxPoint& to) override;
    void on_arrow_key(arrow_key key, bool shift) override;
    void draw() override;

    double grid_x = 0.0;
    point3 drag_step;  // world displacement for a drag across the whole widget, fixed per drag
};
