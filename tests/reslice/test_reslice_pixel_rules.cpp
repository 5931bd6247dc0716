// The per-pixel and per-frame rules of reslice building, the size bounds of a reslice, and
// the row resampling of pressure-corrected images.
#include "reslice/build_rules.h"
#include "reslice/corrected_rows.h"
#include "reslice/pixel_rules.h"
#include "reslice/reslice_size.h"
#include "reslice/span_sampler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>
#include <vector>

namespace {

// One accurate, smooth sample at (x, y) in frame pixels (values at whole coordinates).
int sample_at(const frame_pixels& frame, double x, double y, bool zero_is_no_data)
{
    std::uint8_t front = 0, behind = 0;
    depth_pair depths;
    const span_target target{&front, nullptr, &depths, &behind, 0, 1};
    sample_span<true, true>(frame, span_walk{x, y, 0.5, 0, 0, 0, 1}, zero_is_no_data, target);
    return front;
}

// A 3 x 3 frame with distinct values.
const std::uint8_t nine[9] = {10, 20, 30, 40, 50, 60, 70, 80, 90};
const frame_pixels small_frame{nine, 3, 3};

TEST(reslice_pixel_rules, bilinear_sampling)
{
    struct row {
        double x, y;
        int value;
    };
    const std::vector<row> rows = {
        {0, 0, 10},      {1, 1, 50},     {0.5, 0, 15},   {0, 0.5, 25},  {0.5, 0.5, 30},
        {1.75, 0.25, 35},  // 8-bit weights
        {2, 2, 90},      {2.4, 1.2, 60},  // last column: the pixel itself
        // Within half a pixel of the left or top edge the coordinate is negative: the edge
        // pixel is taken, never a wrapped byte.
        {-0.3, 0, 10},   {0, -0.4, 10},  {-0.49, -0.49, 10}, {-0.2, 1, 40},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.x << ", " << r.y);
        EXPECT_EQ(sample_at(small_frame, r.x, r.y, false), r.value);
    }
}

// The accurate, smooth samples of a whole span in front of the plane.
std::vector<int> samples_along(const frame_pixels& frame, const span_walk& walk)
{
    std::vector<std::uint8_t> front(walk.count), behind(walk.count);
    std::vector<depth_pair> depths(walk.count);
    sample_span<true, true>(frame, walk, false, {front.data(), nullptr, depths.data(), behind.data(), 0, 1});
    return {front.begin(), front.end()};
}

TEST(reslice_pixel_rules, a_span_reaching_the_last_column_or_row_takes_no_neighbour_beyond_it)
{
    // The 3 x 3 frame sits in a larger block, so that a neighbour beyond it would be read
    // (wrongly) from the next row or the row below instead of crashing the test.
    const std::uint8_t block[16] = {10, 20, 30, 40, 50, 60, 70, 80, 90, 200, 200, 200, 200, 200, 200, 200};
    const frame_pixels frame{block, 3, 3};
    struct row {
        const char* what;
        span_walk walk;
        std::vector<int> values;
    };
    const std::vector<row> rows = {
        {"down the last column", {2, 0, 0.5, 0, 0.5, 0, 3}, {30, 30, 60}},
        {"along the last row", {0, 2, 0.5, 0.5, 0, 0, 3}, {70, 70, 80}},
        {"across, ending on the last column", {0, 0.5, 0.5, 0.5, 0, 0, 5}, {25, 30, 35, 40, 30}},
        {"inside the frame", {0.5, 0.5, 0.5, 0.5, 0.5, 0, 3}, {30, 50, 70}},
    };
    for (const row& r : rows)
        EXPECT_EQ(samples_along(frame, r.walk), r.values) << r.what;
}

// The buffers one span writes into, with depths already held from earlier frames.
struct span_buffers {
    std::vector<std::uint8_t> image, behind;
    std::vector<float> depth;
    std::vector<depth_pair> depths;

