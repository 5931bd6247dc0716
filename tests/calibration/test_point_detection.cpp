// Point-target detection: the brightest pixel of the region, the track's angle and the target
// on rendered frames of a pointer tip, and the detection's messages and published point.
#include "calibration/calib_internals.h"
#include "calibration/point_detection.h"
#include "calibration/review_calibration_hooks.h"
#include "point_target_phantom.h"
#include "resources/resource_record.h"
#include "views/review_image_drawing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <random>

namespace {

// Runs point detection on rendered frames at two levels. The free functions are called directly on
// pixel buffers, with one row span per image column as the region. The full detection goes through
// calib_internals, which takes a frame, a pose and a tip position, publishes availability and a
// message in the resource record and keeps the latest point. This class stands in for the review
// view and counts what is drawn by kind, so a test can tell that each detection drew one track and
// one marker. The fixture sets the image size before the detector is created.
class counting_drawing final : public review_image_drawing {
public:
    void draw_image_line(int, int, int, int, int kind) override { ++lines[kind]; }
    void draw_image_marker(int, int, int half, int kind) override
    {
        ++markers[kind];
        marker_half = half;
    }
    int lines[4] = {};
    int markers[4] = {};
    int marker_half = 0;
};

pose_handle some_pose()
{
    auto pose = std::make_unique<pose_t>();
    pose->x = 1.0f;
    pose->roll = 30.0f;
    return make_pose_handle(std::move(pose));
}

class point_detection_test : public testing::Test {
protected:
    // The image size is 768 by 576, the same as the rendered frames; a frame holding fewer pixels
    // than this is refused. The detector keeps using the drawing, which is declared before it and
    // therefore outlives it.
    point_detection_test()
    {
        res = new resource_record();
        res->buf_width->write(768);
        res->buf_height->write(576);
        object = std::make_unique<calib_internals>();
        object->set_review_target(&drawing);
    }
    // The detector goes before the resource record it publishes to. The hooks are global and one
    // test installs them, so they are cleared here to let that test find them empty whatever ran
    // before.
    ~point_detection_test() override
    {
        object.reset();
        installed_review_calibration_hooks() = {};
        delete res;
        res = nullptr;
    }

