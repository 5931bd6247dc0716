// The display resampler against small hand-computed fixtures.
#include "views_test_support.h"

#include "views/background_colour.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace {

using zoom_test = colour_map_test;

// Holds the arguments of one zoom_image_rgba call. The defaults give an opaque grey picture at
// zoom 1 without holes, so that a test sets only what it is about. An empty underlay means that
// there is none.
struct zoom_call {
    std::vector<std::uint8_t> source;
    int width = 0, height = 0;
    int out_width = 0, out_height = 0;
    float origin_x = 0, origin_y = 0, zoom_x = 1, zoom_y = 1;
    bool holes = false, grey = true;
    double opacity = 1.0;
    std::vector<std::uint8_t> underlay;
};

// A source of the given size into an output of the given size, at zoom 1 from (0, 0).
zoom_call sized(std::vector<std::uint8_t> source, int width, int height, int out_width, int out_height)
{
    zoom_call call;
    call.source = std::move(source);
    call.width = width;
    call.height = height;
    call.out_width = out_width;
    call.out_height = out_height;
    return call;
}

// The red channel of every output pixel, row by row (grey output has equal channels).
std::vector<int> red_channel(const globcmap_t& cmap, const zoom_call& call)
{
    // The 77 marks bytes the resampler leaves alone, so a pixel that was skipped shows up in a
    // comparison instead of passing as black.
    std::vector<std::uint8_t> out(static_cast<std::size_t>(call.out_width) * call.out_height * 3, 77);
    cmap.zoom_image_rgba(call.source.data(), call.width, call.height, out.data(), call.out_width, call.out_height,
                         call.origin_x, call.origin_y, call.zoom_x, call.zoom_y, call.holes, call.grey, call.opacity,
                         call.underlay.empty() ? nullptr : call.underlay.data());
    std::vector<int> red;
    for (std::size_t p = 0; p < out.size(); p += 3)
        red.push_back(out[p]);
    return red;
}

// Two equal rows of eight: a step from 0 to 100 between columns 3 and 4.
zoom_call step_edge(float zoom, int out_width)
{
    // The rows are equal so that the vertical pass cannot change a value, and the output shows the
    // horizontal kernel alone.
    const std::vector<std::uint8_t> row = {0, 0, 0, 0, 100, 100, 100, 100};
    zoom_call call;
    call.source = row;
    call.source.insert(call.source.end(), row.begin(), row.end());
    call.width = 8;
    call.height = 2;
    call.out_width = out_width;
    call.out_height = 1;
    call.origin_y = 0.5f;  // row 0 samples between the two equal rows
    call.zoom_x = zoom;
    call.zoom_y = 1.0f;
    return call;
}

// Both ends are included, hence the + 1; last must be a valid index of the row.
std::vector<int> columns(const std::vector<int>& row, int first, int last)
{
    return {row.begin() + first, row.begin() + last + 1};
}

TEST_F(zoom_test, zoom_1_mixes_each_pixel_with_its_left_and_upper_neighbours_half_and_half)
{
    zoom_call call = sized({0, 100, 200, 40, 60, 80}, 3, 2, 3, 2);
    // Output column i samples at i - 0.5, halfway between two source columns, and rows do the
    // same. The last pixel is the mean of 100, 200, 60 and 80, which is 110. In the first row and
    // column the missing neighbour is replaced by the edge pixel itself.
    EXPECT_EQ(red_channel(*cmap, call), (std::vector<int>{0, 50, 150, 20, 50, 110}));
    // Nearest neighbour shows the pixel up and to the left; the first row and column clamp.
    res->display_pixels->write(true);
    EXPECT_EQ(red_channel(*cmap, call), (std::vector<int>{0, 0, 100, 0, 0, 100}));
}

TEST_F(zoom_test, the_origin_moves_the_window_over_the_source)
{
    zoom_call call = sized({0, 100, 200, 40, 60, 80}, 3, 2, 2, 1);
    call.origin_x = 1.5f;  // whole source columns: output column 0 is column 1
    call.origin_y = 1.5f;
    // The sample positions are 0 + 1.5 - 0.5 = 1 and 2 across and 1 down. These are whole numbers,
    // so 60 and 80 come through without mixing.
    EXPECT_EQ(red_channel(*cmap, call), (std::vector<int>{60, 80}));
}

