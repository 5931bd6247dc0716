// The dialogs' rules without a window: ranges, crop steps, video inputs, levels, addresses,
// comment lines and labels.
#include "config/config_rules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// A size slider runs from 10 to the full extent and an offset slider from 0 to the extent less 10,
// so that 10 pixels remain at the largest offset: 768 gives 768 and 758. Extents below 10 leave
// the size at 10 and the offset at 0, and 2^40 is cut to the largest int.
TEST(slider_ranges, never_invert_whatever_the_full_extent)
{
    struct row { std::int64_t full; int size_max; int offset_max; };
    const row rows[] = {
        {768, 768, 758}, {10, 10, 0}, {9, 10, 0}, {0, 10, 0}, {-5, 10, 0},
        {std::int64_t{1} << 40, std::numeric_limits<int>::max(), std::numeric_limits<int>::max()},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.full);
        const slider_range size = size_slider_range(r.full);
        const slider_range offset = offset_slider_range(r.full);
        EXPECT_EQ(size.min, 10);
        EXPECT_EQ(size.max, r.size_max);
        EXPECT_EQ(offset.min, 0);
        EXPECT_EQ(offset.max, r.offset_max);
        EXPECT_LE(size.min, size.max);
        EXPECT_LE(offset.min, offset.max);
    }
    // A maximum below the minimum is raised to it: 10 and 3 give 10 to 10.
    EXPECT_EQ(locked_slider_range(10, 3).max, 10);
    EXPECT_EQ(locked_slider_range(0, 250).max, 250);
}

TEST(slider_ranges, positions_stay_inside_for_any_value)
{
    const slider_range range{10, 100};
    EXPECT_EQ(range.position_of(50), 50);
    EXPECT_EQ(range.position_of(-3), 10);
    EXPECT_EQ(range.position_of(1e300), 100);
    // NaN compares false with both ends, so it needs a place of its own and goes to the minimum.
    EXPECT_EQ(range.position_of(std::nan("")), 10);
    EXPECT_EQ(range.position_of(-std::numeric_limits<double>::infinity()), 10);
    // Converting a double outside the range of int is undefined in C++, so the value has to be
    // limited before the cast. NaN becomes 0.
    EXPECT_EQ(truncate_to_int(1e300), std::numeric_limits<int>::max());
    EXPECT_EQ(truncate_to_int(std::nan("")), 0);
    // The fraction is dropped towards zero; rounding down would give -3.
    EXPECT_EQ(truncate_to_int(-2.7), -2);
}

TEST(crop_steps, a_step_beyond_the_room_is_refused_and_shows_the_room)
{
    // Width 700 with offset 100 in a 768 image: refused, shown at 668.
    const crop_step refused = check_crop_step(700, 768, 100);
    // The room is the image less the offset, 768 - 100 = 668, and 700 exceeds it. The caller gets
    // the refusal and the largest value that fits.
    EXPECT_FALSE(refused.accepted);
    EXPECT_EQ(refused.shown, 668);
    const crop_step fits = check_crop_step(668, 768, 100);
    // A step that fills the room exactly is accepted.
    EXPECT_TRUE(fits.accepted);
    EXPECT_EQ(fits.shown, 668);
    // A part larger than the image leaves no room; the slider never goes below 0.
    EXPECT_EQ(check_crop_step(5, 100, 300).shown, 0);
}

TEST(video_ports, the_current_kind_stays_when_offered_else_the_first_is_chosen)
{
    // The mask is a sum of the codes 1, 2, 4 and 8, so 6 offers 2 and 4. An empty chosen means
    // that no new port is to be written, either because the current one is offered or because
    // nothing is.
    struct row { std::int64_t mask; std::int64_t port; std::vector<int> codes; std::optional<int> chosen; bool enabled; };
    const row rows[] = {
        {6, 4, {2, 4}, std::nullopt, true},   // S-Video kept
        {6, 8, {2, 4}, 2, true},              // digital gone: composite
        {12, 4, {4, 8}, std::nullopt, true},
        {8, 4, {8}, 8, true},
        {15, 0, {1, 2, 4, 8}, 1, true},
        {0, 2, {}, std::nullopt, false},
        {16, 2, {}, std::nullopt, false},     // an unknown bit offers nothing
    };
    for (const row& r : rows) {
        SCOPED_TRACE(::testing::Message() << r.mask << " " << r.port);
        const video_port_items items = video_port_items_for(r.mask, r.port);
        // The codes come in rising order, which also decides the port chosen when the current one
        // is gone: mask 6 with port 8 gives 2.
        EXPECT_EQ(items.codes, r.codes);
        EXPECT_EQ(items.new_port, r.chosen);
        // Tells the two meanings of an empty new_port apart: true when the port is kept, false
        // when there is nothing to choose.
        EXPECT_EQ(items.inputs_enabled, r.enabled);
    }
}

