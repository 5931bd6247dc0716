/*
 * Keeps a view's zoom, zoomed image size, scroll position and scroll bars in step with its window.
 * update_viewport is where changes meet: scroll, apply_zoom_change and set_image_size alter their
 * part of the state and then call it to refit, size the pixel buffer and set the bars. A fit
 * happens for a changed window size, image size or dual display, unless the zoom is locked, and
 * writes the new zoom back to its resource.
 */
#include "views/view_frame.h"

#include "resources/resource_record.h"

#include <wx/log.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr double smallest_zoom = 0.0001;

int ceil_int(double value)
{
    // Callers that subtract 0.5 first get rounding to nearest with halves down: 100.5 gives 100,
    // 100.6 gives 101.
    return static_cast<int>(std::ceil(value));
}

} // namespace

int scroll_target(scroll_event_kind kind, int event_position, const scroll_bar_state& bar)
{
    const int p = bar.position, t = bar.thumb, r = bar.range;
    switch (kind) {
    case scroll_event_kind::thumb_track: return event_position;
    case scroll_event_kind::top: return 0;
    case scroll_event_kind::bottom: return r - t;
    case scroll_event_kind::line_up: return p <= 0 ? 0 : p - 1;
    case scroll_event_kind::line_down: return p < r - t ? p + 1 : r - t;
    case scroll_event_kind::page_up: return p > t ? p - t : 0;
    // The last position is range less thumb: with range 100 and thumb 30, a page from 35 goes to
    // 65, but from 45 it stops at 70.
    case scroll_event_kind::page_down: return p >= r - 2 * t ? r - t : p + t;
    default: return p;
    }
}

view_frame::view_frame(view_window_port& window, view_frame_kind frame_kind, int width, int height)
    : port(window), kind(frame_kind)
{
    image_width = std::max(1, width);
    image_height = std::max(1, height);
    set_zoom(kind.zoom_resource->read());
    zoomed_width = ceil_int(image_width * zoom_x - 0.5);
    zoomed_height = ceil_int(image_height * zoom_y - 0.5);
}

double view_frame::aspect()
{
    if (!kind.review)
        return 1.0;
    // The factor by which rows are stretched: 0.02 down and 0.01 across double the height. A zero
    // or NaN scale fails the test below and falls back to 1.
    const double ratio = res->yscale->read() / res->xscale->read();
    if (std::isfinite(ratio) && ratio > 0.0) {
        aspect_warned = false;
        return ratio;
    }
    if (!aspect_warned)
        wxLogWarning("The pixel scales (%g across, %g down) give no usable aspect ratio: the image is shown with square pixels.",
                     res->xscale->read(), res->yscale->read());
    aspect_warned = true;
    return 1.0;
}

bool view_frame::dual_display()
{
    return res->buf_rf->read() && res->rf_dual_display->read() && res->rf_display->read() > 1;
}

double view_frame::raster_y() const
{
    return client_height < zoomed_height ? 0.1 : client_height - zoomed_height + 0.1;
}

bool view_frame::inverted_vertical() const
{
    return kind.review && res->invert_bscan->read();
}

// Zooms stay finite and above 0 whatever the resource or the window says.
void view_frame::set_zoom(double zoom)
{
    if (!(zoom > 0.0) || !std::isfinite(zoom))
        zoom = smallest_zoom;
    zoom_x = zoom;
    zoom_y = zoom * aspect();
}

void view_frame::update_viewport(int cw, int ch)
{
    // Ignores a call that arrives from within nudge_width, before the new bar flags are stored.
    if (resize_guard)
        return;
    // The fit uses the outer size rather than the client size passed in, and comes first because
    // it may change the zoom and the zoomed size used below.
    const auto [width, height] = port.outer_size();
    fit(width, height);
    port.request_repaint();
    if (cw != client_width || ch != client_height) {
        client_width = cw;
        client_height = ch;
        viewport_pending = true;
    }
    viewport_width = static_cast<int>(std::min(client_width / zoom_x, static_cast<double>(image_width)) * zoom_x + 0.5);
    viewport_height =
        static_cast<int>(std::min(client_height / zoom_y, static_cast<double>(image_height)) * zoom_y + 0.5);
    pixel_buffer.assign(static_cast<std::size_t>(std::max(0, viewport_width)) * std::max(0, viewport_height) * 3, 0);

    const bool wider = zoomed_width > width;
    const bool taller = zoomed_height > height;
    // A bar in one direction takes room from the other: a zoomed width of 790 fits an outer width
    // of 800 but not a client width of 783, so it needs a bar once the image is too tall.
    const bool horizontal = wider || (taller && zoomed_width > cw);
    const bool vertical = taller || (wider && zoomed_height > ch);
    set_scroll_bars(cw, ch, horizontal, vertical);

    if (horizontal != horizontal_bar || vertical != vertical_bar) {
        resize_guard = true;
        port.nudge_width();
        resize_guard = false;
        horizontal_bar = horizontal;
        vertical_bar = vertical;
    }
}

void view_frame::fit(int width, int height)
{
    const bool dual = kind.review && dual_display();
    const bool seen = width == kept_width && height == kept_height && image_width == kept_image_width &&
                      image_height == kept_image_height && dual == kept_dual;
    if (!res->lock_zoom->read() && !seen) {
        if (kind.review)
            fit_review(width, height, dual);
        else
            fit_square(width, height);
        kind.zoom_resource->write(zoom_x);
    }
    // Stored under a locked zoom as well, so unlocking alone does not refit; that waits for a
    // change of size or dual display.
    kept_width = width;
    kept_height = height;
    kept_image_width = image_width;
    kept_image_height = image_height;
    kept_dual = dual;
}

