#include "app/side_pane_page.h"

#include "app/settings_wheel.h"
#include "app/wrapping_layout.h"

#include <wx/anybutton.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/wrapsizer.h>

#include <algorithm>

namespace {

// The room a page leaves on its right: the margin its sizers give its controls.
constexpr int right_margin = 5;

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
    // A page that became narrower without a layout (its scroll bar appeared) gives its widths
    // back first, and one whose sideways bar is no longer needed lets it go.
    Bind(wxEVT_IDLE, [this](wxIdleEvent& event) {
        event.Skip();
        if (IsShownOnScreen() && (GetClientSize().x < widened_in || bar_not_needed() || widen_any_control()))
            Layout();
    });
    // The event of a control destroyed comes up to its page.
    Bind(wxEVT_DESTROY, [this](wxWindowDestroyEvent& event) {
        chosen_sizes.erase(event.GetWindow());
        event.Skip();
    });
}

bool side_pane_page::ShouldScrollToChildOnFocus(wxWindow*)
{
    return false;
}

bool side_pane_page::Layout()
{
    const bool laid_out = lay_out_in_fitted_area();
    // Widths taken in a wider page would keep it wider than its pane, sideways scrolled.
    if (GetClientSize().x < widened_in) {
        narrow_back();
        lay_out_in_fitted_area();
    }
    widened_in = GetClientSize().x;
    // The widening needs the controls' places, and a widened control moves those after it in
    // its row: one at a time, each after a layout.
    while (widen_any_control())
        lay_out_in_fitted_area();
    return laid_out;
}

bool side_pane_page::bar_not_needed()
{
    return HasScrollbar(wxHORIZONTAL) && GetSizer() != nullptr && GetSizer()->GetMinSize().x <= width_without_bar;
}

bool side_pane_page::widen_any_control()
{
    right_edge = GetClientSize().x;
    wxSizer* sizer = GetSizer();
    if (sizer == nullptr)
        return widen_controls(this);
    // The widths taken so far count as the page's own only up to the pane: taken in a page
    // wider than it now is, they would widen it further at each pass.
    std::map<wxWindow*, wxSize> widened;
    for (const auto& [control, chosen] : chosen_sizes) {
        widened.emplace(control, control->GetMinSize());
        control->SetMinSize(chosen);
    }
    right_edge = std::max(right_edge, sizer->CalcMin().x);
    for (const auto& [control, size] : widened)
        control->SetMinSize(size);
    return widen_controls(this);
}

bool side_pane_page::lay_out_in_fitted_area()
{
    wxSizer* sizer = GetSizer();
    if (sizer == nullptr)
        return wxScrolledWindow::Layout();
    wxSize client = GetClientSize();
    lay_out_to_measure(*sizer, CalcScrolledPosition(wxPoint(0, 0)), std::max(client.x, narrowest_layout_width(*sizer)));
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
        return row->GetSize().x - sides * item->GetBorder();
    }
    return right_edge - right_margin - left_in_page(control);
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
    const int wanted = std::min(width_for_text(control), room_for(control));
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

void side_pane_page::narrow_back()
{
    for (const auto& [control, chosen] : chosen_sizes)
        control->SetMinSize(chosen);
    chosen_sizes.clear();
}
