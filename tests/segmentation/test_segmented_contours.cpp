// A segmentation click in one frame: the thresholds the view derives, and the contours
// handed to the current object.
#include <gtest/gtest.h>

#include "segmentation/segmented_contours.h"
#include "tests/segmentation/segmentation_fixture.h"
#include "tests/support/captured_log.h"

namespace {

// Runs segmentation clicks on small synthetic images and checks what reaches the current object.
// The fixture sets a 30 x 20 frame and a grey range of 100 to 200; each test then adds its frames,
// clicks through segment_one_frame and compares the returned number of contours with those stored
// in the object. The parameterized cases check only the settings a click derives from the zoom.
class segmentation_click : public segmentation_test {
protected:
    void SetUp() override
    {
        segmentation_test::SetUp();
        res->buf_width->write(30);
        res->buf_height->write(20);
        res->cmap_grey_lo->write(100);
        res->cmap_grey_hi->write(200);
    }
    // A block of 7 x 7 pixels in range.
    std::vector<std::uint8_t> image() const
    {
        std::vector<std::uint8_t> pixels(30 * 20, 0);
        for (int y = 3; y <= 9; ++y)
            for (int x = 3; x <= 9; ++x)
                pixels[y * 30 + x] = 150;
        return pixels;
    }
    pixel_class_table classes() const { return threshold_settings{100, 200, 0}.classes(); }
};

struct click_case {
    bool by_zoom;
    double zoom;
    int gap;
    double simplify;
};

class click_settings : public segmentation_click, public testing::WithParamInterface<click_case> {};

TEST_P(click_settings, follow_the_zoom_only_when_asked)
{
    const click_case& c = GetParam();
    res->thresh_by_zoom->write(c.by_zoom);
    const grassfire_click settings = grassfire_click_settings(c.zoom);
    EXPECT_EQ(settings.gap, c.gap);
    EXPECT_DOUBLE_EQ(settings.simplify, c.simplify);
}

// When the zoom is followed, simplify is 0.5 / zoom: 0.5 gives 1.0 and 3.0 gives about 0.167. A
// zoom of 0 cannot be divided by and gives the same 10 and 0.3 as the fixed settings.
INSTANTIATE_TEST_SUITE_P(cases, click_settings,
                         testing::Values(click_case{false, 2.0, 10, 0.3}, click_case{true, 0.5, 4, 1.0},
                                         click_case{true, 3.0, 0, 0.5 / 3.0}, click_case{true, 0.0, 10, 0.3}));

TEST_F(segmentation_click, adds_the_simplified_contours_to_the_current_object_in_that_frame)
{
    add_frame(pose_t{}, image());
    // Two frames are added so that the click goes to frame 1 and a contour stored under frame 0
    // would be noticed.
    add_frame(pose_t{}, image());
    res->current_object->write(3);
    EXPECT_EQ(segment_one_frame(1, 5, 5, 0, 0.3, classes()), 1);
    ASSERT_EQ(object(3).frames.size(), 1u);
    EXPECT_EQ(object(3).frames[0].frame, 1);
    EXPECT_EQ(object(3).frames[0].area, -1.0);
    EXPECT_EQ(object(3).frames[0].contours[0].points.size(), 8u) << "28 traced edges simplified to four sides and four cut corners";
    EXPECT_EQ(segment_one_frame(1, 20, 15, 0, 0.3, classes()), 0) << "a click beside the region";
    EXPECT_EQ(segment_one_frame(1, 40, 5, 0, 0.3, classes()), 0) << "a click beyond the frame";
}

TEST_F(segmentation_click, a_contour_simplified_below_three_points_is_dropped)
{
    std::vector<std::uint8_t> dot(30 * 20, 0);
    // A single pixel in range has an outline much smaller than the simplify distance of 5.0, so
    // too few points remain for a polygon and the object gets no frame entry at all.
    dot[5 * 30 + 5] = 150;
    add_frame(pose_t{}, dot);
    EXPECT_EQ(segment_one_frame(0, 5, 5, 0, 5.0, classes()), 0);
    EXPECT_TRUE(object(0).frames.empty());
}

TEST_F(segmentation_click, a_frame_without_an_image_is_reported)
{
    add_frame(pose_t{});
    captured_log log;
    EXPECT_EQ(segment_one_frame(0, 5, 5, 0, 0.3, classes()), 0);
    EXPECT_TRUE(log.contains(wxLOG_Warning, "Frame 0 has no image to segment."));
}

} // namespace
