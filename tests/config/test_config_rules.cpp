// The dialogs' rules without a window: ranges, crop steps, video inputs, levels, addresses,
// comment lines and labels.
#include "config/config_rules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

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
    EXPECT_EQ(locked_slider_range(10, 3).max, 10);
    EXPECT_EQ(locked_slider_range(0, 250).max, 250);
}

TEST(slider_ranges, positions_stay_inside_for_any_value)
{
    const slider_range range{10, 100};
    EXPECT_EQ(range.position_of(50), 50);
    EXPECT_EQ(range.position_of(-3), 10);
    EXPECT_EQ(range.position_of(1e300), 100);
    EXPECT_EQ(range.position_of(std::nan("")), 10);
    EXPECT_EQ(range.position_of(-std::numeric_limits<double>::infinity()), 10);
    EXPECT_EQ(truncate_to_int(1e300), std::numeric_limits<int>::max());
    EXPECT_EQ(truncate_to_int(std::nan("")), 0);
    EXPECT_EQ(truncate_to_int(-2.7), -2);
}

TEST(crop_steps, a_step_beyond_the_room_is_refused_and_shows_the_room)
{
    // Width 700 with offset 100 in a 768 image: refused, shown at 668.
    const crop_step refused = check_crop_step(700, 768, 100);
    EXPECT_FALSE(refused.accepted);
    EXPECT_EQ(refused.shown, 668);
    const crop_step fits = check_crop_step(668, 768, 100);
    EXPECT_TRUE(fits.accepted);
    EXPECT_EQ(fits.shown, 668);
    // A part larger than the image leaves no room; the slider never goes below 0.
    EXPECT_EQ(check_crop_step(5, 100, 300).shown, 0);
}

TEST(video_ports, the_current_kind_stays_when_offered_else_the_first_is_chosen)
{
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
        EXPECT_EQ(items.codes, r.codes);
        EXPECT_EQ(items.new_port, r.chosen);
        EXPECT_EQ(items.inputs_enabled, r.enabled);
    }
}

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

TEST(comment_lines, a_refilled_text_gives_back_exactly_its_lines)
{
    const std::vector<wxString> three{"first", "", "third"};
    EXPECT_EQ(comment_text_of(three), "first\n\nthird\n");
    std::vector<wxString> lines = three;
    for (int cycle = 0; cycle < 5; ++cycle)
        lines = comment_lines_of(comment_text_of(lines));
    EXPECT_EQ(lines, three);
    EXPECT_TRUE(comment_lines_of("").empty());
    EXPECT_EQ(comment_lines_of("a\nb"), (std::vector<wxString>{"a", "b"}));
    EXPECT_EQ(comment_lines_of("\n"), (std::vector<wxString>{""}));
    EXPECT_EQ(comment_lines_of("a\n\n"), (std::vector<wxString>{"a", ""}));
}

TEST(labels, timing_and_rate_blocks)
{
    EXPECT_EQ(gage_timing_label(0), "(Dual, auto B)");
    EXPECT_EQ(gage_timing_label(1), "(Single, valid A)");
    EXPECT_EQ(gage_timing_label(2), "(Dual, valid B)");
    EXPECT_EQ(gage_timing_label(7), "(Dual, auto B)");
    EXPECT_EQ(gage_timing_label(-1), "(Dual, auto B)");
    EXPECT_EQ(rate_block_label(5, true), "Ext. (5.00MHz)");
    EXPECT_EQ(rate_block_label(40, false), "40.00MHz");
}

TEST(items, found_ignoring_case)
{
    const std::vector<wxString> items{"Abdomen", "Thyroid"};
    EXPECT_EQ(find_item_ignoring_case(items, "abdomen"), 0);
    EXPECT_EQ(find_item_ignoring_case(items, "THYROID"), 1);
    EXPECT_EQ(find_item_ignoring_case(items, "Heart"), -1);
}

} // namespace
