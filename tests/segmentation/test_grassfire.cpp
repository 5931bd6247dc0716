// Grassfire segmentation of one frame: pixel classes, growth, gap bridging, region
// selection and sub-pixel contour tracing.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "segmentation/grassfire.h"

namespace {

// A frame image with rectangles painted on a background.
struct frame_image {
    int width;
    int height;
    // Row by row, pixel (x, y) at y * width + x. segment() gets no more than the data pointer, so
    // the size has to reach it through settings_for(), which copies width and height from the same
    // image.
    std::vector<std::uint8_t> pixels;

    // The cast comes before the multiplication, so the size is worked out in std::size_t and not
    // in int.
    frame_image(int w, int h, std::uint8_t background = 0) : width(w), height(h), pixels(std::size_t(w) * h, background) {}

    // Both corners are painted: fill(3, 3, 7, 6, v) covers 5 x 4 = 20 pixels. Nothing is clipped,
    // so the corners must lie inside the image. Calls can be chained and later ones overwrite
    // earlier ones, which is how the ring test punches its hole.
    frame_image& fill(int x0, int y0, int x1, int y1, std::uint8_t value)
    {
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                pixels[std::size_t(y) * width + x] = value;
        return *this;
    }
    // Tests the distance of each integer pixel position from the centre, the rim included. Since
    // the loops run over the image and not over the disc, a disc reaching past the frame is cut
    // off without writing out of bounds, unlike fill().
    frame_image& disc(double cx, double cy, double r, std::uint8_t value)
    {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (std::hypot(x - cx, y - cy) <= r)
                    pixels[std::size_t(y) * width + x] = value;
        return *this;
    }
};

// Grey thresholds 100 to 200: 150 is in range, 0 and 90 neutral, 250 excluded (anti 220).
// Against a background of 0, a value of 199 crosses the threshold exactly on the pixel edge.
constexpr std::uint8_t threshold_at_the_pixel_edge = 199;
// The range goes in twice: as grey_lo and grey_hi, and as the class table built from the same 100
// and 200. A test that moves the range must change both, or the classes and the sub-pixel edge
// positions work from different thresholds.
grassfire_settings settings_for(const frame_image& image, bool connected, bool ridges, int type)
{
    grassfire_settings s;
    s.width = image.width;
    s.height = image.height;
    s.connected = connected;
    s.ridges = ridges;
    s.type = type;
    s.grey_lo = 100;
    s.grey_hi = 200;
    s.classes = threshold_settings{100, 200, 220}.classes();
    return s;
}

// A new grassfire is built for each call, so no state passes from one segmentation to the next.
// The defaults suit the plain case: connected to the click, no ridge walks, holes filled.
frame_contours segment(const frame_image& image, int x, int y, int gap, bool connected = true, bool ridges = false,
                       int type = segment_body)
{
    grassfire g(settings_for(image, connected, ridges, type));
    return g.segment(image.pixels.data(), x, y, gap);
}

// Signs are kept, so a hole cancels part of its outer boundary: -399.5 for a 20 x 20 block and
// +99.5 for a 10 x 10 hole add up to -300.
double total_area(const frame_contours& found)
{
    double sum = 0;
    for (const contour& c : found.contours)
        sum += c.signed_area();
    return sum;
}

// The area the contours enclose, holes taken out: outer boundaries run clockwise on the
// screen, which is a negative signed area in this convention.
double enclosed_area(const frame_contours& found)
{
    return -total_area(found);
}

// --- pixel classes ---------------------------------------------------------------------

struct class_case {
    const char* what;
    // Filled by position in the cases below: lower, upper and "not" grey thresholds, then the blue
    // pair, the red pair and the flow switch. Fields left out of the braces take their defaults,
    // so the grey cases run without flow.
    threshold_settings thresholds;
    int value;
    pixel_class expected;
};

class pixel_classes : public testing::TestWithParam<class_case> {};

// classes() yields a table indexed by pixel value, so each case looks up a single entry and needs
// no image.
TEST_P(pixel_classes, follow_the_threshold_mode_of_the_colour_map)
{
    const class_case& c = GetParam();
    EXPECT_EQ(c.thresholds.classes()[c.value], c.expected) << c.what;
}

// A "not" value at or above hi excludes what lies above it: with {100, 200, 220}, 210 is neutral
// and 221 excluded. At or below lo it excludes what lies below. A lower threshold above the upper
// one inverts the range, so with 200 and 100 both 201 and 99 are in range. In flow mode blue
// counts from 128 and red from 192: 128 + 10 falls within 5 to 20, 128 + 30 does not, and 192 + 50
// lies above the 40 of the inverted red pair 40, 10.
INSTANTIATE_TEST_SUITE_P(
    cases, pixel_classes,
    testing::Values(class_case{"both zero: nothing in range", {0, 0, 0}, 0, pixel_class::neutral},
                    class_case{"inside the range", {100, 200, 220}, 100, pixel_class::in_range},
                    class_case{"top of the range", {100, 200, 220}, 200, pixel_class::in_range},
                    class_case{"above not while not >= hi", {100, 200, 220}, 221, pixel_class::excluded},
                    class_case{"between hi and not", {100, 200, 220}, 210, pixel_class::neutral},
                    class_case{"below not while not <= lo", {100, 200, 50}, 49, pixel_class::excluded},
                    class_case{"inverted: above lo", {200, 100, 0}, 201, pixel_class::in_range},
                    class_case{"inverted: below hi", {200, 100, 0}, 99, pixel_class::in_range},
                    class_case{"inverted, hi 0: below not", {200, 0, 150}, 120, pixel_class::excluded},
                    class_case{"inverted, lo 255: above not", {255, 100, 150}, 180, pixel_class::excluded},
                    class_case{"inverted: between, no rule", {200, 100, 150}, 120, pixel_class::neutral},
                    class_case{"flow: grey in range", {10, 50, 0, 0, 0, 0, 0, true}, 30, pixel_class::in_range},
                    class_case{"flow: blue within", {10, 50, 0, 5, 20, 0, 0, true}, 128 + 10, pixel_class::in_range},
                    class_case{"flow: blue outside", {10, 50, 0, 5, 20, 0, 0, true}, 128 + 30, pixel_class::neutral},
                    class_case{"flow: red inverted range", {10, 50, 0, 0, 0, 40, 10, true}, 192 + 50,
                               pixel_class::in_range},
                    class_case{"flow: nothing excluded", {10, 50, 250, 0, 0, 0, 0, true}, 255, pixel_class::neutral}));

// --- tracing ---------------------------------------------------------------------------

TEST(grassfire_tracing, a_single_pixel_gives_four_sub_pixel_points_in_order)
{
    frame_image image(10, 10);
    image.fill(4, 5, 4, 5, 100);
    grassfire_settings s = settings_for(image, true, false, segment_body);
    // The pixel value 100 is twice this lower threshold, which puts the crossing about half way to
    // the black neighbours. The class table is rebuilt with it to keep the two in step.
    s.grey_lo = 50;
    s.classes = threshold_settings{50, 200, 0}.classes();
    const frame_contours found = grassfire(s).segment(image.pixels.data(), 4, 5, 0);
    ASSERT_EQ(found.contours.size(), 1u);
    const contour& c = found.contours[0];
    EXPECT_TRUE(c.closed);
    EXPECT_TRUE(c.concavity.empty());
    ASSERT_EQ(c.points.size(), 4u);
    // Pixel (4, 5) covers 4 to 5 across and 5 to 6 down, with its centre at (4.5, 5.5). The
    // numbers fit a crossing half a grey level below the threshold: (100 - 49.5) / 100 = 0.505
    // from the centre, so 4.5 - 0.505 = 3.995 on the left. By the same sum 199 against a threshold
    // of 100 gives (199 - 99.5) / 199 = 0.5, the pixel edge. The order is left, top, right,
    // bottom: clockwise on the screen, beginning at the left edge.
    const point2 expected[4] = {{3.995, 5.5}, {4.5, 4.995}, {5.005, 5.5}, {4.5, 6.005}};
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(c.points[k].x, expected[k].x, 1e-6) << k;
        EXPECT_NEAR(c.points[k].y, expected[k].y, 1e-6) << k;
    }
    // segment() is handed one image and no frame number, so frame and area come back as -1 and are
    // left to the caller.
    EXPECT_EQ(found.frame, -1);
    EXPECT_EQ(found.area, -1.0);
}

