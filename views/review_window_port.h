#pragma once
// The review view's window as its state sees it: the frame's port plus the window colour.
#include "views/background_colour.h"
#include "views/view_window_port.h"

class review_window_port : public view_window_port {
public:
    virtual void set_background_colour(const rgb8& colour) = 0;
};
