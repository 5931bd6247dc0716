#include "app/side_pane_page.h"

#include "app/pane_text.h"
#include "app/settings_wheel.h"
#include "app/wrapping_layout.h"

#include <wx/anybutton.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/wrapsizer.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

namespace {

int longest_item_width(wxChoice* choice)
{
    int widest = 0;
    for (unsigned k = 0; k < choice->GetCount(); ++k)
        widest = std::max(widest, choice->GetTextExtent(choice->GetString(k)).x);
    return widest;
}

// The width `control` needs to show its text whole.
int width_for_text(wxWindow* control)
{
    // A text field's best width is the toolkit's default, not its value's.
    if (auto* field = dynamic_cast<wxTextCtrl*>(control); field && !field->IsMultiLine())
        return field->GetSizeFromTextSize(field->GetTextExtent(field->GetValue()).x).x;
    if (auto* button = dynamic_cast<wxAnyButton*>(control))
        return exact_fit_width(button);
    return control->GetBestSize().x;
}

// The least width `control` is narrowed to: its text's, and a field's room for a number of a
// few figures even when it is empty, so that it can still be typed in.
int least_width(wxWindow* control)
{
    // What the toolkit asks for a choice's longest item, which its best size may fall short of.
    if (auto* choice = dynamic_cast<wxChoice*>(control))
        return choice->GetSizeFromTextSize(longest_item_width(choice)).x;
    // A control's best size is at least the minimum its page chose.
    const wxSize chosen = control->GetMinSize();
    control->SetMinSize(wxDefaultSize);
    control->InvalidateBestSize();
    const int text = width_for_text(control);
    control->SetMinSize(chosen);
    control->InvalidateBestSize();
    if (auto* field = dynamic_cast<wxTextCtrl*>(control); field && !field->IsMultiLine())
        return std::max(text, field->GetSizeFromTextSize(field->GetTextExtent("00000").x).x);
    return text;
}

// A label this page may break into lines: a plain check box's or text's, not one that wraps
// itself to a width of its own.
bool has_label_to_wrap(wxWindow* control)
{
    if (dynamic_cast<pane_text*>(control) != nullptr || dynamic_cast<pane_check_box*>(control) != nullptr)
        return false;
    return dynamic_cast<wxCheckBox*>(control) != nullptr || dynamic_cast<wxStaticText*>(control) != nullptr;
}

int widest_line(wxWindow* control, const wxString& label)
{
    int widest = 0;
    for (const wxString& line : wxSplit(label, '\n', '\0'))
        widest = std::max(widest, control->GetTextExtent(line).x);
    return widest;
}

void set_label(wxWindow* control, const wxString& label)
{
    control->SetLabel(label);
    control->InvalidateBestSize();
}

// A control's width or label before and after a fitting, and the label as its page set it.
struct fitting {
    wxWindow* control;
    wxSize size_before, size_after;
    wxString label_before, label_after, label_as_set;
};

void show(const fitting& change, bool after)
{
    if (change.label_before.empty())
        change.control->SetMinSize(after ? change.size_after : change.size_before);
    else
        set_label(change.control, after ? change.label_after : change.label_before);
}

// `control` narrowed by `beyond` toward what its text needs, if the page chose it a width
// beyond that (without one, it has what its text needs).
std::optional<fitting> narrowed(wxWindow* control, int beyond)
{
    const wxSize chosen = control->GetMinSize();
    const int least = least_width(control);
    if (chosen.x <= least)
        return std::nullopt;
    return fitting{control, chosen, wxSize(std::max(least, chosen.x - beyond), chosen.y), {}, {}, {}};
}

// The label of `control`, as its page set it (`label`), broken into lines narrower by `beyond`
// than those it shows, if that takes another line.
std::optional<fitting> wrapped(wxWindow* control, const wxString& label, int beyond)
{
    if (!has_label_to_wrap(control))
        return std::nullopt;
    const wxString shown = control->GetLabel();
    const wxString lines = wrapped_label(control, label, widest_line(control, shown) - beyond);
    if (lines.Freq('\n') <= shown.Freq('\n'))
        return std::nullopt;
    return fitting{control, {}, {}, shown, lines, label};
}

} // namespace

