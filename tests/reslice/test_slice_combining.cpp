// The slice count of a thick reslice, the combining rules for grey and Doppler data, and the
// tilted projections of the slice stack against where a tilted slab puts each column.
#include "reslice/slice_combining.h"
#include "reslice/tilted_projection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// K counts the slices on one side of the middle slice, so a stack holds 2K + 1 of them and K = 0
// means a thin slice. The quotient rounds up: 0.11 / 0.02 is 5.5 pixels and gives 6, and a
// subsampling of 2 gives 2.75 and so 3. Rounding up is also what turns a thickness of 1e-9 into K
// = 1 instead of a thin slice.
TEST(thick_slice_count, slices_a_side_and_their_spacing)
{
    struct row {
        const char* name;
        double thickness;
        int slice_subsampling;
        double x_scale;
        int K;
    };
    const row rows[] = {
        {"thin", 0.0, 1, 0.02, 0},
        {"negative is thin", -0.1, 1, 0.02, 0},
        {"not a number is thin", std::nan(""), 1, 0.02, 0},
        {"infinite is thin", std::numeric_limits<double>::infinity(), 1, 0.02, 0},
        {"just above 0: three slices", 1e-9, 1, 0.02, 1},
        {"5.5 pixels", 0.11, 1, 0.02, 6},
        {"dragging halves the slices", 0.11, 2, 0.02, 3},
        {"beyond any wait is bounded", 1e30, 1, 0.02, max_slices_a_side},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        const thick_slices s = thick_slice_count(r.thickness, r.slice_subsampling, r.x_scale);
        EXPECT_EQ(s.K, r.K);
        // The spacing divides the thickness by the rounded K, so the outermost slices sit exactly
        // at the full thickness: 0.11 / 6, not the pixel size 0.02. The row at the bound is left
        // out here; only its K is checked.
        if (r.K > 0 && r.K < max_slices_a_side)
            EXPECT_DOUBLE_EQ(s.spacing, r.thickness / r.K);
        if (r.K == 0)
            EXPECT_EQ(s.spacing, 0.0);
    }
}

// The first argument chooses maximum, minimum or average, and the flag moves the same choice to
// the Doppler rules.
TEST(slice_combining, modes_of_compounding)
{
    EXPECT_EQ(combine_mode_of(0, false), combine_mode::grey_maximum);
    EXPECT_EQ(combine_mode_of(1, false), combine_mode::grey_minimum);
    EXPECT_EQ(combine_mode_of(2, false), combine_mode::grey_average);
    EXPECT_EQ(combine_mode_of(0, true), combine_mode::doppler_maximum);
    EXPECT_EQ(combine_mode_of(1, true), combine_mode::doppler_minimum);
    EXPECT_EQ(combine_mode_of(2, true), combine_mode::doppler_average);
}

// The slice number counts from 1 and includes the value being added, so the first slice takes the
// whole weight of 65536. Slice 3 gives the new value 21845 and the old mean 43691. The old weight
// is the remainder, not a separately rounded fraction, so the pair sums to exactly 65536 and a
// constant input does not drift.
TEST(slice_combining, running_mean_weights)
{
    struct row {
        int slice;
        int w_new;
    };
    for (const row& r : {row{1, 65536}, row{2, 32768}, row{3, 21845}, row{7, 9362}}) {
        const slice_combiner c(combine_mode::grey_average, r.slice);
        EXPECT_EQ(c.new_weight(), r.w_new) << r.slice;
        EXPECT_EQ(c.old_weight(), 65536 - r.w_new) << r.slice;
    }
}

