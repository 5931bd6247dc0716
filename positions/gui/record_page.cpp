/*
 * Builds the Record page and keeps its controls and the resources in step in both directions. A
 * handler either writes the user's choice to a resource or puts the control back when the choice
 * is refused. Changes to the watched resources come back through record_changed, which refreshes
 * the labels and controls, drops a gated rate that has no positions and renames the output files.
 * Choice items carry their resource value as client data, so an item index is translated to a code
 * on the way out and back on the way in. The recorder reaches the toolbar and the frame through an
 * adapter that the page owns.
 */
#include "positions/gui/record_page.h"

#include "app/control_ids.h"
#include "app/listener_ownership.h"
#include "app/main_frame.h"
#include "app/pane_text.h"
#include "files/file_naming.h"
#include "positions/image_source_selection.h"
#include "positions/record_page_rules.h"
#include "resources/resource_record.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/notebook.h>
#include <wx/radiobox.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace {

// Given to the window at construction and searched for by record_page::of, so it must stay unique
// among the frame's windows.
const char* const page_name = "record_page";
constexpr int border = 5;
// Must equal the id the choice is created with: with another value the lookup finds nothing and
// the update is silently skipped.
constexpr int auto_correct_choice_id = 6248;

using coded_items = std::vector<std::pair<const char*, long>>;

// Each pair is a label and the value stored in the resource. The item's position is never stored,
// so items can be reordered without changing what a setting means.
const coded_items use_positions_items{{"Yes", 1}, {"No", 0}};
// Positive codes are frames per second, and zero and the negative ones are modes.
const coded_items video_rate_items{{"Full speed", 0},   {"Gated", -1},     {"Multiple gated", -4}, {"Buffered", -5},
                                   {"Single shot", -3}, {" 5 fps", 5},     {"10 fps", 10},         {"15 fps", 15},
                                   {"20 fps", 20},      {"25 fps", 25}};
const coded_items display_limit_items{{"Full speed", 0}, {" 5 Hz", 5},   {"10 Hz", 10},
                                      {"15 Hz", 15},     {"20 Hz", 20}, {"25 Hz", 25}};

// The toolbar and window state of the main frame, as the recorder drives it.
class toolbar_recording_tools final : public recording_tools {
public:
    explicit toolbar_recording_tools(MainFrame& frame) : frame_(frame) {}

    bool is_down(recording_tool tool) const override { return frame_.toolbar->GetToolState(id(tool)); }
    void set_down(recording_tool tool, bool down) override { frame_.toolbar->ToggleTool(id(tool), down); }
    bool is_enabled(recording_tool tool) const override { return frame_.toolbar->GetToolEnabled(id(tool)); }
    void enable(recording_tool tool, bool on) override { frame_.toolbar->EnableTool(id(tool), on); }
    void live_released() override
    {
        // ToggleTool raises no event of its own, so the handler is called directly with an event
        // that says the tool is up. It has run to its end when this returns.
        wxCommandEvent released(wxEVT_MENU, ID_TOOL_LIVE);
        released.SetInt(0);
        frame_.OnToolbarLive(released);
    }
    void show_playing(bool playing) override { frame_.set_tool_image(ID_TOOL_PLAY, playing ? slot_pause : slot_play); }
    void show_frames_recorded(int count) override
    {
        frame_.frame_count_label->SetLabel(frame_.frame_count_text(0, count));
    }
    void set_playback_origin(std::int64_t origin) override { frame_.playback_offset = origin; }
    void restart_frame_rate() override
    {
        frame_.frame_rate_count = 0;
        // The next report falls a whole interval from now, so frames counted before the restart do
        // not distort the first rate shown. At clock 10000 with an interval of 2000 it is due at
        // 12000.
        frame_.frame_rate_next_report = frame_.wall_clock_ms() + frame_.frame_rate_interval;
    }
    void step_playback_on_idle(bool on) override
    {
        // The read is made for its side effect: it registers the listener with the idle event, and
        // the value is not used. Turning stepping off takes the same listener out again.
        if (on)
            res->idle_event->read(frame_.controls_listener);
        else
            res->idle_event->remove_proc(frame_.controls_listener);
    }

private:
    static int id(recording_tool tool)
    {
        switch (tool) {
        case recording_tool::live: return ID_TOOL_LIVE;
        case recording_tool::record: return ID_TOOL_RECORD;
        case recording_tool::clear: return ID_TOOL_CLEAR;
        case recording_tool::play: return ID_TOOL_PLAY;
        }
        // Reached only by a value that no case names; it gives the function a result on every
        // path.
        return ID_TOOL_RECORD;
    }