int exact_fit_width(wxAnyButton* button)
{
    // A button's best size is at least the toolkit's default button size; what its label and
    // frame need is the best size of an exactly fitting button.
    const long style = button->GetWindowStyleFlag();
    if (style & wxBU_EXACTFIT)
        return button->GetBestSize().x;
    button->SetWindowStyleFlag(style | wxBU_EXACTFIT);
    button->InvalidateBestSize();
    const int width = button->GetBestSize().x;
    button->SetWindowStyleFlag(style);
    button->InvalidateBestSize();
    return width;
}

side_pane_page::side_pane_page(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size,
                               long style, const wxString& name)
    : wxScrolledWindow(parent, id, position, size, style, name)
{
    let_wheel_over_settings_scroll(this);
    // A choice filled or a field set after the last layout: widened while the page shows.
    // A page whose room changed without a layout (its pane was resized, or its scroll bar took
    // more width) gives its widths and lines back first, and one whose sideways bar is no longer
    // needed lets it go. A text set since may need more width than the page has: the page fits
    // again.
    Bind(wxEVT_IDLE, [this](wxIdleEvent& event) {
        event.Skip();
        if (IsShownOnScreen() && (room_changed() || bar_not_needed() || widen_any_control() || needs_fitting_again()))
            Layout();
    });
    // The event of a control destroyed comes up to its page.
    Bind(wxEVT_DESTROY, [this](wxWindowDestroyEvent& event) {
        chosen_sizes.erase(event.GetWindow());
        wrapped_labels.erase(event.GetWindow());
        measured_texts.erase(event.GetWindow());
        event.Skip();
    });
}

bool side_pane_page::ShouldScrollToChildOnFocus(wxWindow*)
{
    return false;
}

bool side_pane_page::Layout()
{
    take_room();
    const bool laid_out = lay_out_in_fitted_area();
    // The layout may have brought a scroll bar that takes room.
    if (take_room())
        lay_out_in_fitted_area();
    // The widening needs the controls' places, and a widened control moves those after it in
    // its row: one at a time, each after a layout.
    while (widen_any_control())
        lay_out_in_fitted_area();
    while (fit_any_control())
        lay_out_in_fitted_area();
    fitted_need = GetSizer() != nullptr ? GetSizer()->CalcMin().x : 0;
    return laid_out;
}

bool side_pane_page::room_changed()
{
    // An overlay scroll bar's indicator takes its width from the client area at some moments and
    // not at others: a page that gave its widths and lines back whenever it got wider would lay
    // itself out anew at each, its height and scroll range changing under the user's wheel. The
    // narrowest client width of the pane's width holds until the pane is resized.
    return GetSize().x != pane_width || GetClientSize().x < room;
}

bool side_pane_page::take_room()
{
    if (!room_changed())
        return false;
    room = GetSize().x != pane_width ? GetClientSize().x : std::min(room, GetClientSize().x);
    pane_width = GetSize().x;
    // Widths taken in a wider page would keep it wider than its pane, sideways scrolled; widths
    // given back and lines taken in a narrower pane would waste the room it has now.
    narrow_back();
    return true;
}

bool side_pane_page::bar_not_needed()
{
    return HasScrollbar(wxHORIZONTAL) && GetSizer() != nullptr && GetSizer()->GetMinSize().x <= width_without_bar;
}

bool side_pane_page::widen_any_control()
{
    // A page that found no room to fit in its pane lets its controls take the width it needs
    // anyway.
    right_edge = std::max(room, fitted_need);
    return widen_controls(this);
}

