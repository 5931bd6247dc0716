// Every road out of the program with a recording not saved yet: File > Quit, Ctrl+Q through
// the menu's accelerator, the close box and the desktop session's end. Cancel keeps the
// program and the frames, Save writes them through File > Save (read back from the files),
// only Discard drops them; a session end nobody can refuse keeps them in a new file pair, and
// a save that fails keeps the program open with the old files as they were.
#include "tests/files/file_menu_dialogs.h"  // first: it chooses the hook class of wx/testing.h

#include "life_fixture.h"

#include "app/control_ids.h"
#include "app/program_parts.h"
#include "files/line_codec_slots.h"
#include "files/line_codecs.h"
#include "files/save_as_plan.h"
#include "files/segmentation_filing.h"
#include "gui_test_support.h"
#include "resources/dynabuf.h"
#include "resources/resource_record.h"
#include "tests/files/temp_folder.h"
#include "tests/support/file_size_limit.h"
#include "tools/synthetic_recording.h"

#include <wx/modalhook.h>
#include <wx/statusbr.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using qv_test::closing_pending;

// The window is going or gone: the toolkit may have deleted it already while the keys' events ran.
bool closed()
{
    return main_frame_ptr == nullptr || closing_pending();
}

enum class road { quit_menu, ctrl_q, close_box, session_query };

const char* road_name(road r)
{
    switch (r) {
    case road::quit_menu:
        return "File > Quit";
    case road::ctrl_q:
        return "Ctrl+Q";
    case road::close_box:
        return "the close box";
    case road::session_query:
        return "the session's query";
    }
    return "";
}

// Answers the unsaved-changes question with Save, Discard or Cancel and keeps its text.
using answer_unsaved_question = expect_unsaved_question;

class closing_roads : public ::testing::Test, public qv_test::life_fixture {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(start({"dir=" + make_folder("w")}));
        folder = life.data_folder;
        install_line_codecs();
        init_object_list(res->object->current_value());
        // The program's own Save as, as the program's entry installs it.
        installed_program_parts().save_data_set_as = [](const wxString& path) {
            return save_data_set_as(plan_save_as(current_data_kind(), 0, path));
        };
        calls.clear();
    }
    void TearDown() override
    {
        finish();
        clear_line_codec_slots();
    }

    // A recording as the Record page leaves one when it stops: frames in the buffer, the
    // image file due, nothing saved, under the default name shown in the status bar.
    void record_frames()
    {
        synthetic_recording_options options;
        options.frames = 6;
        options.width = 32;
        options.height = 24;
        make_synthetic_recording(options);
        res->bin_im_filename->write(res->bin_im_filename->read());
        frame_bytes.clear();
        for (const image_handle& image : frame_buffer->images)
            frame_bytes.append(reinterpret_cast<const char*>(image.image()), std::size_t(image.image_size()));
        ASSERT_EQ(frame_bytes.size(), 6u * 32u * 24u);
    }

    wxString data_file() const { return res->ascii_filename->read().GetFullPath(); }

    // Takes the road; true when the session's end was refused.
    bool take(road r)
    {
        switch (r) {
        case road::quit_menu: {
            wxCommandEvent quit(wxEVT_MENU, ID_FILE_QUIT);
            main_frame_ptr->ProcessWindowEvent(quit);
            return false;
        }
        case road::ctrl_q:
            press_ctrl_q();
            return false;
        case road::close_box:
            close_frame();
            return false;
        case road::session_query: {
            wxCloseEvent query(wxEVT_QUERY_END_SESSION);
            query.SetCanVeto(true);
            query.SetEventObject(wxTheApp);
            wxTheApp->ProcessEvent(query);
            return query.GetVeto();
        }
        }
        return false;
    }

    // The keys reach the window as a user's do: the accelerator of File > Quit turns them into
    // the menu command, whose question the test's hook answers meanwhile.
    void press_ctrl_q()
    {
        ASSERT_TRUE(qv_test::wait_until_shown(main_frame_ptr));
        wxUIActionSimulator user;
        user.MouseMove(main_frame_ptr->GetStatusBar()->GetScreenRect().GetPosition() + wxPoint(40, 5));
        user.MouseClick();
        qv_test::flush_events();
        const std::size_t answered_before = questions_asked();
        user.Char('q', wxMOD_CONTROL);
        for (int i = 0; i < 300 && questions_asked() == answered_before && !closed(); ++i) {
            qv_test::flush_events();
            wxMilliSleep(10);
        }
    }
    std::size_t questions_asked() const { return question.empty() ? 0 : 1; }

    wxString folder;
    std::string frame_bytes;
    wxString question;
};

struct road_case {
    road way;
    int answer;  // wxID_YES save, wxID_NO discard, wxID_CANCEL
};

void PrintTo(const road_case& c, std::ostream* out)
{
    *out << road_name(c.way) << ", " << (c.answer == wxID_YES ? "Save" : c.answer == wxID_NO ? "Discard" : "Cancel");
}

class every_road : public closing_roads, public ::testing::WithParamInterface<road_case> {};

