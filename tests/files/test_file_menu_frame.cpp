// The File menu through the real main window: its menu ids reach the commands, which switch
// recording and live imaging off where they must, name the data file in the status bar and
// update the toolbar's frame count.
#include <gtest/gtest.h>

#include <wx/filename.h>
#include <wx/toolbar.h>

#include "app/control_ids.h"
#include "files/data_set_io.h"
#include "files/line_codec_slots.h"
#include "files/line_codecs.h"
#include "files/segmentation_filing.h"
#include "files/strain_pair_rating.h"
#include "tests/app/frame_fixture.h"
#include "tests/files/file_menu_dialogs.h"
#include "tests/files/temp_folder.h"
#include "tests/support/captured_log.h"
#include "tools/synthetic_recording.h"

namespace {

// Rates frames by their first RF sample, so the highest-numbered frame of a group wins.
class numbered_snre final : public strain_pair_rating {
public:
    std::optional<rf_probe_geometry> current_probe() override { return rf_probe_geometry{0.0, 0.03, 40.0}; }
    // Only the first sample counts, so a test decides which frame wins simply by writing that one
    // value into each frame.
    float frame_snre(const std::int16_t* rf, const elastogram_request&) override { return rf[0]; }
};

// The fixture drives the real main window against a temporary folder. Tests put a data set in
// place with open_recording, send a menu id with command, and then read the outcome from the
// resources, the status bar and the files on disk.
class file_menu_frame : public testing::Test {
protected:
    // The resources get their values before the window is built, because the frame is created on
    // top of them. Both default file names point into the temporary folder, so a command that
    // falls back on a default name works there and not in the working directory.
    void SetUp() override
    {
        res->vid_card_list->write(new std::vector<vid_card_list_t>);
        install_line_codecs();
        init_object_list(res->object->current_value());
        res->ascii_filename->write(wxFileName(path("quorvane_data_1.qv")));
        res->template_filename->write(wxFileName(path("none.qvt")));
        base_res_t::save_all_current();
        frame = program.build_frame();
        program.show_frame();
    }

    // The window goes first, while the resources and codecs it was built on are still in place.
    // The codec slots filled in SetUp are emptied last, so the next test starts without them.
    void TearDown() override
    {
        program.destroy_frame();
        base_res_t::discard_pending_writes();
        clear_line_codec_slots();
    }

    wxString path(const wxString& name) const { return folder.file(name); }

    // The event is handled synchronously, so everything the command does, including any modal
    // dialog, is over when this returns. That is why a call that opens a dialog is wrapped in
    // wxTEST_DIALOG, and why the checks can follow directly.
    void command(int id)
    {
        wxCommandEvent event(wxEVT_MENU, id);
        frame->ProcessWindowEvent(event);
    }

    // Writes a small recording to disk and reads it back as the current data set, so that the data
    // set has a real file pair behind it. A failing ASSERT leaves only this helper, not the
    // calling test.
    void open_recording(const wxString& name, int frames = 5, bool rf = false)
    {
        synthetic_recording_options options;
        options.frames = frames;
        options.rf = rf;
        options.rf_vectors = 8;
        options.rf_samples = 16;
        options.width = 16;
        options.height = 12;
        ASSERT_TRUE(write_synthetic_recording(path(name), options));
        clear_data();
        ASSERT_TRUE(try_read_quorvane_file(path(name)));
    }

    // Status bar fields count from 0, so this is the third one. Most commands put the full path of
    // the data file there; exporting volumes puts only the folder there and the name in field 1.
    wxString status() const { return frame->GetStatusBar()->GetStatusText(2); }
    wxString frame_count_label() const { return frame->frame_count_label->GetLabel(); }

