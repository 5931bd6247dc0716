// The main frame's own commands: page selection from the Task and Visual menus, bringing
// configuration dialogs to the front, the mouse tools and display tools of the toolbar, Live,
// the frame slider and the keys.
#include "app/program_parts.h"
#include "app/main_frame.h"

#include "app/control_ids.h"
#include "app/program_wide.h"
#include "resources/resource_record.h"

#include <wx/dialog.h>
#include <wx/notebook.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/tglbtn.h>
#include <wx/toolbar.h>

// --- Page selection ---------------------------------------------------------------------------

void MainFrame::select_task_page(int page)
{
    // Only the upper end is tested, since the handlers below pass constants from 0 up. A notebook
    // without the requested page is left as it is: with 13 pages (0 to 12), a request for 13 fails
    // 13 < 13 and nothing happens. Asking for the page already on show makes no SetSelection call,
    // so it raises no page-change events.
    if (page < static_cast<int>(task_notebook->GetPageCount()) && page != task_notebook->GetSelection())
        task_notebook->SetSelection(page);
}

void MainFrame::select_view_page(int page)
{
    // Same two guards as for the task pages, but view pages have their own numbering: thickness is
    // page 10 among the tasks and page 6 here.
    if (page < static_cast<int>(view_notebook->GetPageCount()) && page != view_notebook->GetSelection())
        view_notebook->SetSelection(page);
}

// The numbers are positions in task_notebook, so these handlers must be renumbered together if a
// page is inserted or moved. OnToolbarTool also carries literal task page numbers and must follow
// the same change.
void MainFrame::OnTaskTemplates(wxCommandEvent&) { select_task_page(0); }
void MainFrame::OnTaskRecord(wxCommandEvent&) { select_task_page(1); }
void MainFrame::OnTaskProbeCalib(wxCommandEvent&) { select_task_page(2); }
void MainFrame::OnTaskIsocentre(wxCommandEvent&) { select_task_page(3); }
void MainFrame::OnTaskPointer(wxCommandEvent&) { select_task_page(4); }
void MainFrame::OnTaskCalWithPointer(wxCommandEvent&) { select_task_page(5); }
void MainFrame::OnTaskPressure(wxCommandEvent&) { select_task_page(6); }
void MainFrame::OnTaskDraw(wxCommandEvent&) { select_task_page(7); }
void MainFrame::OnTaskLandmarks(wxCommandEvent&) { select_task_page(8); }
void MainFrame::OnTaskStrain(wxCommandEvent&) { select_task_page(9); }
void MainFrame::OnTaskThickness(wxCommandEvent&) { select_task_page(10); }
void MainFrame::OnTaskFitShapeModel(wxCommandEvent&) { select_task_page(11); }
void MainFrame::OnTaskScript(wxCommandEvent&) { select_task_page(12); }
void MainFrame::OnTaskSpine(wxCommandEvent&) { select_task_page(13); }
// These positions belong to view_notebook and depend on the order of its pages in the same way.
void MainFrame::OnVisualNone(wxCommandEvent&) { select_view_page(0); }
void MainFrame::OnVisualOrtho(wxCommandEvent&) { select_view_page(1); }
void MainFrame::OnVisualReslice(wxCommandEvent&) { select_view_page(2); }
void MainFrame::OnVisualIsocentre(wxCommandEvent&) { select_view_page(3); }
void MainFrame::OnVisualPanorama(wxCommandEvent&) { select_view_page(4); }
void MainFrame::OnVisualPressure(wxCommandEvent&) { select_view_page(5); }
void MainFrame::OnVisualThickness(wxCommandEvent&) { select_view_page(6); }
void MainFrame::OnVisualRFScope(wxCommandEvent&) { select_view_page(7); }
void MainFrame::OnVisualSpine(wxCommandEvent&) { select_view_page(8); }

// --- Configuration dialogs --------------------------------------------------------------------