    span_buffers(std::mt19937& random, int size)
        : image(size), behind(size), depth(size), depths(size)
    {
        std::uniform_real_distribution<float> held(-3, 3);
        for (int i = 0; i < size; ++i) {
            depth[i] = i % 3 == 0 ? no_sample_in_front : std::abs(held(random));
            depths[i].front = i % 5 == 0 ? no_sample_in_front : std::abs(held(random));
            depths[i].behind = i % 4 == 0 ? no_sample_behind : -std::abs(held(random));
        }
    }
    span_target target(int stride) { return {image.data(), depth.data(), depths.data(), behind.data(), 0, stride}; }
    bool operator==(const span_buffers&) const = default;
};

// A span cut into pieces of random length, as a column walk band by band samples it.
template <bool Accurate, bool Smooth>
void sample_in_pieces(const frame_pixels& frame, const span_walk& walk, const span_target& t, std::mt19937& random)
{
    span_cursor cursor = start_span(frame, walk, t.start, t.stride);
    std::uniform_int_distribution<int> piece(0, 7);
    while (cursor.remaining > 0)
        sample_piece<Accurate, Smooth>(frame, cursor, std::min(cursor.remaining, piece(random)), false, t);
}

TEST(reslice_pixel_rules, a_span_sampled_in_pieces_keeps_what_it_keeps_in_one_go)
{
    std::vector<std::uint8_t> pixels(40 * 30);
    for (std::size_t seed = 1; seed <= 30; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        std::mt19937 random(static_cast<unsigned>(seed));
        for (std::uint8_t& p : pixels)
            p = static_cast<std::uint8_t>(random() % 256);
        const frame_pixels frame{pixels.data(), 40, 30};
        std::uniform_real_distribution<double> at(-2, 42), step(-1.5, 1.5), depth(-3, 3);
        const int count = 1 + static_cast<int>(random() % 60);
        // Some spans start or end off the frame, where positions are clamped.
        const span_walk walk{at(random), at(random) * 0.7, depth(random), step(random), step(random),
                             depth(random) / count, count};
        const int stride = 1 + static_cast<int>(random() % 3);
        span_buffers whole(random, count * stride);
        span_buffers pieces = whole;
        const auto check = [&](auto accurate, auto smooth) {
            constexpr bool a = decltype(accurate)::value, s = decltype(smooth)::value;
            span_buffers one = whole, cut = pieces;
            sample_span<a, s>(frame, walk, false, one.target(stride));
            sample_in_pieces<a, s>(frame, walk, cut.target(stride), random);
            EXPECT_TRUE(one == cut) << "accurate " << a << ", smooth " << s;
        };
        check(std::true_type{}, std::true_type{});
        check(std::true_type{}, std::false_type{});
        check(std::false_type{}, std::false_type{});
    }
}

TEST(reslice_pixel_rules, bilinear_sampling_next_to_missing_data_takes_the_nearest)
{
    const std::uint8_t masked[4] = {0, 100, 200, 50};
    const frame_pixels frame{masked, 2, 2};
    EXPECT_EQ(sample_at(frame, 0.6, 0.2, true), 100);
    EXPECT_EQ(sample_at(frame, 0.2, 0.7, true), 200);
    EXPECT_EQ(sample_at(frame, 0.2, 0.2, true), 0);
    // Without the rule the zero is averaged in.
    EXPECT_EQ(sample_at(frame, 0.5, 0.0, false), 50);
}