TEST(slice_combining, one_value_into_another)
{
    struct row {
        const char* name;
        combine_mode mode;
        int slice;
        // The value accumulated so far; `cur` is the value of the slice being added. The average
        // weighs the two differently, so their order matters.
        int out;
        int cur;
        int expected;
    };
    using m = combine_mode;
    // The numbers in the Doppler names are offsets into a colour band: the lower band starts at
    // 128 and the upper at 192, so 140 is lower 12 and 200 is upper 8. Averages work on signed
    // velocities instead: 200 is +8 and grey counts as 0, which gives +4, or 196. With 135, which
    // is -8, the mean is 0, or 192. In the grey average of 15 and 30, 15 * 43691 + 30 * 21845
    // falls 5 short of 20 * 65536, so the expected 20 depends on rounding to nearest; truncation
    // would give 19.
    const row rows[] = {
        {"grey max takes the larger", m::grey_maximum, 2, 10, 20, 20},
        {"grey max keeps the larger", m::grey_maximum, 2, 20, 10, 20},
        {"grey min: an empty pixel takes the value", m::grey_minimum, 2, 0, 5, 5},
        {"grey min: an empty slice never wins", m::grey_minimum, 2, 5, 0, 5},
        {"grey min takes the smaller", m::grey_minimum, 2, 7, 5, 5},
        {"grey min keeps the smaller", m::grey_minimum, 2, 5, 7, 5},
        {"grey average of two", m::grey_average, 2, 10, 20, 15},
        {"grey average of 15 and 30 as third", m::grey_average, 3, 15, 30, 20},
        {"grey average: empty with empty stays empty", m::grey_average, 3, 0, 0, 0},
        {"grey average: data with empty slices stays at least 1", m::grey_average, 3, 0, 1, 1},
        {"grey average: an empty slice after data stays at least 1", m::grey_average, 5, 1, 0, 1},
        {"Doppler max: grey against grey", m::doppler_maximum, 2, 50, 100, 100},
        {"Doppler max: any colour beats grey", m::doppler_maximum, 2, 100, 192, 192},
        {"Doppler max: lower band beats grey below it", m::doppler_maximum, 2, 100, 130, 130},
        {"Doppler max: upper 8 beats lower 7", m::doppler_maximum, 2, 200, 135, 200},
        {"Doppler max: lower 12 beats upper 8", m::doppler_maximum, 2, 200, 140, 140},
        {"Doppler max: upper 3 beats lower 2", m::doppler_maximum, 2, 130, 195, 195},
        {"Doppler max: upper against upper", m::doppler_maximum, 2, 210, 200, 210},
        {"Doppler min: empty takes the value", m::doppler_minimum, 2, 0, 200, 200},
        {"Doppler min: an empty slice never wins", m::doppler_minimum, 2, 200, 0, 200},
        {"Doppler min: lower 7 beats upper 8", m::doppler_minimum, 2, 200, 135, 135},
        {"Doppler min: upper 3 beats lower 5", m::doppler_minimum, 2, 133, 195, 195},
        {"Doppler min: upper against upper", m::doppler_minimum, 2, 210, 200, 200},
        {"Doppler min: grey against grey", m::doppler_minimum, 2, 50, 30, 30},
        {"Doppler average: upper with grey halves the velocity", m::doppler_average, 2, 200, 100, 196},
        {"Doppler average: opposite bands cancel", m::doppler_average, 2, 200, 135, 192},
        {"Doppler average: lower band stays lower", m::doppler_average, 2, 130, 130, 129},
        {"Doppler average: lower with grey", m::doppler_average, 2, 100, 140, 133},
        {"Doppler average: grey with grey", m::doppler_average, 2, 100, 50, 75},
    };
    for (const row& r : rows) {
        const slice_combiner c(r.mode, r.slice);
        EXPECT_EQ(c(std::uint8_t(r.out), std::uint8_t(r.cur)), r.expected) << r.name;
    }
}

// A function passed as third argument replaces the weighted sum. It receives the accumulated
// value, the new value and their weights in that order, and its result comes back unchanged. As
// fourth slice the new value weighs 65536 / 4 = 16384.
TEST(slice_combining, strain_average_goes_through_the_colour_scale)
{
    std::vector<int> seen;
    const slice_combiner c(combine_mode::grey_average, 4, [&](int first, int second, int w_first, int w_second) {
        seen = {first, second, w_first, w_second};
        return 77;
    });
    EXPECT_EQ(c(10, 20), 77);
    EXPECT_EQ(seen, (std::vector<int>{10, 20, 65536 - 16384, 16384}));
}

// Both ends of each band are pinned. Codes below 128 are grey and have no velocity, the lower band
// runs from -1 down to -64, and the upper band from 0 up to 63. The lower band has no zero, so a
// velocity of 0 in colour is 192.
TEST(slice_combining, doppler_velocities)
{
    EXPECT_EQ(doppler_velocity(0), 0);
    EXPECT_EQ(doppler_velocity(127), 0);
    EXPECT_EQ(doppler_velocity(128), -1);
    EXPECT_EQ(doppler_velocity(191), -64);
    EXPECT_EQ(doppler_velocity(192), 0);
    EXPECT_EQ(doppler_velocity(255), 63);
}