    // Not owned; the frame must outlive this adapter.
    MainFrame& frame_;
};

wxChoice* coded_choice(wxWindow* parent, int id, int width, const coded_items& items)
{
    auto* choice = new wxChoice(parent, id, wxDefaultPosition, wxSize(width, -1));
    // The code itself is packed into the client-data pointer, by way of intptr_t so that a
    // negative code such as -4 comes back unchanged. Nothing is allocated, so the pointer must
    // never be dereferenced or freed.
    for (const auto& [label, code] : items)
        choice->Append(label, reinterpret_cast<void*>(static_cast<std::intptr_t>(code)));
    return choice;
}

// Undoes the packing done in coded_choice. The index must have passed valid_item first, because
// the cast would turn -1, the value for no selection, into a huge unsigned number.
long code_of(const wxChoice* choice, int item)
{
    return static_cast<long>(reinterpret_cast<std::intptr_t>(choice->GetClientData(static_cast<unsigned>(item))));
}

bool valid_item(const wxChoice* choice, int item)
{
    return item >= 0 && item < static_cast<int>(choice->GetCount());
}

// Selects the first item with `code` unless the selected item has it already; nothing when
// no item has it.
void show_code(wxChoice* choice, long code)
{
    const int selected = choice->GetSelection();
    if (valid_item(choice, selected) && code_of(choice, selected) == code)
        return;
    // Codes are compared, not positions. When no item matches, the loop runs out and the old
    // selection stays visible.
    for (int item = 0; item < static_cast<int>(choice->GetCount()); ++item)
        if (code_of(choice, item) == code) {
            choice->SetSelection(item);
            return;
        }
}

// Maps a two-way flag to the box's item index: false is item 0, true is item 1. A box that is
// already right is left alone.
void select_when_different(wxRadioBox* box, bool second)
{
    const int item = second ? 1 : 0;
    if (box->GetSelection() != item)
        box->SetSelection(item);
}

// The "Gated" and "Multiple gated" rates, which compare successive probe positions and so cannot
// work without them.
bool gated_code(long code)
{
    return code == -1 || code == -4;
}

} // namespace

// The order of the steps matters. The controls are built and filled before the change procedure is
// attached, because record_changed uses them without checking for null.
record_page::record_page(wxNotebook* notebook, MainFrame& frame)
    : side_pane_page(notebook, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxHSCROLL | wxVSCROLL, page_name),
      frame_(frame)
{
    SetScrollRate(10, 10);
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
    notebook->AddPage(this, "Record", false);

    changed_proc_ = std::make_unique<pmf_functor<record_page>>(this, &record_page::record_changed);
    // The recorder is built on the adapter, so the adapter comes first. The class declares them in
    // the same order, which destroys them in reverse.
    tools_ = std::make_unique<toolbar_recording_tools>(frame);
    recorder_ = std::make_unique<recording_control>(*tools_);

    build_rows();
    fill_from_resources();
    // One procedure serves the whole list, and record_changed asks has_changed which resource
    // caused the call. A resource left out here does not by itself bring the page up to date.
    for (base_res_t* watched :
         std::initializer_list<base_res_t*>{res->filename_stub, res->cal_date, res->cal_probe, res->cal_depth,
                                            res->vid_card, res->position_source, res->pos_rec, res->vid_rate,
                                            res->vid_move_thresh, res->display_rate, res->buf_frames,
                                            res->buf_doppler, res->buf_rf, res->vid_card_list, res->flapping,
                                            res->disable_recording})
        watched->add_proc(changed_proc_.get());
    // No change has happened yet to set off record_changed, so the tool's first state is set by
    // hand.
    enable_record_tool();
}

record_page::~record_page()
{
    // The recorder goes first: its procedures may not run on a half-destroyed page.
    recorder_.reset();
    // The resources may be gone already when the program closes. Otherwise the procedure must be
    // detached before its owner frees it, or a later change would call a dead object.
    if (res != nullptr)
        detach_from_all_resources(changed_proc_.get());
}

record_page* record_page::of(MainFrame& frame)
{
    // The cast gives null both when no window has the name and when the one found is of another
    // type.
    return dynamic_cast<record_page*>(frame.FindWindow(page_name));
}

