/*
 * Builds the parts the configuration dialogs have in common and moves their controls to stored
 * values. Slider values go through slider_range both at creation and at later updates, so the two
 * follow the same limits. Choices are selected by index, by text or by an integer code attached to
 * each item. The selecting and value-setting helpers first compare with what the control shows and
 * leave it alone when nothing differs.
 */
#include "config/config_dialog_frame.h"

#include "app/main_frame.h"
#include "config/config_controls.h"
#include "config/config_rules.h"

#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <set>

wxDialog* create_config_dialog(wxWindow* parent, const wxString& title, int orientation, bool resizable)
{
    // Default construction followed by Create lets the extra style be replaced before the window
    // itself exists.
    auto* dialog = new wxDialog;
    // Without the blocking extra style the controls' events climb to the main frame's table.
    dialog->SetExtraStyle(0);
    long style = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxSTAY_ON_TOP;
    if (resizable)
        style |= wxRESIZE_BORDER;
    dialog->Create(parent, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, style);
    // The close box only hides: the dialog lives as long as the main window.
    dialog->Bind(wxEVT_CLOSE_WINDOW, [dialog](wxCloseEvent&) { dialog->Hide(); });
    dialog->SetSizer(new wxBoxSizer(orientation));
    dialog->SetAutoLayout(true);
    return dialog;
}

pmf_functor<MainFrame>* image_config_listener(MainFrame& frame)
{
    // One procedure for all dialogs, so that one commit runs the refresh once.
    config_controls* controls = current_config_controls();
    // Needs a current controls record, so it may be called only after set_current_config_controls.
    // The frame's listener list adopts the procedure; the record merely remembers the pointer for
    // the next dialog.
    if (!controls->image_config_proc)
        controls->image_config_proc =
            frame.frame_listeners.adopt(new pmf_functor<MainFrame>(&frame, &MainFrame::ImageConfigChanged));
    return controls->image_config_proc;
}

wxSize frame_dialog_units(const MainFrame& frame, int x, int y)
{
    // A dialog unit is a quarter of the character width across and an eighth of its height down.
    // With characters of 7 by 16 pixels, 100 by 100 units become 175 by 200 pixels. Negative
    // extents skip the scaling, because -1 means the default size to wxWidgets.
    const int width = x < 0 ? -1 : wxMulDivInt32(x, frame.GetCharWidth(), 4);
    const int height = y < 0 ? -1 : wxMulDivInt32(y, frame.GetCharHeight(), 8);
    return {width, height};
}

wxSlider* make_config_slider(wxWindow* parent, int id, int value, int min, int max, const wxSize& size, bool labelled)
{
    const long style = labelled ? wxSL_HORIZONTAL | wxSL_LABELS : wxSL_HORIZONTAL;
    // An upper limit below the lower one collapses the range to the lower limit: 5 and 3 give 5 to
    // 5.
    const slider_range range{min, std::max(min, max)};
    auto* slider = new wxSlider(parent, id, range.position_of(value), range.min, range.max, wxDefaultPosition, size, style);
    slider->SetPageSize(1);
    return slider;
}

wxSlider* add_labelled_slider(MainFrame& frame, wxWindow* parent, wxSizer* sizer, const wxString& caption, int id,
                              long value, slider_range range)
{
    sizer->Add(new wxStaticText(parent, wxID_ANY, caption), 0, wxALL, 5);
    // The stored value is a long and the slider takes an int, hence the conversion before the
    // range is applied.
    wxSlider* slider =
        make_config_slider(parent, id, clamp_to_int(value), range.min, range.max, frame_dialog_units(frame, 100, -1), true);
    sizer->Add(slider, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 5);
    return slider;
}

wxChoice* make_com_port_choice(wxWindow* parent, int id, const wxSize& size, const wxString& port)
{
    auto* choice = new wxChoice(parent, id, wxDefaultPosition, size);
    // The items are appended in counting order from zero, so an item's index equals its port
    // number.
    for (int number = 0; number <= 9; ++number)
        choice->Append(wxString::Format("COM%d", number));
    select_com_port(choice, port);
    return choice;
}

void select_com_port(wxChoice* choice, const wxString& port)
{
    // FindString compares case here, as the test above it does. An unknown name yields
    // wxNOT_FOUND, which clears the selection.
    if (choice->GetStringSelection() != port)
        choice->SetSelection(choice->FindString(port, true));
}