// Text after the number is ignored, so "1.5 V" gives 1.5, but text before it is refused. Words for
// NaN and infinity are refused, and so is 1e999, which overflows a double. "0" is a value and must
// not be mistaken for a failure.
TEST(levels, only_a_finite_number_at_the_start_is_taken)
{
    struct row { const char* text; std::optional<double> value; };
    const row rows[] = {
        {"1.234", 1.234}, {"1.5 V", 1.5}, {"  -2e-1", -0.2}, {"+3", 3.0}, {"0", 0.0},
        {"abc", std::nullopt}, {"", std::nullopt}, {" ", std::nullopt}, {"nan", std::nullopt},
        {"inf", std::nullopt}, {"-INF", std::nullopt}, {"1e999", std::nullopt}, {"V 1.5", std::nullopt},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(parse_level(r.text), r.value);
    }
}

// Signs, blanks and empty parts are refused, although common number parsers accept some of them.
// 4294967297 is 2^32 + 1 and would wrap to 1 in 32 bits, so the range has to be checked before any
// narrowing.
TEST(addresses, four_numbers_from_0_to_255)
{
    struct row { const char* text; bool valid; };
    const row rows[] = {
        {"192.168.1.10", true}, {"0.0.0.0", true}, {"255.255.255.255", true}, {"127.0.0.1", true},
        {"256.1.1.1", false}, {"1.2.3", false}, {"1.2.3.4.5", false}, {"1..2.3", false},
        {"a.b.c.d", false}, {"-1.2.3.4", false}, {"1.2.3.", false}, {"", false}, {" 1.2.3.4", false},
        {"1.2.3.+4", false}, {"1.2.3.4294967297", false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(is_valid_sonix_address(r.text), r.valid);
    }
}

// A line break ends a line and does not begin another, which is why the text can go back and forth
// without growing. If the last break opened a new line, five cycles would add five empty lines.
TEST(comment_lines, a_refilled_text_gives_back_exactly_its_lines)
{
    const std::vector<wxString> three{"first", "", "third"};
    EXPECT_EQ(comment_text_of(three), "first\n\nthird\n");
    std::vector<wxString> lines = three;
    for (int cycle = 0; cycle < 5; ++cycle)
        lines = comment_lines_of(comment_text_of(lines));
    EXPECT_EQ(lines, three);
    EXPECT_TRUE(comment_lines_of("").empty());
    // A last line without a break still counts.
    EXPECT_EQ(comment_lines_of("a\nb"), (std::vector<wxString>{"a", "b"}));
    // One break alone is one empty line, while the empty text above has none.
    EXPECT_EQ(comment_lines_of("\n"), (std::vector<wxString>{""}));
    EXPECT_EQ(comment_lines_of("a\n\n"), (std::vector<wxString>{"a", ""}));
}

TEST(labels, timing_and_rate_blocks)
{
    EXPECT_EQ(gage_timing_label(0), "(Dual, auto B)");
    EXPECT_EQ(gage_timing_label(1), "(Single, valid A)");
    EXPECT_EQ(gage_timing_label(2), "(Dual, valid B)");
    // A timing outside 0 to 2 gets the label of 0, so a stray resource value still has a text.
    EXPECT_EQ(gage_timing_label(7), "(Dual, auto B)");
    EXPECT_EQ(gage_timing_label(-1), "(Dual, auto B)");
    EXPECT_EQ(rate_block_label(5, true), "Ext. (5.00MHz)");
    EXPECT_EQ(rate_block_label(40, false), "40.00MHz");
}

// The result is the item's index, or -1 when no item matches.
TEST(items, found_ignoring_case)
{
    const std::vector<wxString> items{"Abdomen", "Thyroid"};
    EXPECT_EQ(find_item_ignoring_case(items, "abdomen"), 0);
    EXPECT_EQ(find_item_ignoring_case(items, "THYROID"), 1);
    EXPECT_EQ(find_item_ignoring_case(items, "Heart"), -1);
}

// The range is spread over steps - 1 gaps: 10 degrees over 50 steps is 10 / 49 = 0.204 degrees.
// Half of 576 rows at 0.01 cm is 2.88 cm, or 28.8 mm, and the chord 2 * 28.8 * sin(0.102 degrees)
// is 0.1026 mm. A motor radius of 2.12 cm makes the arm 50 mm and the chord 0.1781 mm.
TEST(probe_motor, mean_frame_spacing_is_the_chord_at_half_depth)
{
    struct row { const char* name; long type, range, steps, height; double scale, radius, mm, degrees; };
    // Only type 1 among these gives a spacing. One step has no gap to divide by, so it yields
    // zeros like the other cases that can't be computed.
    const row rows[] = {
        {"range 10 over 50 steps", 1, 10, 50, 576, 0.01, 0, 0.1026, 10.0 / 49},
        {"motor radius adds to the depth", 1, 10, 50, 576, 0.01, 2.12, 0.1781, 10.0 / 49},
        {"no motor", 0, 10, 50, 576, 0.01, 0, 0, 0},
        {"motor moved by the scanner", 2, 10, 49, 576, 0.01, 0, 0, 0},
        {"one step", 1, 10, 1, 576, 0.01, 0, 0, 0},
        {"no steps", 1, 10, 0, 576, 0.01, 0, 0, 0},
        {"scale not finite", 1, 10, 50, 576, std::nan(""), 0, 0, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        const frame_spacing spacing = mean_frame_spacing(r.type, r.range, r.steps, r.height, r.scale, r.radius);
        // The expected lengths are rounded to four decimals, hence the wider tolerance than for
        // the angle.
        EXPECT_NEAR(spacing.mm, r.mm, 5e-4);
        EXPECT_NEAR(spacing.degrees, r.degrees, 1e-6);
    }
    EXPECT_EQ(frame_spacing_label(mean_frame_spacing(1, 10, 50, 576, 0.01, 0)), "Mean frame spacing is 0.103 mm, 0.204 degrees");
    EXPECT_EQ(frame_spacing_label({}), "Mean frame spacing is 0.000 mm, 0.000 degrees");
}

// The field of view, with its fraction dropped, is the upper limit: 12.9 gives 12. Values below 1,
// and NaN, give 29 instead, since 0.5 would become 0 and fall below the minimum of 1.
TEST(probe_motor, slider_limits_and_stored_steps)
{
    struct range_row { double field_of_view; int max; };
    for (const range_row& r : {range_row{0, 29}, range_row{-5, 29}, range_row{std::nan(""), 29}, range_row{0.5, 29},
                               range_row{1, 1}, range_row{12.9, 12}, range_row{60, 60}}) {
        SCOPED_TRACE(r.field_of_view);
        EXPECT_EQ(flap_range_limits(r.field_of_view).min, 1);
        EXPECT_EQ(flap_range_limits(r.field_of_view).max, r.max);
    }
    EXPECT_EQ(flap_steps_limits(1).min, 10);
    EXPECT_EQ(flap_steps_limits(1).max, 200);
    // Type 2 works with odd step counts, so both ends of its slider are odd.
    EXPECT_EQ(flap_steps_limits(2).min % 2, 1);
    EXPECT_EQ(flap_steps_limits(2).max % 2, 1);
    // An even count is lowered by one for types other than 1: 50 is stored as 49, while 51 stays.
    EXPECT_EQ(stored_flap_steps(2, 50), 49);
    EXPECT_EQ(stored_flap_steps(3, 51), 51);
    EXPECT_EQ(stored_flap_steps(1, 50), 50);
    EXPECT_EQ(stored_flap_steps(0, 50), 49);
}

// The line maps the raw value of air to -1000 HU and that of water to 0. The slope is 1000 /
// (water - air) and the intercept -slope * water: 0 and 500 give 2 and -1000. Equal values would
// divide by zero, and reversed ones would turn the scale round.
TEST(dicom_display, the_air_water_line_needs_water_above_air_and_finite_numbers)
{
    struct row { double air, water; bool made; double slope, intercept; };
    const row rows[] = {
        {-1000, 0, true, 1, 0}, {24, 1024, true, 1, -1024}, {0, 500, true, 2, -1000},
        {10, 10, false, 0, 0}, {20, 10, false, 0, 0}, {std::nan(""), 10, false, 0, 0}, {0, INFINITY, false, 0, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.air);
        const std::optional<hu_line> line = hu_line_from_air_water(r.air, r.water);
        // An ASSERT, so a wrong outcome ends the test before the line is used.
        ASSERT_EQ(line.has_value(), r.made);
        if (line) {
            EXPECT_DOUBLE_EQ(line->slope, r.slope);
            EXPECT_DOUBLE_EQ(line->intercept, r.intercept);
        }
    }
    // The inverse of the line, (HU - intercept) / slope: (-1000 + 1024) / 1 = 24. A slope that is
    // zero or not finite has no usable inverse and gives an empty text.
    EXPECT_EQ(raw_value_text(-1000, 1, -1024), "24");
    EXPECT_EQ(raw_value_text(0, 0, 5), "");
    EXPECT_EQ(raw_value_text(0, std::nan(""), 5), "");
    EXPECT_EQ(raw_value_text(0, HUGE_VAL, 5), "");
    // Blanks around the number are allowed, but other text after it is not, unlike in parse_level:
    // "12 HU" is refused.
    EXPECT_EQ(parse_finite_number(" 24.6 "), 24.6);
    for (const char* refused : {"", "abc", "12 HU", "nan", "inf", "1e999"})
        EXPECT_FALSE(parse_finite_number(refused)) << refused;
    // The number is printed with its sign turned round, since the offset is subtracted: 12.5
    // appears as -12.500 and 0 as +0.000.
    EXPECT_EQ(bmd_equation_text(0, 1), "BMD = (HU +0.000) / 1.000");
    EXPECT_EQ(bmd_equation_text(12.5, 1.25), "BMD = (HU -12.500) / 1.250");
    EXPECT_EQ(bmd_phantom_text("No"), "No phantom detected.");
}

// A slider step is 0.0001 cm, so the position is the pixel size times 10000, rounded to the
// nearest: 0.00126 gives 12.6 and so 13. The result is held within 1 to 500, with NaN at 1.
TEST(rf_display, the_scale_slider_keeps_any_pixel_size_in_its_range)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct row { double scale_cm; int position; };
    const row rows[] = {
        {0.0001, 1}, {0.05, 500}, {0.01, 100}, {0.00126, 13}, {0.00124, 12}, {0.1, 500}, {1e300, 500}, {inf, 500},
        {0, 1}, {-0.01, 1}, {-inf, 1}, {std::nan(""), 1}, {1e-300, 1},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.scale_cm);
        EXPECT_EQ(rf_scale_position(r.scale_cm), r.position);
    }
    // The text is in millimetres with four decimals after a leading blank. It is not limited like
    // the slider: 1.5 cm is shown as 15 mm.
    EXPECT_EQ(rf_scale_text(0.0001), " 0.0010");
    EXPECT_EQ(rf_scale_text(0.05), " 0.5000");
    EXPECT_EQ(rf_scale_text(1.5), " 15.0000");
}