struct cubic_case {
    float zoom;
    int first_column;
    std::vector<int> expected;
};

TEST_F(zoom_test, cubic_kernels_at_zooms_2_2_5_and_4_overshoot_a_step_as_computed_by_hand)
{
    // Output column i samples at i / zoom - 0.5. At zoom 2 column 10 falls on 4.5, where the four
    // taps are 0, 100, 100, 100: (144 + 144 - 16) * 100 / 256 = 106.25, the overshoot to 106.
    // Column 6 falls on 2.5 and gives -6.25, which is clamped to 0.
    const cubic_case cases[] = {
        {2.0f, 6, {0, 0, 50, 100, 106, 100}},         // Catmull-Rom: weights -16 144 144 -16 at half a pixel
        {2.5f, 8, {0, 7, 50, 92, 106, 102}},          // between Catmull-Rom and B = C = 1/3
        {4.0f, 16, {50, 75, 94, 102, 103, 101}},      // B = C = 1/3: weights -9 137 137 -9 at half a pixel
    };
    for (const auto& c : cases) {
        const std::vector<int> row = red_channel(*cmap, step_edge(c.zoom, 32));
        EXPECT_EQ(columns(row, c.first_column, c.first_column + 5), c.expected) << "zoom " << c.zoom;
    }
}

TEST_F(zoom_test, cubic_weights_sum_to_256_so_a_flat_image_stays_flat)
{
    zoom_call call;
    // The value is high enough to reveal a single missing weight unit: 201 * 255 / 256 is 200.2
    // and would be stored as 200.
    call.source.assign(8 * 8, 201);
    call.width = call.height = 8;
    for (float zoom : {2.0f, 2.5f, 3.3f, 4.0f, 7.0f}) {
        call.zoom_x = call.zoom_y = zoom;
        // The output covers just the source at this zoom, rounded down, so that no background row
        // gets into the comparison.
        call.out_width = call.out_height = static_cast<int>(8 * zoom);
        for (int value : red_channel(*cmap, call))
            ASSERT_EQ(value, 201) << "zoom " << zoom;
    }
}

TEST_F(zoom_test, below_zoom_2_and_with_single_pixels_the_kernel_stays_linear)
{
    // Zoom 1.5 at column 5: xs = 2.8333, between 0 and 0 and clear of the step.
    const std::vector<int> row = red_channel(*cmap, step_edge(1.5f, 12));
    // Column 6 samples at 3.5, the middle of the step, and gives 50. Column 7 at 4.17 lies between
    // two values of 100 and stays at 100, where a cubic kernel would already overshoot.
    EXPECT_EQ(columns(row, 5, 7), (std::vector<int>{0, 50, 100}));
    res->display_pixels->write(true);
    const std::vector<int> pixels = red_channel(*cmap, step_edge(4.0f, 32));
    EXPECT_EQ(columns(pixels, 16, 19), (std::vector<int>{0, 100, 100, 100}));  // a tie keeps the left pixel; no overshoot
}

TEST_F(zoom_test, holes_show_the_background_and_values_never_bleed_into_them)
{
    zoom_call call = sized({0, 0, 100, 100, 0, 0, 100, 100}, 4, 2, 4, 1);
    // The sample row is 0.5, halfway between two equal rows, so only the columns decide what is a
    // hole.
    call.origin_y = 1.0f;
    call.holes = true;
    // Column 2 pairs 0 with 100: the nearer (the left on a tie) is a hole.
    EXPECT_EQ(red_channel(*cmap, call), (std::vector<int>{50, 50, 50, 100}));
    call.holes = false;
    // Here 50 is the mean of 0 and 100, whereas each 50 in the list above is the background
    // colour. With holes off, zeros are ordinary black and mix with their neighbours.
    EXPECT_EQ(red_channel(*cmap, call), (std::vector<int>{0, 0, 50, 100}));

    // Cubic (zoom 2, B-spline): at xs 1.0 the hole's weight wins; at xs 1.5 the value reaches the edge.
    call.holes = true;
    call.zoom_x = 2.0f;
    call.out_width = 5;
    EXPECT_EQ(red_channel(*cmap, call), (std::vector<int>{50, 50, 50, 50, 100}));
}

