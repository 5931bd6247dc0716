#pragma once
// The frame shared by the two-dimensional views (review, centre, corner) as plain geometry:
// the image and zoomed sizes, the visible part (viewport) and its pixel buffer, the scroll
// position and bars, the fit of the zoom to the window, the scroll-bar events and the zoom
// and image-size rules. Each view owns one; the window side is reached through a port.
#include "views/view_window_port.h"
#include "views/zoom_work.h"

#include <cstdint>
#include <vector>

class double_res_t;

enum class scroll_event_kind { top, bottom, line_up, line_down, page_up, page_down, thumb_track, thumb_release, other };

// The new scroll position for an event at bar position p with thumb t and range r.
int scroll_target(scroll_event_kind kind, int event_position, const scroll_bar_state& bar);

// How one view differs from the others.
struct view_frame_kind {
    double_res_t* zoom_resource = nullptr;
    // The review: pixel aspect from the pixel scales, the dual RF layout, whole-pixel
    // rounding up in the fit and a vertical bar that counts from the bottom when inverted.
    bool review = false;
};

class view_frame {
public:
    view_frame(view_window_port& port, view_frame_kind kind, int image_width, int image_height);

    void update_viewport(int client_width, int client_height);
    void scroll(scroll_orientation orientation, scroll_event_kind kind, int event_position);
    // The zoom change rule, with the zoom resource's value.
    void apply_zoom_change();
    // The image size rule; sizes below 1 count as 1 (the view shows nothing then).
    void set_image_size(int width, int height);

    // Review: RES_YSCALE / RES_XSCALE, or 1 (with one warning) when that is not a finite
    // positive number.
    double aspect();
    // Review: the dual RF display is in force.
    static bool dual_display();
    // Bottom row of the content: it sits at the top left of a window larger than it.
    double raster_y() const;

    // Frame members (the views read them; the paint frame clears the pending flags).
    bool side_by_side = true;
    bool init_gl_pending = true;
    bool viewport_pending = true;
    bool pixel_maps_pending = true;
    int client_width = 1, client_height = 1;
    int image_width = 1, image_height = 1;
    std::vector<std::uint8_t> pixel_buffer;
    double zoom_x = 1.0, zoom_y = 1.0;  // centre and corner: equal
    int zoomed_width = 0, zoomed_height = 0;
    int viewport_width = 0, viewport_height = 0;
    int scroll_x = 0, scroll_y = 0;
    zoom_work resampler_work;

private:
    void fit(int width, int height);
    void fit_review(int width, int height, bool dual);
    void fit_square(int width, int height);
    void set_zoom(double zoom);
    void zoomed_size_for_zoom();
    void set_scroll_bars(int client_w, int client_h, bool horizontal, bool vertical);
    bool inverted_vertical() const;

    view_window_port& port;
    view_frame_kind kind;
    // Seen at the last update_viewport: window, image, dual state, bar visibility.
    int kept_width = -1, kept_height = -1, kept_image_width = -1, kept_image_height = -1;
    bool kept_dual = false;
    bool horizontal_bar = false, vertical_bar = false;
    bool resize_guard = false;
    bool aspect_warned = false;
};