namespace {

struct dialog_command {
    bool refresh_rf_probe_controls;
    const char* help_page;  // null: the help page stays
};

// Dialogs without a case of their own fall to the default, so a new enumerator gets the images
// help page and no refresh until a case is added for it.
dialog_command command_of(config_dialog which)
{
    switch (which) {
    case config_dialog::image: return {true, "images.htm"};
    case config_dialog::position_source: return {false, "positions.htm"};
    case config_dialog::rf_display: return {true, "rf_display.htm"};
    case config_dialog::rf_strain: return {false, "strain_processing.htm"};
    case config_dialog::probe_motor: return {false, "motor.htm"};
    case config_dialog::dicom_display: return {false, "dicom_display.htm"};
    case config_dialog::gui: return {false, "mouse_shortcuts.htm"};
    // The null page makes show_config_dialog skip its assignment, so help stays at whatever page
    // was set last.
    case config_dialog::comment: return {false, nullptr};
    default: return {false, "images.htm"};  // the image sources' own dialogs
    }
}

} // namespace

// Common path of the menu handlers and the show_..._config functions below: look the dialog up,
// refresh it if it is hidden, show it, raise it, then point help at its page.
void MainFrame::show_config_dialog(config_dialog which)
{
    // The enumerator's value is the index, so config_dialogs must be filled in enum order. An
    // empty slot ends the command here, and help_page is not touched either.
    wxDialog* dialog = config_dialogs[static_cast<int>(which)];
    if (!dialog)
        return;
    const dialog_command command = command_of(which);
    // The refresh belongs to the change from hidden to shown and comes before Show(), so the
    // dialog does not appear first with old settings. A dialog that is already open is only
    // raised, and its controls are not refreshed.
    if (!dialog->IsShown()) {
        if (command.refresh_rf_probe_controls)
            update_rf_probe_controls();
        dialog->Show();
    }
    // Raise() runs in both cases, because a dialog that is already shown may lie behind another
    // window.
    dialog->Raise();
    if (command.help_page)
        help_page = command.help_page;
}

void MainFrame::OnConfigImageSource(wxCommandEvent&) { show_config_dialog(config_dialog::image); }
void MainFrame::OnConfigPositionSource(wxCommandEvent&) { show_config_dialog(config_dialog::position_source); }
void MainFrame::OnConfigRFDisplay(wxCommandEvent&) { show_config_dialog(config_dialog::rf_display); }
void MainFrame::OnConfigRFStrain(wxCommandEvent&) { show_config_dialog(config_dialog::rf_strain); }
void MainFrame::OnConfigProbeMotor(wxCommandEvent&) { show_config_dialog(config_dialog::probe_motor); }
void MainFrame::OnConfigDICOMDisplay(wxCommandEvent&) { show_config_dialog(config_dialog::dicom_display); }
void MainFrame::OnGUIOptions(wxCommandEvent&) { show_config_dialog(config_dialog::gui); }
void MainFrame::OnFileEditComment(wxCommandEvent&) { show_config_dialog(config_dialog::comment); }
// These eight take no event, so code can call them directly. Their enumerators all reach the
// default case of command_of.
void MainFrame::show_video_driver_config() { show_config_dialog(config_dialog::video_driver); }
void MainFrame::show_gage_config() { show_config_dialog(config_dialog::gage); }
void MainFrame::show_ulterius_config() { show_config_dialog(config_dialog::ulterius); }
void MainFrame::show_terason_config() { show_config_dialog(config_dialog::terason); }
void MainFrame::show_porta_config() { show_config_dialog(config_dialog::porta); }
void MainFrame::show_texo_config() { show_config_dialog(config_dialog::texo); }
void MainFrame::show_ulaop_config() { show_config_dialog(config_dialog::ulaop); }
void MainFrame::show_telemed_config() { show_config_dialog(config_dialog::telemed); }

// An empty handler that does not call Skip() still counts as having handled the event, so binding
// one of these ends the event's processing there.
void MainFrame::OnMenuOpenNoop(wxMenuEvent&) {}
void MainFrame::OnConfigNoop(wxCommandEvent&) {}

// --- Mouse tools ------------------------------------------------------------------------------

namespace {

bool task_page_is(int page, std::initializer_list<int> pages)
{
    for (int p : pages)
        if (p == page)
            return true;
    return false;
}

} // namespace

// Brings both line buttons and the state behind them back to released. SetValue() on a
// wxToggleButton sends no event, so the two handlers are called by hand with an event whose int is
// 0, meaning released.
void MainFrame::end_scale_line_marking()
{
    for (int id : {ID_MARK_FIRST_LINE, ID_MARK_SECOND_LINE})
        if (auto* toggle = dynamic_cast<wxToggleButton*>(FindWindow(id)))
            toggle->SetValue(false);
    wxCommandEvent released(wxEVT_MENU, ID_TOOL_LIVE);
    released.SetInt(0);
    OnMarkFirstLine(released);
    OnMarkSecondLine(released);
}

