#include "resources/settings_file_text.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct repair_case {
    const char* name;
    const char* text;
    const char* usable;  // the text the configuration is given
    std::vector<std::size_t> skipped;  // their line numbers
};

void PrintTo(const repair_case& c, std::ostream* os)
{
    *os << c.name;
}

class UnusableSettingsLines : public testing::TestWithParam<repair_case> {};

} // namespace

TEST_P(UnusableSettingsLines, AreDroppedAndTheRestKept)
{
    const repair_case& c = GetParam();
    const usable_settings_text result = drop_unusable_settings_lines(wxString::FromUTF8(c.text));
    EXPECT_EQ(result.text.utf8_string(), c.usable);
    std::vector<std::size_t> skipped;
    for (const skipped_settings_line& line : result.skipped_lines)
        skipped.push_back(line.number);
    EXPECT_EQ(skipped, c.skipped);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnusableSettingsLines,
    testing::Values(
        repair_case{"NothingToDo", "RES_A=1\n; note\n[G]\nK=2", "RES_A=1\n; note\n[G]\nK=2", {}},
        repair_case{"NamelessEntry", "=x\nRES_A=1\n", "RES_A=1\n", {1}},
        repair_case{"NamelessEntryAfterBlanks", " \t = x\r\nRES_A=1\r\n", "RES_A=1\r\n", {1}},
        repair_case{"EscapedEqualsIsAName", "\\==1\n", "\\==1\n", {}},
        repair_case{"CommentsAndLinesWithoutEquals", "#=x\n;=y\nodd line\n", "#=x\n;=y\nodd line\n", {}},
        repair_case{"RepeatedGroupJoinsItsFirstSection", "A=1\n[G]\nK=1\n[H]\nJ=2\n[G]\nL=3\n",
                    "A=1\n[G]\nK=1\nL=3\n[H]\nJ=2\n", {6}},
        repair_case{"GroupNamesAsTheConfigurationResolvesThem", "[G/H]\n[g/./h/]\n[X/../G/H]\n[G]\n",
                    "[G/H]\n[G]\n", {2, 3}},
        repair_case{"ParentNamedAfterItsChildIsNoRepeat", "[G/H]\nK=1\n[G]\nL=2\n", "[G/H]\nK=1\n[G]\nL=2\n", {}},
        repair_case{"RootHeadersRepeatFreely", "[/]\nA=1\n[..]\nB=2\n", "[/]\nA=1\n[..]\nB=2\n", {}},
        repair_case{"UnclosedHeaderIsLeftToTheConfiguration", "[G\n[G\n", "[G\n[G\n", {}},
        repair_case{"NamelessEntryInsideARepeatedGroup", "[G]\n[G]\n=1\nK=2\n", "[G]\nK=2\n", {2, 3}},
        // The configuration ends a line at a lone carriage return as well.
        repair_case{"NamelessEntryAfterALoneCarriageReturn", "RES_A=1\r=5\nRES_B=2\n", "RES_A=1\rRES_B=2\n", {2}},
        repair_case{"EveryLineEndIsKept", "A=1\r\n=x\rB=2\rC=3\nD=4", "A=1\r\nB=2\rC=3\nD=4\n", {2}}),
    [](const testing::TestParamInfo<repair_case>& info) { return std::string(info.param.name); });
