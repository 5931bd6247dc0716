// The README's road from a first start to a tracked recording, followed in the running program
// with the simulated frame grabber and Fastrak: started with `dir=`, the plane-phantom
// recording calibrated on, the calibration saved as a template, the recording closed, a tracked
// recording made and saved; then the program quit and started again with the template on its
// command line, and a second tracked recording made with the calibration the template brought.
//
// The program runs inside the test process, started and ended as main() does, so that the
// pages' controls can be reached; the devices run on their own threads in real time.
#include "tests/calibration/plane_calibration_user.h"
#include "tests/support/gui_test_support.h"

#include "app/program_life.h"
#include "app/program_parts.h"
#include "app/program_wiring.h"
#include "files/gui/templates_page.h"
#include "positions/position_source_types.h"
#include "resources/dynabuf.h"
#include "stand_in_program_parts.h"

#include <wx/choice.h>
#include <wx/listctrl.h>
#include <wx/ffile.h>
#include <wx/stattext.h>
#include <wx/toolbar.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

namespace {

class calibration_road : public testing::Test {
protected:
    void SetUp() override
    {
        folder = wxFileName::CreateTempFileName("qv_calibration_road");
        wxRemoveFile(folder);
        ASSERT_TRUE(wxFileName::Mkdir(folder));
        setenv("HOME", folder.utf8_str(), 1);
        setenv("QUORVANE_SIMULATE", "capture,fastrak", 1);
        install_built_program_parts();
    }
    void TearDown() override
    {
        quit();
        install_stand_in_program_parts();
        unsetenv("QUORVANE_SIMULATE");
        wxFileName::Rmdir(folder, wxPATH_RMDIR_RECURSIVE);
    }

    wxString in_folder(const wxString& name) const { return wxFileName(folder, name).GetFullPath(); }

    // Starts the program as `quorvane dir=FOLDER [last]`; the About box is passed.
    void start(const wxString& last = wxString())
    {
        wxArrayString command_line;
        command_line.Add("quorvane");
        command_line.Add("dir=" + folder);
        if (!last.empty())
            command_line.Add(last);
        life = std::make_unique<program_life>();
        life->show_about = [] {};
        life->frame_area = wxRect(0, 0, 1280, 1024);
        life->program_path = QV_PROGRAM_PATH;
        bool started = false;
        if (last.Matches("*.qvt")) {
            // The template brings a probe calibration: start-up reports the calibrations in force.
            wxTEST_DIALOG(started = life->start(command_line), expect_message("Warning", wxID_OK));
        } else {
            started = life->start(command_line);
        }
        ASSERT_TRUE(started);
        frame = main_frame_ptr;
        ASSERT_NE(frame, nullptr);
        qv_test::wait_until_shown(frame);
        qv_test::flush_events();
    }

    // File > Quit with nothing left unsaved, then the program's end.
    void quit()
    {
        if (main_frame_ptr) {
            wxCloseEvent close(wxEVT_CLOSE_WINDOW, main_frame_ptr->GetId());
            close.SetCanVeto(true);
            close.SetEventObject(main_frame_ptr);
            main_frame_ptr->GetEventHandler()->ProcessEvent(close);
        }
        qv_test::flush_events();
        if (life && res)
            life->exit();
        life.reset();
        frame = nullptr;
    }

    void menu(int id, int value = 0)
    {
        wxCommandEvent command(wxEVT_MENU, id);
        command.SetInt(value);
        command.SetEventObject(frame);
        frame->GetEventHandler()->ProcessEvent(command);
    }
    void toggle_tool(int id, bool down)
    {
        frame->toolbar->ToggleTool(id, down);
        menu(id, down ? 1 : 0);
    }