TEST(grassfire_tracing, colour_flow_contours_run_through_the_edge_midpoints)
{
    frame_image image(12, 12);
    image.fill(3, 3, 7, 6, 30);
    grassfire_settings s = settings_for(image, true, false, segment_body);
    // With flow data the crossing is not interpolated from the pixel values. The value 30 would
    // otherwise shift the points away from the edge midpoints.
    s.doppler = true;
    s.classes = threshold_settings{10, 50, 0, 0, 0, 0, 0, true}.classes();
    const frame_contours found = grassfire(s).segment(image.pixels.data(), 4, 4, 0);
    ASSERT_EQ(found.contours.size(), 1u);
    for (const point2& p : found.contours[0].points) {
        // Exact comparison is fine here: whole and half pixel positions have exact binary
        // representations.
        const double fx = p.x - std::floor(p.x), fy = p.y - std::floor(p.y);
        EXPECT_TRUE((fx == 0 && fy == 0.5) || (fx == 0.5 && fy == 0)) << p.x << "," << p.y;
    }
    // Joining the midpoints of two edges cuts a triangle of 0.5 x 0.5 / 2 = 0.125 from each
    // corner, so 5 x 4 - 4 x 0.125 = 19.5.
    EXPECT_NEAR(enclosed_area(found), 19.5, 1e-9) << "20 pixels less the four half-pixel corner cuts";
}