TEST(reslice_pixel_rules, depth_rules_keep_the_nearest_samples)
{
    float depth = no_sample_in_front;
    std::uint8_t target = 0;
    keep_nearest(-0.3f, 7, depth, target);
    keep_nearest(0.2f, 9, depth, target);
    keep_nearest(-0.2f, 11, depth, target);  // equal distance: the first stays
    EXPECT_EQ(target, 9);
    EXPECT_FLOAT_EQ(depth, 0.2f);

    depth_pair depths;
    std::uint8_t front_value = 0, behind_value = 0;
    for (auto [z, v] : std::vector<std::pair<float, int>>{{0.4f, 1}, {0.1f, 2}, {-0.5f, 3}, {0.0f, 4}, {-0.1f, 5}})
        keep_front_and_behind(z, v, depths, front_value, behind_value);
    EXPECT_EQ(front_value, 2);
    EXPECT_EQ(behind_value, 4);  // z = 0 counts as behind
    EXPECT_FLOAT_EQ(depths.front, 0.1f);
    EXPECT_FLOAT_EQ(depths.behind, 0.0f);
}

// Sizes below, at and around the fill's block, and a buffer of rows, each with a guard entry
// after it that must keep its value.
TEST(reslice_pixel_rules, depth_buffers_are_reset_entry_by_entry_and_no_further)
{
    for (std::size_t count : {0, 1, 1023, 1024, 1025, 2048, 2049, 512 * 3 + 7}) {
        SCOPED_TRACE(count);
        std::vector<float> depth(count + 1, 0.5f);
        fill_by_copies(depth.data(), count, no_sample_in_front);
        EXPECT_EQ(std::count(depth.begin(), depth.end() - 1, no_sample_in_front), std::ptrdiff_t(count));
        EXPECT_EQ(depth.back(), 0.5f);

        std::vector<depth_pair> depths(count + 1, depth_pair{0.25f, -0.25f});
        fill_by_copies(depths.data(), count, depth_pair{});
        EXPECT_EQ(std::count(depths.begin(), depths.end() - 1, depth_pair{}), std::ptrdiff_t(count));
        EXPECT_EQ(depths.back(), (depth_pair{0.25f, -0.25f}));
    }
}

TEST(reslice_pixel_rules, the_nearer_sample_weighs_more)
{
    // Front 100 at 0.1, behind 200 at -0.3: three quarters of the front value.
    EXPECT_EQ(blend_grey(100, 200, 0.1f, -0.3f), 125);
    EXPECT_EQ(behind_weight(0.1f, -0.3f), 64);
    EXPECT_EQ(blend_grey(100, 200, 0.2f, -0.2f), 150);
}

TEST(reslice_pixel_rules, a_pixel_blends_its_two_samples_or_takes_the_one_it_has)
{
    struct row {
        const char* what;
        depth_pair depths;
        int value;
    };
    const std::vector<row> rows = {
        {"both", {0.1f, -0.3f}, 125},
        {"front only", {0.1f, no_sample_behind}, 100},
        {"behind only", {no_sample_in_front, -0.3f}, 200},
        {"neither: the behind buffer, as empty as the front one", {no_sample_in_front, no_sample_behind}, 200},
    };
    for (const row& r : rows)
        EXPECT_EQ(blended_grey_pixel(100, 200, r.depths), r.value) << r.what;
}

TEST(reslice_pixel_rules, a_row_blends_as_its_pixels_do_one_by_one)
{
    for (unsigned seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        std::mt19937 random(seed);
        const int count = 1 + static_cast<int>(random() % 23);
        const int step = 1 + static_cast<int>(random() % 3);
        std::uniform_real_distribution<float> distance(0.0f, 3.0f);
        std::vector<std::uint8_t> image(count), behind(count);
        std::vector<depth_pair> depths(count);
        for (int i = 0; i < count; ++i) {
            image[i] = static_cast<std::uint8_t>(random() % 256);
            behind[i] = static_cast<std::uint8_t>(random() % 256);
            // Now and then a side without a sample; a behind sample may lie on the plane.
            depths[i].front = random() % 4 == 0 ? no_sample_in_front : std::max(distance(random), 1e-6f);
            depths[i].behind = random() % 4 == 0 ? no_sample_behind : (random() % 8 == 0 ? 0.0f : -distance(random));
        }
        std::vector<std::uint8_t> expected = image;
        for (int i = 0; i < count; i += step)
            expected[i] = blended_grey_pixel(image[i], behind[i], depths[i]);
        blend_grey_row(image.data(), behind.data(), depths.data(), count, step);
        EXPECT_EQ(image, expected) << "count " << count << ", step " << step;
    }
}

