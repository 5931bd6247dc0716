#pragma once
// What every configuration dialog shares: its creation (events travel on to the main frame),
// sizes in the main frame's dialog units, sliders stepping by one, and item codes of choices.
#include "resources/base_functor.h"

#include <wx/gdicmn.h>
#include <wx/string.h>

#include <cstdint>
#include <vector>

struct slider_range;
class wxChoice;
class wxDialog;
class wxSizer;
class wxSlider;
class wxTextCtrl;
class wxWindow;
class MainFrame;

// Creates the hidden dialog with its top box sizer (orientation wxVERTICAL or wxHORIZONTAL).
wxDialog* create_config_dialog(wxWindow* parent, const wxString& title, int orientation, bool resizable = false);

// The MainFrame::ImageConfigChanged procedure of the dialogs being built, made at the first
// call and released with the frame.
pmf_functor<MainFrame>* image_config_listener(MainFrame& frame);

// A size in dialog units of the main frame's font; -1 keeps the default extent.
wxSize frame_dialog_units(const MainFrame& frame, int x, int y);

// A horizontal slider with page size 1; `labelled` shows its value and its limits.
wxSlider* make_config_slider(wxWindow* parent, int id, int value, int min, int max, const wxSize& size, bool labelled);
// A labelled slider of width 100 dialog units, added to `sizer` centred under its caption.
wxSlider* add_labelled_slider(MainFrame& frame, wxWindow* parent, wxSizer* sizer, const wxString& caption, int id,
                              long value, slider_range range);
// Puts a slider in its range and at the value nearest to `value`, raising no event.
void set_slider_range(wxSlider* slider, int min, int max);
void set_slider_value(wxSlider* slider, double value);

// A text field acting on Enter whose focus loss with changed text acts as Enter.
wxTextCtrl* make_config_text(MainFrame& frame, wxWindow* parent, int id, const wxString& value, const wxSize& size,
                             long extra_style = 0, bool forward_focus_loss = true);

// The serial port choice's items "COM0" … "COM9", and selecting the one named `port` (none
// when no item has that name, as for a device path from a file).
wxChoice* make_com_port_choice(wxWindow* parent, int id, const wxSize& size, const wxString& port);
void select_com_port(wxChoice* choice, const wxString& port);

// Selects item `index`, or no item for an index outside the list, raising no event.
void show_choice_index(wxChoice* choice, std::int64_t index);

// Refills a choice with `items`, sized to them; without any it holds `placeholder` alone,
// selected and disabled. False when it got no item.
bool refill_choice(wxChoice* choice, const std::vector<wxString>& items, const wxString& placeholder);

// Choices whose items carry their stored codes.
void append_coded_item(wxChoice* choice, const wxString& text, int code);
// The code of an item; false for an item without one.
bool coded_item(const wxChoice* choice, int item, int& code);
// Selects the first item with `code` unless the selected one has it; false when none has it.
bool select_coded_item(wxChoice* choice, long code);