TEST(grassfire_tracing, an_object_on_the_frame_edge_is_outlined_one_pixel_inside)
{
    frame_image image(10, 10);
    // The block touches the left, top and bottom borders, so the outline has to be closed along
    // three sides where there is no outside neighbour to trace against.
    image.fill(0, 0, 4, 9, 150);
    const frame_contours found = segment(image, 2, 2, 0);
    ASSERT_EQ(found.contours.size(), 1u);
    // Taken separately, because the leftmost and the topmost point need not be the same one. The
    // start value lies beyond any coordinate in the image.
    double min_x = 1e9, min_y = 1e9;
    for (const point2& p : found.contours[0].points) {
        min_x = std::min(min_x, p.x);
        min_y = std::min(min_y, p.y);
    }
    // The left edge of column 1, a quarter pixel towards the in-range neighbour cut off with the border.
    EXPECT_NEAR(min_x, 0.75, 1e-9);
    EXPECT_NEAR(min_y, 0.75, 1e-9);
}

TEST(grassfire_tracing, a_boundary_starting_at_the_last_interior_pixel_is_traced)
{
    frame_image image(8, 6);
    // In an 8 x 6 image (6, 4) is the last pixel with a neighbour on all sides. A search for
    // boundary starts that ended one column or one row early would miss it.
    image.fill(6, 4, 6, 4, 150);
    const frame_contours found = segment(image, 6, 4, 0, false);
    ASSERT_EQ(found.contours.size(), 1u);
    EXPECT_EQ(found.contours[0].points.size(), 4u);
}

TEST(grassfire_tracing, a_disc_of_radius_50_measures_pi_r_squared_within_one_percent)
{
    frame_image image(160, 160);
    // With this value the contour falls on the pixel edges, so the enclosed area follows the count
    // of painted pixels. Any other brightness would move the whole outline in or out and add an
    // error proportional to the perimeter.
    image.disc(80, 80, 50, threshold_at_the_pixel_edge);
    const frame_contours found = segment(image, 80, 80, 0);
    ASSERT_EQ(found.contours.size(), 1u);
    const double expected = std::numbers::pi * 50 * 50;
    EXPECT_NEAR(enclosed_area(found), expected, 0.01 * expected);
}

// --- growth and connectivity -------------------------------------------------------------

TEST(grassfire_growth, a_seed_out_of_range_gives_nothing)
{
    frame_image image(10, 10);
    image.fill(2, 2, 5, 5, 150);
    // The click lies on background three columns and rows from the block. A gap threshold of 5
    // must not let growth begin there, since the seed itself has to be in range.
    EXPECT_TRUE(segment(image, 8, 8, 5).contours.empty());
    EXPECT_TRUE(segment(frame_image(10, 10), -1, 0, 5).contours.empty()) << "nothing in range at all";
}

