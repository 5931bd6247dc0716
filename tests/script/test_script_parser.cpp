// Parsing scripts: commands, values, header lines, file lists and the exact report lines.
#include "script_test_fixture.h"

#include <gtest/gtest.h>

namespace {

using parser_test = script_test;

// Runs of spaces shrink to one even inside quotes, and the quotes themselves are dropped. A
// function label loses its Q_QVC_ prefix, while a param label gains RES_ and stays in one string
// with its value. A write without a tag is stored with an empty one.
TEST_F(parser_test, spacing_comments_and_label_prefixes_give_one_command)
{
    script->reset(true);
    script->parse("  func  ZOOM_3D  1.5 # zoom in\nfunc Q_QVC_ZOOM_3D 2\n"
                  "func OBJECT_OPACITY \"Left   femur\" 0.5\n\tparam  BUF_WIDTH   640  \nwrite\nwrite left\n");
    ASSERT_TRUE(script->ok()) << output.text();
    const std::vector<script_block> expected{
        {{"func", "ZOOM_3D", "1.5"}},
        {{"func", "ZOOM_3D", "2"}},
        {{"func", "OBJECT_OPACITY", "Left femur", "0.5"}},
        {{"param", "RES_BUF_WIDTH 640"}},
        {{"write", ""}},
        {{"write", "left"}},
    };
    EXPECT_EQ(script->body(), expected);
    // Each of the three functions counts one step; the param and the two writes add none.
    EXPECT_EQ(script->steps_total(), 3);
    EXPECT_EQ(output.lines.front(), ">>  Begin parsing script\n");
    EXPECT_EQ(output.lines.back(), ">>  Parsing completed.\n");
}

// One script and one line it must print. The script may print others too, since the test looks for
// this line anywhere in the output.
struct error_case {
    const char* script;
    const char* line;  // the report line expected, without its line feed
};

TEST_F(parser_test, each_fault_has_its_line)
{
    const error_case cases[] = {
        {"Func ZOOM_3D 1", ">> ERROR: In line 1 of Script. Command not recognised."},
        {"\n# only a comment\nfunc", ">> ERROR: In line 3 of Script. Missing FUNC_LABEL. Format should be "
                                     "'FUNC_LABEL args' where args are space separated."},
        {"func NOPE 1", ">> ERROR: In line 1 of Script. unsupported function call: NOPE"},
        {"func ORIENT_3D 1 2 3", ">> ERROR:  not enough arguments in function: ORIENT_3D"},
        {"func ZOOM_3D 1\"5", ">> ERROR:  internal quote in function argument: 1\"5"},
        {"func OBJECT_OPACITY \"Left femur 0.5",
         ">> ERROR: In line 1 of Script. Missing closing quote: \"Left femur 0.5"},
        {"param", ">> ERROR: In line 1 of Script. Missing LABEL and value(s). Format should be 'LABEL value(s)'."},
        {"param BUF_WIDTH", ">> ERROR: In line 1 of Script. Missing value(s). Format should be 'LABEL value(s)'."},
        {"param NO_SUCH 3",
         ">> ERROR: In line 1 of Script. RES_NO_SUCH is invalid: it does not match any existing LABEL."},
        // Values refused before anything runs name the line and the label as it was typed.
        {"write\nparam RF_DISPLAY 3",
         ">> ERROR: In line 2 of Script. RF_DISPLAY needs BSCAN, PHASE or STRAIN, not '3'."},
        {"param RES_RF_DISPLAY strain",
         ">> ERROR: In line 1 of Script. RES_RF_DISPLAY needs BSCAN, PHASE or STRAIN, not 'strain'."},
        {"\n\nparam CURRENT_VISUAL_PAGE 2b",
         ">> ERROR: In line 3 of Script. CURRENT_VISUAL_PAGE needs a page number, not '2b'."},
        {"param IN_SCRIPT 0", ">> ERROR: In line 1 of Script. IN_SCRIPT cannot be set by a script."},
        {"write a b",
         ">> ERROR: In line 1 of Script. The 'write' command should be followed by a single tag for this write."},
        {"write_header BUF_FRAMES NOPE\nwrite", ">> ERROR: In line 1 of Script. Invalid LABEL: RES_NOPE"},
        {"write_header\nwrite_header\nwrite",
         ">> ERROR: In line 2 of Script. Multiple 'write_header' calls made. Only one supported."},
        {"write\nwrite_header", ">> ERROR: In line 2 of Script. write_header does not preceed the first body command."},
        {"write\nopen /", ">> ERROR: In line 2 of Script. Open does not preceed the first body command."},
        {"script_name a b\nwrite", ">> ERROR: In line 1 of Script. Spaces are not allowed in result name."},
        {"script_name\nclose", ">> WARNING: In line 1 of Script. Missing name. Default to empty string."},
        {"results_dir /no/such/folder\nwrite",
         ">> ERROR: In line 1 of Script. Directory path doesn't exist./no/such/folder"},
        {"results_dir / 0,x\nwrite", ">> ERROR: In line 1 of Script. Unable to parse sub-directory list."},
        {"results_dir / 0,,1\nwrite", ">> ERROR: In line 1 of Script. Unable to parse sub-directory list."},
        {"end", ">> ERROR: End command is not at end of loop or repeat."},
        {"repeat x\nend", ">> ERROR: Repeat must have a numerical argument."},
        {"repeat 2 3\nend", ">> ERROR: Too many repeat arguments: should only be one."},
        {"loop a b\nend", ">> ERROR: Too many filters included: should only be one."},
        {"loop\nwrite\nclose", ">> ERROR: Loops is missing an 'end'."},
        {"repeat 2\nwrite\nclose", ">> ERROR: Repeat is missing an 'end'."},
        {"loop\nwrite", ">> ERROR: Loops is missing an 'end'."},
        {"repeat 2\nwrite", ">> ERROR: Repeat is missing an 'end'."},
        {"script_name run", ">> ERROR: There is nothing in this script to run."},
        {"", ">> ERROR: There is nothing in this script to run."},
    };
    for (const error_case& c : cases) {
        SCOPED_TRACE(c.script);
        output.lines.clear();
        // Each case needs a fresh parser as well as cleared output: a header or an error left from
        // the case before would change what this one reports.
        script->reset(true);
        script->parse(c.script);
        EXPECT_TRUE(output.has(c.line)) << output.text();
        // The table also holds a warning, for a script_name without a name; only lines that start
        // as errors must leave the script not ok.
        if (wxString(c.line).StartsWith(">> ERROR")) {
            EXPECT_FALSE(script->ok());
        }
    }
}

// An explicit close makes an empty body acceptable, whereas the same script_name line without it
// is an error in the table above. Parsing stops at the close, so the unknown function after it is
// never reported.
TEST_F(parser_test, header_then_close_runs_an_empty_body)
{
    script->reset(true);
    script->parse("script_name run\nclose\nfunc NOPE");
    EXPECT_TRUE(script->ok()) << output.text();
    EXPECT_TRUE(script->body().empty());
    EXPECT_EQ(script->results_name(), "run");
    EXPECT_TRUE(output.has(">>  In line 2 of Script. Close command has been reached."));
    EXPECT_FALSE(output.text().Contains("NOPE"));
}

// The first line is not a command and puts the parser in its failed state. ZOOM_3D 1 is valid in
// other tests, yet here its argument is reported missing. FILE_SAVE takes no arguments, so it
// draws no such report, and nothing reaches the body.
TEST_F(parser_test, after_one_error_functions_needing_arguments_report_them_missing)
{
    script->reset(true);
    script->parse("bad\nfunc ZOOM_3D 1\nfunc FILE_SAVE");
    EXPECT_TRUE(output.has(">> ERROR:  not enough arguments in function: ZOOM_3D"));
    EXPECT_FALSE(output.text().Contains("function: FILE_SAVE"));
    EXPECT_TRUE(script->body().empty());
}

// The refused loop opens no block of its own, so the first end closes the repeat and the second
// has nothing left to close. After these errors there is no body to run, which gives the third
// line.
TEST_F(parser_test, a_loop_inside_a_repeat_is_refused_and_its_end_closes_the_repeat)
{
    script->reset(true);
    script->parse("repeat 2\nloop\nwrite\nend\nend");
    const std::vector<wxString> errors{">> ERROR: Nested loops or repeats are not supported.\n",
                                       ">> ERROR: End command is not at end of loop or repeat.\n",
                                       ">> ERROR: There is nothing in this script to run.\n"};
    std::vector<wxString> reported;
    // Keeping just the error lines and comparing the whole list checks their order too, and that
    // no further error is printed.
    for (const wxString& line : output.lines)
        if (line.StartsWith(">> ERROR"))
            reported.push_back(line);
    EXPECT_EQ(reported, errors);
}

TEST_F(parser_test, blocks_count_their_progress_steps)
{
    script->reset(true);
    script->parse("repeat 3\nfunc ZOOM_3D 1\nfunc ZOOM_3D 2\nend\nloop F*\nfunc FILE_SAVE\nwrite\nend\nwrite\n");
    ASSERT_TRUE(script->ok()) << output.text();
    ASSERT_EQ(script->body().size(), 3u);
    // The block holds the repeat command followed by its two functions; the end is not stored. A
    // loop likewise keeps its own command first, with the filter as its argument.
    EXPECT_EQ(script->body()[0].size(), 3u);
    EXPECT_EQ(script->body()[1][0], (script_command{"loop", "F*"}));
    // The total below is 2 + 4 + 2 + 1 = 9: six for the repeat, three for the loop. Neither the
    // write inside the loop nor the one after it adds a step.
    EXPECT_EQ(script->repeat_count(), 3);
    // two functions, twice more each for the repeat; a loop counts 2 and its function 1
    EXPECT_EQ(script->steps_total(), 2 + 2 * 2 + 2 + 1);
}

// A label may be typed with or without RES_; both come out with it. The four fixed columns precede
// the requested ones, and the finished line is already waiting after parsing, before any run.
TEST_F(parser_test, write_header_names_its_columns)
{
    script->reset(true);
    script->parse("write_header BUF_FRAMES RES_XSCALE\nwrite");
    ASSERT_TRUE(script->ok()) << output.text();
    EXPECT_EQ(script->header_labels(), (std::vector<wxString>{"RES_BUF_FRAMES", "RES_XSCALE"}));
    EXPECT_EQ(script->pending_lines(),
              (std::vector<wxString>{
                  "File number,Full file name,Results file name,Current surface,RES_BUF_FRAMES,RES_XSCALE\n"}));
}

// The search goes down into sub-folders, and the filter leaves out other.qv. Files are numbered
// from 1 in the order found, here with the one in P01 ahead of the one directly in the folder.
TEST_F(parser_test, open_lists_matching_files_of_a_quoted_folder)
{
    const wxString a = make_file("my data/P01/scan_1.qv");
    const wxString b = make_file("my data/scan_2.qv");
    make_file("my data/other.qv");
    script->reset(true);
    // The folder name contains a space, so it needs the quotes to stay one argument, apart from
    // the filter.
    script->parse("open \"" + folder + "/my data\" scan_*\nwrite");
    ASSERT_TRUE(script->ok()) << output.text();
    EXPECT_EQ(script->files(), (std::vector<wxString>{a, b}));
    EXPECT_EQ(script->file_numbers(), (std::vector<std::int32_t>{1, 2}));
    EXPECT_TRUE(output.has(">>  In line 1 of Script. Parsed 2 qv files:"));
    EXPECT_TRUE(output.has(">>  In line 1 of Script. File   1 - " + a + "."));
    // With no results_dir in the script, the opened folder becomes the results folder.
    EXPECT_EQ(res->script_results_dir->current_value(), folder + "/my data");
}

// A folder name holding a NUL character reads as the folder before it to the system, whose
// sub-folders the walk would then open forever.
TEST_F(parser_test, folders_named_with_a_nul_character_do_not_exist)
{
    // The folder before the NUL really exists and has a sub-folder with a file, so a name cut
    // short at the NUL would be found and the test would fail.
    make_file("data/more/c.qv");
    // Built from the character itself, because a NUL in a plain string literal would end the
    // string there.
    const wxString nul(wxUniChar(0));
    for (const wxString& command : {"open \"" + folder + "/data" + nul + "\"", "results_dir " + folder + "/data" + nul}) {
        SCOPED_TRACE(command.utf8_string());
        output.lines.clear();
        script->reset(true);
        script->parse(command + "\nwrite");
        EXPECT_FALSE(script->ok());
        // The report must carry the complete name, including the NUL, rather than the part before
        // it.
        EXPECT_TRUE(output.has(">> ERROR: In line 1 of Script. Directory path doesn't exist." + folder + "/data" + nul))
            << output.text();
        EXPECT_TRUE(script->files().empty());
    }
}

// A selection as typed after open, the file numbers it must leave, and one line the parse must
// print.
struct open_selection_case {
    const char* selection;
    std::vector<std::int32_t> numbers;
    const char* line;
};

TEST_F(parser_test, open_selections_keep_the_numbers_of_the_files)
{
    // Two-digit names make alphabetical order the same as numerical order, so file n07 is also the
    // seventh.
    for (int i = 1; i <= 10; ++i)
        make_file(wxString::Format("flat/n%02d.qv", i));
    // Three numbers joined by dashes read as start, step and end: 2-2-10 gives 2, 4, 6, 8, 10.
    // Selected files keep their place in the full list instead of being renumbered from 1. An item
    // that is not a number only draws a warning while some file is still selected; when none is
    // left, the whole selection is an error.
    const open_selection_case cases[] = {
        {"2-2-10", {2, 4, 6, 8, 10}, ">>  In line 1 of Script. Parsed 5 qv files:"},
        {"1-3,x,5", {5},
         ">> WARNING: In line 1 of Script. File selection item 'x' is not a number and was skipped."},
        {"1-3,x", {}, ">> ERROR: In line 1 of Script. Invalid file selection: 1-3,x"},
    };
    for (const open_selection_case& c : cases) {
        SCOPED_TRACE(c.selection);
        output.lines.clear();
        script->reset(true);
        script->parse(wxString("open ") + c.selection + " " + folder + "/flat\nwrite");
        EXPECT_EQ(script->file_numbers(), c.numbers);
        EXPECT_TRUE(output.has(c.line)) << output.text();
    }
}

// An open that finds no files does not count as starting the body, so results_dir may still follow
// it. Once files were found, the same order is an error.
TEST_F(parser_test, results_dir_after_an_open_is_refused_only_when_files_were_found)
{
    make_file("data/scan.qv");
    make_folder("empty");
    script->reset(true);
    script->parse("open " + folder + "/empty\nresults_dir " + folder + " 0,-1\nwrite");
    EXPECT_TRUE(script->ok()) << output.text();
    // The list after the folder is kept as typed, negative numbers included.
    EXPECT_EQ(script->folder_parts(), (std::vector<std::int32_t>{0, -1}));
    // The folder named by results_dir is the one in force, not the empty one opened before it.
    EXPECT_EQ(res->script_results_dir->current_value(), folder);

    // The output is not cleared here, but the first script had to parse without error, so the
    // refusal looked for below can only come from this second one.
    script->reset(true);
    script->parse("open " + folder + "/data\nresults_dir " + folder + "\nwrite");
    EXPECT_TRUE(output.has(">> ERROR: In line 2 of Script. results_dir is not before the script body."));
}

}  // namespace