// A region definition abandoned for another tool starts again from a fresh calibration object.
void MainFrame::replace_calibration_object()
{
    // The order matters: the replacement is created and put into calib_active before the old
    // object is deleted, so calib_active is not left pointing at a deleted object. calib_object
    // still names the old one during the delete and is switched last. Creation and deletion both
    // go through installed_program_parts() and must stay paired.
    calib_internals* replacement = installed_program_parts().create_calibration_object();
    res->calib_active->write_no_changeprocs(replacement);
    installed_program_parts().delete_calibration_object(calib_object);
    calib_object = replacement;
}

// Runs for a click and also for select_tool, which builds its own event. Only the event's id is
// used. Unfinished scale line or region marking is ended first, while the previous tool is still
// the one in res->tool.
void MainFrame::OnToolbarTool(wxCommandEvent& event)
{
    const int id = event.GetId();
    if (res->calib_defining_scaleline->read())
        end_scale_line_marking();
    // The flag is cleared whether or not there is a calibration object, but the object and its
    // message are only replaced when one exists.
    if (res->calib_defining_roi->read()) {
        if (calib_object) {
            replace_calibration_object();
            // This wxString constructor repeats a character, so the message is overwritten with 27
            // spaces rather than with an empty string.
            res->cal_message_1->write_no_changeprocs(wxString(' ', 27));
        }
        res->calib_defining_roi->write(false);
    }
    // The tool value is the distance of the id from ID_TOOL_DRAG: that id itself gives 0, the next
    // gives 1. The ids must therefore be consecutive and in the order of tool_selection_t.
    res->tool->write(static_cast<tool_selection_t>(id - ID_TOOL_DRAG));

    // Drawings are forced visible by the draw tool. Erase leaves the forcing as it was, and the
    // other tools end it unless page 7 or 10 is current. So going from draw to select on page 1
    // drops the forced display, while the same step on page 7 keeps it.
    const int page = res->current_task_page->read();
    if (id == ID_TOOL_DRAW)
        force_see_draw(true);
    else if (id != ID_TOOL_ERASE && !task_page_is(page, {7, 10}))
        force_see_draw(false);

    // Landmarks follow the same pattern with their own pages: mark forces them on, erase changes
    // nothing, and other tools end the forcing except on pages 4, 8, 11 and 13.
    if (id == ID_TOOL_MARK) {
        force_see_mark(true);
        // This call works both ways: on page 11 it forces the display on, and on another page it
        // withdraws an earlier forcing.
        force_see_ssm(page == 11);
    } else if (id != ID_TOOL_ERASE) {
        if (!task_page_is(page, {8, 4, 11, 13}))
            force_see_mark(false);
        if (page != 11)
            force_see_ssm(false);
    }

    // Indexed by the same distance from ID_TOOL_DRAG as the tool value, so the entries must stay
    // in id order. Tools 6, 7 and 8 share one cursor.
    static constexpr tool_cursor_slot cursor_of_tool[] = {cursor_drag, cursor_select, cursor_mark, cursor_draw,
                                                          cursor_measure, cursor_erase, cursor_drag_zoom,
                                                          cursor_drag_zoom, cursor_drag_zoom};
    const int tool = id - ID_TOOL_DRAG;
    // An id outside the table leaves the cursor unchanged.
    if (tool >= 0 && tool < static_cast<int>(std::size(cursor_of_tool)))
        set_views_cursor(tool_cursors[cursor_of_tool[tool]]);
    help_page = "toolbar.htm";
}

