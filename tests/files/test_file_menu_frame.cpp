// The File menu through the real main window: its menu ids reach the commands, which switch
// recording and live imaging off where they must, name the data file in the status bar and
// update the toolbar's frame count.
#include <gtest/gtest.h>

#include <wx/filename.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/toolbar.h>

#include "app/control_ids.h"
#include "files/data_set_io.h"
#include "files/line_codec_slots.h"
#include "files/line_codecs.h"
#include "files/segmentation_filing.h"
#include "tests/app/frame_fixture.h"
#include "tests/files/file_menu_dialogs.h"
#include "tests/files/temp_folder.h"
#include "tests/support/captured_log.h"
#include "tools/synthetic_recording.h"

namespace {

class file_menu_frame : public testing::Test {
protected:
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

    void TearDown() override
    {
        program.destroy_frame();
        base_res_t::discard_pending_writes();
        clear_line_codec_slots();
    }

    wxString path(const wxString& name) const { return folder.file(name); }

    void command(int id)
    {
        wxCommandEvent event(wxEVT_MENU, id);
        frame->ProcessWindowEvent(event);
    }

    void open_recording(const wxString& name)
    {
        synthetic_recording_options options;
        options.frames = 5;
        options.width = 16;
        options.height = 12;
        ASSERT_TRUE(write_synthetic_recording(path(name), options));
        clear_data();
        ASSERT_TRUE(try_read_quorvane_file(path(name)));
    }

    wxString status() const { return frame->GetStatusBar()->GetStatusText(2); }
    wxString frame_count_label() const { return frame->frame_count_label->GetLabel(); }

    temp_folder folder;
    qv_test::frame_fixture program;
    MainFrame* frame = nullptr;
    captured_log log;
};

TEST_F(file_menu_frame, new_and_close_name_the_default_file_pair_in_the_status_bar)
{
    const int fresh_slider_max = frame->frame_slider->GetMax();
    write_bytes(path("quorvane_data_1.qvi"), "x");
    command(ID_FILE_NEW);
    EXPECT_EQ(status(), path("quorvane_data_2.qv"));
    EXPECT_EQ(frame->next_file_number, 3);
    EXPECT_EQ(frame_count_label(), frame->frame_count_text(-1.0, 0));

    open_recording("scan.qv");
    res->corrected_pos->write(!res->corrected_pos->current_value());
    wxTEST_DIALOG(command(ID_FILE_CLOSE), expect_message("Ignore changes", wxID_CANCEL));
    EXPECT_EQ(res->buf_frames->current_value(), 5);
    wxTEST_DIALOG(command(ID_FILE_CLOSE), expect_message("Ignore changes", wxID_OK));
    EXPECT_EQ(res->buf_frames->current_value(), 0);
    // The emptied slider has the range of a fresh start (the toolkit refuses 0 .. -1).
    EXPECT_EQ(frame->frame_slider->GetMin(), 0);
    EXPECT_EQ(frame->frame_slider->GetMax(), fresh_slider_max);
    EXPECT_EQ(frame->frame_slider->GetValue(), 0);
}

TEST_F(file_menu_frame, open_switches_live_imaging_off_first_and_shows_the_file_read)
{
    open_recording("scan.qv");
    clear_data();
    res->buf_frames->write(0);
    frame->toolbar->EnableTool(ID_TOOL_LIVE, true);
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
    wxTEST_DIALOG(command(ID_FILE_SAVE_AS), expect_file_dialog(path("copy")));
    EXPECT_EQ(status(), path("copy.qv"));
    EXPECT_TRUE(wxFileExists(path("copy.qvi")));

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
    res->buf_width->write(99);
    wxTEST_DIALOG(command(ID_FILE_OPEN_TEMPLATE), expect_file_dialog(path("setup.qvt")));
    EXPECT_EQ(res->buf_width->current_value(), 768);
}

} // namespace