TEST(reslice_pixel_rules, subsampled_fill_copies_the_nearer_computed_pixel)
{
    // 5 x 5 with sub 2: computed pixels at even rows and columns hold 10 * row + column.
    std::vector<std::uint8_t> image(25, 0);
    for (int r = 0; r < 5; r += 2)
        for (int c = 0; c < 5; c += 2)
            image[r * 5 + c] = static_cast<std::uint8_t>(10 * r + c + 1);
    fill_subsampled(image.data(), 5, 5, 2);
    // Column 1 copies column 0 (1 <= 2 div 2); row 3 copies row 2; the last ones their left and upper.
    EXPECT_EQ(image[0 * 5 + 1], 1);
    EXPECT_EQ(image[3 * 5 + 0], 21);
    EXPECT_EQ(image[3 * 5 + 3], 23);
    EXPECT_EQ(image[4 * 5 + 4], 45);
    // sub 3: columns with c mod 3 = 2 copy the right computed column, unless it lies beyond the width.
    std::vector<std::uint8_t> row(7, 0);
    row[0] = 1;
    row[3] = 4;
    row[6] = 7;
    fill_subsampled(row.data(), 7, 1, 3);
    EXPECT_EQ(row, (std::vector<std::uint8_t>{1, 1, 4, 4, 4, 7, 7}));
    std::vector<std::uint8_t> short_row = {1, 0, 0, 4, 0, 0};
    fill_subsampled(short_row.data(), 6, 1, 3);
    EXPECT_EQ(short_row, (std::vector<std::uint8_t>{1, 1, 4, 4, 4, 4}));
}

TEST(reslice_build_rules, conversion_visits_interleave_volumes_or_go_in_plain_order)
{
    struct row {
        int frames;
        long per_volume;
        std::vector<int> visits;
    };
    const std::vector<row> rows = {
        {6, 1, {0, 1, 2, 3, 4, 5}},
        {6, 2, {0, 2, 4, 1, 3, 5}},
        {6, 3, {0, 3, 1, 4, 2, 5}},
        // More frames per volume than recorded: m would be 0; plain order instead of a division by zero.
        {4, 10, {0, 1, 2, 3}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.per_volume);
        std::vector<int> visits;
        for (int j = 0; j < r.frames; ++j)
            visits.push_back(conversion_visit_order(j, r.frames, r.per_volume));
        EXPECT_EQ(visits, r.visits);
    }
}

TEST(reslice_build_rules, cell_direction_never_lies_in_the_plane)
{
    struct row {
        point3 d, n;
    };
    const std::vector<row> rows = {
        {{0, 0, 1}, {0, 0, 1}},   // already fine
        {{0, 1, 0}, {1, 0, 0}},   // the nudge of d.x helps
        {{0, 1, 0}, {0, 0, 1}},   // n has no x component: the nudge of d.x does not help
        {{1, 0, 0}, {0, 0, -1}},
        {{0, 0, 0}, {0, 1, 0}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.n.x << r.n.y << r.n.z);
        EXPECT_NE(point3_dot(cell_direction(r.d, r.n), r.n), 0.0);
    }
}