// The extra item appears when the stored compounding value is the index of a filter. With three
// filters that means 0 to 2, so 3 and -1 add nothing, and an empty list stays empty.
TEST(rf_display, the_filter_list_offers_compounding_only_from_one_of_the_filters)
{
    const std::vector<wxString> three = {"low", "mid", "high"};
    struct row { std::vector<wxString> names; std::int64_t compounding; std::size_t items; };
    const row rows[] = {
        {three, 0, 4}, {three, 2, 4}, {three, 3, 3}, {three, 7, 3}, {three, -1, 3}, {{}, 0, 0}, {{"only"}, 0, 2},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.compounding);
        const std::vector<wxString> items = rf_filter_items(r.names, r.compounding);
        // Stops before the loop below could index past the end.
        ASSERT_EQ(items.size(), r.items);
        for (std::size_t i = 0; i < r.names.size(); ++i)
            EXPECT_EQ(items[i], r.names[i]);
        if (items.size() > r.names.size()) {
            EXPECT_EQ(items.back(), "compounding");
        }
    }
}

// The enabled boxes run from focus to focus + focii - 1, cut to 0 to 14: 2 and 5 give boxes 2 to
// 6, and -2 and 4 give 0 and 1. The rows with the largest int64 need a comparison that does not
// overflow, since focus + focii does not fit there.
TEST(rf_display, steering_boxes_follow_the_acquired_angles)
{
    constexpr std::int64_t huge = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t tiny = std::numeric_limits<std::int64_t>::min();
    struct row { bool steered; std::int64_t focus, focii; const char* enabled; };
    const row rows[] = {
        {true, 2, 5, "..XXXXX........"}, {false, 2, 5, "..............."}, {true, 0, 1, "X.............."},
        {true, 0, 15, "XXXXXXXXXXXXXXX"}, {true, 10, 9, "..........XXXXX"}, {true, 3, 0, "..............."},
        {true, -2, 4, "XX............."}, {true, huge, huge, "..............."}, {true, tiny, huge, "..............."},
        {true, 0, huge, "XXXXXXXXXXXXXXX"}, {true, 1, tiny, "..............."},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.focus << " + " << r.focii);
        // Draws the fifteen boxes as one string, so a failure shows the whole pattern at once.
        std::string enabled;
        for (int box = 0; box < 15; ++box)
            enabled += steering_box_enabled(box, r.steered, r.focus, r.focii) ? 'X' : '.';
        EXPECT_EQ(enabled, r.enabled);
    }
}

