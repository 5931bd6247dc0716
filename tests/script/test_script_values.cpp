// The pieces of a script line and of the results log that need no resources: quoted values,
// file selections, the results name, CSV fields and the folder walk.
#include "script/file_selection.h"
#include "script/quoted_value_reader.h"
#include "script/results_log.h"
#include "script/script_file_walk.h"

#include <gtest/gtest.h>
#include <wx/ffile.h>
#include <wx/filename.h>
#include <wx/tokenzr.h>

#include <cstdlib>
#include <filesystem>

namespace {

// Checks plain functions mostly through tables of input and expected result, so a new case is
// usually one more row. Script lines are first split here at spaces, with empty pieces dropped,
// because read_quoted_value works on words and an index rather than on the raw line. The log and
// folder walk tests need real files; they share a fixture that makes a new folder for each test
// and removes it afterwards.
std::vector<wxString> words(const wxString& text)
{
    std::vector<wxString> all;
    wxStringTokenizer tokens(text, " ", wxTOKEN_STRTOK);
    while (tokens.HasMoreTokens())
        all.push_back(tokens.GetNextToken());
    return all;
}

// words_used is the index of the first word left over after the value, counted from 0, so it also
// tells how many words were taken.
struct quoted_case {
    const char* line;
    const char* value;
    quoted_value_state state;
    std::size_t words_used;
};

TEST(quoted_value, reads_words_and_quoted_runs)
{
    // In "Left femur" 0.5 the value spans two of three words, so the index ends at 2 and 0.5 is
    // left for the next reader. Words are joined again with one space, which is why a wider gap
    // shrinks. An unclosed quote takes all the remaining words.
    const quoted_case cases[] = {
        {"scan", "scan", quoted_value_state::well_formed, 1},
        {"\"Left femur\" 0.5", "Left femur", quoted_value_state::well_formed, 2},
        {"\"Left   femur\"", "Left femur", quoted_value_state::well_formed, 2},
        {"\"one\" two", "one", quoted_value_state::well_formed, 1},
        {"\"\"", "", quoted_value_state::well_formed, 1},
        {"", "", quoted_value_state::well_formed, 0},
        {"sc\"an", "sc\"an", quoted_value_state::internal_quote, 1},
        {"\"ab\"c", "\"ab\"c", quoted_value_state::internal_quote, 1},
        {"\"a b\"c d", "a b\"c", quoted_value_state::internal_quote, 2},
        {"\"Left femur 0.5", "Left femur 0.5", quoted_value_state::unclosed, 3},
        {"\"", "", quoted_value_state::unclosed, 1},
    };
    for (const quoted_case& c : cases) {
        SCOPED_TRACE(c.line);
        // The index is passed in and moved on by the call, so each case has to start again from 0.
        std::size_t next = 0;
        const quoted_value value = read_quoted_value(words(c.line), next);
        EXPECT_EQ(value.text, c.value);
        EXPECT_EQ(value.state, c.state);
        EXPECT_EQ(next, c.words_used);
    }
}

// When valid is false the selection falls back to all files; bad holds the rejected items as they
// were written.
struct selection_case {
    const char* selection;
    std::vector<int> kept;  // 1-based
    bool valid;
    std::vector<wxString> bad;
};

TEST(file_selection, keeps_listed_files_of_ten)
{
    // Three numbers mean start, step and end: 2:3:10 gives 2, 5, 8, as 11 is past the end. A step
    // of 0 counts as 1, and ranges are cut to 1 to 10. A bad item drops what was chosen before it,
    // so 1-3,x,5 keeps only 5; with nothing chosen after it, as in 1-3,x, all ten stay and the
    // selection is invalid.
    const selection_case cases[] = {
        {"3", {3}, true, {}},
        {"2-4", {2, 3, 4}, true, {}},
        {"2-2-10", {2, 4, 6, 8, 10}, true, {}},
        {"2:3:10", {2, 5, 8}, true, {}},
        {"1;9-99", {1, 9, 10}, true, {}},
        {"0-2", {1, 2}, true, {}},
        {"11", {}, true, {}},
        {"3-0-5", {3, 4, 5}, true, {}},
        {"4-x", {4}, true, {}},
        {"1-3,x,5", {5}, true, {"x"}},
        {"1-3,x", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, false, {"x"}},
        {"1-3,", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, false, {""}},
        {"99999999999999999999", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, false, {"99999999999999999999"}},
    };
    for (const selection_case& c : cases) {
        SCOPED_TRACE(c.selection);
        const file_selection chosen = select_files(c.selection, 10);
        std::vector<int> kept;
        for (int i = 0; i < 10; ++i)
            if (chosen.marks[static_cast<std::size_t>(i)])
                kept.push_back(i + 1);
        EXPECT_EQ(kept, c.kept);
        EXPECT_EQ(chosen.valid, c.valid);
        EXPECT_EQ(chosen.bad_items, c.bad);
    }
}

// In parts, 0 is the file name without its extension, negative numbers count folders upwards from
// the file and positive ones count downwards from the top, so 1 and -1 both give P01 here.
struct name_case {
    const char* file;
    std::vector<std::int32_t> parts;
    const char* tag;
    const char* results_name;
    const char* expected;
};

TEST(results_name, joins_the_named_parts)
{
    // Empty pieces leave no stray underscore, and spaces become underscores. The last case takes
    // both ends of the 32-bit range, where careless index arithmetic would overflow; the lowest is
    // written as a difference because 2147483648 does not fit a 32-bit int.
    const name_case cases[] = {
        {"/study/P01/scan.qv", {0, -1}, "left", "run", "scan_P01_left_run"},
        {"/study/P01/scan.qv", {1, 0}, "", "", "P01_scan"},
        {"/study/P01/scan.qv", {-2}, "", "", ""},         // the top folder is never a part
        {"/study/P01/scan.qv", {-3, 5, 2}, "t", "", "t"},  // parts beyond the path add nothing
        {"/my study/P 01/scan one.qv", {0, -1}, "a b", "", "scan_one_P_01_a_b"},
        {"/study/P01/scan.qv", {}, "", "", ""},
        {"/study/P01/scan.qv", {-2147483647 - 1, 2147483647}, "", "r", "r"},
    };
    for (const name_case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(compose_results_name(c.file, c.parts, c.tag, c.results_name), c.expected);
    }
}

TEST(results_log, quotes_only_fields_that_need_it)
{
    // Spaces, slashes and dots need no quoting; a comma, a quote, a line feed or a carriage return
    // does, and inner quotes are doubled.
    EXPECT_EQ(csv_field("plain text/with.dots"), "plain text/with.dots");
    EXPECT_EQ(csv_field("a,b"), "\"a,b\"");
    EXPECT_EQ(csv_field("say \"hi\""), "\"say \"\"hi\"\"\"");
    EXPECT_EQ(csv_field("two\nlines"), "\"two\nlines\"");
    EXPECT_EQ(csv_field("cr\r"), "\"cr\r\"");
    EXPECT_EQ(results_log_path("/r", ""), "/r/log.txt");
    EXPECT_EQ(results_log_path("/r", "run"), "/r/log_run.txt");
}

class folder_test : public testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the final name over the XXXXXX, so it needs a writable buffer and not a
        // constant string.
        std::string pattern = (wxFileName::GetTempDir() + "/qv_script_XXXXXX").ToStdString();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
    }
    // remove_all deletes a symbolic link itself without following it, so the link back to root
    // made below does no harm here.
    void TearDown() override { std::filesystem::remove_all(root.ToStdString()); }

    wxString make_file(const wxString& relative)
    {
        const wxFileName name(root + "/" + relative);
        // Creates the missing parent folders too, so callers can pass a nested path in one go.
        wxFileName::Mkdir(name.GetPath(), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
        wxFFile(name.GetFullPath(), "wb").Write("x");
        return name.GetFullPath();
    }

    wxString root;
};

