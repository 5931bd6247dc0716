#include "resources/settings_file_text.h"

#include <gtest/gtest.h>

#include <wx/ffile.h>
#include <wx/filename.h>
#include <wx/fileconf.h>
#include <wx/log.h>
#include <wx/sstream.h>

#include "log_capture.h"
#include "settings_file_trials.h"

#include <map>

#include <random>
#include <string>
#include <vector>

namespace {

struct repair_case {
    const char* name;
    const char* text;
    const char* usable;  // the text the configuration is given
    std::vector<std::size_t> changed;  // their line numbers
    std::vector<const char*> mended;   // what each changed line became ("" when dropped)
};

void PrintTo(const repair_case& c, std::ostream* os)
{
    *os << c.name;
}

class UnusableSettingsLines : public testing::TestWithParam<repair_case> {};

} // namespace

TEST_P(UnusableSettingsLines, AreDroppedOrMendedAndTheRestKept)
{
    const repair_case& c = GetParam();
    const mended_settings_text result = mend_settings_text(wxString::FromUTF8(c.text));
    EXPECT_EQ(result.text.utf8_string(), c.usable);
    std::vector<std::size_t> changed;
    std::vector<std::string> mended;
    for (const changed_settings_line& line : result.changed_lines) {
        changed.push_back(line.number);
        mended.push_back(line.mended.utf8_string());
        EXPECT_FALSE(line.reason.empty()) << line.number;
    }
    EXPECT_EQ(changed, c.changed);
    EXPECT_EQ(mended, std::vector<std::string>(c.mended.begin(), c.mended.end()));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnusableSettingsLines,
    testing::Values(
        repair_case{"NothingToDo", "RES_A=1\n; note\n[G]\nK=2", "RES_A=1\n; note\n[G]\nK=2", {}, {}},
        repair_case{"NamelessEntry", "=x\nRES_A=1\n", "RES_A=1\n", {1}, {""}},
        repair_case{"NamelessEntryAfterBlanks", " \t = x\r\nRES_A=1\r\n", "RES_A=1\r\n", {1}, {""}},
        repair_case{"EscapedEqualsIsAName", "\\==1\n", "\\==1\n", {}, {}},
        repair_case{"CommentsKeptLinesWithoutEqualsDropped", "#=x\n;=y\nodd line\nK\\=1\n", "#=x\n;=y\n", {3, 4},
                    {"", ""}},
        repair_case{"RepeatedGroupJoinsItsFirstSection", "A=1\n[G]\nK=1\n[H]\nJ=2\n[G]\nL=3\n",
                    "A=1\n[G]\nK=1\nL=3\n[H]\nJ=2\n", {6}, {""}},
        repair_case{"GroupNamesAsTheConfigurationResolvesThem", "[G/H]\n[g//h/.]\n[X/../G/H]\n[G]\n",
                    "[G/H]\n[G]\n", {2, 3}, {"", ""}},
        // A "." part joins the part after it: "./b" is the group ".b", "g/./h" the group "g/.h".
        repair_case{"DotPartJoinsTheNextPart", "[./b]\n[.b]\n[g/./h]\n[G/H]\n[g/.h]\n",
                    "[./b]\n[g/./h]\n[G/H]\n", {2, 5}, {"", ""}},
        repair_case{"ParentNamedAfterItsChildIsNoRepeat", "[G/H]\nK=1\n[G]\nL=2\n", "[G/H]\nK=1\n[G]\nL=2\n", {}, {}},
        repair_case{"RootHeadersRepeatFreely", "[/]\nA=1\n[]\nB=2\n", "[/]\nA=1\n[]\nB=2\n", {}, {}},
        // The configuration ignores ".." above the top group, with a warning: the header is
        // given the group the configuration takes it for.
        repair_case{"DotsAboveTheTop", "[..]\nA=1\n[a/../../b\\]c]\nB=2\n",
                    "[/]\nA=1\n[/b\\]c]\nB=2\n", {1, 3}, {"[/]", "[/b\\]c]"}},
        // A header ending in a backslash escapes its own "]": the configuration skips the line,
        // and its entries stay in the group before.
        repair_case{"UnclosedHeaders", "[G]\n[abc\\]\nK=1\n[H\nL=2\n", "[G]\nK=1\nL=2\n", {2, 4}, {"", ""}},
        repair_case{"TextAfterTheHeader", "  [G] x ; y\n[H] ;z\n[I]\t#w\n[J]\tv\n",
                    "  [G]\n[H] ;z\n[I]\t#w\n[J]\n", {1, 4}, {"  [G]", "[J]"}},
        // The configuration uses the last value of a key given twice in a group, names told
        // apart without regard to case or escapes; the earlier lines go.
        repair_case{"RepeatedKeys", "RES_T=1.5\nK=1\nRES_T=2\n[G]\nres_t =3\n[/]\nr\\ES_T\\ =4\nk=5\n",
                    "[/]\nr\\ES_T\\ =4\nk=5\n[G]\nres_t =3\n", {1, 2, 3}, {"", "", ""}},
        repair_case{"RepeatedKeyInARepeatedGroup", "[G]\nK=1\n[H]\n[g]\nK=2\n", "[G]\nK=2\n[H]\n", {2, 4}, {"", ""}},
        // "!" marks a key the program could never change again.
        repair_case{"FixedMark", " !K=1\n\\!L=2\n!=3\n", " K=1\nL=2\n", {1, 2, 3}, {" K=1", "L=2", ""}},
        repair_case{"FixedMarkAndRepeat", "!K=1\nK=2\n", "K=2\n", {1}, {""}},
        // The configuration ends a line at a lone carriage return as well.
        repair_case{"NamelessEntryAfterALoneCarriageReturn", "RES_A=1\r=5\nRES_B=2\n", "RES_A=1\rRES_B=2\n", {2}, {""}},
        repair_case{"EveryLineEndIsKept", "A=1\r\n=x\rB=2\rC=3\nD=4", "A=1\r\nB=2\rC=3\nD=4\n", {2}, {""}}),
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

// Headers climbing above the top group are mended, not dropped.
std::size_t mended_lines(const mended_settings_text& usable)
{
    std::size_t mended = 0;
    for (const changed_settings_line& line : usable.changed_lines)
        mended += line.mended.empty() ? 0 : 1;
    return mended;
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
            const mended_settings_text usable = mend_settings_text(text);
            const bool repeated = !first.empty() && first == second;
            EXPECT_EQ(usable.changed_lines.size() - mended_lines(usable), repeated ? 1u : 0u) << "the configuration reads "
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

// The configuration reads a line only up to a NUL: what follows it is never read, and kept.
TEST(UnusableSettingsLines, ALineIsReadUpToANul)
{
    const wxString text(L"K=1\0x\nL\0=2\nM=3\n", 15);
    const mended_settings_text usable = mend_settings_text(text);
    EXPECT_EQ(usable.text, wxString(L"K=1\0x\nM=3\n", 10));
    ASSERT_EQ(usable.changed_lines.size(), 1u);
    EXPECT_EQ(usable.changed_lines[0].number, 2u);
}

namespace {

struct parse_outcome {
    std::vector<wxString> messages;  // the configuration's own
    std::vector<std::string> assertions;
    std::map<wxString, wxString> top_entries;  // name in lower case, value
};

// The text read as the settings store reads its file: from a file, escape characters off.
parse_outcome parse_as_the_configuration(const wxString& text)
{
    parse_outcome outcome;
    // In memory where the system offers it: truncating a file on disk thousands of times costs
    // seconds on a busy disk.
    struct scratch_file {
        wxString path = wxFileName::CreateTempFileName(wxFileName::DirExists("/dev/shm") ? "/dev/shm/qv_settings_text"
                                                                                        : "qv_settings_text");
        ~scratch_file() { wxRemoveFile(path); }
    };
    static const scratch_file scratch;
    const wxString& path = scratch.path;
    {
        wxFFile file(path, "wb");
        file.Write(text, wxConvUTF8);
    }
    toolkit_assert_recorder asserts;
    {
        log_capture log;
        wxFileConfig config(wxEmptyString, wxEmptyString, path, wxEmptyString, wxCONFIG_USE_NO_ESCAPE_CHARACTERS,
                            wxConvUTF8);
        for (const log_capture::entry& e : log.entries)
            outcome.messages.push_back(e.text);
        config.SetExpandEnvVars(false);
        wxString name;
        long cookie = 0;
        for (bool more = config.GetFirstEntry(name, cookie); more; more = config.GetNextEntry(name, cookie))
            outcome.top_entries[name.Lower()] = config.Read(name, wxString());
    }
    outcome.assertions = asserts.seen();
    return outcome;
}

}  // namespace

// Texts drawn at random: the mended text opens without a message or an assertion of the
// configuration, mending it again changes nothing, and each setting at the top reads as the
// configuration read it from the text as it was, but for the keys it would have kept from
// ever changing ("!"), which are named among the changed lines.
TEST(UnusableSettingsLines, MendedTextsOpenWithoutAWordAndKeepEverySetting)
{
    for (unsigned seed = 1; seed <= 2000; ++seed) {
        std::mt19937 random(seed);
        const std::string bytes = random_settings_bytes(random);
        const wxString text(bytes.data(), wxConvISO8859_1, bytes.size());
        SCOPED_TRACE("seed " + std::to_string(seed));
        const mended_settings_text usable = mend_settings_text(text);
        const parse_outcome mended = parse_as_the_configuration(usable.text);
        EXPECT_TRUE(mended.messages.empty()) << mended.messages.front();
        EXPECT_TRUE(mended.assertions.empty()) << mended.assertions.front();
        EXPECT_TRUE(mend_settings_text(usable.text).changed_lines.empty());

        wxString fixed_lines;
        for (const changed_settings_line& line : usable.changed_lines)
            if (line.reason.Contains("\"!\""))
                fixed_lines << line.text.Lower() << "\n";
        const parse_outcome original = parse_as_the_configuration(text);
        for (const auto& [name, value] : original.top_entries) {
            // The configuration itself refuses an entry without a name, with an assertion.
            if (name.empty() || fixed_lines.Contains(name))
                continue;
            const auto kept = mended.top_entries.find(name);
            ASSERT_NE(kept, mended.top_entries.end()) << name;
            EXPECT_EQ(kept->second, value) << name;
        }
    }
}
