// The calibration region: the image rectangle, clicks that define a polygon, its rasterisation
// into column spans, the stripe layout and the drawing it sends to the review view.
#include "calibration/calibration_roi.h"
#include "views/review_image_drawing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Keeps every drawing call as one line of text in call order, so a test can compare a whole
// sequence at once. In the text, h stands before the marker's half size and c before the kind.
class recording_drawing final : public review_image_drawing {
public:
    void draw_image_line(int x1, int y1, int x2, int y2, int kind) override
    {
        calls.push_back("line " + std::to_string(x1) + "," + std::to_string(y1) + " " + std::to_string(x2) + "," +
                        std::to_string(y2) + " c" + std::to_string(kind));
    }
    void draw_image_marker(int x, int y, int half, int kind) override
    {
        calls.push_back("marker " + std::to_string(x) + "," + std::to_string(y) + " h" + std::to_string(half) + " c" +
                        std::to_string(kind));
    }
    std::vector<std::string> calls;
};

// Only sizes the region. Stripes need a separate update_stripes call, made after the outline is
// settled because their layout follows the columns the outline covers.
calibration_roi region(int width, int height)
{
    calibration_roi roi;
    roi.resize(width, height);
    return roi;
}

TEST(calibration_roi, a_fresh_region_is_the_image_rectangle_with_stripes_over_the_whole_width)
{
    calibration_roi roi = region(768, 576);
    roi.update_stripes(20);
    // Once the outline is closed the counter is the index of the last vertex, so four corners give
    // 3.
    EXPECT_EQ(roi.vertex_counter(), 3);
    EXPECT_FALSE(roi.defining());
    for (int x : {0, 383, 767}) {
        EXPECT_EQ(roi.spans()[x].min_y, 0) << x;
        EXPECT_EQ(roi.spans()[x].max_y, 575) << x;
    }
    EXPECT_EQ(roi.first_column(), 0);
    EXPECT_EQ(roi.right_margin(), 0);
    // 768 / 20 gives 38 whole columns and the spacing is one more, 39. The twentieth stripe then
    // lies at 19 * 39 = 741, still left of the image's end at 768.
    EXPECT_EQ(roi.stripe_spacing(), 39);
    EXPECT_EQ(roi.stripe_count(), 20);
    EXPECT_EQ(roi.first_column() + 19 * roi.stripe_spacing(), 741);
    // Capacity is not the count: it is one above the twenty stripes, so a loop over stripes has to
    // end at stripe_count().
    EXPECT_EQ(roi.stripe_capacity(), 21);
}

TEST(calibration_roi, twenty_left_clicks_place_nineteen_and_a_right_click_closes_twenty)
{
    calibration_roi roi = region(100, 100);
    roi.start_definition();
    for (int i = 0; i < 19; ++i)
        EXPECT_EQ(roi.add_point(5 * i, 10 + (i % 2) * 30, 1, nullptr), calibration_roi::click_outcome::placed) << i;
    // The twentieth vertex has to close the polygon, so a left click is refused here and leaves
    // the counter and the running definition as they were.
    EXPECT_EQ(roi.add_point(99, 50, 1, nullptr), calibration_roi::click_outcome::only_final_left);
    // While a definition runs the counter is the number of vertices placed. Closing stores the
    // last vertex at that index without counting on, which is why 19 appears both before and after
    // the closing click.
    EXPECT_EQ(roi.vertex_counter(), 19);
    EXPECT_EQ(roi.add_point(99, 90, 3, nullptr), calibration_roi::click_outcome::closed);
    EXPECT_EQ(roi.vertex_counter(), 19) << "the index of the twentieth, final vertex";
    EXPECT_FALSE(roi.defining());
    EXPECT_EQ(roi.add_point(50, 50, 3, nullptr), calibration_roi::click_outcome::ignored) << "no definition runs";
}

TEST(calibration_roi, the_third_right_click_closes_a_triangle_and_other_buttons_do_nothing)
{
    calibration_roi roi = region(100, 80);
    roi.start_definition();
    // A right click closes only when it supplies at least the third vertex; the first two right
    // clicks place points just as left clicks do.
    EXPECT_EQ(roi.add_point(10, 10, 3, nullptr), calibration_roi::click_outcome::placed);
    EXPECT_EQ(roi.add_point(50, 70, 2, nullptr), calibration_roi::click_outcome::ignored);
    EXPECT_EQ(roi.add_point(50, 70, 3, nullptr), calibration_roi::click_outcome::placed);
    EXPECT_TRUE(roi.defining());
    EXPECT_EQ(roi.add_point(90, 10, 3, nullptr), calibration_roi::click_outcome::closed);
    EXPECT_EQ(roi.vertex_counter(), 2);
    EXPECT_EQ(roi.spans()[10].min_y, 10);
    EXPECT_EQ(roi.spans()[50].max_y, 70);
    // In column 50 the vertex (50,70) gives the maximum, and the closing edge from (90,10) back to
    // (10,10) gives the minimum of 10. Without that edge both ends would be 70.
    EXPECT_EQ(roi.spans()[50].min_y, 10);
    // A column the polygon does not reach holds -1, which cannot be mistaken for row 0.
    EXPECT_EQ(roi.spans()[5].min_y, -1) << "left of the triangle";
    EXPECT_EQ(roi.spans()[95].max_y, -1) << "right of the triangle";
}

