#pragma once
// The trackball widget: a wire-frame ball that turns one reslice plane about its centre when
// dragged or when an arrow key is pressed, in the eye frame of the 3-D outline view so that the
// plane turns there as the ball turns here.
#include "outline/manipulator_canvas.h"

class GLUquadric;

class trackball final : public manipulator_canvas {
public:
    trackball(int reslice_index, wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
              const wxSize& size = wxDefaultSize, long style = 0, const wxString& name = "trackball");
    ~trackball() override;

    // Every turn made through this widget, accumulated for its whole life.
    const quaternion& orientation() const { return turned; }

private:
    void on_drag_step(const wxPoint& from, const wxPoint& to) override;
    void on_arrow_key(arrow_key key, bool shift) override;
    void draw() override;
    // Turns the ball, and the plane when its entry is movable.
    void turn_by(const quaternion& q);

    GLUquadric* quadric = nullptr;
    quaternion turned;
};