    counting_drawing drawing;
    std::unique_ptr<calib_internals> object;
};

TEST_F(point_detection_test, a_rendered_tip_gives_its_angle_and_point)
{
    struct tip_case {
        double column, row, angle;
    };
    for (const tip_case& c : {tip_case{400.0, 250.0, -30.0}, {300.0, 200.0, 0.0}, {500.0, 300.0, 20.0}}) {
        const pose_handle pose = some_pose();
        // The tip coordinates have exact binary values, so they can be compared for equality
        // below, while the detected position gets a tolerance of 2 pixels.
        object->detect_point(tip_frame(768, 576, c.column, c.row, c.angle, 4), pose, point3{1.5, -2.0, 3.25});
        ASSERT_TRUE(res->calib_point_avail->read()) << c.angle << " " << res->cal_message_2->read();
        const calib_point& p = object->latest_point();
        EXPECT_NEAR(p.angle, c.angle, 1.0);
        EXPECT_EQ(p.angle, std::round(p.angle)) << "whole degrees";
        EXPECT_NEAR(p.x, c.column, 2.0) << c.angle;
        EXPECT_NEAR(p.y, c.row, 2.0) << c.angle;
        EXPECT_TRUE(p.pose == pose);
        EXPECT_EQ(p.tip[0], 1.5);
        EXPECT_EQ(p.tip[1], -2.0);
        EXPECT_EQ(p.tip[2], 3.25);
        // Success is reported as a single space, not as an empty string.
        EXPECT_EQ(res->cal_message_2->read(), " ");
    }
    // The counts run over the whole loop: three cases, each drawing one line of kind 2 and one
    // marker of kind 1.
    EXPECT_EQ(drawing.lines[2], 3) << "one track per detection";
    EXPECT_EQ(drawing.markers[1], 3) << "one marker per detection";
    EXPECT_EQ(drawing.marker_half, 3);
}

TEST(point_detection_pixels, the_first_brightest_pixel_of_the_region_is_kept)
{
    struct tie_case {
        const char* what;
        pixel_position bright[2];
        int region_first_column;  // columns left of it lie outside the region
        pixel_position expected;
    };
    // Both pixels of a case have the same value, 200 on a background of 20, so only the order of
    // preference decides. In the first case column 3 wins over column 7 although its row, 5, is
    // lower in the image than row 2.
    for (const tie_case& c : {
             tie_case{"the leftmost column", {{7, 2}, {3, 5}}, 0, {3, 5}},
             tie_case{"the topmost row in a column", {{4, 6}, {4, 1}}, 0, {4, 1}},
             tie_case{"only inside the region", {{1, 1}, {6, 6}}, 2, {6, 6}},
         }) {
        const int width = 10, height = 8;
        std::vector<std::uint8_t> pixels(width * height, 20);
        for (const pixel_position& p : c.bright)
            pixels[static_cast<std::size_t>(p.row) * width + p.column] = 200;
        // A span names its last row first and its first row second, so {7, 0} covers a whole
        // column of 8 rows.
        std::vector<column_span> spans(width, column_span{height - 1, 0});
        // A default span holds no rows. In the third case it takes columns 0 and 1 out of the
        // region, and with them the bright pixel at column 1.
        for (int x = 0; x < c.region_first_column; ++x)
            spans[static_cast<std::size_t>(x)] = column_span{};
        const auto kept = brightest_region_pixel(pixels.data(), width, height, spans);
        ASSERT_TRUE(kept) << c.what;
        EXPECT_EQ(kept->column, c.expected.column) << c.what;
        EXPECT_EQ(kept->row, c.expected.row) << c.what;
    }
}

TEST(point_detection_rows, the_track_rows_are_clipped_at_the_image_edges)
{
    // reach 38: rows from 38 above to 114 below the brightest pixel.
    struct clip_case {
        double row;
        int first_row, last_row;
    };
    // Row 10 would start at 10 - 38 = -28 and is cut to 0, ending at 10 + 114 = 124. Row 300 fits
    // whole, 262 to 414. Row 540 would end at 654 and is cut to the last row, 575.
    for (const clip_case& c : {clip_case{10.0, 0, 124}, {300.0, 262, 414}, {540.0, 502, 575}}) {
        const image_handle frame = tip_frame(768, 576, 384.0, c.row, 0.0, 9);
        const std::vector<column_span> spans(768, column_span{575, 0});
        const auto target = find_point_target(frame.image(), 768, 576, spans, 38);
        ASSERT_TRUE(target) << c.row;
        EXPECT_EQ(target->first_row, c.first_row) << c.row;
        EXPECT_EQ(target->last_row, c.last_row) << c.row;
        EXPECT_NEAR(target->y, c.row, 2.0) << c.row;
        EXPECT_NEAR(target->x, 384.0, 2.0) << c.row;
    }
}

TEST(point_detection_rows, frames_without_a_target_or_room_to_search_give_none)
{
    struct none_case {
        const char* what;
        int width, height, reach;
        std::uint8_t value;
    };
    // Each case fails for one reason. The black frame has ample size, while the narrow and the
    // single-row frames are filled with 90, so it is not darkness that rules them out.
    for (const none_case& c : {none_case{"a black frame", 768, 576, 38, 0}, {"a width below 40", 39, 576, 1, 90},
                               {"a single row", 768, 1, 38, 90}}) {
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(c.width) * c.height, c.value);
        const std::vector<column_span> spans(c.width, column_span{c.height - 1, 0});
        EXPECT_FALSE(find_point_target(pixels.data(), c.width, c.height, spans, c.reach)) << c.what;
    }
}

