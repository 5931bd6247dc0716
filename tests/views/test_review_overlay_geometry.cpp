// The arithmetic behind the review view's overlays: pale colours, point sizes, the calipers'
// status text and the clamped region.
#include "resources/resource_record.h"
#include "segmentation/landmarks.h"
#include "views/review_overlay_geometry.h"

#include <gtest/gtest.h>

namespace {

// The sum of the three fractions decides. Above 2.5 each channel is divided by 1.5, otherwise it
// moves two thirds of the way to white, (c + 2) / 3. Blue 128 beside full red and green sums to
// 2.502 and darkens; 127 gives 2.498 and lightens. Without the first branch white would stay
// white.
TEST(pale_colour, bright_colours_darken_and_others_lighten)
{
    struct pale_case {
        int red, green, blue;
        colour_fraction want;
    };
    for (const pale_case& c : {pale_case{255, 255, 255, {1 / 1.5, 1 / 1.5, 1 / 1.5}},
                               pale_case{0, 0, 0, {2 / 3.0, 2 / 3.0, 2 / 3.0}},
                               pale_case{255, 0, 0, {1.0, 2 / 3.0, 2 / 3.0}},
                               // the sum just above and just below 2.5
                               pale_case{255, 255, 128, {1 / 1.5, 1 / 1.5, 128 / 255.0 / 1.5}},
                               pale_case{255, 255, 127, {1.0, 1.0, (127 / 255.0 + 2) / 3}}}) {
        const colour_fraction got = pale_colour(c.red, c.green, c.blue);
        EXPECT_NEAR(got.red, c.want.red, 1e-9) << c.red << " " << c.green << " " << c.blue;
        EXPECT_NEAR(got.green, c.want.green, 1e-9) << c.red << " " << c.green << " " << c.blue;
        EXPECT_NEAR(got.blue, c.want.blue, 1e-9) << c.red << " " << c.green << " " << c.blue;
    }
}

// The font number is a code and not a size: 3 gives the largest text and 0 a smaller one. The
// numbers -1 and 7 get the same sizes as 4. Curve labels are larger by one or two points, so their
// size is no fixed step from the other.
TEST(overlay_point_size, follows_the_nominal_font_size)
{
    struct size_case {
        long font;
        int points, curve_points;
    };
    for (const size_case& c : {size_case{4, 4, 5}, size_case{3, 10, 12}, size_case{0, 6, 8}, size_case{6, 7, 9},
                               size_case{-1, 4, 5}, size_case{7, 4, 5}}) {
        EXPECT_EQ(overlay_point_size(c.font, false), c.points) << "font " << c.font;
        EXPECT_EQ(overlay_point_size(c.font, true), c.curve_points) << "font " << c.font;
    }
}

TEST(calipers_status_text, says_the_distance_only_with_both_ends_of_this_view)
{
    // 30 pixels of 0.01 cm make 0.3 cm, shown as 3.0 mm.
    const calipers_t horizontal{10.0, 5.0, 40.0, 5.0, true, true, 0};
    EXPECT_EQ(calipers_status_text(horizontal, 0.01, 0.01), wxString("Distance measurement is 3.0 mm"));
    // The two directions have their own scale: 30 x 0.01 = 0.3 and 20 x 0.02 = 0.4, which gives
    // 0.5 cm along the diagonal.
    const calipers_t diagonal{0.0, 0.0, 30.0, 20.0, true, true, 0};
    EXPECT_EQ(calipers_status_text(diagonal, 0.01, 0.02), wxString("Distance measurement is 5.0 mm"));
    const calipers_t first_only{10.0, 5.0, 40.0, 5.0, true, false, 0};
    // An empty text and no text differ. With one end placed the result is an empty string, which
    // wipes an old distance; with no calipers, or those of another view, there is no value at all.
    EXPECT_EQ(calipers_status_text(first_only, 0.01, 0.01), wxString());
    EXPECT_FALSE(calipers_status_text(calipers_t{}, 0.01, 0.01));
    const calipers_t other_view{10.0, 5.0, 40.0, 5.0, true, true, 1};
    EXPECT_FALSE(calipers_status_text(other_view, 0.01, 0.01));
}

// The limits 63 and 47 are the last valid column and row, not the size. Corners are sorted per
// axis and then held in range, so a region wholly beyond the image shrinks to its last pixel and
// does not become empty or reversed.
TEST(clamp_region, orders_the_corners_and_keeps_them_inside_the_image)
{
    struct region_case {
        image_point a, b;
        region_rect want;
    };
    for (const region_case& c : {region_case{{10, 5}, {30, 20}, {10, 5, 30, 20}},
                                 region_case{{30, 20}, {10, 5}, {10, 5, 30, 20}},  // dragged up and left
                                 region_case{{-8, -3}, {90, 70}, {0, 0, 63, 47}},
                                 region_case{{70, 60}, {80, 90}, {63, 47, 63, 47}}}) {
        const region_rect got = clamp_region(c.a, c.b, 63, 47);
        EXPECT_EQ(got.x_lo, c.want.x_lo);
        EXPECT_EQ(got.y_lo, c.want.y_lo);
        EXPECT_EQ(got.x_hi, c.want.x_hi);
        EXPECT_EQ(got.y_hi, c.want.y_hi);
    }
}

} // namespace