void view_frame::fit_square(int width, int height)
{
    const double rx = static_cast<double>(width) / image_width;
    const double ry = static_cast<double>(height) / image_height;
    if (rx > ry) {
        set_zoom(ry);
        // The limiting side takes the window's size exactly, so rounding cannot push it past the
        // edge and call for a scroll bar.
        zoomed_height = height;
        zoomed_width = ceil_int(image_width * ry - 0.5);
    } else {
        set_zoom(rx);
        zoomed_width = width;
        zoomed_height = ceil_int(image_height * rx - 0.5);
    }
}

void view_frame::fit_review(int width, int height, bool dual)
{
    const double a = aspect();
    const double rx = static_cast<double>(width) / image_width;
    const double ry = height / (image_height * a);
    if (rx > ry) {
        set_zoom(ry);
        zoomed_height = height;
        zoomed_width = ceil_int(image_width * zoom_x);
        if (dual) {
            side_by_side = true;
            // Two images share the width. At aspect 1, 400 by 300 in a window of 1000 by 600 has
            // ry 2 but r2 1.25, so the pair shrinks to 1000 by 375; in 2000 by 600 it keeps zoom 2
            // and is 1600 wide.
            const double r2 = width / (2.0 * image_width);
            if (ry > r2) {
                set_zoom(r2);
                zoomed_width = width;
                zoomed_height = ceil_int(image_height * zoom_y);
            } else {
                zoomed_width = ceil_int(2.0 * image_width * zoom_x);
            }
        }
    } else {
        set_zoom(rx);
        zoomed_width = width;
        zoomed_height = ceil_int(image_height * zoom_y);
        if (dual) {
            // Spare height stacks the two instead. zoomed_size_for_zoom later relies on this
            // choice.
            side_by_side = false;
            const double r2 = height / (2.0 * image_height * a);
            if (rx > r2) {
                set_zoom(r2);
                zoomed_height = height;
                zoomed_width = ceil_int(image_width * zoom_x);
            } else {
                zoomed_height = ceil_int(2.0 * image_height * zoom_y);
            }
        }
    }
}

void view_frame::set_scroll_bars(int cw, int ch, bool horizontal, bool vertical)
{
    auto bar = [](int scroll, int client, int zoomed, double zoom) {
        // Above zoom 1 the bar counts image pixels, so a line step moves by one of them: scroll
        // 300 at zoom 2 shows as 150, and scroll() multiplies back.
        if (zoom > 1.0)
            return scroll_bar_state{static_cast<int>(scroll / zoom + 0.5), static_cast<int>(client / zoom + 0.5),
                                    static_cast<int>(zoomed / zoom + 0.5)};
        return scroll_bar_state{scroll, client, zoomed};
    };
    if (!horizontal)
        scroll_x = 0;
    if (!vertical)
        scroll_y = 0;
    port.set_scroll_bar(scroll_orientation::horizontal,
                        horizontal ? bar(scroll_x, cw, zoomed_width, zoom_x) : scroll_bar_state{});
    // An inverted image's bar runs opposite to scroll_y: zoomed height 1000, client height 400 and
    // scroll_y 0 put the thumb at 600. scroll() mirrors it back in the same way.
    const int shown_y = inverted_vertical() ? zoomed_height - client_height - scroll_y : scroll_y;
    port.set_scroll_bar(scroll_orientation::vertical,
                        vertical ? bar(shown_y, ch, zoomed_height, zoom_y) : scroll_bar_state{});
}

void view_frame::scroll(scroll_orientation orientation, scroll_event_kind event_kind, int event_position)
{
    const int target = scroll_target(event_kind, event_position, port.scroll_bar(orientation));
    if (orientation == scroll_orientation::horizontal) {
        scroll_x = zoom_x > 1.0 ? static_cast<int>(target * zoom_x + 0.5) : target;
    } else {
        scroll_y = zoom_y > 1.0 ? static_cast<int>(target * zoom_y + 0.5) : target;
        if (inverted_vertical())
            scroll_y = zoomed_height - client_height - scroll_y;
    }
    update_viewport(client_width, client_height);
    port.request_repaint();
}

void view_frame::zoomed_size_for_zoom()
{
    const bool dual = kind.review && dual_display();
    const int across = dual && side_by_side ? 2 : 1;
    const int down = dual && !side_by_side ? 2 : 1;
    zoomed_width = ceil_int(across * image_width * zoom_x - 0.5);
    zoomed_height = ceil_int(down * image_height * zoom_y - 0.5);
}

void view_frame::apply_zoom_change()
{
    set_zoom(kind.zoom_resource->read());
    zoomed_size_for_zoom();
    scroll_x = std::max(0, std::min(scroll_x, zoomed_width - client_width));
    scroll_y = std::max(0, std::min(scroll_y, zoomed_height - client_height));
    // The zoom just set survives the fit in here as long as window size, image size and dual
    // display equal the kept ones.
    update_viewport(client_width, client_height);
    port.request_repaint();
}

void view_frame::set_image_size(int width, int height)
{
    image_width = std::max(1, width);
    image_height = std::max(1, height);
    // These sizes at the current zoom stand if the zoom is locked; otherwise update_viewport
    // refits when the image size has changed.
    zoomed_width = ceil_int(image_width * zoom_x - 0.5);
    zoomed_height = ceil_int(image_height * zoom_y - 0.5);
    update_viewport(client_width, client_height);
}