// Presses tool n, counted from 1, as if it had been clicked. Returns the previous tool's number,
// also counted from 1, so a caller can pass it back to return to that tool. The result is -1 when
// nothing was changed: n out of range, or the tool absent, disabled or already pressed. With tool
// value 0 active, select_tool(4) presses ID_TOOL_DRAG + 3 and returns 1.
int MainFrame::select_tool(int n)
{
    // Must be read before OnToolbarTool overwrites it.
    const int previous = static_cast<int>(res->tool->read());
    if (n < 1 || n > 9)
        return -1;
    const int id = ID_TOOL_DRAG - 1 + n;
    wxToolBarToolBase* tool = toolbar->FindById(id);
    if (!tool || !tool->IsEnabled() || tool->IsToggled())
        return -1;
    // ToggleTool() only moves the button and sends no event, so the handler is called directly
    // afterwards.
    toolbar->ToggleTool(id, true);
    wxCommandEvent pressed(wxEVT_MENU, id);
    pressed.SetInt(1);
    OnToolbarTool(pressed);
    return previous + 1;
}

// --- Display settings -------------------------------------------------------------------------

void MainFrame::force_display(long_res_t* setting, int tool_id, bool on)
{
    // A display setting holds two bits: bit 0 is the user's own choice and bit 1 means a tool or
    // page forces the display on. Nonzero means visible, and the two bits change independently.
    const int value = setting->read();
    const bool forced = (value & 2) != 0;
    if (on == forced)
        return;
    // The button moves only if the user's own choice is off. If it is on, the button is already
    // pressed and must stay so when the forcing ends. A tool_id of 0 means there is no button to
    // move.
    const bool own_choice = (value & 1) != 0;
    if (!own_choice && tool_id != 0 && toolbar->FindById(tool_id))
        toolbar->ToggleTool(tool_id, on);
    // Adding 2 cannot carry, because the early return has ruled out a value that already has bit
    // 1. Forcing takes 1 to 3 and releasing takes it back to 1; likewise 0 goes to 2 and back to
    // 0.
    setting->write(on ? value + 2 : value & 1);
}

void MainFrame::force_see_draw(bool on) { force_display(res->see_draw, ID_TOOL_SHOW_OBJECTS, on); }
void MainFrame::force_see_mark(bool on) { force_display(res->see_mark, ID_TOOL_SHOW_LANDMARKS, on); }
void MainFrame::force_see_ssm(bool on) { force_display(res->see_ssm, 0, on); }

// Handles a click on a display button without disturbing the forced bit. A press takes 0 to 1. A
// release takes 1 to 0 when nothing is forced. While forced, the button is held down, so each
// click arrives as a release and swaps 2 and 3.
void MainFrame::toggle_display_tool(const wxCommandEvent& event, long_res_t* setting, int tool_id, int off_slot,
                                    int on_slot)
{
    const int value = setting->read();
    // Clearing bit 0 first makes the later + 1 safe when the choice was already on: 3 becomes 2
    // and then 3 again.
    const int forced_bits = value & ~1;
    if (event.GetInt() != 0) {
        set_tool_image(tool_id, on_slot);
        setting->write(forced_bits + 1);
        return;
    }
    if ((value & 2) == 0) {
        set_tool_image(tool_id, off_slot);
        setting->write(0);
        return;
    }
    // Forced on: the click toggles only the user's own choice and the tool stays pressed.
    if ((value & 1) == 0) {
        set_tool_image(tool_id, on_slot);
        setting->write(forced_bits + 1);
    } else {
        set_tool_image(tool_id, off_slot);
        setting->write(forced_bits);
    }
    // The click has just let the button up, so it is pressed again to show that the display is
    // still on. This sends no event and does not re-enter the handler.
    if (toolbar->FindById(tool_id))
        toolbar->ToggleTool(tool_id, true);
}

void MainFrame::OnToolbarShowObjects(wxCommandEvent& event)
{
    toggle_display_tool(event, res->see_draw, ID_TOOL_SHOW_OBJECTS, slot_objects_off, slot_objects_on);
}

void MainFrame::OnToolbarShowLandmarks(wxCommandEvent& event)
{
    toggle_display_tool(event, res->see_mark, ID_TOOL_SHOW_LANDMARKS, slot_landmarks_off, slot_landmarks_on);
}

void MainFrame::OnToolbarShowModel(wxCommandEvent& event)
{
    toggle_display_tool(event, res->see_ssm, ID_TOOL_SHOW_MODEL, slot_model_off, slot_model_on);
}

void MainFrame::OnToolbarLockZoom(wxCommandEvent& event)
{
    res->lock_zoom->write(event.GetInt() != 0);
}