void set_slider_range(wxSlider* slider, int min, int max)
{
    // The value is read before the range changes, since the control may move its position by
    // itself, and is then fitted to the new limits: 80 in 0 to 100 becomes 50 when the range
    // shrinks to 0 to 50.
    const int value = slider->GetValue();
    slider->SetRange(min, std::max(min, max));
    set_slider_value(slider, value);
}

void set_slider_value(wxSlider* slider, double value)
{
    // The limits are those the slider has now, so when range and value both change, the range must
    // be set first. Otherwise 20 meant for a new range of 0 to 30 would stop at 10 in an old one
    // of 0 to 10.
    const int position = slider_range{slider->GetMin(), slider->GetMax()}.position_of(value);
    if (slider->GetValue() != position)
        slider->SetValue(position);
}

wxTextCtrl* make_config_text(MainFrame& frame, wxWindow* parent, int id, const wxString& value, const wxSize& size,
                             long extra_style, bool forward_focus_loss)
{
    auto* text = new wxTextCtrl(parent, id, value, wxDefaultPosition, size, wxTE_PROCESS_ENTER | extra_style);
    // Focus events do not climb to parent windows as command events do, so the frame's handler is
    // bound to the field directly.
    if (forward_focus_loss)
        text->Bind(wxEVT_KILL_FOCUS, &MainFrame::OnTextKillFocus, &frame);
    return text;
}

void show_choice_index(wxChoice* choice, std::int64_t index)
{
    // The index is compared in 64 bits before it is narrowed; otherwise 4294967296 could turn into
    // 0 and select the first item.
    const int item =
        index >= 0 && index < static_cast<std::int64_t>(choice->GetCount()) ? static_cast<int>(index) : wxNOT_FOUND;
    if (choice->GetSelection() != item)
        choice->SetSelection(item);
}

bool refill_choice(wxChoice* choice, const std::vector<wxString>& items, const wxString& placeholder)
{
    // Clearing also drops the selection. When there are items the choice is left with none
    // selected, and the caller has to select one afterwards.
    choice->Clear();
    for (const wxString& item : items)
        choice->Append(item);
    choice->SetSize(choice->GetBestSize());
    if (items.empty()) {
        choice->Append(placeholder);
        choice->SetSelection(0);
        choice->Disable();
        return false;
    }
    choice->Enable();
    return true;
}

namespace {

// Item codes live as long as the program: the choices keep pointers to them, and a set's
// elements never move.
const int* code_storage(int code)
{
    static std::set<int> codes;
    // Inserting a code that is already present returns the existing element, so refilling a choice
    // again and again adds no storage.
    return &*codes.insert(code).first;
}

} // namespace

void append_coded_item(wxChoice* choice, const wxString& text, int code)
{
    // The cast only satisfies the untyped client data parameter. The integer is a key of the set
    // and must not be changed through this pointer.
    choice->Append(text, const_cast<int*>(code_storage(code)));
}

bool coded_item(const wxChoice* choice, int item, int& code)
{
    // This also turns away wxNOT_FOUND, so callers can pass GetSelection() directly.
    if (item < 0 || item >= static_cast<int>(choice->GetCount()))
        return false;
    const auto* stored = static_cast<const int*>(choice->GetClientData(static_cast<unsigned>(item)));
    // A null pointer marks an item without a code. Code 0 remains distinct from it, because the
    // item holds the address of a stored 0.
    if (!stored)
        return false;
    code = *stored;
    return true;
}

bool select_coded_item(wxChoice* choice, long code)
{
    // The selected item is tested first because several items may share a code: with codes 3, 5, 5
    // and the last item selected, asking for 5 keeps the last one rather than jumping to the
    // second.
    int selected_code = 0;
    if (coded_item(choice, choice->GetSelection(), selected_code) && selected_code == code)
        return true;
    for (unsigned i = 0; i < choice->GetCount(); ++i) {
        if (coded_item(choice, static_cast<int>(i), selected_code) && selected_code == code) {
            choice->SetSelection(static_cast<int>(i));
            return true;
        }
    }
    // The old selection stays as it was, so a caller that wants none shown for an unknown code
    // must clear it.
    return false;
}
