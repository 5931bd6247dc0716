/*
 * Computes how a plot's data map to pixels and how that mapping changes under fits, zooms and
 * scrolling, along with ticks, labels, segment clipping and ellipse outlines. The functions keep
 * no state of their own: the view functions read or update the plot_view they are given, and the
 * rest return values or change their arguments. A fit or zoom sets the scales first and then
 * derives the corner from them, so that a chosen data point lands on a chosen pixel. Scroll bars
 * are derived from the same view, and the scroll functions turn a bar position back into a corner.
 */
#include "thickness/plot_view.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

plot_bounds drawing_bounds(const plot_view& view, bool outside_margins)
{
    if (outside_margins)
        return {0, 0, view.view_width, view.view_height};
    // Right and bottom are coordinates, not sizes: a width of 640 with margins of 50 left and 20
    // right gives bounds from 50 to 620.
    return {view.left_margin, view.top_margin, view.view_width - view.right_margin,
            view.view_height - view.bottom_margin};
}

std::int32_t horizontal_axis_row(const plot_view& view, int align, bool outside_margins)
{
    // With outside_margins, the top and bottom alignments sit at a fixed inset of 40 pixels
    // instead of at the margin. An unknown alignment yields row 0.
    switch (align) {
    case 0: return outside_margins ? 40 : view.top_margin;
    case 1: return view.row_of(0.0);
    case 2: return outside_margins ? view.view_height - 40 : view.view_height - view.bottom_margin;
    case 4: return view.view_height - 1;
    case 5: return 1;
    default: return 0;
    }
}

std::int32_t vertical_axis_column(const plot_view& view, int align, bool outside_margins)
{
    // Alignment 0 is the right side here and 2 the left, and the edge cases run the same way round
    // as neither: 4 is the left edge and 5 the right.
    switch (align) {
    case 0: return outside_margins ? view.view_width - 60 : view.view_width - view.right_margin;
    case 1: return view.column_of(0.0);
    case 2: return outside_margins ? 60 : view.left_margin;
    case 4: return 1;
    case 5: return view.view_width - 1;
    default: return 0;
    }
}

void fit_view(plot_view& view, double x_min, double x_max, double y_min, double y_max, bool equal_aspect)
{
    view.wanted_x_low = x_min;
    view.wanted_x_high = x_max;
    view.wanted_y_low = y_min;
    view.wanted_y_high = y_max;
    const double x_range = x_max - x_min;
    const double y_range = y_max - y_min;
    // A zero range would divide by zero, so that direction falls back to one pixel per unit.
    view.x_scale = x_range == 0.0 ? 1.0 : view.plot_width() / x_range;
    view.y_scale = y_range == 0.0 ? 1.0 : view.plot_height() / y_range;
    // The smaller scale wins, so the whole rectangle still fits; the other direction just shows
    // more than was asked for.
    if (equal_aspect)
        view.x_scale = view.y_scale = std::min(view.x_scale, view.y_scale);
    // The middle of the rectangle lands on the middle pixel of the plot area.
    view.left_x = (x_min + x_max) / 2 - (view.left_margin + view.plot_width() / 2) / view.x_scale;
    // Added rather than subtracted because rows count downward from top_y. For x the same idea
    // reads: range 0 to 10, left margin 50 and plot width 500 give scale 50 and left_x = 5 - 300 /
    // 50 = -1, which puts x = 0 at column 50.
    view.top_y = (view.top_margin + view.plot_height() / 2) / view.y_scale + (y_min + y_max) / 2;
}

double zoomed_scale(double scale, bool zoom_in)
{
    return zoom_in ? scale * plot_zoom_factor : scale / plot_zoom_factor;
}

void zoom_view_about(plot_view& view, std::int32_t px, std::int32_t py, bool zoom_in)
{
    // The old scales are saved because the corner needs both: the old one to find the data under
    // the pixel, the new one to put it back there.
    const double old_x = view.x_scale;
    const double old_y = view.y_scale;
    view.x_scale = zoomed_scale(old_x, zoom_in);
    view.y_scale = zoomed_scale(old_y, zoom_in);
    // At scale 2 with left_x 0, pixel 100 shows x = 50. Zooming in makes the scale 3 and left_x =
    // 50 - 33.33 = 16.67, so pixel 100 still shows 50.
    view.left_x = px / old_x + view.left_x - px / view.x_scale;
    view.top_y = view.top_y - py / old_y + py / view.y_scale;
    // These follow the new corner and scales, so they have to be set last.
    view.wanted_x_low = view.left_x;
    view.wanted_x_high = view.left_x + view.plot_width() / view.x_scale;
    view.wanted_y_high = view.top_y;
    view.wanted_y_low = view.top_y - view.plot_height() / view.y_scale;
}

