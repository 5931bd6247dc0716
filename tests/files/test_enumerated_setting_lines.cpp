// Image source, video standard, tool ports, position source and RF display lines.
#include <gtest/gtest.h>

#include "files/enumerated_setting_lines.h"
#include "tests/files/data_set_fixture.h"
#include "tests/files/line_helpers.h"

namespace {

// Feeds single settings lines to the reader and checks the value each leaves in the record, then
// sets values directly and checks the text written for them. The fixture adds five image sources,
// which the image source tests match names against. Each parameterised class takes its lines from
// the table that follows it. A reading test sets a known value, reads the line, makes pending
// writes happen and only then looks at the result, so that order must stay.
class enumerated_lines : public data_set_test {
protected:
    void SetUp() override
    {
        data_set_test::SetUp();
        // The order matters, as the tests expect indexes into this list: A is 0, Probe one 1, B 2,
        // Probe two 3 and Grabber 4. Kinds 1 and 4 each appear twice, apart from each other, so
        // that a fallback to the last source of a kind differs from one to the first.
        auto* sources = res->vid_card_list->current_value();
        sources->push_back({"A", 1});
        sources->push_back({"Probe one", 4});
        sources->push_back({"B", 1});
        sources->push_back({"Probe two", 4});
        sources->push_back({"Grabber", 2});
    }
};

struct source_case {
    const char* line;
    std::int32_t index;
    const char* warning;  // empty: none expected
};

class image_source_lines : public enumerated_lines, public testing::WithParamInterface<source_case> {};

TEST_P(image_source_lines, are_matched_against_the_sources_of_this_machine)
{
    // 99 lies outside the list, so finding it afterwards means that the line selected nothing.
    res->vid_card->write(99);
    captured_log log;
    ASSERT_TRUE(read_line(GetParam().line, 8));
    // Values read from a line are held as pending; without this call the check below could still
    // see 99.
    base_res_t::make_pending_writes_happen();
    EXPECT_EQ(res->vid_card->current_value(), GetParam().index) << GetParam().line;
    if (*GetParam().warning)
        EXPECT_TRUE(log.contains(wxLOG_Warning, GetParam().warning)) << GetParam().warning;
    else
        EXPECT_EQ(log.count(wxLOG_Warning), 0u);
}

// Keyword and name must both match. C is unknown among the DIRECT_SHOW sources, so the last of
// that kind, B at 2, is taken with a warning; an unknown TERASON name falls back to 3 in the same
// way but silently. Runs of blanks and tabs count as one space, so the fourth line finds Probe
// one. A keyword in lower case, a kind with no source in the list, or no keyword leaves 99.
INSTANTIATE_TEST_SUITE_P(
    cases, image_source_lines,
    testing::Values(source_case{"RES_VID_CARD DIRECT_SHOW A", 0, ""},
                    source_case{"RES_VID_CARD DIRECT_SHOW C", 2,
                                "Template image source `C' is not available:\nusing `B' instead."},
                    source_case{"RES_VID_CARD TERASON Other probe", 3, ""},
                    source_case{"RES_VID_CARD TERASON   Probe \t one", 1, ""},
                    source_case{"RES_VID_CARD direct_show A", 99, "No image source found to match template `A'."},
                    source_case{"RES_VID_CARD TELEMED Echo", 99, "No image source found to match template `Echo'."},
                    source_case{"RES_VID_CARD", 99, "No image source found to match template `'."}));

TEST_F(enumerated_lines, the_selected_source_is_written_as_keyword_and_name)
{
    res->vid_card->write(3);
    EXPECT_EQ(written_by(write_out_vid_card), "RES_VID_CARD TERASON Probe two\n");
    // 5 is one past the last index, 4; a selection without a source writes no line.
    res->vid_card->write(5);
    EXPECT_EQ(written_by(write_out_vid_card), "");
}

// A line can be accepted and still warn: accepted is what the reader returns, while warned tells
// of a number that was read but is not among the choices.
struct integer_case {
    const char* line;
    bool accepted;
    std::int32_t standard;
    bool warned;
};

class integer_setting_lines : public enumerated_lines, public testing::WithParamInterface<integer_case> {};

TEST_P(integer_setting_lines, accept_only_whole_numbers_within_their_choices)
{
    res->video_standard->write(video_standard_ntsc);
    res->polaris_port->write(polaris_port_auto);
    captured_log log;
    EXPECT_EQ(read_line(GetParam().line, 8), GetParam().accepted) << GetParam().line;
    base_res_t::make_pending_writes_happen();
    EXPECT_EQ(res->video_standard->current_value(), GetParam().standard);
    EXPECT_EQ(log.count(wxLOG_Warning) > 0, GetParam().warned);
}

// A number out of range, such as 4 or -1 for the video standard or 17 for the port, is accepted
// with a warning, and the standard is still 1. Text that is not wholly a number is refused without
// one: 3x, nothing at all, or 2 with a trailing space. The port lines expect 1 because they do not
// touch the video standard.
INSTANTIATE_TEST_SUITE_P(cases, integer_setting_lines,
                         testing::Values(integer_case{"RES_VIDEO_STANDARD 3", true, 3, false},
                                         integer_case{"RES_VIDEO_STANDARD 4", true, 1, true},
                                         integer_case{"RES_VIDEO_STANDARD -1", true, 1, true},
                                         integer_case{"RES_VIDEO_STANDARD 3x", false, 1, false},
                                         integer_case{"RES_VIDEO_STANDARD", false, 1, false},
                                         integer_case{"RES_POLARIS_PORT 17", true, 1, true},
                                         integer_case{"RES_POLARIS_PORT 16", true, 1, false},
                                         integer_case{"RES_POLARIS_POINTER 2 ", false, 1, false}));

TEST_F(enumerated_lines, tool_ports_read_and_write_as_numbers)
{
    ASSERT_TRUE(read_line("RES_POLARIS_PORT 12", 8));
    ASSERT_TRUE(read_line("RES_POLARIS_POINTER 3", 8));
    base_res_t::make_pending_writes_happen();
    EXPECT_EQ(written_by(write_out_polaris_port), "RES_POLARIS_PORT 12\n");
    EXPECT_EQ(written_by(write_out_polaris_pointer), "RES_POLARIS_POINTER 3\n");
    // No line set the video standard in this test, so 0 is what the record held from the start.
    EXPECT_EQ(written_by(write_out_video_standard), "RES_VIDEO_STANDARD 0\n");
}

// Shared by the position source and RF display tests; the latter do not look at warned.
struct keyword_case {
    const char* line;
    std::int32_t value;
    bool warned;
};

class position_source_lines : public enumerated_lines, public testing::WithParamInterface<keyword_case> {};

TEST_P(position_source_lines, take_keywords_or_numbers_of_the_known_kinds)
{
    res->pos_detect->write(pos_detect_star);
    captured_log log;
    ASSERT_TRUE(read_line(GetParam().line, 8));
    base_res_t::make_pending_writes_happen();
    EXPECT_EQ(res->pos_detect->current_value(), GetParam().value) << GetParam().line;
    EXPECT_EQ(log.contains(wxLOG_Warning, "Reverting to auto-detection."), GetParam().warned);
}

// Only the first word counts, so OPTITRACK with more text behind it gives 7, as the number 7 does.
// An unknown number, a keyword in lower case or a missing value still reads successfully, but ends
// at 0 with the warning.
INSTANTIATE_TEST_SUITE_P(cases, position_source_lines,
                         testing::Values(keyword_case{"RES_POS_DETECT POLARIS", 6, false},
                                         keyword_case{"RES_POS_DETECT OPTITRACK extra", 7, false},
                                         keyword_case{"RES_POS_DETECT 7", 7, false},
                                         keyword_case{"RES_POS_DETECT 42", 0, true},
                                         keyword_case{"RES_POS_DETECT polaris", 0, true},
                                         keyword_case{"RES_POS_DETECT none", 0, true},
                                         keyword_case{"RES_POS_DETECT", 0, true}));

TEST_F(enumerated_lines, position_sources_are_written_as_keywords)
{
    res->pos_detect->write(pos_detect_flock);
    EXPECT_EQ(written_by(write_out_pos_detect), "RES_POS_DETECT FLOCK\n");
}

class rf_display_lines : public enumerated_lines, public testing::WithParamInterface<keyword_case> {};

TEST_P(rf_display_lines, take_their_keyword_or_b_scan)
{
    res->rf_display->write(2);
    ASSERT_TRUE(read_line(GetParam().line, 2));
    base_res_t::make_pending_writes_happen();
    EXPECT_EQ(res->rf_display->current_value(), GetParam().value) << GetParam().line;
}

// Anything but an exact keyword ends at 1, the value of BSCAN: strain in lower case and a missing
// keyword both do.
INSTANTIATE_TEST_SUITE_P(cases, rf_display_lines,
                         testing::Values(keyword_case{"RES_RF_DISPLAY STRAIN", 3, false},
                                         keyword_case{"RES_RF_DISPLAY PHASE", 2, false},
                                         keyword_case{"RES_RF_DISPLAY BSCAN", 1, false},
                                         keyword_case{"RES_RF_DISPLAY strain", 1, false},
                                         keyword_case{"RES_RF_DISPLAY", 1, false}));

TEST_F(enumerated_lines, rf_display_modes_are_written_as_keywords)
{
    // The last pair shows the fallback in writing: 5 has no keyword of its own and comes out as
    // BSCAN, just as an unknown keyword reads as 1.
    for (const auto& [mode, line] : std::vector<std::pair<int, std::string>>{
             {1, "RES_RF_DISPLAY BSCAN\n"}, {2, "RES_RF_DISPLAY PHASE\n"}, {3, "RES_RF_DISPLAY STRAIN\n"},
             {5, "RES_RF_DISPLAY BSCAN\n"}}) {
        res->rf_display->write(mode);
        EXPECT_EQ(written_by(write_out_rf_display), line) << mode;
    }
}

} // namespace