TEST(position_source, sensor_texts_and_manual_scales)
{
    EXPECT_EQ(detected_sensor_text(0), wxString("No position source available"));
    EXPECT_EQ(detected_sensor_text(4), wxString("Liberty/Patriot sensor detected"));
    EXPECT_FALSE(detected_sensor_text(5));
    EXPECT_FALSE(detected_sensor_text(-1));
    const slider_range first{10, 300}, later{5, 1000};
    // 768 pixels of 0.01 cm are 7.68 cm, or 76.8 mm, rounded to 77.
    EXPECT_EQ(manual_size_position(768, 0.01, first), 77);
    // This scale makes the image 350 mm wide, which the first range cuts to 300 and the later one
    // can show.
    EXPECT_EQ(manual_size_position(768, 350 * 0.1 / 768, first), 300);
    EXPECT_EQ(manual_size_position(768, 350 * 0.1 / 768, later), 350);
    EXPECT_EQ(manual_size_position(768, std::nan(""), later), 5);
    EXPECT_EQ(manual_size_position(0, 0.01, first), 10);
    EXPECT_TRUE(manual_positions_editable(1, false, false));
    EXPECT_TRUE(manual_positions_editable(5, true, true));
    EXPECT_FALSE(manual_positions_editable(5, false, true));
    EXPECT_FALSE(manual_positions_editable(0, true, false));
    // The distance is divided by the gaps between the frames: 49 / (50 - 1) = 1. One frame or none
    // has no gap, so there is no text.
    EXPECT_EQ(out_of_frame_text(49, 50), wxString("1.0000"));
    EXPECT_FALSE(out_of_frame_text(49, 1));
    EXPECT_FALSE(out_of_frame_text(49, 0));
    // The sign is dropped and millimetres become centimetres, so -0.2 gives 0.02. Zero is refused,
    // as it would be no scale.
    EXPECT_DOUBLE_EQ(in_frame_scale_cm("-0.2").value_or(0), 0.02);
    for (const char* refused : {"0", "", "x", "nan", "-inf"})
        EXPECT_FALSE(in_frame_scale_cm(refused)) << refused;
}

} // namespace