void zoom_view_horizontally_about(plot_view& view, std::int32_t px, bool zoom_in)
{
    const double old_x = view.x_scale;
    view.x_scale = zoomed_scale(old_x, zoom_in);
    // Same fixed-point step as in zoom_view_about, with y left untouched.
    view.left_x = px / old_x + view.left_x - px / view.x_scale;
    view.wanted_x_low = view.left_x;
    view.wanted_x_high = view.left_x + view.plot_width() / view.x_scale;
}

void zoom_view_vertically_about(plot_view& view, std::int32_t py, bool zoom_in)
{
    const double old_y = view.y_scale;
    view.y_scale = zoomed_scale(old_y, zoom_in);
    view.top_y = view.top_y - py / old_y + py / view.y_scale;
    view.wanted_y_high = view.top_y;
    view.wanted_y_low = view.top_y - view.plot_height() / view.y_scale;
}

std::array<std::int32_t, 2> plot_area_middle(const plot_view& view)
{
    return {view.left_margin + view.plot_width() / 2, view.top_margin + view.plot_height() / 2};
}

scroll_bar_state horizontal_scroll_bar(const plot_view& view, const plot_box& bounds, std::int32_t client_width)
{
    // The data value at the left edge of the plot area, not of the window. Including it in lo
    // keeps the position from going negative when the view lies left of both the layers and the
    // wanted bounds.
    const double left = view.left_margin / view.x_scale + view.left_x;
    const double lo = std::min({bounds[0], view.wanted_x_low, left});
    const double hi = std::max(view.wanted_x_high, bounds[1]);
    // With left 0, lo -100, hi 400 and 2 pixels per unit, the position is 200 and the range 1000.
    return {saturated_int32((left - lo) * view.x_scale), client_width - view.right_margin - view.left_margin,
            saturated_int32((hi - lo) * view.x_scale)};
}

scroll_bar_state vertical_scroll_bar(const plot_view& view, const plot_box& bounds, std::int32_t client_height)
{
    // Vertical positions count downward from the largest y, so hi plays the part that lo has for
    // the horizontal bar.
    const double top = view.top_y - view.top_margin / view.y_scale;
    const double hi = std::max({view.wanted_y_high, bounds[3], top});
    const double lo = std::min(view.wanted_y_low, bounds[2]);
    return {saturated_int32((hi - top) * view.y_scale), client_height - view.bottom_margin - view.top_margin,
            saturated_int32((hi - lo) * view.y_scale)};
}

void scroll_view_horizontally_to(plot_view& view, const plot_box& bounds, std::int32_t position)
{
    // Undoes horizontal_scroll_bar: position 200 with a lowest bound of -100, scale 2 and left
    // margin 50 gives left_x = -100 + 100 - 25 = -25, which shows x = 0 at the plot area's left
    // edge.
    view.left_x = std::min(view.wanted_x_low, bounds[0]) + position / view.x_scale - view.left_margin / view.x_scale;
}

void scroll_view_vertically_to(plot_view& view, const plot_box& bounds, std::int32_t position)
{
    view.top_y = std::max(view.wanted_y_high, bounds[3]) - position / view.y_scale + view.top_margin / view.y_scale;
}

std::int32_t scroll_target(scroll_request request, const scroll_bar_state& bar, std::int32_t event_position)
{
    // Forward steps stop at range - thumb, where the thumb touches the end: position 950, thumb
    // 500 and range 1500 page down to 1000, not 1450. Backward steps stop at 0, and a line is 10
    // pixels.
    switch (request) {
    case scroll_request::thumb_track: return event_position;
    case scroll_request::page_up: return std::max(bar.position - bar.thumb, 0);
    case scroll_request::page_down: return std::min(bar.position + bar.thumb, bar.range - bar.thumb);
    case scroll_request::line_up: return std::max(bar.position - 10, 0);
    case scroll_request::line_down: return std::min(bar.position + 10, bar.range - bar.thumb);
    case scroll_request::top: return 0;
    case scroll_request::bottom: return bar.range - bar.thumb;
    }
    return bar.position;
}

double tick_step(double scale)
{
    // The floor keeps ticks more than 12.8 and at most 128 pixels apart, up to rounding. Scale 50
    // gives log10(2.56), so n = 0 and a step of 1, or 50 pixels; scale 200 gives n = -1 and a step
    // of 0.1, or 20 pixels. The scale must be positive.
    const double n = std::floor(std::log10(128.0 / scale));
    return std::exp(n * std::log(10.0));
}

