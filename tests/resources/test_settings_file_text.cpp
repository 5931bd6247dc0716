#include "resources/settings_file_text.h"

#include <gtest/gtest.h>

#include <wx/fileconf.h>
#include <wx/log.h>
#include <wx/sstream.h>

#include <random>
#include <string>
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
        repair_case{"GroupNamesAsTheConfigurationResolvesThem", "[G/H]\n[g//h/.]\n[X/../G/H]\n[G]\n",
                    "[G/H]\n[G]\n", {2, 3}},
        // A "." part joins the part after it: "./b" is the group ".b", "g/./h" the group "g/.h".
        repair_case{"DotPartJoinsTheNextPart", "[./b]\n[.b]\n[g/./h]\n[G/H]\n[g/.h]\n",
                    "[./b]\n[g/./h]\n[G/H]\n", {2, 5}},
        repair_case{"ParentNamedAfterItsChildIsNoRepeat", "[G/H]\nK=1\n[G]\nL=2\n", "[G/H]\nK=1\n[G]\nL=2\n", {}},
        repair_case{"RootHeadersRepeatFreely", "[/]\nA=1\n[..]\nB=2\n", "[/]\nA=1\n[..]\nB=2\n", {}},
        repair_case{"UnclosedHeaderIsLeftToTheConfiguration", "[G\n[G\n", "[G\n[G\n", {}},
        repair_case{"NamelessEntryInsideARepeatedGroup", "[G]\n[G]\n=1\nK=2\n", "[G]\nK=2\n", {2, 3}},
        // The configuration ends a line at a lone carriage return as well.
        repair_case{"NamelessEntryAfterALoneCarriageReturn", "RES_A=1\r=5\nRES_B=2\n", "RES_A=1\rRES_B=2\n", {2}},
        repair_case{"EveryLineEndIsKept", "A=1\r\n=x\rB=2\rC=3\nD=4", "A=1\r\nB=2\rC=3\nD=4\n", {2}}),
    [](const testing::TestParamInfo<repair_case>& info) { return std::string(info.param.name); });

namespace {

// Where the configuration put the entry `key`: the path of the group holding it, "" for the root.
wxString toolkit_path_of(wxFileConfig& config, const wxString& group, const wxString& key)
{
    config.SetPath(group.empty() ? "/" : group);
    if (config.HasEntry(key))
        return group;
    wxArrayString children;
    wxString name;
    long cookie = 0;
    for (bool more = config.GetFirstGroup(name, cookie); more; more = config.GetNextGroup(name, cookie))
        children.push_back(name);
    for (const wxString& child : children)
        if (const wxString found = toolkit_path_of(config, group + "/" + child, key); !found.empty())
            return found;
    return {};
}

wxString toolkit_group_of(const wxString& header_name)
{
    wxLogNull quiet;  // it warns of ".." above the root
    wxStringInputStream in("[" + header_name + "]\nk=1\n");
    wxFileConfig config(in);
    return toolkit_path_of(config, "", "k").Lower();
}

wxString assertion_seen;
void record_assertion(const wxString&, int, const wxString&, const wxString& condition, const wxString& message)
{
    assertion_seen = condition + ": " + message;
}

} // namespace

// Two group headers are one group exactly when the configuration reads them as one: names made
// of dots, slashes and letters drawn at random, each judged by the configuration itself.
TEST(UnusableSettingsLines, RepeatedGroupsAreTheOnesTheConfigurationJoins)
{
    const wxAssertHandler_t earlier = wxSetAssertHandler(record_assertion);
    const char alphabet[] = {'.', '/', 'a', 'B'};
    for (unsigned seed = 1; seed <= 20; ++seed) {
        std::mt19937 random(seed);
        std::uniform_int_distribution<int> length(0, 6), letter(0, 3);
        for (int pair = 0; pair < 100; ++pair) {
            std::string names[2];
            for (std::string& name : names)
                for (int n = length(random); n > 0; --n)
                    name += alphabet[letter(random)];
            const wxString text = "[" + names[0] + "]\nA=1\n[" + names[1] + "]\nB=2\n";
            SCOPED_TRACE("seed " + std::to_string(seed) + ": [" + names[0] + "] and [" + names[1] + "]");
            const wxString first = toolkit_group_of(names[0]), second = toolkit_group_of(names[1]);
            const usable_settings_text usable = drop_unusable_settings_lines(text);
            const bool repeated = !first.empty() && first == second;
            EXPECT_EQ(usable.skipped_lines.size(), repeated ? 1u : 0u) << "the configuration reads "
                                                                        << first << " and " << second;
            assertion_seen.clear();
            {
                wxLogNull quiet;
                wxStringInputStream in(usable.text);
                wxFileConfig config(in);
            }
            EXPECT_TRUE(assertion_seen.empty()) << assertion_seen;
        }
    }
    wxSetAssertHandler(earlier);
}