bool side_pane_page::lay_out_in_fitted_area()
{
    wxSizer* sizer = GetSizer();
    if (sizer == nullptr)
        return wxScrolledWindow::Layout();
    wxSize client = GetClientSize();
    lay_out_to_measure(*sizer, CalcScrolledPosition(wxPoint(0, 0)),
                       std::max(std::min(client.x, room), narrowest_layout_width(*sizer)));
    // An area wider than measured (a control wider than the pane) takes no more lines, so the
    // height measured holds.
    const wxSize needed = sizer->GetMinSize();
    // While the horizontal bar shows, the toolkit counts the vertical one in the client width
    // too (an overlay bar that takes no room without it), so that contents a little wider than
    // that kept the bar for good once a narrower moment had brought it: where they fit the page
    // without the bar, it goes.
    if (!HasScrollbar(wxHORIZONTAL))
        width_without_bar = client.x;
    else if (width_without_bar == 0 || needed.x <= width_without_bar) {
        ShowScrollbars(wxSHOW_SB_NEVER, wxSHOW_SB_DEFAULT);
        width_without_bar = GetClientSize().x;
        if (needed.x <= width_without_bar)
            client.x = width_without_bar;
    }
    const wxSize area(std::max(client.x, needed.x), std::max(client.y, needed.y));
    if (GetVirtualSize() != area) {
        // The scrolled window lays itself out when its area changes: that layout follows here.
        const bool auto_layout = GetAutoLayout();
        SetAutoLayout(false);
        SetVirtualSize(area);
        SetAutoLayout(auto_layout);
    }
    ShowScrollbars(wxSHOW_SB_DEFAULT, wxSHOW_SB_DEFAULT);
    return wxScrolledWindow::Layout();
}

bool side_pane_page::widen_controls(wxWindow* parent)
{
    for (wxWindow* child : parent->GetChildren()) {
        if (child->IsTopLevel() || !child->IsShown())
            continue;
        if (widen_to_its_text(child) || widen_controls(child))
            return true;
    }
    return false;
}

int side_pane_page::room_for(wxWindow* control)
{
    // In a row that wraps, a control too wide for the rest of its line goes to a line of its own,
    // as wide as the row.
    wxSizer* row = control->GetContainingSizer();
    if (dynamic_cast<wxWrapSizer*>(row) != nullptr) {
        const wxSizerItem* item = row->GetItem(control);
        const int sides = ((item->GetFlag() & wxLEFT) ? 1 : 0) + ((item->GetFlag() & wxRIGHT) ? 1 : 0);
        // The row is laid out in the page's client width, which may exceed the room it keeps.
        return row->GetSize().x - sides * item->GetBorder() - std::max(0, GetClientSize().x - room);
    }
    // The borders of the sizers around it are given back after the widening, as they need.
    return right_edge - left_in_page(control);
}

int side_pane_page::left_in_page(wxWindow* control)
{
    // From the places the windows between hold, which the layout has just set: the display
    // server knows no screen positions before the window is shown, and asking it on every idle
    // pass took most of the GUI thread's time while live images came on a busy machine.
    int left = 0;
    for (wxWindow* window = control; window != nullptr && window != this; window = window->GetParent()) {
        left += window->GetPosition().x;
        if (window->GetParent() != nullptr && window->GetParent() != this)
            left += window->GetParent()->GetClientAreaOrigin().x;
    }
    return CalcUnscrolledPosition(wxPoint(left, 0)).x;
}

bool side_pane_page::widen_to_its_text(wxWindow* control)
{
    if (!control->GetChildren().empty())
        return false;
    // Without a width of the page's choosing the control has its best size, unless that is the
    // toolkit's default width of a text field.
    const wxSize chosen = control->GetMinSize();
    const int has = chosen.x > 0 ? chosen.x : control->GetBestSize().x;
    const int wanted = std::min(text_width(control), room_for(control));
    if (wanted <= has)
        return false;
    chosen_sizes.emplace(control, chosen);
    control->SetMinSize(wxSize(wanted, chosen.y));
    // The borders of the sizers around it need room too: what the page then needs beyond its
    // right edge is given back.
    const int beyond = GetSizer() != nullptr ? GetSizer()->CalcMin().x - right_edge : 0;
    if (beyond > 0 && wanted - beyond <= has) {
        control->SetMinSize(chosen);
        return false;
    }
    if (beyond > 0)
        control->SetMinSize(wxSize(wanted - beyond, chosen.y));
    return true;
}

