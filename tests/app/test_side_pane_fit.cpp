// Every task page and view page of the wired program's main window, shown in its side pane at
// the default window size with a recording open (and the spine task on, so that its pages are
// there): each page needs no more width than the pane gives it, and no control it shows reaches
// past the pane's right edge, so that nothing is clipped and nothing asks for a sideways scroll.
#include "program_window_test.h"

#include "app/main_frame.h"
#include "resources/resource_record.h"
#include "tests/support/gui_test_support.h"

#include <gtest/gtest.h>
#include <wx/notebook.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/statbox.h>

#include <string>

namespace {

class side_pane_fit : public spine_task_window_test {
protected:
    side_pane_fit() : spine_task_window_test("qv_side_pane_fit") {}

    wxWindow* show(wxNotebook* notebook, std::size_t page)
    {
        notebook->SetSelection(page);
        qv_test::flush_events();
        frame->Layout();
        qv_test::flush_events();
        return notebook->GetPage(page);
    }
};

// The width the page's contents ask for: its sizer's minimum, or its own best size without one.
int needed_width(wxWindow* page)
{
    if (wxSizer* sizer = page->GetSizer())
        return sizer->CalcMin().x;
    return page->GetBestSize().x;
}

// The longest line of the window's label.
wxString longest_line(wxWindow* window)
{
    wxString longest;
    for (const wxString& line : wxSplit(window->GetLabel(), '\n', '\0'))
        if (window->GetTextExtent(line).x > window->GetTextExtent(longest).x)
            longest = line;
    return longest;
}

// The windows in `sizer`, at any depth, that need more than `width` with their borders; one line
// each, to tell which of the page's contents asks for the width.
std::string items_wider_than(wxSizer* sizer, int width)
{
    std::string found;
    for (wxSizerItem* item : sizer->GetChildren()) {
        if (!item->IsShown())
            continue;
        if (item->GetSizer() != nullptr) {
            if (item->GetMinSizeWithBorder().x > width)
                found += wxString(item->GetSizer()->GetClassInfo()->GetClassName()).utf8_string() + " needs " +
                         std::to_string(item->GetMinSizeWithBorder().x) + "\n";
            found += items_wider_than(item->GetSizer(), width);
        }
        else if (wxWindow* window = item->GetWindow(); window && item->GetMinSizeWithBorder().x > width)
            found += wxString(window->GetClassInfo()->GetClassName()).utf8_string() + " '" +
                     window->GetLabel().utf8_string() + "' needs " + std::to_string(item->GetMinSizeWithBorder().x) +
                     "\n";
    }
    return found;
}

// The left edge of `window` in the unscrolled client coordinates of `page`, an ancestor, from the
// positions the windows hold (the screen positions that GTK reports put a frame a pixel off).
int left_in_page(wxWindow* page, wxWindow* window)
{
    int x = 0;
    for (; window != page; window = window->GetParent()) {
        x += window->GetPosition().x;
        if (window->GetParent() != page)
            x += window->GetParent()->GetClientAreaOrigin().x;
    }
    if (auto* scrolled = dynamic_cast<wxScrolledWindow*>(page))
        scrolled->CalcUnscrolledPosition(x, 0, &x, nullptr);
    return x;
}

// The shown descendants of `page` whose right edge, in the page's unscrolled coordinates, lies
// past `width`; one line each, with the control's class, label and extent.
std::string controls_past(wxWindow* page, wxWindow* parent, int width)
{
    std::string found;
    for (wxWindow* child : parent->GetChildren()) {
        if (!child->IsShown() || child->IsTopLevel())
            continue;
        if (auto* box = dynamic_cast<wxStaticBox*>(child); box && box->GetTextExtent(longest_line(box)).x > box->GetSize().x)
            found += "wxStaticBox '" + box->GetLabel().utf8_string() + "' has a title wider than the box\n";
        const int left = left_in_page(page, child);
        if (left + child->GetSize().x > width)
            found += wxString(child->GetClassInfo()->GetClassName()).utf8_string() + " '" +
                     child->GetLabel().utf8_string() + "' spans " + std::to_string(left) + " to " +
                     std::to_string(left + child->GetSize().x) + "\n";
        found += controls_past(page, child, width);
    }
    return found;
}

void expect_fits(wxWindow* page, const wxString& caption)
{
    const int pane = page->GetClientSize().x;
    EXPECT_LE(needed_width(page), pane) << caption << " needs more width than the pane's " << pane << ":\n"
                                        << (page->GetSizer() ? items_wider_than(page->GetSizer(), pane / 2) : "");
    EXPECT_EQ(controls_past(page, page, pane), "") << caption << " in a pane " << pane << " wide";
}

TEST_F(side_pane_fit, every_task_page_and_view_page_fits_the_side_pane)
{
    open_phantom();
    for (wxNotebook* notebook : {frame->task_notebook, frame->view_notebook})
        for (std::size_t page = 0; page < notebook->GetPageCount(); ++page)
            expect_fits(show(notebook, page), notebook->GetPageText(page));
}

}  // namespace