TEST_P(every_road, asks_and_does_what_the_answer_says)
{
    const road_case& c = GetParam();
    record_frames();
    const wxString data = data_file();
    const wxString image = data + "i";
    ASSERT_FALSE(wxFileExists(data));

    bool refused = false;
    wxTEST_DIALOG(refused = take(c.way), answer_unsaved_question(c.answer, &question));
    EXPECT_TRUE(question.StartsWith("There are unsaved changes for:\n\n - Image or position data\n")) << question;
    EXPECT_TRUE(question.EndsWith("\n\nSave them to " + data + " before closing?")) << question;

    if (c.answer == wxID_CANCEL) {
        EXPECT_FALSE(closed());
        EXPECT_TRUE(calls.empty()) << "no device was closed";
        EXPECT_EQ(refused, c.way == road::session_query);
        EXPECT_EQ(res->buf_frames->read(), 6);
        EXPECT_EQ(frame_buffer->images.size(), 6u);
        EXPECT_FALSE(main_frame_ptr->unsaved_data_groups().empty());
        EXPECT_FALSE(wxFileExists(data));
        return;
    }
    EXPECT_TRUE(closed());
    EXPECT_FALSE(refused);
    if (c.answer == wxID_NO) {
        EXPECT_FALSE(wxFileExists(data));
        EXPECT_FALSE(wxFileExists(image));
        return;
    }
    // The image file holds the frames back to back; the data file names it and counts them.
    EXPECT_EQ(file_bytes(image), frame_bytes);
    const std::string text = file_bytes(data);
    EXPECT_NE(text.find("RES_BUF_FRAMES 6\n"), std::string::npos) << text;
    EXPECT_NE(text.find("RES_BIN_IM_FILENAME " + wxFileName(image).GetFullName().utf8_string() + "\n"),
              std::string::npos)
        << text;
}

INSTANTIATE_TEST_SUITE_P(
    roads_and_answers, every_road,
    ::testing::Values(road_case{road::quit_menu, wxID_CANCEL}, road_case{road::quit_menu, wxID_YES},
                      road_case{road::quit_menu, wxID_NO}, road_case{road::ctrl_q, wxID_CANCEL},
                      road_case{road::ctrl_q, wxID_YES}, road_case{road::ctrl_q, wxID_NO},
                      road_case{road::close_box, wxID_CANCEL}, road_case{road::close_box, wxID_YES},
                      road_case{road::close_box, wxID_NO}, road_case{road::session_query, wxID_CANCEL},
                      road_case{road::session_query, wxID_YES}, road_case{road::session_query, wxID_NO}));

// A recording still running counts as unsaved image data: closing asks, and Save stops the
// recording before it writes (through the program's Record page, which is not built here:
// the frame count is what the recording left).
TEST_F(closing_roads, a_recording_that_runs_counts_as_unsaved)
{
    record_frames();
    base_res_t::clear_changed(res_flag_data_header | res_flag_data_body);
    res->recording_now->write(true);
    EXPECT_EQ(main_frame_ptr->unsaved_data_groups(), " - Image or position data\n");
    wxTEST_DIALOG(close_frame(), answer_unsaved_question(wxID_CANCEL, &question));
    EXPECT_FALSE(closing_pending());
    res->recording_now->write(false);
}

// Save where the data set has no file yet goes through Save as; cancelling that dialog keeps the
// program open with the frames.
TEST_F(closing_roads, without_a_file_name_save_asks_for_one)
{
    record_frames();
    res->ascii_filename->write(wxFileName(folder, wxEmptyString));
    wxTEST_DIALOG(close_frame(), answer_unsaved_question(wxID_YES, &question),
                  expect_file_dialog(wxFileName(folder, "scan").GetFullPath(), 0, wxID_CANCEL));
    EXPECT_TRUE(question.EndsWith("\nSave them before closing?")) << question;
    EXPECT_FALSE(closing_pending());
    EXPECT_EQ(frame_buffer->images.size(), 6u);

    wxTEST_DIALOG(close_frame(), answer_unsaved_question(wxID_YES, &question),
                  expect_file_dialog(wxFileName(folder, "scan").GetFullPath()));
    EXPECT_TRUE(closing_pending());
    EXPECT_EQ(file_bytes(wxFileName(folder, "scan.qvi").GetFullPath()), frame_bytes);
}