TEST_F(zoom_test, doppler_indices_blend_by_class_and_are_always_mapped)
{
    // The call keeps grey at true, yet the expected bytes come from the colour map: the Doppler
    // setting overrides the grey flag.
    res->buf_doppler->write(true);
    zoom_call call = sized({100, 200, 100, 200}, 2, 2, 2, 1);
    call.origin_y = 1.0f;
    call.zoom_x = 4.0f;  // Doppler frames never take the cubic kernel
    call.out_width = 5;
    const std::vector<int> row = red_channel(*cmap, call);
    // xs = -0.5, -0.25, 0, 0.25, 0.5: the blend of grey 100 and red 200 ties to red at 0.5.
    EXPECT_EQ(row, (std::vector<int>{cmap->red_byte(100), cmap->red_byte(100), cmap->red_byte(100),
                                     cmap->red_byte(100), cmap->red_byte(200)}));
}

TEST_F(zoom_test, strain_blends_scale_indices_over_the_underlay)
{
    // The strain rules need both this display setting and grey turned off below.
    res->rf_display->write(3);
    zoom_call call = sized({0, 50, 0, 50}, 2, 2, 2, 2);
    call.underlay = {100, 100, 0, 0};
    call.origin_y = 0.5f;
    call.grey = false;
    call.opacity = 0.5;
    // Column 1 blends 0 (standing in as 1) with 50 into index 26, drawn half over the underlay.
    const int blended_row0 = (128 * 100 + 128 * cmap->red_byte(26)) / 256;
    // Column 0 has only zeros in the strain image, so the underlay shows there undimmed.
    EXPECT_EQ(red_channel(*cmap, call), (std::vector<int>{100, blended_row0, 0, cmap->red_byte(26) / 2}));
    call.holes = true;
    call.underlay = {0, 0, 0, 0};
    call.origin_y = 1.0f;
    call.out_height = 1;
    // Holes do not cut into the strain blend: column 1 still mixes 0 with 50 into index 26. Only a
    // pixel where both strain and underlay are 0 becomes background.
    EXPECT_EQ(red_channel(*cmap, call), (std::vector<int>{50, cmap->red_byte(26) / 2}));  // no underlay: background
}

TEST_F(zoom_test, rows_beyond_the_source_take_the_background_at_the_top_when_flipped)
{
    res->background->write("#0b141e");
    zoom_call call = sized({10, 10, 30, 30}, 2, 2, 1, 4);
    call.origin_y = 0.5f;
    // The rows are sampled at 0, 1, 2 and 3, and the source ends after row 1. The last two take
    // 11, the red byte of the background, which differs from both source values.
    EXPECT_EQ(red_channel(*cmap, call), (std::vector<int>{10, 30, 11, 11}));
    call.zoom_y = -1.0f;
    // A negative zoom down writes the same rows in reverse order; it does not sample other ones.
    EXPECT_EQ(red_channel(*cmap, call), (std::vector<int>{11, 11, 30, 10}));
}

