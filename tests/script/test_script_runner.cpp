// Running scripts: files in turn, the body's commands, loops and repeats, results rows,
// progress with cancel, and what the program reports through the message channel.
#include "script_test_files.h"
#include "script_test_fixture.h"

#include <gtest/gtest.h>

namespace {

using runner_test = script_test;

// Feeds short script texts to the runner and compares what comes out on several sides: the calls
// recorded in executor.calls, the report lines in output.lines, the values left in res and the
// rows in the log file. Whatever shapes a run, such as replies, choices, a page refusal or a
// cancel point, is set before run is called. Most func lines reach the executor as the function
// name with its arguments, while write and param lines show up in the log and in resources. Tests
// that run several scripts clear output.lines in between, so that a line from an earlier run
// cannot satisfy a later check.
TEST_F(runner_test, without_open_the_body_runs_once_on_the_open_data_set)
{
    res->ascii_filename->write(wxFileName(folder + "/open.qv"));
    EXPECT_TRUE(script->run("results_dir " + folder + "\nwrite_header BUF_FRAMES\nfunc ZOOM_3D 1.5\nwrite\n"))
        << output.text();
    // Only the func line reaches the executor; results_dir, write_header and write are handled
    // without a call.
    EXPECT_EQ(executor.calls, (std::vector<wxString>{"ZOOM_3D 1.5"}));
    EXPECT_TRUE(executor.in_script_during_calls);
    EXPECT_FALSE(res->in_script->current_value());
    EXPECT_TRUE(output.has(">>  Processing currently open file."));
    EXPECT_TRUE(output.has(">>  Successfully completed script."));
    // File number 0 marks a run without an open command. The results name is empty because the
    // script gives no name, no path parts and no tag, and BUF_FRAMES gains the RES_ prefix in the
    // header.
    EXPECT_EQ(read_text(folder + "/log.txt"),
              "File number,Full file name,Results file name,Current surface,RES_BUF_FRAMES\n" + folder +
                  "/open.qv,,(none),0\n");
}

TEST_F(runner_test, a_call_without_arguments_leaves_the_previous_first_argument)
{
    // The resource is sampled inside each call, because its value after the run would show only
    // the last state.
    std::vector<wxString> seen;
    executor.on_call = [&](const wxString&, const std::vector<wxString>&) {
        seen.push_back(res->script_func_arg->current_value());
    };
    EXPECT_TRUE(script->run("func FILE_SAVEAS b\nfunc FILE_SAVE\nfunc ZOOM_3D up 3 4\nfunc SURFACE_ALL\n"))
        << output.text();
    // FILE_SAVE has no argument, so it still sees b. ZOOM_3D up 3 4 stores just its first
    // argument, and SURFACE_ALL then sees that up.
    EXPECT_EQ(seen, (std::vector<wxString>{"b", "b", "up", "up"}));
}

TEST_F(runner_test, each_file_is_opened_run_and_closed_with_its_number_in_the_rows)
{
    // P01 is there to be skipped: open 2 picks the second file of the sorted list, so no call and
    // no row may name it.
    const wxString p01 = make_file("study/P01/scan.qv");
    const wxString p02 = make_file("study/P02/scan.qv");
    make_folder("results");
    choices.selected = "Femur L";
    const wxString text = "script_name run\nresults_dir " + folder + "/results 0,-1\nopen 2 " + folder +
                          "/study\nwrite_header\nfunc FILE_SAVE\nwrite left\nclose\n";
    EXPECT_TRUE(script->run(text)) << output.text();
    // The script has one close line, yet two FILE_CLOSE calls are expected, so both belong in this
    // list.
    EXPECT_EQ(executor.calls, (std::vector<wxString>{"FILE_OPEN " + p02, "FILE_SAVE", "FILE_CLOSE", "FILE_CLOSE"}));
    EXPECT_TRUE(output.has(">>  There are 1 qv files to process."));
    EXPECT_TRUE(output.has(">>  Opened file: " + p02));
    // The row keeps the file's place in the whole list, 2, although only one file is processed.
    // Its name joins part 0 (scan), part -1 (P02), the write tag, the script name and the surface,
    // whose space becomes an underscore.
    EXPECT_EQ(read_text(folder + "/results/log_run.txt"),
              "File number,Full file name,Results file name,Current surface\n2," + p02 +
                  ",scan_P02_left_run_Femur_L,Femur L\n");
    EXPECT_EQ(res->script_results_name->current_value(), "INITIAL_STATE");  // reset after the run
}

TEST_F(runner_test, results_name_of_the_example_path)
{
    res->ascii_filename->write(wxFileName("/study/P01/scan.qv"));
    // Parsing without running is enough here: compose_results_name needs only the parsed settings
    // and the file name resource, so the file need not exist.
    script->reset(true);
    script->parse("script_name run\nresults_dir " + folder + " 0,-1\nwrite");
    ASSERT_TRUE(script->ok());
    EXPECT_EQ(script->compose_results_name(), "scan_P01_run");
    EXPECT_EQ(res->script_results_name->current_value(), "scan_P01_run");
}

TEST_F(runner_test, fields_with_commas_or_quotes_are_quoted_in_rows)
{
    const wxString odd = make_file("a,b/say \"x\".qv");
    // A selection that is literally (none) enters the results name as well, which is why the row
    // below ends with it twice.
    choices.selected = "(none)";
    EXPECT_TRUE(script->run("results_dir " + folder + "\nopen " + folder + "/a,b\nwrite")) << output.text();
    // The comma in the folder alone would force quotes around the field; the quotes inside the
    // name are doubled as well. No header line appears because the script has no write_header.
    EXPECT_EQ(read_text(folder + "/log.txt"), "1,\"" + folder + "/a,b/say \"\"x\"\".qv\",(none),(none)\n");
}

TEST_F(runner_test, loop_with_a_filter_runs_once_per_matching_object)
{
    choices.objects = {"Femur L", "Tibia", "Femur R"};
    EXPECT_TRUE(script->run("loop F*\nfunc FILE_SAVE\nend")) << output.text();
    // Tibia does not match F*. Each matching object is first made current and then set as the
    // thickness surface before the body runs, so two objects give 2 x 3 = 6 calls.
    EXPECT_EQ(executor.calls,
              (std::vector<wxString>{"CURRENT_OBJECT Femur L", "THICKNESS_SURFACE Femur L", "FILE_SAVE",
                                     "CURRENT_OBJECT Femur R", "THICKNESS_SURFACE Femur R", "FILE_SAVE"}));
    EXPECT_TRUE(output.has(">>  Executing loop commands"));
}

TEST_F(runner_test, loop_over_objects_goes_on_past_a_missing_surface_and_reports_each)
{
    choices.objects = {"Femur L", "Femur R"};
    // A reply that begins with ERROR counts as a failed call, and the rest of it becomes the
    // reported text.
    executor.replies["THICKNESS_SURFACE"] = "ERROR no surface";
    EXPECT_TRUE(script->run("loop F*\nfunc FILE_SAVE\nend")) << output.text();
    // Lines are counted one by one, since has() could not tell one report from two.
    int errors = 0;
    for (const wxString& line : output.lines)
        errors += line == ">> ERROR: no surface\n";
    EXPECT_EQ(errors, 2);  // the same error twice is still reported twice
    // Three calls for each of the two objects: FILE_SAVE still runs after the surface call has
    // failed.
    EXPECT_EQ(executor.calls.size(), 6u);
}

TEST_F(runner_test, loop_over_all_surfaces_stops_at_a_missing_one)
{
    // A loop without a filter walks choices.surfaces, where the filtered loops above walk
    // choices.objects.
    choices.surfaces = {"One", "Two"};
    executor.replies["THICKNESS_SURFACE"] = "ERROR no surface";
    EXPECT_FALSE(script->run("loop\nfunc FILE_SAVE\nend"));
    // The failure ends the run before the body of the first pass, so neither FILE_SAVE nor surface
    // Two is reached.
    EXPECT_EQ(executor.calls, (std::vector<wxString>{"CURRENT_OBJECT One", "THICKNESS_SURFACE One"}));
}

TEST_F(runner_test, repeat_runs_its_block_the_given_number_of_times)
{
    EXPECT_TRUE(script->run("repeat 3\nfunc ZOOM_3D 1\nfunc ZOOM_3D 0.95\nend\nfunc ZOOM_3D 1.0")) << output.text();
    // Three passes of two calls plus the one after end make 7.
    EXPECT_EQ(executor.calls.size(), 7u);
    EXPECT_EQ(executor.calls.back(), "ZOOM_3D 1.0");
}

TEST_F(runner_test, an_error_from_a_function_stops_the_run_and_the_next_run_reports_it_again)
{
    executor.replies["ZOOM_3D"] = "ERROR zoom failed";
    // The second pass guards against the single reporting of repeated messages reaching across
    // runs: the same error must show up again in a new run.
    for (int run = 0; run < 2; ++run) {
        output.lines.clear();
        executor.calls.clear();
        EXPECT_FALSE(script->run("func ZOOM_3D 1\nfunc FILE_SAVE"));
        EXPECT_TRUE(output.has(">> ERROR: zoom failed")) << output.text();
        EXPECT_EQ(executor.calls, (std::vector<wxString>{"ZOOM_3D 1"}));
    }
}

TEST_F(runner_test, message_channel_grades_lines_and_repeats_stay_single)
{
    // The order matters: the second MESSAGE done directly follows the first and must stay silent.
    // A null line means that nothing may be reported, a tab is turned into a space, and a bare
    // ERROR still gives its prefix.
    const std::pair<const char*, const char*> cases[] = {
        {"WARNING careful", ">> WARNING: careful"},
        {"MESSAGE done", ">>  done"},
        {"MESSAGE done", nullptr},
        {"Saved\tfile", ">>  Saved file"},
        {"INITIAL_STATE", nullptr},
        {"ERROR", ">> ERROR: "},
    };
    for (const auto& [message, line] : cases) {
        // Clearing the recorded lines does not make the program forget the last message, so the
        // repeated case still tests the repeat.
        output.lines.clear();
        res->script_write_message->write(message);
        if (line != nullptr)
            EXPECT_EQ(output.lines, (std::vector<wxString>{wxString(line) + "\n"})) << message;
        else
            EXPECT_TRUE(output.lines.empty()) << message;
    }
}

// Only the page-change handler writes the view page: a script's write asks the program to show
// the page, and a refusal stops the run instead of passing for a success.
TEST_F(runner_test, param_current_visual_page_shows_the_page_instead_of_writing_the_resource)
{
    EXPECT_TRUE(script->run("param CURRENT_VISUAL_PAGE 2\nparam BUF_WIDTH 640\n")) << output.text();
    // BUF_WIDTH makes no call, as it is written straight to its resource; the page goes through
    // the executor and its resource stays 0.
    EXPECT_EQ(executor.calls, (std::vector<wxString>{"show view page 2"}));
    EXPECT_EQ(res->current_visual_page->current_value(), 0);
    EXPECT_TRUE(output.has(">>  Set resource: RES_CURRENT_VISUAL_PAGE 2"));

    const std::pair<const char*, const char*> refused[] = {
        {"param CURRENT_VISUAL_PAGE 9", ">> ERROR: RES_CURRENT_VISUAL_PAGE 9: no page"},
        {"param CURRENT_VISUAL_PAGE two", ">> ERROR: In line 1 of Script. CURRENT_VISUAL_PAGE needs a page number, not 'two'."},
    };
    // Page 9 is refused by the program with this text, whereas the word two is turned down as no
    // number, with its line named.
    executor.page_refusal = "no page";
    for (const auto& [line, report] : refused) {
        output.lines.clear();
        EXPECT_FALSE(script->run(wxString(line) + "\nparam BUF_WIDTH 320\n")) << line;
        EXPECT_TRUE(output.has(report)) << output.text();
        // 640 comes from the first run; 320 would mean that the script went on after the refused
        // page.
        EXPECT_EQ(res->buf_width->current_value(), 640) << line;
    }
}

TEST_F(runner_test, param_sets_resources_but_not_the_protected_ones)
{
    EXPECT_TRUE(script->run("param  BUF_WIDTH   640  ")) << output.text();
    EXPECT_EQ(res->buf_width->current_value(), 640);
    EXPECT_TRUE(output.has(">>  Set resource: RES_BUF_WIDTH 640"));

    // The number is the frame count written before each script. The first two are refused even
    // with no frames, the other three are tried with 5 frames present.
    const std::pair<const char*, long> refused[] = {
        {"param IN_SCRIPT 0", 0},
        {"param RECORDING_NOW 1", 0},
        {"param BUF_HEIGHT 10", 5},
        {"param BUF_FRAMES 1", 5},
        {"param RF_SAMPLES 7", 5},
    };
    for (const auto& [line, frames] : refused) {
        SCOPED_TRACE(line);
        res->buf_frames->write(frames);
        output.lines.clear();
        EXPECT_FALSE(script->run(line));
        EXPECT_TRUE(output.text().Contains("cannot be set")) << output.text();
    }
    EXPECT_EQ(res->buf_height->current_value(), 576);
    EXPECT_FALSE(res->recording_now->current_value());

    // Going back to 0 frames leaves the unreadable value as the reason for the failure.
    res->buf_frames->write(0);
    output.lines.clear();
    EXPECT_FALSE(script->run("param BUF_WIDTH wide"));
    EXPECT_TRUE(output.has(">> ERROR: Unable to load resource label value pair: RES_BUF_WIDTH wide"));
}

TEST_F(runner_test, cancel_stops_after_the_current_file_is_closed)
{
    make_file("d/a.qv");
    make_file("d/b.qv");
    progress.cancel_at = 3;
    EXPECT_FALSE(script->run("open " + folder + "/d\nfunc ZOOM_3D 1\nfunc ZOOM_3D 2\nfunc ZOOM_3D 3"));
    const wxString text = output.text();
    const int cancelled = text.Find(">> ERROR: Cancelled by user from the progress dialog.\n");
    const int failed = text.Find(">> ERROR: Failed to run body, returning to original state.\n");
    ASSERT_NE(cancelled, wxNOT_FOUND) << text;
    EXPECT_GT(failed, cancelled);
    // Replace changes the string it works on, so it gets a copy; its return value is the number of
    // matches.
    wxString copy = text;
    EXPECT_EQ(copy.Replace("Cancelled by user", ""), 1u);  // reported once
    EXPECT_FALSE(text.Contains("b.qv\n"));
    EXPECT_EQ(executor.calls.front(), "FILE_OPEN " + folder + "/d/a.qv");
    EXPECT_EQ(progress.opened, 1);
    EXPECT_EQ(progress.closed, 1);
}

TEST_F(runner_test, progress_values_stay_within_the_range)
{
    for (int i = 0; i < 3; ++i)
        make_file(wxString::Format("d/s%d.qv", i));
    // Three files, a loop with an empty body and commands after it mix steps of different weight,
    // which must not push the value out of 0 to 9999.
    EXPECT_TRUE(script->run("open " + folder + "/d\nloop\nend\nwrite\nfunc FILE_SAVE")) << output.text();
    ASSERT_FALSE(progress.values.empty());
    EXPECT_EQ(progress.values.front(), 0);
    for (const int value : progress.values) {
        EXPECT_GE(value, 0);
        EXPECT_LE(value, 9999);
    }
}

TEST_F(runner_test, a_failed_flush_fails_the_run_and_keeps_nothing_half_written)
{
    // A folder cannot be opened for writing whatever its permissions, so this failure does not
    // depend on the user running the tests.
    make_folder("results/log.txt");  // a folder where the log should be
    EXPECT_FALSE(script->run("results_dir " + folder + "/results\nwrite a\nwrite b"));
    EXPECT_TRUE(output.has(">> ERROR: Unable to write to results log file")) << output.text();
    EXPECT_FALSE(output.text().Contains("Successfully completed script."));
}

TEST_F(runner_test, results_folder_never_set_names_a_relative_folder)
{
    EXPECT_FALSE(script->run("write"));
    EXPECT_TRUE(output.has(">> ERROR: Unable to write to results log file"));
}

}  // namespace