std::vector<double> tick_values(double first, double step, double end, std::int32_t span)
{
    std::vector<double> values;
    if (!std::isfinite(first) || !std::isfinite(step) || step <= 0.0)
        return values;
    // Matches the smallest spacing tick_step yields: 640 pixels allow 52 ticks. A negative span
    // counts as 0.
    const auto most = static_cast<std::int64_t>(std::max(span, 0) / 12.8) + 2;
    for (std::int64_t i = 0; i < most; ++i) {
        // Multiplying by the index instead of adding the step repeatedly keeps rounding errors
        // from building up.
        const double v = first + static_cast<double>(i) * step;
        // Written as a negated comparison so that a NaN end also stops the loop.
        if (!(v < end))
            break;
        values.push_back(v);
    }
    return values;
}

std::int32_t label_tick_stride(double widest_label, double x_scale, double step)
{
    // A label 36 pixels wide with ticks 20 pixels apart gives 100 / 20 = 5, so every fifth tick is
    // labelled. A zero or non-finite spacing falls back to 1, which keeps the stride usable as a
    // step.
    const double k = std::ceil((widest_label + 64.0) / (x_scale * step));
    return std::isfinite(k) && k >= 1.0 ? saturated_int32(k) : 1;
}

namespace {

// The text's corrections: single precision from three integers, truncated before adding.
std::int32_t clip_correction(std::int32_t numerator, std::int32_t denominator, std::int32_t length)
{
    if (denominator == 0)
        return 0;
    const float value = static_cast<float>(numerator) / static_cast<float>(denominator) * static_cast<float>(length);
    return saturated_int32(value);
}

}  // namespace

bool clip_plot_segment(std::int32_t& c0, std::int32_t& r0, std::int32_t& c1, std::int32_t& r1, const plot_bounds& b)
{
    // The column tests take the ends as ordered, c0 not right of c1; the rows may run either way.
    if (c1 < b.left || c0 > b.right)
        return false;
    if ((r0 < b.top && r1 < b.top) || (r0 > b.bottom && r1 > b.bottom))
        return false;
    if (r1 != r0) {
        // For a segment from (0, -50) to (100, 50) and top 0, the correction is 50 / 100 * 100, so
        // the first end becomes (50, 0).
        if (r0 < b.top) {
            c0 += clip_correction(b.top - r0, r1 - r0, c1 - c0);
            r0 = b.top;
        }
        if (r0 > b.bottom) {
            c0 += clip_correction(b.bottom - r0, r1 - r0, c1 - c0);
            r0 = b.bottom;
        }
        // The second end is measured from the first end as already clipped, and its column is
        // worked out before r1 is overwritten, since the slope needs the old row.
        if (r1 < b.top) {
            c1 = c0 + clip_correction(b.top - r0, r1 - r0, c1 - c0);
            r1 = b.top;
        }
        if (r1 > b.bottom) {
            c1 = c0 + clip_correction(b.bottom - r0, r1 - r0, c1 - c0);
            r1 = b.bottom;
        }
    }
    if (c1 != c0) {
        if (c0 < b.left) {
            r0 += clip_correction(b.left - c0, c1 - c0, r1 - r0);
            c0 = b.left;
        }
        if (c1 > b.right) {
            r1 = r0 + clip_correction(b.right - c0, c1 - c0, r1 - r0);
            c1 = b.right;
        }
    }
    return true;
}

bool follow_window_size(info_box_place& box, std::int32_t width, std::int32_t height)
{
    // A size of 0 becomes 1, so the stored size can later serve as a divisor.
    width = width == 0 ? 1 : width;
    height = height == 0 ? 1 : height;
    if (width == box.window_width && height == box.window_height)
        return false;
    // A stored size of 1 means there is nothing to scale from yet, so the corner stays. Otherwise
    // x = 100 in a window of 400 becomes 200 at 800; the product is taken in 64 bits to avoid
    // overflow.
    if (box.window_width != 1)
        box.x = static_cast<std::int32_t>(std::int64_t{box.x} * width / box.window_width);
    if (box.window_height != 1)
        box.y = static_cast<std::int32_t>(std::int64_t{box.y} * height / box.window_height);
    box.window_width = width;
    box.window_height = height;
    return true;
}

std::string time_label(double value, bool with_hours)
{
    // Splitting the magnitude keeps floor from rounding negative values away from zero: 3725
    // becomes 1 hour, 2 minutes and 5 seconds.
    const double a = std::fabs(value);
    const double hours = std::floor(a / 3600);
    const double minutes = std::floor((a - 3600 * hours) / 60);
    const double seconds = a - 3600 * hours - 60 * minutes;
    // Only the leading field carries the sign, and it survives a zero there because negative zero
    // prints its minus: -30 without hours gives "-0:30.000".
    const double sign = value < 0 ? -1.0 : 1.0;
    char text[64];
    if (with_hours)
        std::snprintf(text, sizeof text, "%02.0f:%02.0f:%02.0f", sign * hours, minutes, std::floor(seconds));
    else
        std::snprintf(text, sizeof text, "%02.0f:%02.3f", sign * minutes, seconds);
    return text;
}