void record_page::build_rows()
{
    // Dialog units follow the font size, so widths given in them still fit the text when the
    // system font is larger.
    const auto dialog_width = [this](int units) { return ConvertDialogToPixels(wxSize(units, 0)).x; };
    auto* sizer = new wxBoxSizer(wxVERTICAL);

    // Each label above its control: side by side they are wider than the side pane.
    const auto add_labelled = [&](const wxString& label, wxWindow* control, int flags) {
        sizer->Add(new wxStaticText(this, wxID_ANY, label), 0, wxLEFT | wxRIGHT | wxTOP, border);
        sizer->Add(control, 0, wxALL | flags, border);
    };
    // Without wxTE_PROCESS_ENTER the Enter key would raise no text event for this field.
    file_stub = new wxTextCtrl(this, ID_RECORD_FILE_STUB, wxEmptyString, wxDefaultPosition,
                               wxSize(dialog_width(70), -1), wxTE_PROCESS_ENTER);
    // Focus events do not travel up to parent windows, so the frame's handler has to be bound on
    // the control itself.
    file_stub->Bind(wxEVT_KILL_FOCUS, &MainFrame::OnTextKillFocus, &frame_);
    add_labelled("Auto file name:", file_stub, wxEXPAND);

    // The labels start empty here; fill_from_resources gives them their first text.
    calibration_date = new pane_text(this, wxEmptyString, pane_text_width);
    sizer->Add(calibration_date, 0, wxALL, border);
    probe_name = new pane_text(this, wxEmptyString, pane_text_width);
    sizer->Add(probe_name, 0, wxTOP | wxBOTTOM | wxLEFT, border);
    calibrated_depth = new wxStaticText(this, wxID_ANY, wxEmptyString);
    sizer->Add(calibrated_depth, 0, wxALL, border);
    image_source = new pane_text(this, wxEmptyString, pane_text_width);
    sizer->Add(image_source, 0, wxALL, border);
    sizer->Add(new wxButton(this, ID_RECORD_CONFIG_IMAGE_SOURCE, " Configure image source ", wxDefaultPosition,
                            wxSize(dialog_width(90), -1)),
               0, wxALL | wxALIGN_CENTER_HORIZONTAL, border);
    position_sensor = new pane_text(this, wxEmptyString, pane_text_width);
    sizer->Add(position_sensor, 0, wxALL, border);
    sizer->Add(new wxButton(this, ID_PAGE_CONFIG_POSITION_SOURCE, " Configure position source ", wxDefaultPosition,
                            wxSize(dialog_width(90), -1)),
               0, wxALL | wxALIGN_CENTER_HORIZONTAL, border);

    use_positions = coded_choice(this, ID_RECORD_USE_POSITIONS, dialog_width(50), use_positions_items);
    add_labelled("Use positions:", use_positions, 0);
    video_rate = coded_choice(this, ID_RECORD_VIDEO_RATE, dialog_width(50), video_rate_items);
    add_labelled("Video rate:", video_rate, 0);
    // The range is 1 to 50 tenths of a millimetre, which on_gating_threshold stores as 0.01 to 0.5
    // cm.
    gating_threshold = new wxSpinCtrl(this, ID_RECORD_GATING_THRESHOLD, "3", wxDefaultPosition, wxDefaultSize,
                                      wxSP_ARROW_KEYS, 1, 50, 3);
    add_labelled("Gating threshold:\nin tenths of a mm", gating_threshold, 0);
    display_limit = coded_choice(this, ID_RECORD_DISPLAY_LIMIT, dialog_width(50), display_limit_items);
    add_labelled("Live display limit:", display_limit, 0);

    // The order is fixed: item 1 must stay Doppler, since show_settings and on_image_format treat
    // the index as the flag.
    const wxString image_formats[] = {"&Greyscale", "&Doppler"};
    image_format = new wxRadioBox(this, ID_RECORD_IMAGE_FORMAT, "Image format", wxDefaultPosition,
                                  wxSize(dialog_width(100), -1), 2, image_formats, 2, wxRA_SPECIFY_COLS);
    sizer->Add(image_format, 0, wxALL, border);
    // Here too the index is the flag, and item 1 must stay RF.
    const wxString data_formats[] = {"&B-scan", "&RF"};
    data_format = new wxRadioBox(this, ID_RECORD_DATA_FORMAT, "Data format", wxDefaultPosition,
                                 wxSize(dialog_width(100), -1), 2, data_formats, 2, wxRA_SPECIFY_COLS);
    sizer->Add(data_format, 0, wxALL, border);
    SetSizer(sizer);
}