TEST(grassfire_growth, connected_off_outlines_every_region_wherever_the_click)
{
    frame_image image(30, 12);
    image.fill(2, 2, 6, 6, 150).fill(10, 2, 14, 6, 150).fill(20, 3, 25, 8, 150);
    EXPECT_EQ(segment(image, 3, 3, 0, false).contours.size(), 3u);
    // Three neutral columns, 7 to 9, part the first two blocks, one more than the gap of 2 can
    // bridge, so the count stays at three.
    EXPECT_EQ(segment(image, 3, 3, 2, false).contours.size(), 3u);
    EXPECT_EQ(segment(image, 3, 3, 0, true).contours.size(), 1u);
    EXPECT_TRUE(segment(image, 0, 0, 0, false).contours.empty()) << "the click must still be in range";
}

TEST(grassfire_growth, without_a_seed_pixel_every_region_is_grown)
{
    frame_image image(30, 12);
    image.fill(2, 2, 6, 6, 150).fill(20, 3, 25, 8, 150);
    // A negative x means no click: the range test on the seed is skipped and both blocks are
    // grown, although connected is on. The 13 columns between them are far beyond the gap of 3.
    EXPECT_EQ(segment(image, -1, 5, 3, true).contours.size(), 2u);
}

struct corner_case {
    bool ridges;
    std::size_t contours;
    // Area in pixels. It tells one block from two where the contour count cannot, since both cases
    // give a single contour.
    double area;
};

class corner_blocks : public testing::TestWithParam<corner_case> {};

TEST_P(corner_blocks, join_only_when_eight_connected)
{
    frame_image image(20, 20);
    // The blocks meet only at the corner between (7, 7) and (8, 8), which counts as touching for
    // eight neighbours but not for four.
    image.fill(3, 3, 7, 7, threshold_at_the_pixel_edge).fill(8, 8, 12, 12, threshold_at_the_pixel_edge);
    const corner_case& c = GetParam();
    const frame_contours found = segment(image, 4, 4, 0, true, c.ridges);
    EXPECT_EQ(found.contours.size(), c.contours);
    EXPECT_NEAR(enclosed_area(found), c.area, 1.0);
}

// One 5 x 5 block less its four corner cuts is 25 - 0.5 = 24.5, and two blocks together come to
// about 49. Turning ridges on is what switches the growth to eight neighbours. The tolerance of 1
// leaves room for the exact course of the contour at the shared corner.
INSTANTIATE_TEST_SUITE_P(cases, corner_blocks,
                         testing::Values(corner_case{false, 1u, 24.5}, corner_case{true, 1u, 49.0}));

struct gap_case {
    const char* what;
    // Columns of background between the blocks, as opposed to gap, the threshold handed to
    // segment(). The two are equal at the limit that is still bridged.
    int gap_width;
    int gap;
    bool excluded_inside;
    bool bridged;
};

class plain_gaps : public testing::TestWithParam<gap_case> {};

TEST_P(plain_gaps, are_bridged_up_to_the_gap_threshold)
{
    const gap_case& c = GetParam();
    frame_image image(40, 14);
    // The left block ends at column 12, so the neutral columns run from 13 to 12 + gap_width. For
    // a width of 4 they are 13 to 16.
    image.fill(2, 2, 12, 11, 150).fill(13 + c.gap_width, 2, 30, 11, 150);
    // Column 14 is the middle one of the three neutral columns 13 to 15. The same gap without it
    // is bridged, so the excluded pixels alone make the difference.
    if (c.excluded_inside)
        image.fill(14, 2, 14, 11, 250);
    const frame_contours found = segment(image, 4, 4, c.gap, true, false);
    double max_x = 0;
    for (const contour& k : found.contours)
        for (const point2& p : k.points)
            max_x = std::max(max_x, p.x);
    // The outline of the left block ends near 13 and that of the right block near 31, so a limit
    // of 20 tells whether growth got across.
    EXPECT_EQ(max_x > 20, c.bridged) << c.what;
}

INSTANTIATE_TEST_SUITE_P(cases, plain_gaps,
                         testing::Values(gap_case{"one column, gap 1", 1, 1, false, true},
                                         gap_case{"four columns, gap 3", 4, 3, false, false},
                                         gap_case{"four columns, gap 4", 4, 4, false, true},
                                         gap_case{"no gap threshold", 1, 0, false, false},
                                         gap_case{"three columns, gap 4", 3, 4, false, true},
                                         gap_case{"an excluded column stops the search", 3, 4, true, false}));

struct ridge_case {
    const char* what;
    int gap;
    bool bridged;
};

class ridge_walks : public testing::TestWithParam<ridge_case> {};