TEST_F(zoom_test, nothing_is_written_for_unusable_sizes_origins_or_zooms)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct bad {
        const char* what;
        int width, height;
        float origin_x, origin_y, zoom_x, zoom_y;
    };
    // A source needs at least two columns and two rows, and origins and zooms must be finite
    // numbers. The zoom across must be positive, while the zoom down may be negative, which means
    // flipped, but not zero.
    const bad cases[] = {
        {"one column", 1, 4, 0, 0, 1, 1},      {"one row", 4, 1, 0, 0, 1, 1},
        {"origin x beyond", 4, 4, 3.6f, 0, 1, 1}, {"origin y beyond", 4, 4, 0, 3.6f, 1, 1},
        {"zero zoom", 4, 4, 0, 0, 0, 1},       {"negative zoom x", 4, 4, 0, 0, -2, 1},
        {"zero zoom y", 4, 4, 0, 0, 1, 0},     {"not a number", 4, 4, 0, 0, nan, 1},
        {"infinite zoom", 4, 4, 0, 0, 1, inf}, {"origin not a number", 4, 4, nan, 0, 1, 1},
    };
    // Sixteen bytes are enough for the largest source in the table, 4 x 4.
    const std::vector<std::uint8_t> source(16, 200);
    for (const auto& c : cases) {
        std::vector<std::uint8_t> out(4 * 4 * 3, 77);
        cmap->zoom_image_rgba(source.data(), c.width, c.height, out.data(), 4, 4, c.origin_x, c.origin_y, c.zoom_x,
                              c.zoom_y, false, true, 1.0, nullptr);
        EXPECT_EQ(out, std::vector<std::uint8_t>(4 * 4 * 3, 77)) << c.what;
    }
}

TEST_F(zoom_test, kept_work_arrays_give_the_same_picture_as_fresh_ones)
{
    std::vector<std::uint8_t> source(20 * 10);
    for (std::size_t i = 0; i < source.size(); ++i)
        source[i] = static_cast<std::uint8_t>(i * 37);
    // The work arrays outlive the loop, so each pass finds what the one before has left in them.
    zoom_work work;
    std::vector<std::uint8_t> kept(50 * 25 * 3), fresh(50 * 25 * 3);
    // The order takes the arrays from the cubic kernel to the linear one and back. Tables kept
    // from another zoom, or sized for it, would make the kept picture differ from the fresh one.
    // At zoom 1 the 50 x 25 output also reaches beyond the 20 x 10 source.
    for (float zoom : {2.5f, 1.0f, 2.5f}) {
        cmap->zoom_image_rgba(source.data(), 20, 10, kept.data(), 50, 25, 0.5f, 0.5f, zoom, zoom, false, false, 1.0,
                              nullptr, &work);
        cmap->zoom_image_rgba(source.data(), 20, 10, fresh.data(), 50, 25, 0.5f, 0.5f, zoom, zoom, false, false, 1.0,
                              nullptr);
        EXPECT_EQ(kept, fresh) << "zoom " << zoom;
    }
}

// The linear resampler written out pixel by pixel as the display rules state it, for a
// zoom of 1 (the kernel is always linear there): the oracle for the fast paths.
struct unit_zoom_oracle {
    // Both are references, so the colour map and the call must outlive the oracle, and later
    // changes to the call are seen by it.
    const globcmap_t& cmap;
    const zoom_call& call;
    bool nearest = false, doppler = false, strain = false;
    // The rows taken into account, counted within the whole source. They have to be set before
    // value() is called, because a row count of 0 puts every row outside.
    int first_row = 0, row_count = 0;