// A save that fails (a full disk, a folder that cannot hold the file) is reported, keeps the
// program open and unchanged, frames and unsaved marks included, and leaves the data set's old
// files as they were.
TEST_F(closing_roads, a_save_that_fails_keeps_the_program_open_and_the_old_files)
{
    record_frames();
    ASSERT_TRUE(write_current_recording(wxFileName(folder, "scan.qv").GetFullPath()));
    const std::string old_data = file_bytes(wxFileName(folder, "scan.qv").GetFullPath());
    const std::string old_image = file_bytes(wxFileName(folder, "scan.qvi").GetFullPath());
    // New frames to save: the image file is due again.
    res->xscale->write(0.05);
    res->bin_im_filename->write(res->bin_im_filename->read());
    touch(folder, "plain_file");
    const struct {
        const char* what;
        wxString data_file;
        rlim_t file_size_limit;
    } failures[] = {{"a full disk", wxFileName(folder, "scan.qv").GetFullPath(), 1024},
                    {"a folder that is a file", wxFileName(folder, "plain_file").GetFullPath() + "/scan.qv",
                     RLIM_INFINITY}};
    for (const auto& failure : failures) {
        SCOPED_TRACE(failure.what);
        res->ascii_filename->write(wxFileName(failure.data_file));
        const wxString groups = main_frame_ptr->unsaved_data_groups();
        qv_test::captured_log log;
        {
            file_size_limit limit(failure.file_size_limit);
            wxTEST_DIALOG(close_frame(), answer_unsaved_question(wxID_YES, &question));
        }
        EXPECT_FALSE(closing_pending());
        EXPECT_TRUE(calls.empty()) << "no device was closed";
        EXPECT_EQ(main_frame_ptr->unsaved_data_groups(), groups);
        EXPECT_EQ(frame_buffer->images.size(), 6u);
        bool error_logged = false;
        for (const auto& [level, text] : log.records)
            error_logged = error_logged || level == wxLOG_Error;
        EXPECT_TRUE(error_logged);
        EXPECT_EQ(file_bytes(wxFileName(folder, "scan.qv").GetFullPath()), old_data);
        EXPECT_EQ(file_bytes(wxFileName(folder, "scan.qvi").GetFullPath()), old_image);
    }
}

// Where the session's end finds the program: nothing open, or the Unsaved question open (the
// session manager's word arrives inside the box's loop).
enum class at_session_end { no_box, unsaved_question };

// While the Unsaved question is open, the session ends; the box is answered as the ending
// answers it, with Cancel. `destroyed_under_the_box` tells whether the window was destroyed
// while its box was still open.
class session_end_under_the_question final : public wxModalDialogHook {
public:
    bool destroyed_under_the_box = false;

protected:
    int Enter(wxDialog* dialog) override
    {
        if (dialog->GetTitle() != "Unsaved changes")
            return wxID_NONE;
        end_the_session();
        destroyed_under_the_box = closed();
        return wxID_CANCEL;
    }
    void Exit(wxDialog*) override {}

public:
    static void end_the_session()
    {
        wxCloseEvent end(wxEVT_END_SESSION);
        end.SetCanVeto(false);
        end.SetEventObject(wxTheApp);
        wxTheApp->ProcessEvent(end);
    }
};

constexpr int session_end_kept_the_changes = 42;

class session_ending : public closing_roads, public ::testing::WithParamInterface<at_session_end> {
protected:
    // Ends the process: `session_end_kept_the_changes` once the main loop has ended with the
    // changes in the new pair and the old version as it was; 1 when the window went under its
    // box; 2 when the copy or the old version is wrong. The ending's own fallback ends it with
    // its exit code should the main loop never end.
    [[noreturn]] void end_the_session_and_run_the_main_loop()
    {
        record_frames();
        const wxString scan = wxFileName(folder, "scan.qv").GetFullPath();
        if (!write_current_recording(scan))
            std::_Exit(2);
        touch(folder, "scan_unsaved_1.qv");
        const std::string old_data = file_bytes(scan);
        res->xscale->write(0.05);

        session_end_under_the_question hook;
        if (GetParam() == at_session_end::unsaved_question) {
            hook.Register();
            close_frame();
            hook.Unregister();
        } else {
            session_end_under_the_question::end_the_session();
        }
        if (hook.destroyed_under_the_box)
            std::_Exit(1);
        // The program's main returns once its window has gone; here other windows of the tests
        // stay, so the loop is ended when the window is going.
        wxTimer window_watch;
        window_watch.Bind(wxEVT_TIMER, [](wxTimerEvent&) {
            if (closed())
                wxTheApp->ExitMainLoop();
        });
        window_watch.Start(50);
        wxTheApp->MainLoop();
        const wxString copy = wxFileName(folder, "scan_unsaved_2.qv").GetFullPath();
        const bool kept = file_bytes(copy).find("RES_XSCALE 0.050000\n") != std::string::npos &&
                          file_bytes(copy + "i") == frame_bytes && file_bytes(scan) == old_data;
        std::fflush(nullptr);
        std::_Exit(kept ? session_end_kept_the_changes : 2);
    }
};

// The session's end asks nothing and refuses no box's caller its window: open boxes are
// answered, the unsaved changes go to a new file pair beside the data set, the old version
// stays as it was, stderr says where they went, and the window closes from the main loop.
TEST_P(session_ending, keeps_the_changes_in_a_new_pair_and_closes_from_the_main_loop)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(end_the_session_and_run_the_main_loop(), ::testing::ExitedWithCode(session_end_kept_the_changes),
                "were saved as [^\n]*scan_unsaved_2\\.qv");
}

INSTANTIATE_TEST_SUITE_P(table, session_ending,
                         ::testing::Values(at_session_end::no_box, at_session_end::unsaved_question),
                         [](const ::testing::TestParamInfo<at_session_end>& info) {
                             return info.param == at_session_end::no_box ? "no_box" : "unsaved_question";
                         });

} // namespace