std::string date_label(double seconds_since_1970, bool with_time)
{
    // Values before 1970 or past the calendar's range have no date: their label is empty.
    if (!(seconds_since_1970 >= 0.0) || seconds_since_1970 > 253402300799.0)
        return {};
    const auto when = static_cast<std::time_t>(seconds_since_1970);
    std::tm local{};
    // The label shows local time, so the same value reads differently in another time zone.
    if (localtime_r(&when, &local) == nullptr)
        return {};
    char text[64];
    if (with_time)
        std::snprintf(text, sizeof text, "%04.0f-%02.0f-%02.0fT%02.0f:%02.0f:%02.0f", local.tm_year + 1900.0,
                      local.tm_mon + 1.0, double(local.tm_mday), double(local.tm_hour), double(local.tm_min),
                      double(local.tm_sec));
    else
        std::snprintf(text, sizeof text, "%04.0f-%02.0f-%02.0f", local.tm_year + 1900.0, local.tm_mon + 1.0,
                      double(local.tm_mday));
    return text;
}

const char* vertical_label_format(double wanted_y_low, double wanted_y_high)
{
    const double v = std::fabs(wanted_y_low) > std::fabs(wanted_y_high) ? std::fabs(wanted_y_low) : std::fabs(wanted_y_high);
    // Both limits are exclusive: 250 gives two decimals, while 0 and 10000 use the exponent form.
    return v > 0.001 && v < 10000 ? "%.2f" : "%.1e";
}

namespace {

// A unit eigenvector of the 2 x 2 covariance for eigenvalue `lambda`; `fallback` where the
// matrix is isotropic and every direction is one.
std::array<double, 2> unit_eigenvector(double a, double d, double b, double lambda, std::array<double, 2> fallback)
{
    // Each branch solves one row of (matrix - lambda) v = 0 with one component set to 1. The row
    // whose divisor is not close to zero is used, which avoids dividing by a vanishing difference.
    std::array<double, 2> v;
    if (std::fabs(lambda - a) > 1e-6)
        v = {b / (lambda - a), 1.0};
    else if (std::fabs(lambda - d) > 1e-6)
        v = {1.0, b / (lambda - d)};
    else
        return fallback;
    const double length = std::hypot(v[0], v[1]);
    return {v[0] / length, v[1] / length};
}

}  // namespace

ellipse_outline covariance_ellipse(double a, double d, double b, double scale, std::int32_t segments)
{
    ellipse_outline out;
    if (scale < 0) {
        out.error = "[mpCovarianceEllipse] Error: quantiles must be non-negative";
        return out;
    }
    if (a < 0) {
        out.error = "[mpCovarianceEllipse] Error: cov(0,0) must be non-negative";
        return out;
    }
    if (d < 0) {
        out.error = "[mpCovarianceEllipse] Error: cov(1,1) must be non-negative";
        return out;
    }
    // Fewer than two points cannot close an outline (and would divide the turn by zero).
    if (segments < 2)
        return out;
    out.xs.assign(segments, 0.0);
    out.ys.assign(segments, 0.0);
    const double determinant = a * d - b * b;
    if (determinant < 0) {
        out.error = "[mpCovarianceEllipse] Error: cov is not positive definite";
        return out;
    }
    // The eigenvalues solve lambda^2 + big_b * lambda + determinant = 0. For a = 4, d = 1, b = 0
    // the root is 3, so lambda1 = 4 and lambda2 = 1, giving half-axes 2 and 1 before scaling.
    const double big_b = -a - d;
    const double root = std::sqrt(big_b * big_b - 4 * determinant);
    const double lambda1 = (root - big_b) / 2;
    const double lambda2 = (-big_b - root) / 2;
    // The two fallbacks are perpendicular, so equal variances without correlation give a circle.
    const auto u1 = unit_eigenvector(a, d, b, lambda1, {1.0, 0.0});
    const auto u2 = unit_eigenvector(a, d, b, lambda2, {0.0, 1.0});
    const double s1 = std::sqrt(lambda1);
    // Rounding can push the smaller eigenvalue just below zero when the determinant is near 0; the
    // clamp then gives a flat ellipse instead of NaN.
    const double s2 = std::sqrt(std::max(lambda2, 0.0));
    // Dividing by segments - 1 makes the last point complete the turn: 5 segments give points at
    // 0, 90, 180, 270 and 360 degrees.
    const double turn = 6.283185308 / (segments - 1);
    for (std::int32_t i = 0; i < segments; ++i) {
        const double theta = turn * i;
        out.xs[i] = (u1[0] * s1 * std::cos(theta) + u2[0] * s2 * std::sin(theta)) * scale;
        out.ys[i] = (u1[1] * s1 * std::cos(theta) + u2[1] * s2 * std::sin(theta)) * scale;
    }
    return out;
}