TEST(reslice_build_rules, corner_gap_is_the_largest_distance_along_the_normal)
{
    mtx previous = mtx_identity();
    // Turned 5 degrees about the frame's y axis and 0.1 cm further on: the far corners
    // (x = 4 cm) lie 4 sin a - 0.1 cos a from the previous frame's, more than the origin's 0.1 cos a.
    const double a = 5.0 * M_PI / 180;
    const mtx tilted = mtx_from_pose(0, 0, 0.1, 0, 5.0, 0);
    EXPECT_NEAR(corner_gap(tilted, previous, frame_normal(tilted), 4.0, 3.0), 4 * std::sin(a) - 0.1 * std::cos(a), 1e-9);
    EXPECT_NEAR(corner_gap(mtx_translation(0, 0, 0.05), previous, {0, 0, 1}, 4.0, 3.0), 0.05, 1e-12);
}

TEST(reslice_sizes, sides_and_buffers_are_bounded)
{
    struct row {
        std::int64_t width, height;
        bool accurate, allowed;
    };
    const std::vector<row> rows = {
        {1, 1, true, true},          {512, 512, true, true},      {16384, 4096, false, true},
        {16385, 10, true, false},    {10, 16385, true, false},    {0, 10, true, false},
        {-4, 10, true, false},       {16384, 16384, false, false},  // sides fit, buffers do not
        {std::numeric_limits<std::int64_t>::max(), 2, true, false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.width << " x " << r.height);
        EXPECT_EQ(reslice_size_allowed(r.width, r.height, r.accurate), r.allowed);
    }
    EXPECT_EQ(size_from_extent(std::numeric_limits<double>::infinity()), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(size_from_extent(std::numeric_limits<double>::quiet_NaN()), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(size_from_extent(1e30), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(size_from_extent(3e9), std::int64_t(3000000000));
}

// A 4-wide frame of 12 rows whose row j holds 10 j + 5.
std::vector<std::uint8_t> ramp_rows()
{
    std::vector<std::uint8_t> frame(4 * 12);
    for (int j = 0; j < 12; ++j)
        for (int i = 0; i < 4; ++i)
            frame[j * 4 + i] = static_cast<std::uint8_t>(10 * j + 5);
    return frame;
}

TEST(corrected_rows, equal_shifts_reproduce_the_frame_with_its_last_row)
{
    const std::vector<std::uint8_t> frame = ramp_rows();
    std::vector<float> shifts(12, 2.5f);
    std::vector<std::uint8_t> out(frame.size(), 1);
    shift_rows(frame.data(), 4, 12, shifts.data(), false, out.data());
    EXPECT_EQ(out, frame);
}

TEST(corrected_rows, shifted_rows_blend_and_rows_outside_are_zero)
{
    const std::vector<std::uint8_t> frame = ramp_rows();
    std::vector<float> shifts(12, 0.0f);
    shifts[0] = -1.0f;   // reads above the frame
    shifts[3] = 0.5f;    // halfway to row 4
    shifts[11] = 0.25f;  // past the last row
    std::vector<std::uint8_t> out(frame.size(), 1);
    shift_rows(frame.data(), 4, 12, shifts.data(), false, out.data());
    EXPECT_EQ(out[0 * 4], 0);
    EXPECT_EQ(out[3 * 4], 40);  // (35 + 45) / 2
    EXPECT_EQ(out[11 * 4], 0);
    EXPECT_EQ(out[5 * 4], 55);
}

TEST(corrected_rows, doppler_values_of_different_bands_are_not_blended)
{
    std::vector<std::uint8_t> frame(12, 100);
    frame[5] = 200;  // row 5 holds a flow value
    std::vector<float> shifts(12, 0.0f);
    shifts[4] = 0.75f;  // between grey row 4 and flow row 5, nearer row 5
    shifts[6] = -0.25f;
    std::vector<std::uint8_t> out(12, 0);
    shift_rows(frame.data(), 1, 12, shifts.data(), true, out.data());
    EXPECT_EQ(out[4], 200);
    EXPECT_EQ(out[6], 100);  // nearer row 6 (grey) than row 5
    shift_rows(frame.data(), 1, 12, shifts.data(), false, out.data());
    EXPECT_EQ(out[4], 175);
}

} // namespace
