// The main frame's own commands: page selection, dialogs, mouse tools and cursors, display
// forcing, Live, the frame-count text, the frame slider and the keys.
#include "frame_fixture.h"

#include "app/control_ids.h"

#include <wx/dialog.h>
#include <wx/notebook.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/tglbtn.h>
#include <wx/toolbar.h>

namespace {

// Sends the main frame the commands, scroll events and keys a user would cause, then checks the
// shared resources, toolbar, notebooks and dialogs. The helpers build each event and hand it
// straight to the frame's event handler, so no real mouse or keyboard focus takes part. As such
// events do not move the controls themselves, click_tool flips the tool first. Tests that step
// through frames call load_frames before they do so. State carries on from one step to the next
// within a test, so the order of the steps matters.
class commands_test : public ::testing::Test, public qv_test::frame_fixture {
protected:
    void SetUp() override
    {
        build_frame();
        frame->task_notebook->Bind(wxEVT_NOTEBOOK_PAGE_CHANGED, [this](wxBookCtrlEvent& e) {
            ++task_page_events;
            e.Skip();
        });
    }
    void menu(int id, int value = 0)
    {
        wxCommandEvent event(wxEVT_MENU, id);
        event.SetInt(value);
        frame->GetEventHandler()->ProcessEvent(event);
    }
    // Clicks a check tool as the toolbar does: its state flips, then the command arrives.
    void click_tool(int id)
    {
        const bool pressed = !frame->toolbar->GetToolState(id);
        frame->toolbar->ToggleTool(id, pressed);
        menu(id, pressed ? 1 : 0);
    }
    void slide(int position)
    {
        // The position travels in the event only and the slider stays where it is, so values
        // outside its range, such as -1 or 11, reach the frame unaltered.
        wxScrollEvent event(wxEVT_SCROLL_THUMBTRACK, ID_FRAME_SLIDER, position);
        frame->GetEventHandler()->ProcessEvent(event);
    }
    void key(int code)
    {
        wxKeyEvent event(wxEVT_KEY_DOWN);
        event.m_keyCode = code;
        event.SetId(frame->GetId());
        frame->GetEventHandler()->ProcessEvent(event);
    }
    bool tool_down(int id) { return frame->toolbar->GetToolState(id); }
    bool views_show(const wxCursor& cursor)
    {
        // IsSameAs compares shared data, not looks, so each view must hold the very cursor kept in
        // tool_cursors. The centre and corner views are checked too, even while they are hidden.
        for (wxWindow* view : std::initializer_list<wxWindow*>{frame->review_window, frame->outline_window,
                                                               frame->centre_window, frame->corner_window})
            if (!view->GetCursor().IsSameAs(cursor))
                return false;
        return true;
    }
    int task_page_events = 0;
};

TEST_F(commands_test, task_and_visual_menus_select_pages)
{
    struct page_case {
        int id;
        bool task;
        int page;
    };
    const page_case cases[] = {{ID_TASK_DRAW, true, 7},        {ID_TASK_SCRIPT, true, 12},
                               {ID_TASK_ISOCENTRE, true, 3},   {ID_TASK_TEMPLATES, true, 0},
                               {ID_VISUAL_THICKNESS, false, 6}, {ID_TOOL_VISUAL_ORTHO, false, 1},
                               // Without RF data the oscilloscope page refuses: Ortho stays.
                               {ID_VISUAL_RF_SCOPE, false, 1},  {ID_TOOL_VISUAL_NONE, false, 0}};
    // The cases run on one frame in this order: the refused oscilloscope page is expected to leave
    // 1 because Ortho was chosen just before it.
    for (const page_case& c : cases) {
        menu(c.id);
        wxNotebook* notebook = c.task ? frame->task_notebook : frame->view_notebook;
        EXPECT_EQ(notebook->GetSelection(), c.page) << c.id;
        EXPECT_EQ(c.task ? res->current_task_page->read() : res->current_visual_page->read(), c.page);
    }
}

TEST_F(commands_test, choosing_the_page_on_show_sends_no_page_change)
{
    menu(ID_TASK_LANDMARKS);
    // Taken after the first choice, so only an event caused by choosing the same page again would
    // raise the number.
    const int events = task_page_events;
    menu(ID_TASK_LANDMARKS);
    EXPECT_EQ(task_page_events, events);
    // The Spine page of the view notebook is out of it without the spine task: nothing happens.
    menu(ID_VISUAL_SPINE);
    EXPECT_EQ(frame->view_notebook->GetSelection(), 0);
}

TEST_F(commands_test, dialogs_come_to_the_front_with_their_help_page)
{
    struct dialog_case {
        int id;
        wxEventType type;
        config_dialog dialog;
        const char* help;
    };
    const dialog_case cases[] = {
        {ID_CONFIG_IMAGE_SOURCE, wxEVT_MENU, config_dialog::image, "images.htm"},
        {ID_PAGE_CONFIG_POSITION_SOURCE, wxEVT_BUTTON, config_dialog::position_source, "positions.htm"},
        {ID_STRAIN_CONFIG_RF_DISPLAY, wxEVT_BUTTON, config_dialog::rf_display, "rf_display.htm"},
        {ID_CONFIG_RF_STRAIN, wxEVT_MENU, config_dialog::rf_strain, "strain_processing.htm"},
        {ID_CONFIG_PROBE_MOTOR, wxEVT_MENU, config_dialog::probe_motor, "motor.htm"},
        {ID_CONFIG_DICOM_DISPLAY, wxEVT_MENU, config_dialog::dicom_display, "dicom_display.htm"},
        {ID_GUI_OPTIONS, wxEVT_MENU, config_dialog::gui, "mouse_shortcuts.htm"},
        {ID_FILE_EDIT_COMMENT, wxEVT_MENU, config_dialog::comment, "mouse_shortcuts.htm"},
    };
    for (const dialog_case& c : cases) {
        wxDialog* dialog = frame->config_dialogs[static_cast<int>(c.dialog)];
        // The dialogs exist, hidden, before their command comes. Nothing closes them between
        // cases, so each case needs a dialog of its own.
        ASSERT_FALSE(dialog->IsShown());
        wxCommandEvent event(c.type, c.id);
        frame->GetEventHandler()->ProcessEvent(event);
        EXPECT_TRUE(dialog->IsShown()) << c.id;
        EXPECT_FALSE(dialog->IsModal());
        EXPECT_EQ(frame->help_page, c.help) << c.id;
    }
    frame->show_telemed_config();
    EXPECT_TRUE(frame->config_dialogs[static_cast<int>(config_dialog::telemed)]->IsShown());
    EXPECT_EQ(frame->config_dialogs[static_cast<int>(config_dialog::telemed)]->GetTitle(), "Telemed config:");
    EXPECT_EQ(frame->help_page, "images.htm");
}

TEST_F(commands_test, mouse_tools_set_the_tool_and_the_cursor_of_every_view)
{
    // Indexed by tool number, 0 to 6, which is also the offset from ID_TOOL_DRAG; the loop depends
    // on those ids being consecutive and in this order.
    const tool_cursor_slot cursors[] = {cursor_drag, cursor_select, cursor_mark, cursor_draw,
                                        cursor_measure, cursor_erase, cursor_drag_zoom};
    EXPECT_TRUE(views_show(frame->tool_cursors[cursor_drag]));
    // Counting down makes the first step a real change, because the frame starts with the drag
    // cursor, tool 0.
    for (int tool = 6; tool >= 0; --tool) {
        frame->toolbar->ToggleTool(ID_TOOL_DRAG + tool, true);
        menu(ID_TOOL_DRAG + tool, 1);
        EXPECT_EQ(static_cast<int>(res->tool->read()), tool);
        EXPECT_TRUE(views_show(frame->tool_cursors[cursors[tool]])) << tool;
        EXPECT_EQ(frame->help_page, "toolbar.htm");
    }
    // An id of the range without a tool still gives the drag-zoom cursor.
    menu(ID_TOOL_SPARE_2, 1);
    EXPECT_EQ(static_cast<int>(res->tool->read()), 8);
    EXPECT_TRUE(views_show(frame->tool_cursors[cursor_drag_zoom]));
}

TEST_F(commands_test, select_tool_returns_the_previous_tool_or_minus_one)
{
    // select_tool counts from 1, so 3 is the mark tool, whose id offset is 2. The numbers outside
    // 1 to 7 are refused with -1, and 1 gives -1 here because the drag tool is already in use.
    for (int n : {0, 10, 8, 9, 1})
        EXPECT_EQ(frame->select_tool(n), -1) << n;
    EXPECT_EQ(frame->select_tool(3), 1);
    EXPECT_TRUE(tool_down(ID_TOOL_MARK));
    EXPECT_FALSE(tool_down(ID_TOOL_DRAG));
    EXPECT_EQ(static_cast<int>(res->tool->read()), tool_mark);
    EXPECT_EQ(frame->select_tool(1), 3);
    EXPECT_EQ(static_cast<int>(res->tool->read()), tool_drag);
}

TEST_F(commands_test, display_forcing_keeps_the_users_own_choice)
{
    // The user's own choice: pressed gives 1 and the on image, released 0.
    click_tool(ID_TOOL_SHOW_OBJECTS);
    // see_draw holds two bits: 1 is the user's choice and 2 is forcing by a tool or page. The
    // toolbar button is down whenever the value is not 0.
    EXPECT_EQ(res->see_draw->read(), 1);
    click_tool(ID_TOOL_SHOW_OBJECTS);
    EXPECT_EQ(res->see_draw->read(), 0);

    // The Draw tool forces the objects on; clicks then toggle only the user's bit.
    frame->select_tool(4);
    EXPECT_EQ(res->see_draw->read(), 2);
    EXPECT_TRUE(tool_down(ID_TOOL_SHOW_OBJECTS));
    // The button is down because of the forcing, so this click lifts it and sends 0. The frame
    // still sets the user's bit, 2 + 1 = 3, and puts the button down again; the next click takes
    // the bit away, back to 2.
    click_tool(ID_TOOL_SHOW_OBJECTS);
    EXPECT_EQ(res->see_draw->read(), 3);
    EXPECT_TRUE(tool_down(ID_TOOL_SHOW_OBJECTS));
    click_tool(ID_TOOL_SHOW_OBJECTS);
    EXPECT_EQ(res->see_draw->read(), 2);
    EXPECT_TRUE(tool_down(ID_TOOL_SHOW_OBJECTS));

    // Erase changes none of the settings; Select on another page releases the forced display.
    frame->select_tool(6);
    EXPECT_EQ(res->see_draw->read(), 2);
    frame->select_tool(2);
    EXPECT_EQ(res->see_draw->read(), 0);
    EXPECT_FALSE(tool_down(ID_TOOL_SHOW_OBJECTS));

    // With the user's bit set, the end of forcing leaves the tool pressed.
    frame->select_tool(4);
    click_tool(ID_TOOL_SHOW_OBJECTS);
    EXPECT_EQ(res->see_draw->read(), 3);
    frame->select_tool(2);
    EXPECT_EQ(res->see_draw->read(), 1);
    EXPECT_TRUE(tool_down(ID_TOOL_SHOW_OBJECTS));
}

TEST_F(commands_test, leaving_the_draw_tool_on_the_draw_page_keeps_objects_forced)
{
    menu(ID_TASK_DRAW);
    EXPECT_EQ(res->see_draw->read(), 2);
    frame->select_tool(4);
    // The page forces the objects on by itself, before the Draw tool is chosen, so giving up that
    // tool must not clear the bit while the page is still on show.
    frame->select_tool(2);
    EXPECT_EQ(res->see_draw->read(), 2);
}

TEST_F(commands_test, the_mark_tool_forces_landmarks_and_on_the_model_page_the_model)
{
    frame->select_tool(3);
    EXPECT_EQ(res->see_mark->read(), 2);
    EXPECT_EQ(res->see_ssm->read(), 0);
    frame->select_tool(1);
    EXPECT_EQ(res->see_mark->read(), 0);
    // The page forces the model with the drag tool still in use; choosing the mark tool afterwards
    // adds the landmarks and leaves the model setting at 2.
    menu(ID_TASK_FIT_SHAPE_MODEL);
    EXPECT_EQ(res->see_ssm->read(), 2);
    frame->select_tool(3);
    EXPECT_EQ(res->see_ssm->read(), 2);
    EXPECT_EQ(res->see_mark->read(), 2);
}

TEST_F(commands_test, single_and_all_frames_are_never_pressed_together)
{
    click_tool(ID_TOOL_ALL_FRAMES);
    EXPECT_FALSE(tool_down(ID_TOOL_SINGLE_FRAME));
    EXPECT_TRUE(res->outline_all->read());
    EXPECT_FALSE(res->outline_clear->read());
    // click_tool changes only the button it is given, so the All frames button has to be released
    // by the frame.
    click_tool(ID_TOOL_SINGLE_FRAME);
    EXPECT_FALSE(tool_down(ID_TOOL_ALL_FRAMES));
    EXPECT_FALSE(res->outline_all->read());
    EXPECT_TRUE(res->outline_clear->read());
    click_tool(ID_TOOL_SINGLE_FRAME);
    EXPECT_FALSE(res->outline_clear->read());
    EXPECT_FALSE(res->outline_all->read());
}

TEST_F(commands_test, lock_zoom_and_invert_image)
{
    click_tool(ID_TOOL_LOCK_ZOOM);
    EXPECT_TRUE(res->lock_zoom->read());
    // Both commands carry 0, so the new value must come from the stored setting turned round, not
    // from the event.
    menu(ID_TOOL_INVERT_IMAGE);
    EXPECT_TRUE(res->invert_bscan->read());
    menu(ID_TOOL_INVERT_IMAGE);
    EXPECT_FALSE(res->invert_bscan->read());
}

TEST_F(commands_test, frame_count_text_remembers_rate_and_count)
{
    EXPECT_EQ(frame->frame_count_text(0, 0), "0 frames recorded.");
    EXPECT_EQ(frame->frame_count_text(25.4, 120), "120 frames at 25 per second.");
    // A negative argument keeps the remembered value, and a rate of 0 drops the rate from the
    // text. So -1 with 130 still shows 25, and 0 with -1 still shows 130.
    EXPECT_EQ(frame->frame_count_text(-1, 130), "130 frames at 25 per second.");
    EXPECT_EQ(frame->frame_count_text(0, -1), "130 frames recorded.");
}

TEST_F(commands_test, live_turns_on_and_off_and_relabels_the_count)
{
    frame->frame_count_text(30, 42);
    menu(ID_TOOL_LIVE, 1);
    EXPECT_TRUE(res->toggle_live->read());
    EXPECT_EQ(frame->frame_rate_count, 0);
    EXPECT_EQ(frame->frame_rate_next_report, wxLongLong(1'000'000 + 1000));
    menu(ID_TOOL_LIVE, 0);
    EXPECT_FALSE(res->toggle_live->read());
    EXPECT_EQ(frame->frame_count_label->GetLabel(), "42 frames recorded.");
}

TEST_F(commands_test, slider_compares_with_the_frame_on_show)
{
    load_frames({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    slide(0);
    EXPECT_EQ(res->buf_current_frame->read(), 0);
    slide(5);
    EXPECT_EQ(res->buf_current_frame->read(), 5);
    key(WXK_RIGHT);
    EXPECT_EQ(res->buf_current_frame->read(), 6);
    // The slider reports 5 again: the frame on show is 6, so the user's choice is taken.
    slide(5);
    EXPECT_EQ(res->buf_current_frame->read(), 5);
    // Ten frames allow 0 to 9. Positions beyond are ignored, not moved to the nearest end, so
    // frame 5 stays.
    for (int outside : {-1, 10, 11}) {
        slide(outside);
        EXPECT_EQ(res->buf_current_frame->read(), 5) << outside;
    }
}

TEST_F(commands_test, keys_step_through_the_frames_within_bounds)
{
    for (int code : {WXK_SPACE, WXK_RIGHT, WXK_LEFT, WXK_UP, WXK_DOWN}) {
        key(code);
        EXPECT_EQ(res->buf_current_frame->read(), 0) << "no frames, key " << code;
    }
    load_frames({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    struct key_case {
        int start;
        int code;
        int expected;
    };
    // The ends hold without wrapping round: 9 stays 9 and 0 stays 0. The letter does nothing, and
    // the right arrow of the numeric keypad is not taken for the arrow key.
    const key_case cases[] = {{0, WXK_SPACE, 1}, {0, WXK_UP, 1},   {4, WXK_RIGHT, 5}, {9, WXK_SPACE, 9},
                              {9, WXK_RIGHT, 9}, {5, WXK_LEFT, 4}, {5, WXK_DOWN, 4},  {0, WXK_LEFT, 0},
                              {0, WXK_DOWN, 0},  {3, 'A', 3},      {3, WXK_NUMPAD_RIGHT, 3}};
    for (const key_case& c : cases) {
        res->buf_current_frame->write(c.start);
        key(c.code);
        EXPECT_EQ(res->buf_current_frame->read(), c.expected) << c.start << " key " << c.code;
        EXPECT_EQ(frame->frame_slider->GetValue(), c.expected);
    }
}

TEST_F(commands_test, switching_tools_ends_scale_line_marking)
{
    menu(ID_TASK_PROBE_CALIB);
    auto* first = dynamic_cast<wxToggleButton*>(frame->FindWindow(ID_MARK_FIRST_LINE));
    ASSERT_NE(first, nullptr);
    // SetValue sends no event, so the toggle command is built by hand, with 1 for pressed.
    first->SetValue(true);
    wxCommandEvent pressed(wxEVT_TOGGLEBUTTON, ID_MARK_FIRST_LINE);
    pressed.SetInt(1);
    frame->GetEventHandler()->ProcessEvent(pressed);
    EXPECT_TRUE(res->calib_defining_scaleline->read());
    EXPECT_FALSE(frame->FindWindow(ID_MARK_SECOND_LINE)->IsEnabled());

    // One tool change must undo the whole marking state: the flag, the pressed button with its
    // label, and the lock on the second button.
    frame->select_tool(2);
    EXPECT_FALSE(res->calib_defining_scaleline->read());
    EXPECT_FALSE(first->GetValue());
    EXPECT_TRUE(frame->FindWindow(ID_MARK_SECOND_LINE)->IsEnabled());
    EXPECT_EQ(first->GetLabel(), "   Mark ends of first line   ");
}

TEST_F(commands_test, switching_tools_while_defining_a_region_replaces_the_calibration_object)
{
    menu(ID_TASK_PROBE_CALIB);
    calib_internals* before = frame->calib_object;
    ASSERT_NE(before, nullptr);
    res->calib_defining_roi->write(true);
    res->cal_message_1->write("Drag out the region.");
    frame->select_tool(2);
    // The address is not compared with the old one, since a new object may be placed where a freed
    // one was. The count of live objects shows that only one is left.
    EXPECT_NE(frame->calib_object, nullptr);
    EXPECT_EQ(res->calib_active->read(), frame->calib_object);
    EXPECT_EQ(qv_test::live_calibration_objects(), 1);
    EXPECT_FALSE(res->calib_defining_roi->read());
    EXPECT_EQ(res->cal_message_1->read(), wxString(' ', 27));
}

} // namespace