    // Lets the program idle as its main loop does, for `ms` of real time.
    static void run_for(int ms)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            qv_test::flush_events();
        }
    }

    // The Record page's line on the probe calibration.
    wxString record_page_calibration_line() const
    {
        wxWindow* page = frame->task_notebook->GetPage(1);
        for (wxWindow* child : page->GetChildren())
            if (auto* text = dynamic_cast<wxStaticText*>(child))
                if (text->GetLabel().StartsWith("Probe calibrated on") || text->GetLabel().StartsWith("No valid probe"))
                    return text->GetLabel();
        return "(no calibration line)";
    }

    // Step 4 of the road: "Full speed" on the Record page, Live, Record for two seconds,
    // Record and Live off, File > Save under the default name. Returns the data file saved.
    wxString record_and_save()
    {
        menu(ID_TASK_RECORD);
        EXPECT_EQ(record_page_calibration_line(), "Probe calibrated on " + res->cal_date->read());
        auto* rate = dynamic_cast<wxChoice*>(frame->FindWindow(ID_RECORD_VIDEO_RATE));
        EXPECT_NE(rate, nullptr);
        if (!rate)
            return {};
        rate->SetStringSelection("Full speed");
        wxCommandEvent chosen(wxEVT_CHOICE, ID_RECORD_VIDEO_RATE);
        chosen.SetInt(rate->GetSelection());
        chosen.SetEventObject(rate);
        rate->GetEventHandler()->ProcessEvent(chosen);

        toggle_tool(ID_TOOL_LIVE, true);
        run_for(500);
        EXPECT_TRUE(res->pos_rec->read()) << "\"Use positions:\" is Yes";
        EXPECT_TRUE(frame->toolbar->GetToolEnabled(ID_TOOL_RECORD)) << "Record is enabled with the calibration";
        toggle_tool(ID_TOOL_RECORD, true);
        EXPECT_TRUE(res->recording_now->read());
        run_for(2000);
        toggle_tool(ID_TOOL_RECORD, false);
        toggle_tool(ID_TOOL_LIVE, false);
        run_for(100);
        const wxString saved = res->ascii_filename->read().GetFullPath();
        menu(ID_FILE_SAVE);
        return saved;
    }

    // The saved recording opened again from the File menu: its frames, each with a pose, and
    // the calibration in force when it was made.
    void expect_tracked_recording(const wxString& data_file, const qv_test::calibration_values& calibration)
    {
        ASSERT_TRUE(wxFileExists(data_file)) << data_file;
        menu(ID_FILE_CLOSE);
        wxCommandEvent open(wxEVT_MENU, ID_FILE_OPEN);
        wxTEST_DIALOG(frame->ProcessWindowEvent(open), expect_file_dialog(data_file));
        const long frames = res->buf_frames->read();
        std::printf("%s: %ld frames\n", data_file.utf8_str().data(), frames);
        EXPECT_GE(frames, 10) << "two seconds at full speed";
        EXPECT_TRUE(res->pos_rec->read());
        EXPECT_EQ(frame_buffer->positions.size(), static_cast<std::size_t>(frames));
        std::size_t posed = 0;
        for (std::int32_t i = 0; i < frames; ++i)
            posed += frame_buffer->positioncp(i) ? 1 : 0;
        EXPECT_EQ(posed, static_cast<std::size_t>(frames)) << "every frame has its pose";
        EXPECT_FALSE(res->cal_date->read().empty());
        const qv_test::calibration_values kept = qv_test::stored_calibration();
        const int width = static_cast<int>(res->buf_width->read()), height = static_cast<int>(res->buf_height->read());
        EXPECT_LE(qv_test::worst_corner_mm(kept, calibration, width, height), 1e-3);
        // The layout for three-dimensional work gives the 3-D view its room back.
        menu(ID_GUI_WINDOWS_3D);
        qv_test::wait_for_a_steady_size(frame->outline_window);
        EXPECT_GT(frame->outline_window->GetSize().x, frame->GetClientSize().x / 4);
        EXPECT_GT(frame->outline_window->GetSize().y, frame->GetClientSize().y / 4);
        menu(ID_FILE_CLOSE);
    }

    std::unique_ptr<program_life> life;
    MainFrame* frame = nullptr;
    wxString folder;
};