int side_pane_page::text_width(wxWindow* control)
{
    const auto* field = dynamic_cast<wxTextCtrl*>(control);
    const bool single_line_field = field != nullptr && !field->IsMultiLine();
    if (!single_line_field && dynamic_cast<wxAnyButton*>(control) == nullptr)
        return width_for_text(control);
    const wxString text = single_line_field ? field->GetValue() : control->GetLabel();
    // The text's own extent follows the display's resolution and the toolkit's fonts, which
    // change what the text needs while its font keeps its name and size; measuring it lays
    // nothing out.
    const int extent = control->GetTextExtent(text).x;
    const auto known = measured_texts.find(control);
    if (known != measured_texts.end() && known->second.text == text && known->second.font == control->GetFont()
        && known->second.extent == extent)
        return known->second.width;
    const int width = width_for_text(control);
    measured_texts[control] = measured_text{text, control->GetFont(), extent, width};
    return width;
}

int side_pane_page::width_beyond_page()
{
    return GetSizer() != nullptr ? GetSizer()->CalcMin().x - std::min(GetClientSize().x, room) : 0;
}

bool side_pane_page::needs_fitting_again()
{
    // The idle pass runs often while live images come: the contents are measured once here.
    if (GetSizer() == nullptr)
        return false;
    const int needed = GetSizer()->CalcMin().x;
    return needed > std::min(GetClientSize().x, room) && needed != fitted_need;
}

bool side_pane_page::fit_any_control()
{
    // Widths beyond the texts go before any label takes more lines.
    return width_beyond_page() > 0 && (fit_all(false) || fit_all(true));
}

bool side_pane_page::fit_all(bool wrap)
{
    const int needed = GetSizer()->CalcMin().x;
    const int beyond = width_beyond_page();
    std::vector<fitting> changes;
    const std::function<void(wxWindow*)> change_below = [&](wxWindow* parent) {
        for (wxWindow* child : parent->GetChildren()) {
            if (child->IsTopLevel() || !child->IsShown())
                continue;
            if (!child->GetChildren().empty()) {
                change_below(child);
                continue;
            }
            const auto earlier = wrapped_labels.find(child);
            const wxString label = earlier != wrapped_labels.end() && earlier->second.second == child->GetLabel()
                                       ? earlier->second.first
                                       : child->GetLabel();
            if (auto change = wrap ? wrapped(child, label, beyond) : narrowed(child, beyond)) {
                show(*change, true);
                changes.push_back(*change);
            }
        }
    };
    change_below(this);
    if (GetSizer()->CalcMin().x >= needed) {
        for (const fitting& change : changes)
            show(change, false);
        return false;
    }
    for (const fitting& change : changes) {
        const int fitted = GetSizer()->CalcMin().x;
        show(change, false);
        if (GetSizer()->CalcMin().x <= fitted)
            continue;
        show(change, true);
        if (wrap)
            wrapped_labels.insert_or_assign(change.control, std::make_pair(change.label_as_set, change.label_after));
        else
            chosen_sizes.emplace(change.control, change.size_before);
    }
    return true;
}

void side_pane_page::narrow_back()
{
    for (const auto& [control, chosen] : chosen_sizes)
        control->SetMinSize(chosen);
    chosen_sizes.clear();
    // A label the page set since is the page's own.
    for (const auto& [control, label] : wrapped_labels)
        if (control->GetLabel() == label.second)
            set_label(control, label.first);
    wrapped_labels.clear();
    fitted_need = 0;
}