TEST(calibration_roi, clicks_outside_the_image_land_on_its_border)
{
    calibration_roi roi = region(64, 48);
    roi.start_definition();
    // Each coordinate is clamped by itself to 0..63 and 0..47: (-20,-5) becomes (0,0), (500,20)
    // keeps its row, and (30,900) keeps its column.
    roi.add_point(-20, -5, 1, nullptr);
    roi.add_point(500, 20, 1, nullptr);
    roi.add_point(30, 900, 3, nullptr);
    EXPECT_EQ(roi.vertex(0).x, 0);
    EXPECT_EQ(roi.vertex(0).y, 0);
    EXPECT_EQ(roi.vertex(1).x, 63);
    EXPECT_EQ(roi.vertex(2).y, 47);
}

TEST(calibration_roi, spans_hold_the_lowest_and_highest_crossing_of_each_column)
{
    // A rectangle with vertical sides: its columns are covered through the horizontal edges.
    calibration_roi roi = region(50, 50);
    roi.start_definition();
    roi.add_point(10, 10, 1, nullptr);
    roi.add_point(10, 40, 1, nullptr);
    roi.add_point(30, 40, 1, nullptr);
    roi.add_point(30, 10, 3, nullptr);
    for (int x : {10, 20, 30}) {
        EXPECT_EQ(roi.spans()[x].min_y, 10) << x;
        EXPECT_EQ(roi.spans()[x].max_y, 40) << x;
    }
    // A concave V: the span of a column runs from the lowest to the highest crossing.
    calibration_roi v = region(50, 50);
    v.start_definition();
    v.add_point(0, 40, 1, nullptr);
    v.add_point(20, 10, 1, nullptr);
    v.add_point(40, 40, 1, nullptr);
    v.add_point(20, 20, 3, nullptr);
    EXPECT_EQ(v.spans()[20].min_y, 10);
    EXPECT_EQ(v.spans()[20].max_y, 20);
    // The edge from (0,40) to (20,10) crosses column 10 at 40 - 30 * 10 / 20 = 25, and the closing
    // edge from (20,20) to (0,40) crosses it at 30.
    EXPECT_EQ(v.spans()[10].min_y, 25);
    EXPECT_EQ(v.spans()[10].max_y, 30);
}

TEST(calibration_roi, stripes_cover_only_the_regions_columns)
{
    calibration_roi roi = region(768, 576);
    roi.start_definition();
    roi.add_point(100, 100, 1, nullptr);
    roi.add_point(100, 400, 1, nullptr);
    roi.add_point(499, 400, 1, nullptr);
    roi.add_point(499, 100, 3, nullptr);
    roi.update_stripes(20);
    EXPECT_EQ(roi.first_column(), 100);
    EXPECT_EQ(roi.right_margin(), 268);
    // The region covers 400 columns, so the spacing is 400 / 20 + 1 = 21, and the last stripe
    // falls on 100 + 19 * 21 = 499, exactly the last covered column. The right margin is 767 - 499
    // = 268.
    EXPECT_EQ(roi.stripe_spacing(), 21);
    EXPECT_EQ(roi.stripe_count(), 20);
    EXPECT_LT(roi.first_column() + (roi.stripe_count() - 1) * roi.stripe_spacing(), 768);
}

TEST(calibration_roi, an_empty_region_falls_back_to_the_image_for_its_stripes)
{
    calibration_roi roi = region(200, 100);
    roi.start_definition();
    // No vertex has been placed, so there are no columns to lay stripes over. The call therefore
    // also changes the outline: it restores the four image corners.
    roi.update_stripes(10);
    EXPECT_FALSE(roi.defining()) << "the image rectangle ends the definition";
    EXPECT_EQ(roi.vertex_counter(), 3);
    EXPECT_EQ(roi.first_column(), 0);
    EXPECT_EQ(roi.stripe_count(), 10);
}

TEST(calibration_roi, an_image_of_no_size_has_no_spans_and_no_stripes_to_read)
{
    calibration_roi roi = region(0, 0);
    roi.update_stripes(20);
    EXPECT_TRUE(roi.spans().empty());
    EXPECT_EQ(roi.stripe_count(), 0);
    // A negative width counts as no size, so the spans stay empty although the height is valid.
    roi = region(-5, 10);
    EXPECT_TRUE(roi.spans().empty());
}

TEST(calibration_roi, drawing_follows_the_definition)
{
    calibration_roi roi = region(100, 100);
    recording_drawing drawing;
    roi.start_definition();
    // The first point draws only its marker; each later one adds a line from its predecessor, in
    // kind 3.
    roi.add_point(10, 10, 1, &drawing);
    roi.add_point(50, 90, 1, &drawing);
    EXPECT_EQ(drawing.calls, (std::vector<std::string>{"marker 10,10 h2 c1", "marker 50,90 h2 c1",
                                                        "line 10,10 50,90 c3"}));
    drawing.calls.clear();
    roi.draw(&drawing, 2);
    EXPECT_EQ(drawing.calls, (std::vector<std::string>{"marker 10,10 h2 c1", "marker 50,90 h2 c1",
                                                        "line 10,10 50,90 c2"}));
    drawing.calls.clear();
    // The closing click draws two lines, one from the previous vertex and one between the first
    // and the last.
    roi.add_point(90, 10, 3, &drawing);
    EXPECT_EQ(drawing.calls, (std::vector<std::string>{"marker 90,10 h2 c1", "line 50,90 90,10 c3",
                                                        "line 10,10 90,10 c3"}));
    drawing.calls.clear();
    roi.draw(&drawing, 2);
    // A closed outline is redrawn without markers, in the kind passed to draw, and each line
    // starts at the later vertex.
    EXPECT_EQ(drawing.calls, (std::vector<std::string>{"line 50,90 10,10 c2", "line 90,10 50,90 c2",
                                                        "line 90,10 10,10 c2"}));
    roi.draw(nullptr, 2);  // no window: nothing to draw on
}

} // namespace
