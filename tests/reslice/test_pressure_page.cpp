// The Pressure page on the running program's main window: which data may be corrected, a
// correction's results per sweep, Accept with the unsaved-changes question, Reject, the
// "Correction unreliable" question, the reasons a correction is dropped, and a pending
// correction dropped when the data change. The data are a textured sweep with jittered poses.
#include "reslice/gui/pressure_page.h"
#include "reslice/image_correlation.h"
#include "reslice/multi_sweeps.h"
#include "segmentation/contour_object.h"
#include "tests/app/program_window_test.h"
#include "tests/reslice/textured_sweep.h"
#include "tests/support/gui_test_support.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/notebook.h>
#include <wx/slider.h>
#include <wx/stattext.h>

#include <functional>

namespace {

// Drives the page by passing hand-built button, slider and choice events to its controls, then
// compares the controls with the shared state in res and frame_buffer. The fixture loads a fresh
// sweep before each test, and table-driven tests load again before each row. A correction started
// by a click stays in res->correlation until Accept, Reject or a data change removes it. Where
// data are edited in place, a write to their res entry follows, because the page reacts to that
// write. The mask selects the parts whose unsaved marks the tests clear.
constexpr std::int32_t data_file_mask = res_flag_data_header | res_flag_data_body;

class pressure_page_test : public program_window_test {
protected:
    pressure_page_test() : program_window_test("qv_pressure_page", false) {}

    void SetUp() override
    {
        program_window_test::SetUp();
        page = pressure_page::of(*frame);
        ASSERT_NE(page, nullptr);
        load();
    }

    // A fresh 40-frame sweep, one sweep, nothing drawn, nothing corrected and nothing unsaved.
    void load(int height = 120)
    {
        // A correction left over from earlier work is rejected through the page first, so none is
        // pending while the data under it are replaced.
        if (pending() != nullptr)
            click(page->reject_button);
        for (int i = 0; i < object_record_count; ++i)
            res->object->read()[i].clear();
        res->sweeps->read()->clear();
        options.frames = 40;
        options.height = height;
        options.jitter_cm = 0.02;
        options.spacing_cm = 0.0005;
        load_textured_sweep(options);
        // These flags are set without change procedures, so the page does not react to a
        // half-reset state; the plain write of cont below notifies it once everything is in place.
        res->buf_rf->write_no_changeprocs(false);
        res->masked_data->write_no_changeprocs(0);
        res->corrected_pos->write_no_changeprocs(false);
        res->corrected_pressure->write_no_changeprocs(false);
        res->sweeps_flag->write_no_changeprocs();
        res->cont->write();
        // Comes last because the writes above can mark the data as changed, and a leftover mark
        // would make Accept ask its question.
        base_res_t::clear_changed(data_file_mask);
    }

    static void close_sweep_at(std::int32_t frame)
    {
        res->sweeps->read()->add_sweep(frame);
        res->sweeps_flag->write();
    }
    // Frames 0 .. 19 and 20 .. 39, both sweeps closed as a data file's reader closes them.
    static void split_into_two_sweeps()
    {
        // The first boundary is added without a notification; the write in close_sweep_at then
        // announces both sweeps at once, so the page does not see a state with only frames 0 .. 19
        // closed.
        res->sweeps->read()->add_sweep(19);
        close_sweep_at(39);
    }

    // The handler runs before this returns, so results can be checked on the next line and
    // wxTEST_DIALOG can wrap the call. The event is delivered even to a disabled button, so the
    // enabled state needs its own check.
    static void click(wxButton* button)
    {
        wxCommandEvent event(wxEVT_BUTTON, button->GetId());
        event.SetEventObject(button);
        button->ProcessWindowEvent(event);
    }

    // SetValue sends no event, so the scroll event that makes the page show the sweep is sent by
    // hand. Sweeps count from 1 here: value 2 shows position_movement[1].
    void choose_sweep(int value)
    {
        page->sweep->SetValue(value);
        wxScrollEvent event(wxEVT_SCROLL_CHANGED, page->sweep->GetId(), value, wxHORIZONTAL);
        event.SetEventObject(page->sweep);
        page->sweep->ProcessWindowEvent(event);
    }

    // Null when nothing is pending. Read it again after each click or data change, since either
    // can drop the correction.
    static image_correlation* pending() { return res->correlation->read(); }

    // Must match the page's own wording to the character. Movements are kept in centimetres:
    // 0.0123 becomes "0.12 mm due to ...".
    static wxString mm(double cm, const char* cause) { return wxString::Format("%.2lf mm due to %s", cm * 10, cause); }

    // Checks that all traces of a correction are gone together: the object, both buttons and the
    // per-sweep movements. The result label is left to the caller, as it may hold a reason.
    void expect_no_correction(const char* where) const
    {
        EXPECT_EQ(pending(), nullptr) << where;
        EXPECT_FALSE(page->accept_button->IsEnabled()) << where;
        EXPECT_FALSE(page->reject_button->IsEnabled()) << where;
        EXPECT_TRUE(page->position_movement.empty()) << where;
    }