void record_page::fill_from_resources()
{
    // ChangeValue raises no text event, where SetValue would report the page's own update as if
    // the user had typed it.
    file_stub->ChangeValue(res->filename_stub->read());
    calibration_date->SetLabel(calibration_date_text());
    probe_name->SetLabel("Selected probe: " + res->cal_probe->read());
    calibrated_depth->SetLabel(wxString::Format("Calibrated depth: %.2lf", res->cal_depth->read()));
    image_source->SetLabel(image_source_text());
    show_position_sensor("CreateTaskPages");
    show_settings();
    // The formats describe the frames in the buffer, so they can be chosen only while it is empty.
    const bool empty = res->buf_frames->read() == 0;
    image_format->Enable(empty);
    data_format->Enable(empty);
}

void record_page::show_position_sensor(const char* where)
{
    const long source = res->position_source->read();
    // For a source without a text the label keeps its last content, and the log names the caller
    // through `where`.
    if (const std::optional<wxString> text = position_sensor_text(source))
        position_sensor->SetLabel(*text);
    else
        wxLogError("Strange position source read from res->position_source in %s", where);
}

void record_page::show_settings()
{
    show_code(use_positions, res->pos_rec->read() ? 1 : 0);
    show_code(video_rate, res->vid_rate->read());
    const int tenths = threshold_tenths(res->vid_move_thresh->read());
    // Writing only a different value keeps unrelated resource changes from disturbing the field.
    if (gating_threshold->GetValue() != tenths)
        gating_threshold->SetValue(tenths);
    show_code(display_limit, res->display_rate->read());
    select_when_different(image_format, res->buf_doppler->read());
    select_when_different(data_format, res->buf_rf->read());
}

void record_page::enable_record_tool()
{
    frame_.toolbar->EnableTool(ID_TOOL_RECORD, record_tool_allowed());
}

// Labels are refreshed only for the resources that changed, while show_settings runs on every call
// because it touches just the controls that differ. The rate is corrected before show_settings so
// that the choice shows the corrected value, not the refused one.
void record_page::record_changed()
{
    if (res->cal_date->has_changed())
        calibration_date->SetLabel(calibration_date_text());
    if (res->cal_probe->has_changed())
        probe_name->SetLabel("Selected probe: " + res->cal_probe->read());
    if (res->cal_depth->has_changed())
        calibrated_depth->SetLabel(wxString::Format("Calibrated depth: %.2lf", res->cal_depth->read()));
    if (res->vid_card_list->has_changed() || res->vid_card->has_changed())
        image_source->SetLabel(image_source_text());
    if (res->position_source->has_changed())
        show_position_sensor("RecordChanged");
    // Gated recording needs positions.
    if (!res->pos_rec->read() && gated_code(res->vid_rate->read())) {
        // If positions are switched off at rate -4, the rate becomes 0 and the choice moves from
        // "Multiple gated" to "Full speed". The write is carried out at once because show_settings
        // reads the rate next.
        res->vid_rate->write_no_changeprocs(0);
        base_res_t::make_pending_writes_happen();
    }
    show_settings();
    if (res->buf_frames->has_changed()) {
        const bool empty = res->buf_frames->read() == 0;
        // Frames in the buffer lock the settings they were recorded with; emptying it unlocks all
        // four controls.
        for (wxWindow* control : std::initializer_list<wxWindow*>{image_format, data_format, file_stub, use_positions})
            control->Enable(empty);
    }
    // These are the changes after which the Record tool's state is worked out again; the decision
    // itself is left to record_tool_allowed.
    if (res->vid_card_list->has_changed() || res->vid_card->has_changed() || res->buf_rf->has_changed()
        || res->cal_date->has_changed() || res->position_source->has_changed() || res->pos_rec->has_changed()
        || res->disable_recording->has_changed() || res->flapping->has_changed())
        enable_record_tool();
    if (res->auto_correct_pos->has_changed() || res->corrected_pos->has_changed() || res->buf_frames->has_changed())
        show_auto_correct_choice();
    // New names are made only with no recording running and no frames held, so data already taken
    // keeps the names it was recorded under.
    if (res->filename_stub->has_changed() && !res->recording_now->read() && res->buf_frames->read() == 0)
        name_files();
}

void record_page::show_auto_correct_choice()
{
    // The Pressure page owns the choice; until that page is built there is none to update.
    auto* choice = dynamic_cast<wxChoice*>(frame_.FindWindow(auto_correct_choice_id));
    if (choice == nullptr)
        return;
    const bool corrected = res->corrected_pos->read();
    // The setting is shown while the buffer is empty or once the positions are corrected. With 200
    // uncorrected frames the choice shows item 0 even if the setting is on.
    const bool show_setting = res->buf_frames->read() == 0 || corrected;
    choice->SetSelection(show_setting && res->auto_correct_pos->read() ? 1 : 0);
    // Corrected positions fix the choice, so it is shown but cannot be changed.
    choice->Enable(!corrected);
}

