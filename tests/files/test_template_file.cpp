// Template files: round trip, failures that change nothing, saved values and the
// calibration report.
#include <gtest/gtest.h>

#include "files/data_set_io.h"
#include "files/file_ui.h"
#include "files/template_file.h"
#include "tests/files/data_set_fixture.h"

namespace {

// Records the notices a template read shows instead of showing them.
class recording_file_ui final : public file_ui {
public:
    // The reads and writes under test get no progress display and have to manage with a null
    // pointer.
    std::unique_ptr<file_progress> open_progress(const progress_request&) override { return nullptr; }
    void show_warning_notice(const wxString& text) override { notices.push_back(text); }
    void segmentation_lists_changed() override {}
    void show_frame_count(long) override {}
    // Does not wait on when another program holds the folder.
    bool wait_for_busy_folder(const wxString&, const std::function<bool()>&) override { return false; }
    // In the order they were shown. Nothing empties the list during a test, so counts add up over
    // several reads.
    std::vector<wxString> notices;
};

// Each test starts with a recording_file_ui in place and one video card in the list.
// set_template_values is left to the tests, since some of them need the untouched starting values.
class template_file : public data_set_test {
protected:
    void SetUp() override
    {
        data_set_test::SetUp();
        install_file_ui(&ui);
        // RES_VID_CARD lines name the card in words, so the list needs an entry for the name to
        // come from: the round trip looks for "V4L2 Grabber".
        res->vid_card_list->current_value()->push_back({"Grabber", 2});
    }
    void TearDown() override
    {
        // The installed pointer refers to a member of this fixture. It is withdrawn first, so that
        // nothing in the base tear-down or a later test can reach it after the fixture is gone.
        install_file_ui(nullptr);
        data_set_test::TearDown();
    }

    // Gives the settings values that a test can recognise after a read. Positions are off, so
    // reading the template back shows no calibration report unless the test turns them on.
    void set_template_values()
    {
        res->xtrans->write(1.25);
        res->cal_probe->write("L12-5");
        res->cal_date->write("2024-03-01");
        res->cal_depth->write(4.0);
        res->strain_half_cycles->write(17);
        res->pos_detect->write(pos_detect_polaris);
        // Stands in the file as RES_POLARIS_PORT 7, which the malformed-line test searches for.
        res->polaris_port->write(polaris_port_2_relative_to_3);
        res->rf_display->write(3);
        res->buf_width->write(640);
        res->buf_height->write(480);
        res->pos_rec->write(false);
    }