void MainFrame::OnToolbarSingleFrame(wxCommandEvent& event)
{
    const bool pressed = event.GetInt() != 0;
    // Single frame and All frames exclude each other, though both may be off. Pressing one
    // releases the other's button and calls its handler with 0. That call skips this block, so the
    // two handlers do not call each other endlessly.
    if (pressed) {
        toolbar->ToggleTool(ID_TOOL_ALL_FRAMES, false);
        wxCommandEvent released(wxEVT_MENU, ID_TOOL_ALL_FRAMES);
        released.SetInt(0);
        OnToolbarAllFrames(released);
    }
    // Written after the other setting has been cleared, so outline_clear and outline_all are not
    // set together by these handlers.
    res->outline_clear->write(pressed);
}

void MainFrame::OnToolbarAllFrames(wxCommandEvent& event)
{
    const bool pressed = event.GetInt() != 0;
    if (pressed) {
        toolbar->ToggleTool(ID_TOOL_SINGLE_FRAME, false);
        wxCommandEvent released(wxEVT_MENU, ID_TOOL_SINGLE_FRAME);
        released.SetInt(0);
        OnToolbarSingleFrame(released);
    }
    res->outline_all->write(pressed);
}

void MainFrame::OnToolbarInvertImage(wxCommandEvent&)
{
    // The button is a plain one with no pressed state, so the new value comes from the stored one.
    res->invert_bscan->write(!res->invert_bscan->read());
}

// --- Live, frame count, slider and keys -------------------------------------------------------

void MainFrame::OnToolbarLive(wxCommandEvent&)
{
    // The stored state decides, not the button's state in the event, so each call flips live mode.
    if (res->toggle_live->read()) {
        res->toggle_live->write(false);
        // Rate 0 selects the "recorded" wording and count -1 keeps the count last shown.
        frame_count_label->SetLabel(frame_count_text(0, -1));
        return;
    }
    frame_rate_count = 0;
    // Integer division cuts the time down to a whole second before the interval is added: 12345 ms
    // gives 12000 plus the interval. Both counters are set before toggle_live is written, so
    // whatever reacts to that write finds them fresh.
    frame_rate_next_report = (wall_clock_ms() / 1000) * 1000 + frame_rate_interval;
    res->toggle_live->write(true);
}

// A negative argument means "keep the last value", so callers can update the rate or the count
// alone. After (25, 120) gave "120 frames at 25 per second.", a call with (0, -1) gives "120
// frames recorded."
wxString MainFrame::frame_count_text(double rate, int count)
{
    if (rate >= 0)
        remembered_rate = rate;
    if (count >= 0)
        remembered_count = count;
    wxString text = wxString::Format("%li frames ", static_cast<long>(remembered_count));
    if (remembered_rate == 0)
        text += "recorded.";
    else
        text += wxString::Format("at %.0lf per second.", remembered_rate);
    return text;
}

void MainFrame::OnFrameSlider(wxScrollEvent& event)
{
    const int position = event.GetPosition();
    // Compared with the frame on show, not with the last position the slider reported: the
    // keys and playback move the current frame without telling the slider's events.
    if (position == res->buf_current_frame->read())
        return;
    // Valid frames run from 0 to buf_frames - 1, so with no frames recorded every position is
    // refused.
    if (position < 0 || position >= res->buf_frames->read())
        return;
    res->buf_current_frame->write(position);
}

void MainFrame::OnKeyDown(wxKeyEvent& event)
{
    const int frame = res->buf_current_frame->read();
    switch (event.GetKeyCode()) {
    case WXK_SPACE:
    case WXK_UP:
    case WXK_RIGHT:
        // Stepping stops at the last frame and does not wrap: with 10 frames, frame 9 stays put.
        // With none, the limit is -1 and frame 0 does not move.
        if (frame < res->buf_frames->read() - 1) {
            // SetValue() sends no scroll event, so OnFrameSlider does not run and the current
            // frame has to be written separately.
            frame_slider->SetValue(frame + 1);
            res->buf_current_frame->write(frame + 1);
        }
        break;
    case WXK_LEFT:
    case WXK_DOWN:
        if (frame > 0) {
            frame_slider->SetValue(frame - 1);
            res->buf_current_frame->write(frame - 1);
        }
        break;
    default:
        break;
    }
    // Skip() is called for the handled keys too, so the focused control still gets its normal key
    // processing.
    event.Skip();
}
