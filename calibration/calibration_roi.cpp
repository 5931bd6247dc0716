/*
 * Keeps the region polygon and derives from it one row span per column and the stripe layout.
 * Clicks add vertices and widen the spans edge by edge until the right button closes the polygon;
 * update_stripes must then be called, as closing does not spread the stripes. The meaning of
 * counter_ depends on the state: during a definition it is the number of vertices placed,
 * afterwards the index of the last one.
 */
#include "calibration/calibration_roi.h"

#include "views/review_image_drawing.h"

#include <algorithm>

namespace {

// Overlay colours of the calibration drawing.
constexpr int vertex_colour = 1;
constexpr int edge_colour = 3;

} // namespace

void calibration_roi::resize(int width, int height)
{
    width_ = std::max(width, 0);
    height_ = std::max(height, 0);
    spans_.assign(static_cast<std::size_t>(width_), column_span{});
    reset_to_image();
}

void calibration_roi::reset_to_image()
{
    vertices_[0] = {0, 0};
    vertices_[1] = {0, height_ - 1};
    vertices_[2] = {width_ - 1, height_ - 1};
    vertices_[3] = {width_ - 1, 0};
    counter_ = 3;
    fill_spans();
}

// Widens the span of each column the edge crosses. Spans only ever grow here, so they must be
// emptied before a new polygon. A column keeps just its lowest and highest row, so notches in a
// concave outline are filled in.
void calibration_roi::fill_edge(int from, int to, review_image_drawing* drawing)
{
    roi_vertex a = vertices_[from];
    roi_vertex b = vertices_[to];
    if (drawing)
        drawing->draw_image_line(a.x, a.y, b.x, b.y, edge_colour);
    if (b.x < a.x)
        std::swap(a, b);
    // A vertical edge would divide by zero below; its end points are covered by the neighbouring
    // edges unless those are vertical too.
    if (a.x == b.x)
        return;
    const float run = static_cast<float>(b.x - a.x);
    const float rise = static_cast<float>(b.y - a.y);
    for (int x = std::max(a.x, 0); x <= b.x && x < width_; ++x) {
        // The cast drops the fraction towards the left vertex's row: from (0,10) to (4,7), column
        // 1 gives -0.75, hence row 10.
        const int y = a.y + static_cast<int>(static_cast<float>(x - a.x) * rise / run);
        column_span& span = spans_[static_cast<std::size_t>(x)];
        if (y > span.max_y)
            span.max_y = y;
        if (span.min_y == -1 || y < span.min_y)
            span.min_y = y;
    }
}

void calibration_roi::fill_spans()
{
    std::fill(spans_.begin(), spans_.end(), column_span{});
    if (counter_ < 2)
        return;
    for (int i = 0; i < counter_; ++i)
        fill_edge(i, i + 1, nullptr);
    // The loop joins vertices 0 to counter_ in order; this edge closes the polygon.
    fill_edge(0, counter_, nullptr);
    defining_ = false;
}

void calibration_roi::start_definition()
{
    // With the counter at zero, fill_spans only empties the spans and returns.
    counter_ = 0;
    fill_spans();
    defining_ = true;
}

void calibration_roi::place_vertex(int x, int y, review_image_drawing* drawing)
{
    vertices_[counter_] = {x, y};
    if (drawing)
        drawing->draw_image_marker(x, y, 2, vertex_colour);
    if (counter_ > 0)
        fill_edge(counter_ - 1, counter_, drawing);
}

calibration_roi::click_outcome calibration_roi::add_point(int x, int y, int button, review_image_drawing* drawing)
{
    if (!defining_)
        return click_outcome::ignored;
    x = std::clamp(x, 0, std::max(width_ - 1, 0));
    y = std::clamp(y, 0, std::max(height_ - 1, 0));
    if (button == 1) {
        // Left clicks fill at most indices 0 to 18, which keeps index 19 for the closing right
        // click.
        if (counter_ >= max_vertices - 1)
            return click_outcome::only_final_left;
        place_vertex(x, y, drawing);
        ++counter_;
        return click_outcome::placed;
    }
    if (button != 3 || counter_ >= max_vertices)
        return click_outcome::ignored;
    place_vertex(x, y, drawing);
    if (counter_ < 2) {
        ++counter_;
        return click_outcome::placed;
    }
    // The other edges were rasterised as their vertices were placed, so only the closing one is
    // left. The counter is not raised, and so becomes the index of the last vertex.
    fill_edge(0, counter_, drawing);
    defining_ = false;
    return click_outcome::closed;
}

void calibration_roi::draw(review_image_drawing* drawing, int colour) const
{
    if (!drawing)
        return;
    if (!defining_) {
        if (counter_ <= 1)
            return;
        for (int i = 1; i <= counter_; ++i)
            drawing->draw_image_line(vertices_[i].x, vertices_[i].y, vertices_[i - 1].x, vertices_[i - 1].y, colour);
        drawing->draw_image_line(vertices_[counter_].x, vertices_[counter_].y, vertices_[0].x, vertices_[0].y, colour);
        return;
    }
    for (int i = 0; i < counter_; ++i) {
        drawing->draw_image_marker(vertices_[i].x, vertices_[i].y, 2, vertex_colour);
        if (i > 0)
            drawing->draw_image_line(vertices_[i - 1].x, vertices_[i - 1].y, vertices_[i].x, vertices_[i].y, colour);
    }
}

void calibration_roi::update_stripes(int stripes)
{
    const auto inside = [](const column_span& s) { return s.min_y >= 0; };
    auto first = std::find_if(spans_.begin(), spans_.end(), inside);
    if (first == spans_.end()) {
        // A closed region without width, such as a vertical line, covers no column; the whole
        // image takes its place.
        reset_to_image();
        first = std::find_if(spans_.begin(), spans_.end(), inside);
    }
    first_column_ = first == spans_.end() ? 0 : static_cast<int>(first - spans_.begin());
    right_margin_ = static_cast<int>(std::find_if(spans_.rbegin(), spans_.rend(), inside) - spans_.rbegin());
    if (first == spans_.end())
        right_margin_ = 0;
    stripes = std::max(stripes, 1);
    const int usable = std::max(width_ - first_column_ - right_margin_, 0);
    // Adding 1 keeps the spacing above zero and the stripes within the region, at the price of
    // sometimes fewer than asked: 100 usable columns and 40 stripes give a spacing of 3 and 34
    // stripes.
    stripe_spacing_ = static_cast<int>(static_cast<double>(usable) / stripes) + 1;
    const int q = usable / stripe_spacing_;
    int count = 0;
    while (count < q + 1 && first_column_ + count * stripe_spacing_ < width_)
        ++count;
    stripe_count_ = std::min(count, stripes);
    stripe_capacity_ = stripes + 1;
}