    // Two neighbouring source positions with their weights in 256ths, which add up to 256.
    struct pair_tap {
        int a = 0, b = 0, wa = 0, wb = 0;
    };
    pair_tap tap(double at, int size) const
    {
        const double base = std::floor(at);
        // At position 2.25 the left neighbour gets 0.75 * 256 = 192 and the right one 64.
        int wa = static_cast<int>(std::floor((1.0 - (at - base)) * 256.0 + 0.5));
        if (nearest)
            wa = wa >= 128 ? 256 : 0;
        const int b0 = static_cast<int>(base);
        // At -0.5 both positions become 0, so the edge pixel is mixed with itself and not
        // darkened.
        return {std::clamp(b0, 0, size - 1), std::clamp(b0 + 1, 0, size - 1), wa, 256 - wa};
    }
    // Works for columns and rows alike. Plain values gain a factor of 256 with each pass, which
    // value() removes at the end. Indices stay plain indices, because a blend of two colour
    // classes is a choice and not a sum, so their weights are scaled up instead.
    int blend(int a, int b, const pair_tap& t, bool index_values, bool holes) const
    {
        if (index_values && doppler)
            return globcmap_t::blend_indices(a, b, t.wa * 256, t.wb * 256);
        if (index_values && strain)
            return globcmap_t::blend_scale_indices(a, b, t.wa * 256, t.wb * 256);
        if (holes && (a == 0 || b == 0))
            return 256 * (t.wa >= t.wb ? a : b);
        return t.wa * a + t.wb * b;
    }
    // The interpolated value at output (i, j) of one image; -1 for a row beyond the source.
    int value(const std::vector<std::uint8_t>& image, int i, int j, bool index_values, bool holes) const
    {
        // Zoom 1 is assumed here: output pixel i samples half a source pixel before i + origin.
        const double xs = i + static_cast<double>(call.origin_x) - 0.5;
        const double ys = j + static_cast<double>(call.origin_y) - 0.5 - first_row;
        if (ys < -0.5 || ys >= row_count - 0.5)
            return -1;
        // A column outside gives 0, unlike a row outside, which gives -1. So beyond the sides an
        // underlay mode, or one without holes, still follows its usual rules for a zero, whereas
        // rows above or below take the background.
        const bool column_inside = xs >= -0.5 && xs <= call.width - 0.5;
        const pair_tap columns = tap(xs, call.width), rows = tap(ys, row_count);
        auto across = [&](int r) {
            const std::uint8_t* row = image.data() + static_cast<std::size_t>(first_row + r) * call.width;
            return column_inside ? blend(row[columns.a], row[columns.b], columns, index_values, holes) : 0;
        };
        // Columns are mixed first and then the two results. With holes on, the second pass applies
        // the hole rule again to what the first pass returned.
        const int v = blend(across(rows.a), across(rows.b), rows, index_values, holes);
        // Two passes of 256ths make 65536ths, removed by the shift, which drops the fraction. An
        // index was never scaled up and must not be shifted.
        return std::clamp(index_values ? v : v >> 16, 0, 255);
    }
    std::array<int, 3> pixel(int i, int j, const rgb8& background) const
    {
        // Indices must not be averaged as numbers, so the blend rules for classes are used. For
        // strain this holds only when the picture is mapped and not grey.
        const bool index_values = doppler || (strain && !call.grey);
        const int g = value(call.source, i, j, index_values, call.holes && !index_values);
        // This comes before the underlay is looked at: rows beyond the source show the background
        // even with an underlay.
        if (g < 0)
            return {background.red, background.green, background.blue};
        const bool mapped = doppler || !call.grey;
        const std::array<int, 3> colour =
            mapped ? std::array<int, 3>{cmap.red_byte(g), cmap.green_byte(g), cmap.blue_byte(g)}
                   : std::array<int, 3>{g, g, g};
        if (!call.underlay.empty()) {
            // The underlay is always mixed as plain grey values and without the hole rule,
            // whatever the mode of the image above it.
            const int u = value(call.underlay, i, j, false, false);
            // An opacity of 0.375 gives 96, so the colour counts 96 and the underlay 160 parts in
            // 256.
            const int o = static_cast<int>(256.0 * call.opacity);
            if (g != 0)
                return {((256 - o) * u + o * colour[0]) / 256, ((256 - o) * u + o * colour[1]) / 256,
                        ((256 - o) * u + o * colour[2]) / 256};
            if (call.holes && u == 0)
                return {background.red, background.green, background.blue};
            return {u, u, u};
        }
        // Without an underlay a zero turns into background only when holes are asked for;
        // otherwise it is drawn like any other value.
        if (call.holes && g == 0)
            return {background.red, background.green, background.blue};
        return colour;
    }
};