void record_page::name_files()
{
    // Taking the folder from the current data file keeps new recordings in the directory the user
    // last worked in.
    const wxString folder = res->ascii_filename->read().GetPath(wxPATH_GET_VOLUME);
    // Handed in as 1 and read back after the call, which can test paths for existing files through
    // the lambda.
    long next_number = 1;
    const data_file_names names = default_data_set_names(folder, res->filename_stub->read(), next_number,
                                                         [](const wxString& path) { return wxFileName::Exists(path); });
    frame_.next_file_number = static_cast<int>(next_number);
    frame_.SetStatusText(names.data_path, 2);
    // An unchanged path is not written again, so it does not count as a change.
    if (res->ascii_filename->read().GetFullPath() != names.data_path)
        res->ascii_filename->write_no_changeprocs(wxFileName(names.data_path));
    // The image file is named without its folder, as the data-file code names it.
    res->bin_im_filename->write_no_changeprocs(names.image_name);
    // Both names are written before this call, so they take effect together.
    base_res_t::make_pending_writes_happen();
}

// ------------------------------------------------------------------ the controls' handlers

void record_page::on_file_stub(const wxString& text)
{
    if (res->recording_now->read()) {
        // The typed text is replaced by the stub in force, so the field never shows a name the
        // recording does not use.
        file_stub->ChangeValue(res->filename_stub->read());
        return;
    }
    if (text != res->filename_stub->read())
        res->filename_stub->write_no_changeprocs(text);
    base_res_t::make_pending_writes_happen();
}

void record_page::on_use_positions(int selection)
{
    // A recording in progress keeps the choice it started with, as it keeps its file names.
    if (res->buf_frames->read() > 0 || res->recording_now->read() || !valid_item(use_positions, selection)) {
        // The control has already moved to the user's item, so a refusal must move it back.
        show_code(use_positions, res->pos_rec->read() ? 1 : 0);
        return;
    }
    // Choosing "No" at a gated rate is allowed here; record_changed then sets the rate to full
    // speed.
    res->pos_rec->write(code_of(use_positions, selection) != 0);
}

void record_page::on_video_rate(int selection)
{
    // The fallback only keeps code_of from being called with a bad index; that case is refused
    // below.
    const long code = valid_item(video_rate, selection) ? code_of(video_rate, selection) : res->vid_rate->read();
    // A rate is accepted only with an empty buffer, and a gated one only with positions in use.
    // Picking "Gated" (-1) without positions falls through and the choice returns to the stored
    // rate.
    if (valid_item(video_rate, selection) && res->buf_frames->read() == 0 && (res->pos_rec->read() || !gated_code(code))) {
        res->vid_rate->write(code);
        return;
    }
    show_code(video_rate, res->vid_rate->read());
}

void record_page::on_gating_threshold(int tenths)
{
    if (res->buf_frames->read() > 0) {
        gating_threshold->SetValue(threshold_tenths(res->vid_move_thresh->read()));
        return;
    }
    // Tenths of a millimetre become centimetres, the unit live_pos compares distances in: 3 gives
    // 0.03.
    const double threshold = tenths / 100.0;
    // Exact comparison works here because a threshold stored from the same tenths came from the
    // same division.
    if (threshold != res->vid_move_thresh->read())
        res->vid_move_thresh->write_no_changeprocs(threshold);
    base_res_t::make_pending_writes_happen();
}

void record_page::on_display_limit(int selection)
{
    // Unlike the video rate, this can be changed with frames in the buffer. An invalid index is
    // ignored and the resource keeps its value.
    if (valid_item(display_limit, selection))
        res->display_rate->write(code_of(display_limit, selection));
}

void record_page::on_image_format(int selection)
{
    // No buffer check is made here because record_changed disables the box while frames are held.
    res->buf_doppler->write(selection == 1);
}

void record_page::on_data_format(int selection)
{
    const std::optional<int> type = selected_source_type();
    // Going back to B-scan resets the RF display settings unless the selected source delivers RF;
    // having no valid source counts as not delivering it. Type 2 resets them, type 5 leaves them
    // alone.
    if (selection == 0 && (!type || !is_rf_source_type(*type))) {
        res->rf_display->write_no_changeprocs(1);
        res->rf_dual_display->write_no_changeprocs(false);
    }
    res->buf_rf->write_no_changeprocs(selection == 1);
    // The display settings and the format are carried out together, after all of them are written.
    base_res_t::make_pending_writes_happen();
}