// A work image of a lit band three columns (or rows) wide around `at`, projected as slice k
// into an empty stack; a single line could fall between the samples of a squeezed slot.
std::vector<std::uint8_t> project_one_line(int width, int height, bool column, int at, int k)
{
    std::vector<std::uint8_t> work(std::size_t(width) * height, 0);
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c)
            if (std::abs((column ? c : r) - at) <= 1)
                work[std::size_t(r) * width + c] = 200;
    // One call to project_slice fills the slots of both tilt directions, so the stack needs room
    // for all of them, each a full width x height image. It starts at 0 so that the maximum simply
    // keeps the projected values.
    std::vector<std::uint8_t> stack(std::size_t(slice_stack_slots) * width * height, 0);
    project_slice(work.data(), width, height, k, slice_combiner(combine_mode::grey_maximum, 1), stack.data());
    return stack;
}

// Where a tilt of `degrees` puts source line x of slice k: the slab turned about its middle
// line, seen edge-on.
double tilted_position(int size, double degrees, int x, int k)
{
    // The 0.5 measures from the pixel's centre. For size 120, 45 degrees, x = 10 and k = 7 this
    // gives 60 - 49.5 * 0.707 + 7 * 0.707, about 29.9.
    const double a = degrees * M_PI / 180;
    // This is an integer division; the sizes used here, 120 and 90, are even, so the middle is
    // exact.
    const double half = size / 2;
    return half + (x + 0.5 - half) * std::cos(a) + k * std::sin(a);
}

TEST(tilted_projection, a_lit_line_lands_where_the_tilted_slab_puts_it)
{
    const int width = 120;
    const int height = 90;
    for (const bool column : {true, false}) {
        const int size = column ? width : height;
        for (const int at : {10, size / 2, size - 20})
            for (const int k : {-12, 0, 7}) {
                const std::vector<std::uint8_t> stack = project_one_line(width, height, column, at, k);
                for (std::size_t i = 0; i < tilt_degrees.size(); ++i) {
                    const float degrees = tilt_degrees[i];
                    if (std::abs(degrees) != 9 && std::abs(degrees) != 45)
                        continue;
                    SCOPED_TRACE(testing::Message() << (column ? "column " : "row ") << at << " slice " << k
                                                    << " at " << degrees << " degrees");
                    // The slots of the column tilts come first, one for each angle, followed by
                    // the row tilts in the same order of angles.
                    const std::size_t slot = column ? i : i + tilt_degrees.size();
                    const std::uint8_t* image = stack.data() + slot * width * height;
                    const double expected = tilted_position(size, degrees, at, k);
                    int lit = 0;
                    double sum = 0;
                    for (int d = 0; d < size; ++d) {
                        // The band runs the full length of the other axis, so a single profile
                        // through the middle of the image is enough to find it.
                        const int v = column ? image[std::size_t(height / 2) * width + d]
                                             : image[std::size_t(d) * width + width / 2];
                        if (v == 0)
                            continue;
                        ++lit;
                        // Pixel centres are summed, to match the 0.5 in tilted_position; the mean
                        // of the lit centres is the band's position.
                        sum += d + 0.5;
                    }
                    // Squeezed by cos a, three lines become two or three; the slab's edge is
                    // truncated to whole pixels toward zero, which moves the band by up to one more.
                    ASSERT_GE(lit, 2);
                    EXPECT_LE(lit, 3);
                    EXPECT_NEAR(sum / lit, expected, 2.0);
                }
            }
    }
}

// `first` is the first pixel written and `end` is one past the last. At 45 degrees the slab spans
// 14.64 to 85.36, which gives 15 and 86. Slice 10 moves both ends by 7.07 to 21.72 and 92.43, so
// 22 and 93, and the opposite tilt moves them the other way. Slice -30 would start at -6.57, so
// its start is held at 0.
TEST(tilted_projection, the_slab_narrows_by_the_cosine)
{
    struct row {
        int size;
        float degrees;
        int k;
        int first;
        int end;
    };
    // 100 pixels at 45 degrees: 70.7 wide, 14.6 in from the left; k shifts by k sin a.
    const row rows[] = {{100, 45, 0, 15, 86}, {100, -45, 0, 15, 86}, {100, 45, 10, 22, 93},
                        {100, -45, 10, 8, 79}, {100, 9, 0, 1, 99}, {100, 45, -30, 0, 65}};
    for (const row& r : rows) {
        const tilt_walk w = tilted_walk(r.size, r.degrees, r.k);
        EXPECT_EQ(w.first, r.first) << r.degrees << " " << r.k;
        EXPECT_EQ(w.end, r.end) << r.degrees << " " << r.k;
    }
    // A one-pixel axis has nothing to squeeze into.
    const tilt_walk single = tilted_walk(1, 45, 0);
    // An empty walk is any with `first` not below `end`; the exact values are left open.
    EXPECT_GE(single.first, single.end);
}

} // namespace