TEST_F(zoom_test, zoom_1_equals_the_pixel_by_pixel_rules_in_every_mode_origin_and_kernel)
{
    res->background->write("#0b141e");
    const rgb8 background{11, 20, 30};
    // The fixed seed gives the same images on each run, so a failure can be repeated.
    std::mt19937 random(58);
    struct mode_case {
        const char* name;
        bool doppler, strain, holes, grey, underlay;
    };
    // The Doppler row sets grey to check that the picture is mapped all the same, and strain is
    // tried both with an underlay and with holes.
    const mode_case modes[] = {
        {"mapped", false, false, false, false, false}, {"grey", false, false, false, true, false},
        {"holes", false, false, true, false, false},   {"Doppler", true, false, false, true, false},
        {"strain", false, true, false, false, true},   {"strain with holes", false, true, true, false, false},
        {"underlay", false, false, true, false, true},
    };
    // Fractions of 0, 0.25, 0.5 and 0.75 give different weight pairs, ties among them. The
    // negative origin starts outside the source, so the first rows and columns need the background
    // and edge rules.
    const float origins[][2] = {{0, 0}, {0.5f, 0.5f}, {0.25f, 3.5f}, {10.5f, 0.75f}, {-3.5f, -2}};
    for (const mode_case& m : modes)
        for (bool nearest : {false, true})
            for (const auto& origin : origins)
                for (float zoom_y : {1.0f, -1.0f}) {
                    res->buf_doppler->write(m.doppler);
                    res->rf_display->write(m.strain ? 3 : 0);
                    res->display_pixels->write(nearest);
                    zoom_call call;
                    // The output is larger than the source in both directions, so pixels past its
                    // right and lower ends are compared too. The odd sizes leave a remainder for
                    // code that handles several pixels at a time.
                    call.width = 37;
                    call.height = 23;
                    call.out_width = 41;
                    call.out_height = 27;
                    call.source.resize(37 * 23);
                    for (auto& v : call.source)  // every value, with runs of zeros for the holes
                        v = random() % 4 == 0 ? 0 : static_cast<std::uint8_t>(random());
                    if (m.underlay) {
                        call.underlay.resize(call.source.size());
                        for (auto& v : call.underlay)
                            v = random() % 5 == 0 ? 0 : static_cast<std::uint8_t>(random());
                        // This is exactly 96 / 256, so turning it into whole parts loses nothing.
                        call.opacity = 0.375;
                    }
                    call.origin_x = origin[0];
                    call.origin_y = origin[1];
                    call.zoom_y = zoom_y;
                    call.holes = m.holes;
                    call.grey = m.grey;

                    unit_zoom_oracle oracle{*cmap, call, nearest, m.doppler, m.strain};
                    // The oracle samples relative to this first row. For the origins above it
                    // comes to 0, and the row count to 23, the smaller of 27 + 6 and the source
                    // height.
                    oracle.first_row = std::max(0, static_cast<int>(std::floor(call.origin_y)) - 3);
                    oracle.row_count = std::min(call.out_height + 6, call.height - oracle.first_row);
                    std::vector<std::uint8_t> out(static_cast<std::size_t>(call.out_width) * call.out_height * 3);
                    zoom_work work;
                    cmap->zoom_image_rgba(call.source.data(), call.width, call.height, out.data(), call.out_width,
                                          call.out_height, call.origin_x, call.origin_y, 1.0f, zoom_y, call.holes,
                                          call.grey, call.opacity, m.underlay ? call.underlay.data() : nullptr, &work);
                    int wrong = 0;
                    for (int j = 0; j < call.out_height; ++j)
                        for (int i = 0; i < call.out_width; ++i) {
                            // The oracle knows nothing of flipping: it works out row j as if
                            // upright, and the row is looked up in its mirrored place in the
                            // output.
                            const int row = zoom_y < 0 ? call.out_height - 1 - j : j;
                            const std::uint8_t* p = out.data() + (static_cast<std::size_t>(row) * call.out_width + i) * 3;
                            // Wrong pixels are counted and reported once for each combination,
                            // since a check on each of the 41 * 27 pixels would bury the mode and
                            // origin that matter.
                            wrong += std::array<int, 3>{p[0], p[1], p[2]} != oracle.pixel(i, j, background);
                        }
                    EXPECT_EQ(wrong, 0) << m.name << (nearest ? ", display pixels" : "") << ", origin (" << origin[0]
                                        << ", " << origin[1] << "), zoom y " << zoom_y;
                }
}

} // namespace