TEST_F(folder_test, appending_lines_adds_to_the_log_and_a_folder_in_the_way_fails)
{
    const wxString log = root + "/log.txt";
    ASSERT_TRUE(append_results_lines(log, {"a,b\n"}));
    ASSERT_TRUE(append_results_lines(log, {"c\n", "d\n"}));
    wxString text;
    wxFFile(log).ReadAll(&text);
    EXPECT_EQ(text, "a,b\nc\nd\n");
    wxFileName::Mkdir(root + "/blocked.txt");
    EXPECT_FALSE(append_results_lines(root + "/blocked.txt", {"x\n"}));
    // The missing folder is not created on the way; appending simply fails.
    EXPECT_FALSE(append_results_lines(root + "/missing/log.txt", {"x\n"}));
}

TEST_F(folder_test, walk_lists_sub_folders_first_with_hidden_files_and_no_link_loop)
{
    const wxString top = make_file("scan_top.qv");
    const wxString deep = make_file("b/deep/scan_d.qv");
    const wxString in_b = make_file("b/scan_b.qv");
    const wxString hidden = make_file("a/.scan_hidden.qv");
    const wxString in_a = make_file("a/scan_a.qv");
    make_file("a/scan_a.qvi");
    make_file("a/notes.txt");
    // The link leads from b back to root, so a walk that followed it would meet the same files
    // again and again.
    std::filesystem::create_directory_symlink(root.ToStdString(), (root + "/b/loop").ToStdString());

    const std::vector<wxString> all = find_script_files(root, "*.qv");
    // Each folder's sub-folders come before its own files: a, then b/deep, then b, then the top.
    // The pattern has to match the whole name, which leaves out scan_a.qvi.
    EXPECT_EQ(all, (std::vector<wxString>{hidden, in_a, deep, in_b, top}));
    // The hidden file drops out because its name starts with a dot and not with scan_.
    EXPECT_EQ(find_script_files(root, "scan_*.qv"), (std::vector<wxString>{in_a, deep, in_b, top}));
    EXPECT_TRUE(find_script_files(root + "/none", "*.qv").empty());
}

}  // namespace
