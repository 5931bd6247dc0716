#pragma once
// The plot window's view arithmetic as plain functions: the data-to-pixel transform, fits,
// zooms, scroll bars, tick steps, segment clipping and the time labels. The window and its
// layers call these; tests check them without a display.
#include "resources/saturated_int.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// Scale and position of the plot in both directions, with the margins around the plot area.
struct plot_view {
    double x_scale = 1.0;  // pixels per data unit
    double y_scale = 1.0;
    double left_x = 0.0;   // data coordinates of the window's top-left pixel
    double top_y = 0.0;
    std::int32_t view_width = 64;
    std::int32_t view_height = 64;
    std::int32_t top_margin = 0;
    std::int32_t right_margin = 0;
    std::int32_t bottom_margin = 0;
    std::int32_t left_margin = 0;
    // The view asked for by the last fit, zoom or pan.
    double wanted_x_low = 0.0;
    double wanted_x_high = 1.0;
    double wanted_y_low = 0.0;
    double wanted_y_high = 1.0;

    // Pixels are truncated toward zero, never rounded; far-off data saturate instead of wrapping.
    std::int32_t column_of(double x) const { return saturated_int32((x - left_x) * x_scale); }
    std::int32_t row_of(double y) const { return saturated_int32((top_y - y) * y_scale); }
    double x_of(double column) const { return column / x_scale + left_x; }
    double y_of(double row) const { return top_y - row / y_scale; }

    std::int32_t plot_width() const { return view_width - left_margin - right_margin; }
    std::int32_t plot_height() const { return view_height - top_margin - bottom_margin; }
};

// Pixels that bound a layer's drawing: the whole window, or the plot area inside the margins.
struct plot_bounds {
    std::int32_t left, top, right, bottom;
};
plot_bounds drawing_bounds(const plot_view& view, bool outside_margins);

// The row of a horizontal axis line and the column of a vertical one for an alignment
// (0 top or right, 1 through data 0, 2 bottom or left, 4 and 5 the window's edges).
std::int32_t horizontal_axis_row(const plot_view& view, int align, bool outside_margins);
std::int32_t vertical_axis_column(const plot_view& view, int align, bool outside_margins);

// Every zoom step multiplies (in) or divides (out) the scales by this factor.
inline constexpr double plot_zoom_factor = 1.5;

// Fits the data rectangle into the plot area of a view_width x view_height window and stores
// it as the wanted bounds; a zero range gives scale 1 in that direction.
void fit_view(plot_view& view, double x_min, double x_max, double y_min, double y_max, bool equal_aspect);

// Zooms both directions by the zoom factor about pixel (px, py), keeping the data under it fixed,
// and makes the window's new extent the wanted bounds.
void zoom_view_about(plot_view& view, std::int32_t px, std::int32_t py, bool zoom_in);
// One direction only: the wanted bounds of that direction follow, the other stays.
void zoom_view_horizontally_about(plot_view& view, std::int32_t px, bool zoom_in);
void zoom_view_vertically_about(plot_view& view, std::int32_t py, bool zoom_in);
// Multiplies (in) or divides (out) a scale by the zoom factor.
double zoomed_scale(double scale, bool zoom_in);

// The middle pixel of the plot area, where zooms without a point are centred.
std::array<std::int32_t, 2> plot_area_middle(const plot_view& view);

// A scroll bar's position, thumb size and range, in pixels.
struct scroll_bar_state {
    std::int32_t position = 0;
    std::int32_t thumb = 0;
    std::int32_t range = 0;
};
// The bounding box of the layers: x_low, x_high, y_low, y_high.
using plot_box = std::array<double, 4>;
scroll_bar_state horizontal_scroll_bar(const plot_view& view, const plot_box& bounds, std::int32_t client_width);
scroll_bar_state vertical_scroll_bar(const plot_view& view, const plot_box& bounds, std::int32_t client_height);
// Moves the view so that the scroll bar shows `position`; the wanted bounds stay.
void scroll_view_horizontally_to(plot_view& view, const plot_box& bounds, std::int32_t position);
void scroll_view_vertically_to(plot_view& view, const plot_box& bounds, std::int32_t position);

// The scroll events' new positions.
enum class scroll_request { thumb_track, page_up, page_down, line_up, line_down, top, bottom };
std::int32_t scroll_target(scroll_request request, const scroll_bar_state& bar, std::int32_t event_position);

// Ticks sit at multiples of 10^n with n = floor(log10(128 / scale)): at most 128 pixels apart.
double tick_step(double scale);
// The ticks from `first` by `step` below `end`, counted with an integer so that a step too small
// to change a double never loops for ever; at most span / 12.8 + 2 of them for a span in pixels.
std::vector<double> tick_values(double first, double step, double end, std::int32_t span);
// Every k-th tick is labelled so that labels keep at least 64 pixels between them.
std::int32_t label_tick_stride(double widest_label, double x_scale, double step);

// Clips the segment (c0, r0)-(c1, r1) to the bounds, as a continuous data layer does:
// false when nothing of it is drawn. The ends are updated in place either way.
bool clip_plot_segment(std::int32_t& c0, std::int32_t& r0, std::int32_t& c1, std::int32_t& r1, const plot_bounds& bounds);

// An info box keeps its relative place when the window is resized: the box corner rescaled
// from the window size it refers to (1 before the first plot) to the new one.
struct info_box_place {
    std::int32_t x, y;
    std::int32_t window_width, window_height;
};
// True when the corner moved, so the drag start must follow it.
bool follow_window_size(info_box_place& box, std::int32_t width, std::int32_t height);

// Labels of a time axis: "%02.0f:%02.3f" (minutes and seconds) while the axis' right edge
// is below two minutes, else "%02.0f:%02.0f:%02.0f".
std::string time_label(double value, bool with_hours);
std::string date_label(double seconds_since_1970, bool with_time);
// The vertical axis' automatic format for the larger-magnitude wanted bound.
const char* vertical_label_format(double wanted_y_low, double wanted_y_high);

// The outline of the confidence ellipse of the covariance (a, b; b, d) at `scale` standard
// deviations, closed by repeating its first point; empty with a message when it cannot be made.
struct ellipse_outline {
    std::vector<double> xs, ys;
    std::string error;  // empty when the outline is valid
};
ellipse_outline covariance_ellipse(double a, double d, double b, double scale, std::int32_t segments);
