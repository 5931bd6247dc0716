// Ctrl+PgDn and Ctrl+PgUp, pressed as a user does (real key events of the display server) with
// the focus in a field of the shown page, step each notebook of the wired program to the nearest
// page in their direction that is not refused, past the refused ones, and leave the field as it
// was (a spin control of the toolkit takes those keys as a jump to its limits).
#include "program_window_test.h"

#include "app/main_frame.h"
#include "tests/support/gui_test_support.h"

#include <gtest/gtest.h>
#include <wx/combobox.h>
#include <wx/notebook.h>
#include <wx/slider.h>
#include <wx/spinctrl.h>
#include <wx/stopwatch.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include <set>
#include <string>

namespace {

bool is_field(wxWindow* window)
{
    return dynamic_cast<wxTextCtrl*>(window) || dynamic_cast<wxSpinCtrl*>(window) ||
           dynamic_cast<wxSpinCtrlDouble*>(window) || dynamic_cast<wxComboBox*>(window);
}

// The first shown, enabled field within `parent`, or else its first control that takes the focus.
wxWindow* first_field(wxWindow* parent, bool fields_only)
{
    for (wxWindow* child : parent->GetChildren()) {
        if (!child->IsShown() || !child->IsEnabled() || child->IsTopLevel())
            continue;
        if (fields_only ? is_field(child) : child->AcceptsFocus())
            return child;
        if (wxWindow* found = first_field(child, fields_only))
            return found;
    }
    return nullptr;
}

// What the field holds, to see that the keys left it alone.
wxString value_of(wxWindow* field)
{
    if (auto* slider = dynamic_cast<wxSlider*>(field))
        return wxString::Format("%d", slider->GetValue());
    if (auto* spin = dynamic_cast<wxSpinCtrl*>(field))
        return wxString::Format("%d", spin->GetValue());
    if (auto* spin = dynamic_cast<wxSpinCtrlDouble*>(field))
        return wxString::Format("%g", spin->GetValue());
    if (auto* text = dynamic_cast<wxTextCtrl*>(field))
        return text->GetValue();
    if (auto* combo = dynamic_cast<wxComboBox*>(field))
        return combo->GetValue();
    return {};
}

bool refused(wxNotebook* notebook, int page)
{
    return !notebook->GetPage(static_cast<std::size_t>(page))->IsThisEnabled();
}

// The nearest page from `page` in the direction `step` that is not refused, or `page`.
int expected_step(wxNotebook* notebook, int page, int step)
{
    for (int next = page + step; next >= 0 && next < static_cast<int>(notebook->GetPageCount()); next += step)
        if (!refused(notebook, next))
            return next;
    return page;
}

class page_keys : public spine_task_window_test {
protected:
    page_keys() : spine_task_window_test("qv_page_keys") {}

    // Shows `page`, puts the focus in its field and presses Ctrl with PgDn (`step` 1) or PgUp
    // (-1); returns the page then shown.
    int press_from(wxNotebook* notebook, int page, int step)
    {
        const std::string title = notebook->GetPageText(static_cast<std::size_t>(page)).utf8_string();
        notebook->SetSelection(static_cast<std::size_t>(page));
        qv_test::flush_events();
        wxWindow* shown = notebook->GetPage(static_cast<std::size_t>(page));
        wxWindow* field = first_field(shown, true);
        if (field == nullptr)
            field = first_field(shown, false);
        if (field == nullptr)
            field = notebook;
        field->SetFocus();
        wxStopWatch focusing;
        while (wxWindow::FindFocus() != field && focusing.Time() < 2000) {
            qv_test::flush_events();
            wxMilliSleep(5);
        }
        EXPECT_EQ(wxWindow::FindFocus(), field) << title << ": the focus did not go to its field";
        const wxString before = value_of(field);
        wxUIActionSimulator user;
        user.Char(step > 0 ? WXK_PAGEDOWN : WXK_PAGEUP, wxMOD_CONTROL);
        const int expected = expected_step(notebook, page, step);
        wxStopWatch watch;
        while (notebook->GetSelection() != expected && watch.Time() < 2000) {
            qv_test::flush_events();
            wxMilliSleep(5);
        }
        qv_test::flush_events();
        EXPECT_EQ(notebook->GetSelection(), expected)
            << (step > 0 ? "Ctrl+PgDn" : "Ctrl+PgUp") << " from " << title << " with the focus in "
            << field->GetClassInfo()->GetClassName();
        EXPECT_EQ(value_of(field), before) << title << ": the keys changed its field";
        return notebook->GetSelection();
    }

    // Presses both keys from every page not refused; returns the pages reached.
    std::set<int> step_through(wxNotebook* notebook)
    {
        std::set<int> reached;
        for (int page = 0; page < static_cast<int>(notebook->GetPageCount()); ++page) {
            if (refused(notebook, page))
                continue;
            reached.insert(press_from(notebook, page, 1));
            reached.insert(press_from(notebook, page, -1));
        }
        return reached;
    }

    // The pages of `notebook` that are not refused.
    static std::set<int> open_pages(wxNotebook* notebook)
    {
        std::set<int> open;
        for (int page = 0; page < static_cast<int>(notebook->GetPageCount()); ++page)
            if (!refused(notebook, page))
                open.insert(page);
        return open;
    }

    // Whether a refused page lies between two open ones: what the toolkit's own step stopped at.
    static bool refused_page_between_open_ones(wxNotebook* notebook)
    {
        const std::set<int> open = open_pages(notebook);
        for (int page = 0; page < static_cast<int>(notebook->GetPageCount()); ++page)
            if (refused(notebook, page) && !open.empty() && *open.begin() < page && *open.rbegin() > page)
                return true;
        return false;
    }
};

TEST_F(page_keys, step_over_refused_pages_in_both_notebooks_from_a_field_of_every_page)
{
    open_phantom();
    // The pointer rests on the window, whose field then has the display server's key focus.
    wxUIActionSimulator user;
    user.MouseMove(frame->GetScreenRect().GetPosition() + wxPoint(frame->GetSize().x / 2, 10));
    frame->Raise();
    qv_test::flush_events();
    // Without RF data the RF page, between the Thickness and Spine view pages, is refused.
    ASSERT_TRUE(refused_page_between_open_ones(frame->view_notebook));
    for (wxNotebook* notebook : {frame->task_notebook, frame->view_notebook})
        EXPECT_EQ(step_through(notebook), open_pages(notebook));
}

} // namespace