// A one-pixel bright line, in range but for a dimmer stretch of seven pixels.
TEST_P(ridge_walks, follow_a_dim_ridge_across_the_gap_when_it_is_short_enough)
{
    const ridge_case& c = GetParam();
    frame_image image(40, 20);
    // The dim stretch is neutral, yet at 90 it still stands out from the black background, which
    // gives the ridge walk something to follow over columns 13 to 19.
    image.fill(4, 10, 12, 10, 150).fill(13, 10, 19, 10, 90).fill(20, 10, 30, 10, 150);
    const frame_contours found = segment(image, 5, 10, c.gap, true, true, segment_all);
    double max_x = 0;
    for (const contour& k : found.contours)
        for (const point2& p : k.points)
            max_x = std::max(max_x, p.x);
    EXPECT_EQ(max_x > 25, c.bridged) << c.what;
}

// A path may hold twice the gap threshold in points: 8 for gap 4, 6 for gap 3. Seven dim pixels do
// not fit into 6, so the two middle cases sit on either side of the limit.
INSTANTIATE_TEST_SUITE_P(cases, ridge_walks,
                         testing::Values(ridge_case{"gap 10", 10, true}, ridge_case{"gap 4: 8 points fit", 4, true},
                                         ridge_case{"gap 3: the path may hold only 6 points", 3, false},
                                         ridge_case{"gap 0", 0, false}));

TEST(grassfire_growth, pixels_next_to_the_frame_edge_have_no_ridge_response)
{
    frame_image image(10, 10, 90);
    // The image is uniform, so there is no ridge anywhere in it and the results can differ by
    // position alone. Columns and rows 1 and 8 are too near the edge of a 10 x 10 frame; (2, 2) is
    // the first place with a real response.
    grassfire g(settings_for(image, true, true, segment_body));
    EXPECT_EQ(g.ridge_response(image.pixels.data(), 1, 5, std::nullopt), grassfire::no_response);
    EXPECT_EQ(g.ridge_response(image.pixels.data(), 5, 8, std::nullopt), grassfire::no_response);
    EXPECT_NE(g.ridge_response(image.pixels.data(), 2, 2, std::nullopt), grassfire::no_response);
}

// --- region selection ------------------------------------------------------------------

struct ring_case {
    int type;
    std::size_t contours;
    // Negative when a hole is returned alone, because enclosed_area() turns the positive signed
    // area of a hole round.
    double area;  // enclosed area: outer minus holes
};

class ring_regions : public testing::TestWithParam<ring_case> {};

TEST_P(ring_regions, body_fills_all_keeps_and_hole_keeps_only_the_hole)
{
    frame_image image(30, 30);
    image.fill(5, 5, 24, 24, threshold_at_the_pixel_edge).fill(10, 10, 19, 19, 0);
    const ring_case& c = GetParam();
    const frame_contours found = segment(image, 6, 6, 0, true, false, c.type);
    // Stops the test here on a wrong count, since contours[1] is read further down.
    ASSERT_EQ(found.contours.size(), c.contours);
    EXPECT_NEAR(enclosed_area(found), c.area, 1e-6);
    if (c.type == segment_all) {
        EXPECT_LT(found.contours[0].signed_area(), 0) << "outer boundary clockwise on the screen";
        EXPECT_GT(found.contours[1].signed_area(), 0) << "hole anticlockwise";
    }
}

// The ring is 20 x 20 around a 10 x 10 hole. Body: 400 - 0.5 = 399.5 with the hole filled. All:
// the hole boundary has its corners cut as well, so 399.5 - 99.5 = 300. Hole: the 99.5 alone, with
// its sign reversed.
INSTANTIATE_TEST_SUITE_P(cases, ring_regions,
                         testing::Values(ring_case{segment_body, 1u, 399.5}, ring_case{segment_all, 2u, 300.0},
                                         ring_case{segment_hole, 1u, -99.5}));

TEST(grassfire_regions, hole_selection_of_a_region_without_holes_gives_nothing)
{
    frame_image image(20, 20);
    image.fill(5, 5, 12, 12, 150);
    // The outer boundary must not be handed out in place of the missing hole, so the result is
    // empty and not one contour.
    EXPECT_TRUE(segment(image, 6, 6, 0, true, false, segment_hole).contours.empty());
}

} // namespace
