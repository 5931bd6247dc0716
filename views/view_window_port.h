#pragma once
// What the two-dimensional view frame asks of its window: its outer size, its scroll bars,
// repaints and the one-pixel resize nudge. The views' canvases implement it; tests use a fake.
#include <utility>

enum class scroll_orientation { horizontal, vertical };

struct scroll_bar_state {
    int position = 0;
    int thumb = 0;
    int range = 0;
    bool operator==(const scroll_bar_state&) const = default;
};

class view_window_port {
public:
    virtual ~view_window_port() = default;
    // The whole window size, borders and scroll bars included.
    virtual std::pair<int, int> outer_size() const = 0;
    virtual scroll_bar_state scroll_bar(scroll_orientation orientation) const = 0;
    virtual void set_scroll_bar(scroll_orientation orientation, const scroll_bar_state& state) = 0;
    // Asks for a repaint of the whole window, with erasing, at the window's next paint event:
    // never at once, since a change may come while the window around is still being laid out.
    virtual void request_repaint() = 0;
    // Widens the window by one pixel and sets it back, so that the toolkit lays out bars that
    // appeared or went.
    virtual void nudge_width() = 0;
};