    temp_folder folder;
    qv_test::frame_fixture program;
    MainFrame* frame = nullptr;
    captured_log log;
};

TEST_F(file_menu_frame, new_and_close_name_the_default_file_pair_in_the_status_bar)
{
    // Taken before any command runs, as the reference for the slider after Close at the end of the
    // test.
    const int fresh_slider_max = frame->frame_slider->GetMax();
    // The image file alone is enough to occupy number 1, although no quorvane_data_1.qv exists.
    // New therefore takes 2 and leaves 3 as the next number.
    write_bytes(path("quorvane_data_1.qvi"), "x");
    command(ID_FILE_NEW);
    EXPECT_EQ(status(), path("quorvane_data_2.qv"));
    EXPECT_EQ(frame->next_file_number, 3);
    EXPECT_EQ(frame_count_label(), frame->frame_count_text(-1.0, 0));

    open_recording("scan.qv");
    // Flipping the value, instead of writing a fixed one, makes this a real change whatever the
    // file held; without a change Close would have nothing to ask about.
    res->corrected_pos->write(!res->corrected_pos->current_value());
    wxTEST_DIALOG(command(ID_FILE_CLOSE), expect_unsaved_question(wxID_CANCEL));
    EXPECT_EQ(res->buf_frames->current_value(), 5);
    // Cancel left the change unsaved, so the second Close asks the same question again.
    wxTEST_DIALOG(command(ID_FILE_CLOSE), expect_unsaved_question(wxID_NO));
    EXPECT_EQ(res->buf_frames->current_value(), 0);
    // The emptied slider has the range of a fresh start (the toolkit refuses 0 .. -1).
    EXPECT_EQ(frame->frame_slider->GetMin(), 0);
    EXPECT_EQ(frame->frame_slider->GetMax(), fresh_slider_max);
    EXPECT_EQ(frame->frame_slider->GetValue(), 0);
}

// New and Close over unsaved changes ask as Quit does, Save the default: Cancel keeps the data
// set, Save writes it to its own file first, Discard drops the changes; the file is read back.
TEST_F(file_menu_frame, new_and_close_ask_save_discard_or_cancel)
{
    const struct {
        int command;
        int answer;
    } cases[] = {{ID_FILE_NEW, wxID_CANCEL}, {ID_FILE_NEW, wxID_YES}, {ID_FILE_NEW, wxID_NO},
                 {ID_FILE_CLOSE, wxID_CANCEL}, {ID_FILE_CLOSE, wxID_YES}, {ID_FILE_CLOSE, wxID_NO}};
    for (const auto& c : cases) {
        SCOPED_TRACE(wxString::Format("%s answered %s", c.command == ID_FILE_NEW ? "New" : "Close",
                                      c.answer == wxID_YES ? "Save" : c.answer == wxID_NO ? "Discard" : "Cancel"));
        // Each round writes and opens the recording anew, because an earlier answer may have
        // emptied the data set or saved a changed scale into the file.
        open_recording("scan.qv");
        const std::string before = file_bytes(path("scan.qv"));
        // The value is stored with six decimals, so a saved file holds the text 0.037500, which
        // the check below searches for.
        res->xscale->write(0.0375);
        wxString question;
        wxTEST_DIALOG(command(c.command), expect_unsaved_question(c.answer, &question));
        EXPECT_TRUE(question.StartsWith("There are unsaved changes for:\n\n - ")) << question;
        EXPECT_TRUE(question.EndsWith("Save them to " + path("scan.qv") + " before closing?")) << question;
        // Both Save and Discard go on to empty the data set; only Cancel keeps the five frames.
        EXPECT_EQ(res->buf_frames->current_value(), c.answer == wxID_CANCEL ? 5 : 0);
        const std::string after = file_bytes(path("scan.qv"));
        if (c.answer == wxID_YES)
            EXPECT_NE(after.find("RES_XSCALE 0.037500\n"), std::string::npos);
        else
            EXPECT_EQ(after, before);
    }
}

TEST_F(file_menu_frame, open_switches_live_imaging_off_first_and_shows_the_file_read)
{
    open_recording("scan.qv");
    // The file stays on disk while the data set is emptied and the count set to 0, so the five
    // frames seen at the end can only come from the Open command.
    clear_data();
    res->buf_frames->write(0);
    frame->toolbar->EnableTool(ID_TOOL_LIVE, true);
    // The live state is held twice, in the toolbar button and in the resource. Both are switched
    // on here and both must be off after Open.
    frame->toolbar->ToggleTool(ID_TOOL_LIVE, true);
    res->toggle_live->write(true);

    wxTEST_DIALOG(command(ID_FILE_OPEN), expect_file_dialog(path("scan.qv")));
    EXPECT_FALSE(frame->toolbar->GetToolState(ID_TOOL_LIVE));
    EXPECT_FALSE(res->toggle_live->current_value());
    EXPECT_EQ(res->buf_frames->current_value(), 5);
    EXPECT_EQ(status(), path("scan.qv"));
}

TEST_F(file_menu_frame, save_as_and_export_reach_their_commands)
{
    open_recording("scan.qv");
    // The typed name has no extension: the command adds .qv for the data file and .qvi for the
    // image file.
    wxTEST_DIALOG(command(ID_FILE_SAVE_AS), expect_file_dialog(path("copy")));
    EXPECT_EQ(status(), path("copy.qv"));
    EXPECT_TRUE(wxFileExists(path("copy.qvi")));

    // The entry picks two frames, 0 and 2, out of five. The export then becomes the current data
    // set, so the count falls to 2 and the status bar names the new file.
    wxTEST_DIALOG(command(ID_FILE_EXPORT_FRAMES), expect_text_entry("0,2"), expect_file_dialog(path("out"), 0));
    EXPECT_EQ(status(), path("out.qv"));
    EXPECT_EQ(res->buf_frames->current_value(), 2);
    EXPECT_EQ(frame_count_label(), frame->frame_count_text(-1.0, 2));

    command(ID_FILE_SAVE);  // asks nothing: any dialog fails the test
    EXPECT_TRUE(wxFileExists(path("out.qv")));
}

TEST_F(file_menu_frame, templates_are_saved_and_opened_from_the_menu)
{
    wxTEST_DIALOG(command(ID_FILE_SAVE_TEMPLATE), expect_file_dialog(path("setup")));
    EXPECT_TRUE(wxFileExists(path("setup.qvt")));
    // Any width other than the saved 768 would do; its return to 768 shows that opening the
    // template restored the value.
    res->buf_width->write(99);
    wxTEST_DIALOG(command(ID_FILE_OPEN_TEMPLATE), expect_file_dialog(path("setup.qvt")));
    EXPECT_EQ(res->buf_width->current_value(), 768);
}

// The calibration road: a template saved while a described recording is open, the recording
// closed, the template opened and a new recording saved: the new data file carries no comment.
TEST_F(file_menu_frame, a_template_saved_over_a_described_recording_leaves_later_recordings_undescribed)
{
    open_recording("plane.qv");
    // Without a comment in the recording the rest of the test would pass without proving anything.
    ASSERT_FALSE(res->comment->current_value()->empty());
    wxTEST_DIALOG(command(ID_FILE_SAVE_TEMPLATE), expect_file_dialog(path("probe")));
    command(ID_FILE_CLOSE);
    wxTEST_DIALOG(command(ID_FILE_OPEN_TEMPLATE), expect_file_dialog(path("probe.qvt")));
    EXPECT_TRUE(res->comment->current_value()->empty());

    // A recording of three frames, as the Record page leaves one.
    const std::int32_t size = res->buf_width->current_value() * res->buf_height->current_value();
    // Every image is pushed together with its timestamp, so the two lists stay the same length.
    // The images are 8-bit, one byte per pixel, and make_unique fills them with zeros.
    for (std::uint64_t stamp = 1; stamp <= 3; ++stamp) {
        frame_buffer->push_image(make_image_handle(std::make_unique<std::uint8_t[]>(std::size_t(size)), size));
        frame_buffer->push_timestamp(stamp);
    }
    res->buf_frames->write(3);
    res->bin_im_filename->write(res->bin_im_filename->current_value());
    // Close has named a fresh default file pair, and this is the data file that Save is about to
    // write.
    const wxString recording = res->ascii_filename->current_value().GetFullPath();
    command(ID_FILE_SAVE);
    const std::string text = file_bytes(recording);
    EXPECT_NE(text.find("RES_BUF_FRAMES 3\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("\n# "), std::string::npos) << text;
    // A comment line starts with "# ". The check above finds one after a line break; rfind from
    // position 0 can match only at the very start of the text, which covers the first line.
    EXPECT_NE(text.rfind("# ", 0), 0u) << text;
}

TEST_F(file_menu_frame, export_volumes_keeps_the_two_volumes_the_slider_shows)
{
    open_recording("scan.qv", 9);
    res->frames_in_vol->write(2);  // four whole volumes and a frame
    // Volumes count from 0 here: volume 3 holds frames 6 and 7, and its middle is 3 * 2 + 1 = 7.
    // Cancel leaves all nine frames but the slider has already moved the current frame.
    wxTEST_DIALOG(command(ID_FILE_EXPORT_VOLUMES), expect_volume_dialog(3, "Volumes 2 to 3:", wxID_CANCEL));
    EXPECT_EQ(res->buf_current_frame->current_value(), 7) << "the middle of volume 3";
    EXPECT_EQ(res->buf_frames->current_value(), 9);

    // With the slider at 2, volumes 1 and 2 are kept, which makes 2 * 2 = 4 frames.
    wxTEST_DIALOG(command(ID_FILE_EXPORT_VOLUMES), expect_volume_dialog(2, "Volumes 1 to 2:"),
                  expect_file_dialog(path("volumes")).titled("Export volumes").with_wildcard("Quorvane file|*.qv"));
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(1), "volumes.qv");
    EXPECT_EQ(status(), wxFileName(path("volumes.qv")).GetPath());
    EXPECT_EQ(frame_count_label(), frame->frame_count_text(-1.0, 4));
    EXPECT_EQ(res->frames_in_vol->current_value(), 2);
    // Copied before the data set is emptied, to compare the exported frames in memory with those
    // read back from the file.
    const std::vector<std::uint64_t> stamps = frame_buffer->timestamps;
    clear_data();
    ASSERT_TRUE(try_read_quorvane_file(path("volumes.qv")));
    EXPECT_EQ(res->buf_frames->current_value(), 4);
    EXPECT_EQ(frame_buffer->timestamps, stamps);
}

TEST_F(file_menu_frame, export_volumes_refuses_data_it_cannot_split_with_a_message_and_no_dialog)
{
    open_recording("scan.qv", 5);
    // Five frames hold one whole volume of three and two frames over, while an export needs six.
    res->frames_in_vol->write(3);
    command(ID_FILE_EXPORT_VOLUMES);
    EXPECT_TRUE(log.contains(wxLOG_Error, "needs two whole volumes of 3 frames; the data set has 5 frames"));
    res->frames_in_vol->write(0);
    command(ID_FILE_EXPORT_VOLUMES);
    EXPECT_TRUE(log.contains(wxLOG_Error, "The data set has 0 frames per volume"));
    // One frame per volume passes the two checks above, so the paired scan is now refused for its
    // own reason: the recording was written without RF data.
    res->frames_in_vol->write(1);
    res->flap_pairedscan->write(2);
    command(ID_FILE_EXPORT_VOLUMES);
    EXPECT_TRUE(log.contains(wxLOG_Error, "no RF frames"));
    EXPECT_EQ(res->buf_frames->current_value(), 5);
}

TEST_F(file_menu_frame, export_volumes_of_a_paired_scan_keeps_the_best_pairs)
{
    numbered_snre rating;
    // Only the address of a local object is installed, so it has to be taken out again before the
    // test ends.
    install_strain_pair_rating(&rating);
    open_recording("scan.qv", 8, true);
    // Each frame's first sample is its own number, except frame 2, which gets 100 and so beats
    // frame 3 in its group.
    for (std::size_t i = 0; i < frame_buffer->images.size(); ++i)
        frame_buffer->images[i].rf()[0] = static_cast<std::int16_t>(i == 2 ? 100 : i);
    res->flap_pairedscan->write(4);
    wxTEST_DIALOG(command(ID_FILE_EXPORT_VOLUMES), expect_volume_dialog(0, "Automatically detect best pairs"),
                  expect_file_dialog(path("pairs")));
    install_strain_pair_rating(nullptr);
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(1), "pairs.qv");
    ASSERT_EQ(frame_buffer->images.size(), 4u);
    std::vector<int> firsts;
    for (const image_handle& image : frame_buffer->images)
        firsts.push_back(image.rf()[0]);
    // Groups of four give frames 0 to 3 and 4 to 7. The best frame is kept with the one before it:
    // frame 2 (sample 100) with frame 1, and frame 7 with frame 6.
    EXPECT_EQ(firsts, (std::vector<int>{1, 100, 6, 7}));
    // Each group has shrunk from four frames to one pair, so the group size must follow or the
    // remaining frames would be grouped wrongly.
    EXPECT_EQ(res->flap_pairedscan->current_value(), 2);
}

} // namespace