TEST_F(point_detection_test, a_black_frame_reports_no_point)
{
    // A successful detection comes first, so the later false shows that availability is withdrawn
    // and not merely never set.
    object->detect_point(tip_frame(768, 576, 300.0, 200.0, 0.0, 1), some_pose(), point3{});
    ASSERT_TRUE(res->calib_point_avail->read());
    auto black = std::make_unique<std::uint8_t[]>(768 * 576);
    std::fill_n(black.get(), 768 * 576, std::uint8_t{0});
    object->detect_point(make_image_handle(std::move(black), 768 * 576), some_pose(), point3{});
    EXPECT_FALSE(res->calib_point_avail->read());
    EXPECT_EQ(res->cal_message_2->read(), "No point target found");
}

TEST_F(point_detection_test, a_frame_without_an_image_changes_nothing_but_the_availability)
{
    object->detect_point(tip_frame(768, 576, 300.0, 200.0, 0.0, 1), some_pose(), point3{});
    const double x = object->latest_point().x, y = object->latest_point().y;
    // A marker text that detection would not write itself; finding it afterwards shows that an
    // empty image handle leaves the message alone.
    res->cal_message_2->write("kept");
    object->detect_point(image_handle(), some_pose(), point3{});
    EXPECT_FALSE(res->calib_point_avail->read());
    EXPECT_EQ(res->cal_message_2->read(), "kept");
    EXPECT_EQ(object->latest_point().x, x);
    EXPECT_EQ(object->latest_point().y, y);
}

TEST_F(point_detection_test, a_region_definition_gives_an_invalid_point_until_it_is_closed)
{
    object->start_roi_definition();
    object->detect_point(tip_frame(768, 576, 300.0, 200.0, 0.0, 1), some_pose(), point3{});
    EXPECT_FALSE(res->calib_point_avail->read());
    EXPECT_EQ(res->cal_message_2->read(), "Invalid point");
    EXPECT_EQ(object->latest_point().x, 0.0);
    EXPECT_EQ(object->latest_point().y, 0.0);

    // The last argument tells the kind of point: the two with 1 extend the outline and the one
    // with 3 closes it, after which detection works again.
    object->add_roi_point(100, 500, 1);
    object->add_roi_point(700, 500, 1);
    object->add_roi_point(400, 100, 3);
    // Only availability and message are checked. On row 200 the triangle's left edge is at column
    // 325, so the tip at column 300 lies just outside the region.
    object->detect_point(tip_frame(768, 576, 300.0, 200.0, 0.0, 1), some_pose(), point3{});
    EXPECT_TRUE(res->calib_point_avail->read());
    EXPECT_EQ(res->cal_message_2->read(), " ");
}

TEST_F(point_detection_test, a_frame_smaller_than_the_image_size_is_not_read)
{
    auto small = std::make_unique<std::uint8_t[]>(100);
    std::fill_n(small.get(), 100, std::uint8_t{200});
    // The handle carries its size, 100 bytes, against the 768 * 576 = 442368 that the image size
    // calls for. Without comparing the two, the search would read past the end of the buffer.
    object->detect_point(make_image_handle(std::move(small), 100), some_pose(), point3{});
    EXPECT_FALSE(res->calib_point_avail->read());
    EXPECT_EQ(object->latest_point().x, 0.0);
    EXPECT_EQ(object->latest_point().y, 0.0);
}

TEST_F(point_detection_test, the_review_view_reaches_detection_through_its_hook)
{
    EXPECT_FALSE(installed_review_calibration_hooks().detect_point);
    install_calibration_review_hooks();
    // The hook gets the detector as its first argument, so the result can be read from the same
    // object the fixture owns.
    installed_review_calibration_hooks().detect_point(object.get(), tip_frame(768, 576, 300.0, 200.0, 0.0, 2),
                                                      some_pose(), point3{0.5, 0.25, 0.125});
    EXPECT_TRUE(res->calib_point_avail->read());
    EXPECT_EQ(object->latest_point().tip[2], 0.125);
}

} // namespace