    pressure_page* page = nullptr;
    // Keeps the values of the last load(), so tests take the frame count from here.
    textured_sweep_options options;
};

TEST_F(pressure_page_test, correct_buttons_follow_the_data)
{
    struct row {
        const char* name;
        std::function<void()> change;
        bool positions;
        bool pressure;
    };
    const auto draw_contour = [] {
        contour outline;
        outline.points = {{10, 10}, {30, 10}, {20, 30}};
        res->object->read()[1].add_contour(5, outline);
        res->cont->write();
    };
    // Several sweeps or a contour alone still allow correction, but both together forbid it. Each
    // corrected flag blocks only its own button.
    const row rows[] = {
        {"one sweep", [] {}, true, true},
        {"no frames",
         [] {
             // The frames go first and the new count is written afterwards, so the page reacts
             // when the buffer is already empty.
             frame_buffer->erase_frames(0, 0);
             res->buf_frames->write(0);
         },
         false, false},
        {"RF data", [] { res->buf_rf->write(true); }, false, false},
        {"no positions", [] { res->pos_rec->write(false); }, false, false},
        {"two sweeps", [] { split_into_two_sweeps(); }, true, true},
        {"one sweep with a contour", draw_contour, true, true},
        {"two sweeps with a contour", [&] { split_into_two_sweeps(); draw_contour(); }, false, false},
        {"positions corrected", [] { res->corrected_pos->write(true); }, false, true},
        {"pressure corrected", [] { res->corrected_pressure->write(true); }, true, false},
    };
    for (const row& r : rows) {
        load();
        r.change();
        EXPECT_EQ(page->correct_positions->IsEnabled(), r.positions) << r.name;
        EXPECT_EQ(page->correct_pressure->IsEnabled(), r.pressure) << r.name;
        expect_no_correction(r.name);
    }
}

TEST_F(pressure_page_test, a_correction_shows_each_sweep_s_movement_and_reject_drops_it)
{
    frame->task_notebook->SetSelection(6);
    wxYield();
    split_into_two_sweeps();
    ASSERT_EQ(page->sweep->GetMax(), 2);
    choose_sweep(1);
    // An empty result is a single space, not an empty string.
    EXPECT_EQ(page->first_result->GetLabel(), " ") << "no correction: only the review plane moves";

    click(page->correct_positions);
    ASSERT_NE(pending(), nullptr);
    ASSERT_EQ(page->position_movement.size(), 2u);
    // While one correction is pending, neither kind can be started.
    EXPECT_FALSE(page->correct_positions->IsEnabled());
    EXPECT_FALSE(page->correct_pressure->IsEnabled());
    EXPECT_TRUE(page->accept_button->IsEnabled());
    EXPECT_TRUE(page->reject_button->IsEnabled());
    EXPECT_EQ(page->first_result->GetLabel(), mm(page->position_movement[0], "position correction"));
    EXPECT_EQ(page->second_result->GetLabel(), " ");
    choose_sweep(2);
    EXPECT_EQ(page->first_result->GetLabel(), mm(page->position_movement[1], "position correction"));
    // Index 39 is the last frame of the second sweep, so reaching it means the work did not stop
    // at the boundary after frame 19.
    EXPECT_EQ(pending()->finished_index(39), 39) << "both sweeps finished";

    click(page->reject_button);
    expect_no_correction("rejected");
    EXPECT_EQ(page->first_result->GetLabel(), " ");
    EXPECT_TRUE(page->correct_positions->IsEnabled());

    click(page->correct_pressure);
    ASSERT_NE(pending(), nullptr);
    EXPECT_TRUE(pending()->correct_pressure);
    choose_sweep(2);
    // With pressure corrected, its movement takes the first line and the position movement goes to
    // the second.
    EXPECT_EQ(page->first_result->GetLabel(), mm(page->pressure_movement[1], "pressure correction"));
    EXPECT_EQ(page->second_result->GetLabel(), mm(page->position_movement[1], "position correction"));
    // Lets outstanding events, such as repaints, run before the picture is taken.
    qv_test::flush_events();
    EXPECT_TRUE(qv_test::save_window_picture(frame, wxString(QV_TEST_OUTPUT_FOLDER) + "/pressure_page.png"));
    click(page->reject_button);
    expect_no_correction("rejected with pressure");
}

TEST_F(pressure_page_test, accept_asks_about_unsaved_changes_and_writes_the_corrected_poses)
{
    click(page->correct_positions);
    ASSERT_NE(pending(), nullptr);
    std::vector<pose_t> corrected;
    // The poses are copied by value because accepting drops the correction they are read from.
    for (std::int32_t k = 0; k < options.frames; ++k)
        corrected.push_back(*pending()->corrected_pose(k).pose());
    const pose_t recorded = *frame_buffer->positions[20].pose();
    // Guards the checks below: if the correction had left frame 20 alone, they could not tell
    // Cancel from OK.
    ASSERT_NE(corrected[20].x, recorded.x);

    res->landmark->write();  // an unsaved change of the data set
    wxTEST_DIALOG(click(page->accept_button), expect_message("Correct un-saved data", wxID_CANCEL));
    ASSERT_NE(pending(), nullptr) << "Cancel keeps the correction pending";
    EXPECT_EQ(frame_buffer->positions[20].pose()->x, recorded.x);
    EXPECT_FALSE(res->corrected_pos->read());

    wxTEST_DIALOG(click(page->accept_button), expect_message("Correct un-saved data", wxID_OK));
    expect_no_correction("accepted");
    for (std::int32_t k = 0; k < options.frames; ++k) {
        EXPECT_EQ(frame_buffer->positions[k].pose()->x, corrected[k].x) << k;
        EXPECT_EQ(frame_buffer->positions[k].pose()->azimuth, corrected[k].azimuth) << k;
    }
    EXPECT_TRUE(res->corrected_pos->read());
    EXPECT_FALSE(page->correct_positions->IsEnabled());
    EXPECT_TRUE(page->correct_pressure->IsEnabled()) << "pressure may still be corrected";

    // Nothing unsaved: nothing asked (an unexpected dialog fails the test).
    click(page->correct_pressure);
    ASSERT_NE(pending(), nullptr);
    // Clears the marks left by the landmark write and the first accepted correction; otherwise
    // Accept would ask again and the unexpected dialog would fail the test.
    base_res_t::clear_changed(data_file_mask);
    click(page->accept_button);
    expect_no_correction("accepted with pressure");
    EXPECT_TRUE(res->corrected_pressure->read());
    EXPECT_FALSE(page->correct_pressure->IsEnabled());
}

// Frames 20 .. 39 are shifted as a block, so the only false step lies between frames 19 and 20.
// The poses are edited in place without a write; the click on Correct reads them as they then
// stand.
TEST_F(pressure_page_test, an_unreliable_correction_answered_no_is_dropped_and_says_why)
{
    // 2 cm along the image's x axis half-way: the images say otherwise.
    for (int k = 20; k < options.frames; ++k)
        *frame_buffer->positions[k].pose() = moved_along_image_x(*frame_buffer->positions[k].pose(), 2.0);
    wxTEST_DIALOG(click(page->correct_positions), expect_message("Correction unreliable", wxID_NO));
    expect_no_correction("declined");
    // The reason stays in the result label although no correction is pending.
    EXPECT_TRUE(page->first_result->GetLabel().Contains("unreliable")) << page->first_result->GetLabel();
    EXPECT_TRUE(page->correct_positions->IsEnabled());
}

TEST_F(pressure_page_test, a_dropped_correction_says_why)
{
    struct row {
        const char* name;
        std::function<void()> change;
        const char* reason;
    };
    // Closing at frame 0 makes a sweep of that single frame. The second row loads again with 30
    // rows; the next plain load() would restore 120.
    const row rows[] = {
        {"a sweep of one frame", [] { close_sweep_at(0); }, "fewer than two frames"},
        {"images of 30 rows", [this] { load(30); }, "too small"},
    };
    for (const row& r : rows) {
        load();
        r.change();
        click(page->correct_positions);
        expect_no_correction(r.name);
        EXPECT_TRUE(page->first_result->GetLabel().Contains(r.reason)) << r.name << ": " << page->first_result->GetLabel();
    }
}

TEST_F(pressure_page_test, a_pending_correction_is_dropped_when_the_data_change)
{
    struct row {
        const char* name;
        std::function<void()> change;
    };
    const row rows[] = {
        {"frames",
         [] {
             // Removes frame 39 alone, leaving frames 0 .. 38, and the new count of 39 is then
             // announced.
             frame_buffer->erase_frames(39, 0);
             res->buf_frames->write(39);
         }},
        {"RF flag", [] { res->buf_rf->write(true); }},
        {"positions flag", [] { res->pos_rec->write(false); }},
        {"sweeps", [] { close_sweep_at(19); }},
        {"mask", [] { res->masked_data->write(1); }},
    };
    for (const row& r : rows) {
        load();
        click(page->correct_positions);
        ASSERT_NE(pending(), nullptr) << r.name;
        r.change();
        expect_no_correction(r.name);
        // Unlike a correction that fails while being computed, one dropped by a data change leaves
        // no reason behind.
        EXPECT_EQ(page->first_result->GetLabel(), " ") << r.name;
    }
}

TEST_F(pressure_page_test, the_auto_correct_choice_and_its_setting_follow_each_other)
{
    // SetSelection sends no event, so the choice event is built by hand. Entry 1 stands for true
    // and entry 0 for false; the write below tests the opposite direction, from setting to
    // control.
    page->auto_correct->SetSelection(1);
    wxCommandEvent chosen(wxEVT_CHOICE, page->auto_correct->GetId());
    chosen.SetInt(1);
    chosen.SetEventObject(page->auto_correct);
    page->auto_correct->ProcessWindowEvent(chosen);
    EXPECT_TRUE(res->auto_correct_pos->read());
    res->auto_correct_pos->write(false);
    EXPECT_EQ(page->auto_correct->GetSelection(), 0);
}

} // namespace