TEST_F(calibration_road, a_calibration_kept_in_a_template_records_after_a_restart)
{
    // 1. Started with the simulators: no calibration, so Record stays disabled.
    start();
    ASSERT_EQ(res->position_source->read(), sensor_fastrak);
    EXPECT_TRUE(res->cal_date->read().empty());
    menu(ID_TASK_RECORD);
    EXPECT_EQ(record_page_calibration_line(), "No valid probe calibration");

    // 2. and 3. The calibration recording, calibrated on.
    qv_test::plane_calibration_user user(frame);
    const wxString plane = in_folder("plane.qv");
    user.make_recording(plane);
    user.open_recording(plane);
    ASSERT_GT(res->buf_frames->read(), 0);
    user.calibrate(true);
    const qv_test::calibration_values found = qv_test::stored_calibration();
    const int width = static_cast<int>(res->buf_width->read()), height = static_cast<int>(res->buf_height->read());
    const double corner_mm = qv_test::worst_corner_mm(found, user.truth, width, height);
    std::printf("calibration: worst corner %.3f mm from the generator's\n", corner_mm);
    EXPECT_LE(corner_mm, 0.25);
    const wxString date = res->cal_date->read();

    // 3.8: the calibration kept in a template; 3.9: the calibration recording closed.
    const wxString template_file = in_folder("probe.qvt");
    wxCommandEvent save_template(wxEVT_MENU, ID_FILE_SAVE_TEMPLATE);
    wxTEST_DIALOG(frame->ProcessWindowEvent(save_template), expect_file_dialog(template_file));
    ASSERT_TRUE(wxFileExists(template_file));
    // The template holds every change made to the recording: closing asks nothing.
    menu(ID_FILE_CLOSE);
    EXPECT_EQ(res->buf_frames->read(), 0);
    EXPECT_EQ(res->cal_date->read(), date) << "the calibration stays in force";

    // 4. A tracked recording, saved.
    const wxString first = record_and_save();
    expect_tracked_recording(first, found);

    // 5. Quit, started again with the template: the calibration is back and records again.
    quit();
    start(template_file);
    EXPECT_EQ(res->cal_date->read(), date);
    EXPECT_LE(qv_test::worst_corner_mm(qv_test::stored_calibration(), found, width, height), 1e-3);
    const wxString second = record_and_save();
    EXPECT_NE(second, first);
    expect_tracked_recording(second, found);
}

// The calibration is no setting of quorvane.ini: a restart without the template starts without
// it, as the README warns; the Templates page lists the template of the dir= folder and a double
// click on it brings the calibration back.
TEST_F(calibration_road, a_restart_without_the_template_has_no_calibration_until_the_templates_page_loads_it)
{
    start();
    const qv_test::calibration_values calibration{1.5, -2.25, 0.75, 10.0, -20.0, 30.0, 0.0125, 0.015};
    res->xtrans->write(calibration.x);
    res->ytrans->write(calibration.y);
    res->ztrans->write(calibration.z);
    res->azimuth->write(calibration.azimuth);
    res->elevation->write(calibration.elevation);
    res->roll->write(calibration.roll);
    res->xscale->write(calibration.x_scale);
    res->yscale->write(calibration.y_scale);
    res->cal_date->write("12 Dec 2026");
    const wxString template_file = in_folder("probe.qvt");
    wxCommandEvent save_template(wxEVT_MENU, ID_FILE_SAVE_TEMPLATE);
    wxTEST_DIALOG(frame->ProcessWindowEvent(save_template), expect_file_dialog(template_file));
    ASSERT_TRUE(wxFileExists(template_file));
    quit();

    start();
    EXPECT_TRUE(res->cal_date->read().empty());
    menu(ID_TASK_RECORD);
    EXPECT_EQ(record_page_calibration_line(), "No valid probe calibration");

    menu(ID_TASK_TEMPLATES);
    auto* page = dynamic_cast<templates_page*>(frame->task_notebook->GetPage(0));
    ASSERT_NE(page, nullptr);
    wxListCtrl* list = page->template_list();
    ASSERT_EQ(list->GetItemCount(), 1);
    ASSERT_EQ(list->GetItemText(0), "probe.qvt");
    wxListEvent activated(wxEVT_LIST_ITEM_ACTIVATED, list->GetId());
    activated.SetEventObject(list);
    activated.m_itemIndex = 0;
    activated.m_item.SetText("probe.qvt");
    // Positions are recorded by default, so the template read reports the calibrations.
    wxTEST_DIALOG(list->GetEventHandler()->ProcessEvent(activated),
                  expect_message("Confirm", wxID_OK, "Load template probe.qvt?"), expect_message("Warning", wxID_OK));
    EXPECT_EQ(page->recent_template_text()->GetLabel(), "probe.qvt");
    EXPECT_EQ(res->cal_date->read(), "12 Dec 2026");
    EXPECT_LE(qv_test::worst_corner_mm(qv_test::stored_calibration(), calibration, 640, 480), 1e-9);
    menu(ID_TASK_RECORD);
    EXPECT_EQ(record_page_calibration_line(), "Probe calibrated on 12 Dec 2026");
}

} // namespace
