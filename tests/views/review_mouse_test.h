/*
 * Drives a review_mouse with synthetic mouse_input records, over a review_state and a window port
 * that stores its scroll bars and ignores repaint requests. The fixture's constructor fills the
 * resource record first, then builds the state and the handler on it, records one grey frame and
 * applies a 300 by 200 viewport. A test then sets a zoom or tool, sends presses, drags, releases
 * or wheel turns, and reads the outcome from the resources, the state, the stored bars or the list
 * of selections.
 */
#pragma once
// The review view's mouse handler without a window, for the tests of its tools: a window
// with scroll bars, a recorded frame, the handler, and events made to order.
#include "review_test_support.h"

#include "calibration/review_calibration_hooks.h"
#include "views/review_mouse.h"

#include <cmath>

class scrolling_review_window final : public review_window_port {
public:
    std::pair<int, int> outer_size() const override { return {300, 200}; }
    scroll_bar_state scroll_bar(scroll_orientation o) const override
    {
        return o == scroll_orientation::horizontal ? horizontal : vertical;
    }
    void set_scroll_bar(scroll_orientation o, const scroll_bar_state& bar) override
    {
        (o == scroll_orientation::horizontal ? horizontal : vertical) = bar;
    }
    void request_repaint() override {}
    void nudge_width() override {}
    void set_background_colour(const rgb8&) override {}

    scroll_bar_state horizontal, vertical;
};

constexpr int frame_width = 200;
constexpr int frame_height = 150;

class review_mouse_test : public review_test {
protected:
    review_mouse_test()
    {
        res->lock_zoom->write(true);  // the window keeps the zoom the tests set
        res->buf_width->write(frame_width);
        res->buf_height->write(frame_height);
        state = std::make_unique<review_state>(window, nullptr);
        mouse = std::make_unique<review_mouse>(*state, window);
        record(grey_frame(frame_width, frame_height, 100));
        state->frame.update_viewport(300, 200);
        res->lock_zoom->write(false);
        // A global that outlives the fixture, so it is reset here and again in the destructor to
        // keep one test's value out of the next.
        override_restore_tool = -1;
    }
    ~review_mouse_test() override
    {
        override_restore_tool = -1;
        // The installed hooks are global too; a callback left behind could still refer to a
        // fixture that is gone.
        installed_review_calibration_hooks() = {};
    }

    // The toolbar as the main frame keeps it: a tool already selected or none is not selected.
    void install_toolbar()
    {
        mouse->hooks.select_tool = [this](int n) {
            // The resource counts tools from 0 and the toolbar from 1. With the resource at 2,
            // previous is 3: selecting 3 gives -1 and changes nothing, while selecting 5 stores 4
            // and returns 3.
            const int previous = static_cast<int>(res->tool->read()) + 1;
            if (n < 1 || n > 9 || n == previous)
                return -1;
            selections.push_back(n);
            res->tool->write(static_cast<tool_selection_t>(n - 1));
            return previous;
        };
    }

    void set_zoom(double zoom)
    {
        res->review_zoom->write(zoom);
        // Applies the viewport again by hand, since no window is there to do it after the zoom
        // write.
        state->frame.update_viewport(300, 200);
    }

    void send(mouse_event_kind kind, int x, int y, int button = left_button, bool held = false)
    {
        mouse_input input;
        input.kind = kind;
        input.button = button;
        input.button_held = held;
        input.window_x = x;
        input.window_y = y;
        mouse->handle(input);
    }
    void press(int x, int y, int button = left_button) { send(mouse_event_kind::press, x, y, button); }
    void drag(int x, int y, int button = left_button) { send(mouse_event_kind::motion, x, y, button, true); }
    void release(int x, int y, int button = left_button) { send(mouse_event_kind::release, x, y, button); }
    void wheel(int x, int y, int rotation, int delta)
    {
        mouse_input input;
        input.kind = mouse_event_kind::wheel;
        input.window_x = x;
        input.window_y = y;
        input.wheel_rotation = rotation;
        input.wheel_delta = delta;
        mouse->handle(input);
    }

    // Declaration order matters: the handler refers to the state and the window, and members are
    // destroyed in reverse, so the handler goes first. The base class deletes the resource record
    // after all three.
    scrolling_review_window window;
    std::unique_ptr<review_state> state;
    std::unique_ptr<review_mouse> mouse;
    std::vector<int> selections;
};