namespace {

TEST(landmark_visibility, in_frame_landmarks_show_on_their_rounded_frame_and_others_near_the_plane)
{
    struct frame_case {
        double stored;
        long current;
        bool shown;
    };
    // Halves round away from zero: 4.5 belongs to frame 5 and -0.5 to frame -1. Adding a half and
    // rounding down would put the latter on frame 0.
    for (const frame_case& c : {frame_case{4.5, 5, true}, frame_case{4.49, 5, false}, frame_case{-0.5, -1, true},
                                frame_case{-0.5, 0, false}, frame_case{3.0, 3, true}})
        EXPECT_EQ(in_frame_landmark_on(c.stored, c.current), c.shown) << c.stored << " on " << c.current;

    struct depth_case {
        int type;
        double depth;
        bool shown;
    };
    // The results match a limit of five times the size of the last argument for surface landmarks,
    // 0.05, and half of it for the others, 0.005. A depth equal to the limit is out. The argument
    // is negative here, so its sign must not reach the limit.
    for (const depth_case& c : {depth_case{landmark_surface, 0.04, true}, depth_case{landmark_surface, -0.0499, true},
                                depth_case{landmark_surface, 0.05, false}, depth_case{landmark_3d, 0.0049, true},
                                depth_case{landmark_3d, 0.005, false}, depth_case{landmark_spine, -0.004, true},
                                depth_case{landmark_fiducial, 0.006, false}})
        EXPECT_EQ(landmark_drawn_at(c.type, c.depth, -0.01), c.shown) << "type " << c.type << " at " << c.depth;
}

TEST(target_near_frame, within_half_a_pixel_or_the_display_compounding)
{
    struct near_case {
        double depth;
        int compounding;
        bool near;
    };
    // The limit is the larger of half a pixel and the compounding count in pixels, not their sum:
    // with 20 it is 0.2, and a depth of exactly 0.2 is already out. With 1 it is 0.01, which
    // admits the 0.006 that a count of 0 refuses.
    for (const near_case& c : {near_case{0.004, 0, true}, near_case{0.006, 0, false}, near_case{0.006, 1, true},
                               near_case{-0.19, 20, true}, near_case{0.2, 20, false}})
        EXPECT_EQ(target_near_frame(c.depth, 0.01, c.compounding), c.near) << c.depth << " with " << c.compounding;
}

TEST(clip_to_slab, segments_are_cut_to_five_pixel_widths_either_side_of_the_plane)
{
    // The depth runs over 16 units from -7 to 9. The cut at -5 lies 2 / 16 along, giving (2, 4),
    // and the cut at 5 lies 12 / 16 along, giving (12, 24).
    const std::optional<slab_segment> cut = clip_to_slab({0.0, 0.0, -7.0}, {16.0, 32.0, 9.0});
    ASSERT_TRUE(cut.has_value());
    EXPECT_DOUBLE_EQ(cut->a.depth, -5.0);
    EXPECT_DOUBLE_EQ(cut->a.x, 2.0);
    EXPECT_DOUBLE_EQ(cut->a.y, 4.0);
    EXPECT_DOUBLE_EQ(cut->b.depth, 5.0);
    EXPECT_DOUBLE_EQ(cut->b.x, 12.0);
    EXPECT_DOUBLE_EQ(cut->b.y, 24.0);

    // A segment within the slab comes back unchanged and in its own direction, even though its
    // depth falls from a to b.
    const std::optional<slab_segment> inside = clip_to_slab({1.0, 1.0, 2.0}, {3.0, 3.0, -4.0});
    ASSERT_TRUE(inside.has_value());
    EXPECT_DOUBLE_EQ(inside->a.x, 1.0);
    EXPECT_DOUBLE_EQ(inside->b.depth, -4.0);

    // Both ends outside is no sufficient reason to drop a segment. These two have their ends on
    // one side of the slab, while the last one passes through it and has to be kept.
    EXPECT_FALSE(clip_to_slab({0.0, 0.0, 6.0}, {1.0, 1.0, 8.0}).has_value());
    EXPECT_FALSE(clip_to_slab({0.0, 0.0, -6.0}, {1.0, 1.0, -5.5}).has_value());
    EXPECT_TRUE(clip_to_slab({0.0, 0.0, -6.0}, {1.0, 1.0, 6.0}).has_value()) << "crossing the whole slab";
}

} // namespace