    recording_file_ui ui;
};

TEST_F(template_file, round_trip_restores_the_settings_and_writes_the_same_text)
{
    set_template_values();
    ASSERT_TRUE(try_write_template_file(path("probe.qvt")));
    const std::string text = file_bytes(path("probe.qvt"));
    // The frame count and the IM lines describe a recording and have no place in a template.
    EXPECT_EQ(text.find("RES_BUF_FRAMES"), std::string::npos);
    EXPECT_NE(text.find("RES_POS_DETECT POLARIS\n"), std::string::npos);
    EXPECT_NE(text.find("RES_VID_CARD V4L2 Grabber\n"), std::string::npos);
    EXPECT_EQ(text.find("IM "), std::string::npos);

    // Moves the settings away from what was saved; otherwise the checks after the read would pass
    // even if it did nothing.
    res->xtrans->write(-3.0);
    res->cal_probe->write("C5-2");
    res->polaris_port->write(polaris_port_auto);
    res->strain_half_cycles->write(3);
    ASSERT_TRUE(try_read_template_file(path("probe.qvt")));
    EXPECT_EQ(res->xtrans->current_value(), 1.25);
    EXPECT_EQ(res->cal_probe->current_value(), "L12-5");
    EXPECT_EQ(res->polaris_port->current_value(), polaris_port_2_relative_to_3);
    EXPECT_EQ(res->strain_half_cycles->current_value(), 17);
    EXPECT_EQ(res->template_filename->current_value().GetFullName(), "probe.qvt");
    // The same text from a second save shows that the read also brought back the settings not
    // checked one by one above.
    ASSERT_TRUE(try_write_template_file(path("again.qvt")));
    EXPECT_EQ(file_bytes(path("again.qvt")), text);
}

TEST_F(template_file, a_malformed_line_rejects_the_whole_template)
{
    set_template_values();
    ASSERT_TRUE(try_write_template_file(path("good.qvt")));
    std::string text = file_bytes(path("good.qvt"));
    // 18 is the length of "RES_POLARIS_PORT 7" without its line end, so the newline stays and only
    // this line goes bad. If the line were missing, find would return npos and replace would
    // throw.
    text.replace(text.find("RES_POLARIS_PORT 7\n"), 18, "RES_POLARIS_PORT 3x");
    // The comment line at the top gives the comparison of comments below something to catch.
    write_bytes(path("bad.qvt"), "# from a bad template\n" + text);
    // Differs from the 1.25 in the file, so a template applied in part would show.
    res->xtrans->write(-3.0);
    res->template_filename->write(wxFileName(path("earlier.qvt")));
    const std::vector<wxString> comments = *res->comment->current_value();

    captured_log log;
    EXPECT_FALSE(try_read_template_file(path("bad.qvt")));
    EXPECT_TRUE(log.contains(wxLOG_Error, "try_read_template_file: Failed when reading RES_POLARIS_PORT 3x"));
    EXPECT_EQ(res->xtrans->current_value(), -3.0);
    EXPECT_EQ(res->template_filename->current_value().GetFullName(), "earlier.qvt");
    EXPECT_EQ(*res->comment->current_value(), comments);
    // Writes are held back during a read; a failed one has to release them too, or later changes
    // to the settings would be held up.
    EXPECT_FALSE(base_res_t::writes_are_suspended());
}

TEST_F(template_file, missing_frame_size_lines_fail_with_the_header_message)
{
    // The header turns positions on but gives no width or height. The check comes at
    // RES_END_HEADER, so that line is the one reported, and RES_XTRANS after it must not take
    // effect.
    write_bytes(path("bad.qvt"), "RES_POS_REC true\nRES_END_HEADER\nRES_XTRANS 9\n");
    captured_log log;
    EXPECT_FALSE(try_read_template_file(path("bad.qvt")));
    EXPECT_TRUE(log.contains(wxLOG_Error, "File specifies image data, but either buf_width or buf_height is missing."));
    EXPECT_TRUE(log.contains(wxLOG_Error, "try_read_template_file: Failed when reading RES_END_HEADER"));
    EXPECT_NE(res->xtrans->current_value(), 9.0);
}

TEST_F(template_file, without_an_end_of_header_only_header_settings_take_effect)
{
    // RES_XTRANS belongs to the body, and without RES_END_HEADER no body begins, so it is passed
    // over without an error. The missing height is no error either, unlike in the test above where
    // the header ends.
    write_bytes(path("short.qvt"), "RES_BUF_WIDTH 300\nRES_XTRANS 9\n");
    EXPECT_TRUE(try_read_template_file(path("short.qvt")));
    EXPECT_EQ(res->buf_width->current_value(), 300);
    EXPECT_NE(res->xtrans->current_value(), 9.0);
}

TEST_F(template_file, sizes_are_checked_even_when_the_header_never_ends)
{
    // Each text has one size out of range and no RES_END_HEADER, so the sizes have to be checked
    // at the end of the file as well.
    const struct {
        const char* text;
        const char* message;
    } cases[] = {{"RES_BUF_WIDTH 65536\nRES_BUF_HEIGHT 65536\n", "RES_BUF_WIDTH as 65536"},
                 {"RES_BUF_WIDTH 640\nRES_BUF_HEIGHT -2\n", "RES_BUF_HEIGHT as -2"},
                 {"RES_RF_SAMPLES 70000\n", "RES_RF_SAMPLES as 70000"}};
    for (const auto& bad : cases) {
        write_bytes(path("short.qvt"), bad.text);
        // A new log for each case, so that a message from an earlier one cannot satisfy the check.
        captured_log log;
        EXPECT_FALSE(try_read_template_file(path("short.qvt"))) << bad.text;
        EXPECT_TRUE(log.contains(wxLOG_Error, bad.message)) << bad.message;
        // 768 is the width in force before the read. In the second case 640 is a good width, but
        // the bad height must keep it from being applied.
        EXPECT_EQ(res->buf_width->current_value(), 768);
        EXPECT_FALSE(base_res_t::writes_are_suspended());
    }
}

TEST_F(template_file, a_data_file_read_as_template_takes_only_the_shared_settings)
{
    // A small data file with lines of three kinds: settings a template shares, such as the sizes
    // and RES_XTRANS, settings of the recording, such as the frame count, and frame and object
    // lines. Only the first kind may have an effect, and the others must not make the read fail.
    write_bytes(path("scan.qv"), "RES_BUF_FRAMES 3\nRES_BUF_WIDTH 4\nRES_BUF_HEIGHT 2\nRES_POS_REC false\n"
                                 "RES_END_HEADER\nRES_XTRANS 2.5\nRES_MASKED_DATA 7\nRES_BIN_IM_FILENAME x.qvi\n"
                                 "IM 5\nOBJECT 0 1 1 1 1 1.0 Liver\n");
    EXPECT_TRUE(try_read_template_file(path("scan.qv")));
    EXPECT_EQ(res->xtrans->current_value(), 2.5);
    EXPECT_EQ(res->buf_frames->current_value(), 0);
    EXPECT_EQ(res->masked_data->current_value(), 0);
    EXPECT_TRUE(frame_buffer->timestamps.empty());
    EXPECT_EQ(res->object->current_value()[0].name, "Object 0");
}

TEST_F(template_file, closing_a_data_set_returns_to_the_templates_values)
{
    set_template_values();
    ASSERT_TRUE(try_write_template_file(path("probe.qvt")));
    // Reading the template is what makes its values the saved ones that restore_all_saved goes
    // back to.
    ASSERT_TRUE(try_read_template_file(path("probe.qvt")));
    write_bytes(path("scan.qv"), "RES_BUF_FRAMES 0\nRES_BUF_WIDTH 4\nRES_BUF_HEIGHT 2\nRES_END_HEADER\n"
                                 "RES_VERSION 6.03\nRES_XTRANS 7.5\nRES_CAL_PROBE P4-2\n");
    ASSERT_TRUE(try_read_quorvane_file(path("scan.qv")));
    // Makes sure the data set really replaced the template's value; otherwise the return to 1.25
    // would prove nothing.
    ASSERT_EQ(res->xtrans->current_value(), 7.5);
    // File > New: clear, then restore the saved values.
    clear_data();
    // What clear_data left pending is carried out before the restore, so it cannot land on top of
    // the restored values. The second call below does the same for the writes of the restore
    // itself.
    base_res_t::make_pending_writes_happen();
    base_res_t::restore_all_saved();
    base_res_t::make_pending_writes_happen();
    EXPECT_EQ(res->xtrans->current_value(), 1.25);
    EXPECT_EQ(res->cal_probe->current_value(), "L12-5");
    EXPECT_EQ(res->buf_width->current_value(), 640);
}

// A template holds a set-up: the comment of the data set open while it is saved stays out of
// it, and the comment lines of a template written before are passed over, so that no later
// recording carries one recording's description.
TEST_F(template_file, holds_no_comment_and_passes_over_the_comment_of_an_old_one)
{
    const wxString description = "Synthetic recording: a plane phantom in water, for probe calibration";
    res->comment->current_value()->assign({description});
    // The list was filled in place through its pointer; writing the pointer back lets the resource
    // know of the change, and the unsaved mark checked below depends on it.
    res->comment->write(res->comment->current_value());
    set_template_values();
    ASSERT_TRUE(try_write_template_file(path("probe.qvt")));
    const std::string text = file_bytes(path("probe.qvt"));
    EXPECT_EQ(text.find("#"), std::string::npos) << text;
    // The comment reached no file: it is still an unsaved change of the data set.
    EXPECT_TRUE(res->comment->is_unsaved());
    EXPECT_EQ(*res->comment->current_value(), std::vector<wxString>{description});

    // Builds the older form from the new text by putting two comment lines in front, so the
    // settings are the same and only the comment differs.
    write_bytes(path("old.qvt"), "# " + description.utf8_string() + "\n# second line\n" + text);
    clear_data();
    res->xtrans->write(-3.0);
    ASSERT_TRUE(try_read_template_file(path("old.qvt")));
    EXPECT_EQ(res->xtrans->current_value(), 1.25);
    EXPECT_TRUE(res->comment->current_value()->empty());
    // Closing a data set returns to the template's values, still without a comment.
    res->comment->current_value()->assign({"this recording"});
    clear_data();
    base_res_t::make_pending_writes_happen();
    base_res_t::restore_all_saved();
    base_res_t::make_pending_writes_happen();
    EXPECT_TRUE(res->comment->current_value()->empty());
    EXPECT_EQ(res->cal_probe->current_value(), "L12-5");
}

TEST_F(template_file, a_template_with_positions_shows_the_calibration_report)
{
    set_template_values();
    // With positions on, reading the template shows the report once. Only the isocentre and the
    // probe have a calibration date, so both pointer calibrations are reported as not valid.
    res->pos_rec->write(true);
    res->isocentre_cal_date->write("2024-01-02");
    ASSERT_TRUE(try_write_template_file(path("probe.qvt")));
    ASSERT_TRUE(try_read_template_file(path("probe.qvt")));
    ASSERT_EQ(ui.notices.size(), 1u);
    // The depth is padded to five characters, hence the two blanks before 4.00.
    EXPECT_EQ(ui.notices[0],
              " The current isocentre calibration was performed on 2024-01-02.\n\n"
              " There is currently no valid pointer calibration.\n\n"
              " There is currently no valid Tavelin pointer calibration.\n\n"
              " The current ultrasound probe calibration was performed on 2024-03-01\nand is valid for:\n\n"
              " - ultrasound probe L12-5\n - depth setting  4.00 cm\n\n"
              " The ultrasound probe, depth setting, pan and zoom settings, and\norientation must be identical to "
              "that used during the calibration\nprocess for this calibration to be valid.");
    // The count stays at one, the notice from the first read: a template without positions shows
    // no report.
    res->pos_rec->write(false);
    ASSERT_TRUE(try_write_template_file(path("no_positions.qvt")));
    ASSERT_TRUE(try_read_template_file(path("no_positions.qvt")));
    EXPECT_EQ(ui.notices.size(), 1u);
}

TEST_F(template_file, without_any_calibration_the_report_says_so_four_times)
{
    // Built straight from the starting values, where no calibration has a date. Without one the
    // probe paragraph also leaves out the list of conditions.
    EXPECT_EQ(calibration_report_text(), " There is currently no valid isocentre calibration.\n\n"
                                         " There is currently no valid pointer calibration.\n\n"
                                         " There is currently no valid Tavelin pointer calibration.\n\n"
                                         " There is currently no valid ultrasound probe calibration.");
}

// Takes the place of the RES_POS_DETECT writer. It puts nothing into the stream and returns false,
// which makes the save fail after the lines before it have been written.
bool failing_pos_detect_writer(wxOutputStream&)
{
    wxLogError("simulated failure while writing RES_POS_DETECT");
    return false;
}

// The resources, of any file, whose values have not been saved yet.
std::vector<const base_res_t*> unsaved_resources()
{
    // Follows the chain of resources from the first to the last, so two results can be compared
    // with == as long as the same ones are unsaved.
    std::vector<const base_res_t*> unsaved;
    for (const base_res_t* r = base_res_t::first_resource(); r; r = r->next_resource()) {
        if (r->is_unsaved())
            unsaved.push_back(r);
    }
    return unsaved;
}

TEST_F(template_file, a_save_that_fails_half_way_leaves_every_unsaved_mark_as_it_was)
{
    // Unsaved values in the header (shared with the data file) and in the body lines written
    // before the failing one.
    res->buf_width->write(640);
    res->vid_card->write(2);
    // The slot is a reference into the table of line codecs, so the assignment changes what the
    // next save calls.
    line_codec_slot(line_codec_id::pos_detect).write = failing_pos_detect_writer;
    const std::vector<const base_res_t*> unsaved_before = unsaved_resources();
    // Both marks have to be there beforehand, or the comparison after the failed save could pass
    // with nothing at stake.
    ASSERT_TRUE(res->buf_width->is_unsaved() && res->vid_card->is_unsaved());

    captured_log log;
    EXPECT_FALSE(try_write_template_file(path("probe.qvt")));
    EXPECT_TRUE(log.contains(wxLOG_Error, "Error writing template file body."));
    // The header and some body lines had already been written when the save failed. If their marks
    // were cleared, the program would take these values for saved although no file holds them.
    EXPECT_EQ(unsaved_resources(), unsaved_before);
    EXPECT_FALSE(wxFileExists(path("probe.qvt")));
}

TEST_F(template_file, files_that_cannot_be_opened_are_reported_and_change_nothing)
{
    res->template_filename->write(wxFileName(path("earlier.qvt")));
    captured_log log;
    // The first failure is a file that does not exist, the second a target in a folder that does
    // not exist. Neither may replace the name of the template read earlier.
    EXPECT_FALSE(try_read_template_file(path("absent.qvt")));
    EXPECT_TRUE(log.contains(wxLOG_Error, "Error opening template file for reading in."));
    EXPECT_FALSE(try_write_template_file(path("no-folder/new.qvt")));
    EXPECT_TRUE(log.contains(wxLOG_Error, "Error opening template file for writing."));
    EXPECT_EQ(res->template_filename->current_value().GetFullName(), "earlier.qvt");
}

TEST_F(template_file, folders_and_endless_files_are_refused)
{
    wxMkdir(path("folder.qvt"));
    const struct {
        wxString path;
        // The message has to give the path and say what kind of thing is there.
        wxString message;
    } cases[] = {{path("folder.qvt"), path("folder.qvt") + " is a folder, not a file that can be read."},
                 {"/dev/zero", "/dev/zero is a character device, not a file that can be read."}};
    for (const auto& unreadable : cases) {
        captured_log log;
        EXPECT_FALSE(try_read_template_file(unreadable.path)) << unreadable.path;
        EXPECT_TRUE(log.contains(wxLOG_Error, unreadable.message.utf8_string())) << unreadable.message;
        EXPECT_FALSE(base_res_t::writes_are_suspended());
    }
}

} // namespace
