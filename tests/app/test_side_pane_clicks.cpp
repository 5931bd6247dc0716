// A click lands where it is pressed: on every scrolled task page and view page of the wired
// program, with a recording open, the pointer is pressed and released (real pointer events of
// the display server) on the page's lowest button, shown only in part at the page's lower edge
// where the page scrolls, and the button's handler runs once.
#include "program_window_test.h"

#include "app/main_frame.h"
#include "tests/support/gui_test_support.h"

#include <gtest/gtest.h>
#include <wx/anybutton.h>
#include <wx/notebook.h>
#include <wx/pickerbase.h>
#include <wx/scrolwin.h>
#include <wx/stopwatch.h>
#include <wx/tglbtn.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

// The top and bottom of `window` in the unscrolled coordinates of `page`, an ancestor.
int top_in_page(wxScrolledWindow* page, wxWindow* window)
{
    const wxPoint client = page->ScreenToClient(window->GetScreenPosition());
    return page->CalcUnscrolledPosition(client).y;
}

// The shown, enabled button of `page` whose bottom lies lowest; a colour picker's button
// (which opens the toolkit's own dialog) is not one of the page's buttons.
wxAnyButton* lowest_button(wxScrolledWindow* page, wxWindow* parent, wxAnyButton* lowest = nullptr)
{
    for (wxWindow* child : parent->GetChildren()) {
        if (!child->IsShown() || child->IsTopLevel() || dynamic_cast<wxPickerBase*>(child))
            continue;
        if (auto* button = dynamic_cast<wxAnyButton*>(child); button && button->IsEnabled()) {
            const int bottom = top_in_page(page, button) + button->GetSize().y;
            if (lowest == nullptr || bottom > top_in_page(page, lowest) + lowest->GetSize().y)
                lowest = button;
        }
        lowest = lowest_button(page, child, lowest);
    }
    return lowest;
}

class side_pane_clicks : public spine_task_window_test, public ::testing::WithParamInterface<side_notebook> {
protected:
    side_pane_clicks() : spine_task_window_test("qv_side_pane_clicks") {}

    // Scrolls `page` from its top down just far enough that the upper part of `button` shows at
    // the page's lower edge (nothing when it shows whole from the top); returns the point of the
    // screen to press: on what shows of the button, clear of the page's edge, where the
    // toolkit's scroll bars appear under the pointer.
    wxPoint bring_into_view(wxScrolledWindow* page, wxAnyButton* button)
    {
        constexpr int clear_of_edge = 18;
        page->Scroll(0, 0);
        qv_test::flush_events();
        int unit_x = 0, unit_y = 0;
        page->GetScrollPixelsPerUnit(&unit_x, &unit_y);
        const int view = page->GetClientSize().y;
        const int top = top_in_page(page, button);
        const int height = button->GetSize().y;
        if (unit_y > 0 && top + height > view - clear_of_edge) {
            const int pressed_below_view = top + std::min(height / 2, 10) + clear_of_edge - view;
            page->Scroll(0, (pressed_below_view + unit_y - 1) / unit_y);
            qv_test::flush_events();
        }
        const wxRect area = button->GetScreenRect();
        const int bottom = page->GetScreenPosition().y + view - clear_of_edge;
        return {area.x + area.width / 2, std::min(area.y + area.height / 2, bottom)};
    }

    // Presses and releases the pointer at `point`, as a user does, giving the page time to act
    // on the press (to take the focus) before the release; returns the handler's runs.
    int click_counting(wxAnyButton* button, const wxPoint& point)
    {
        int runs = 0;
        const auto count = [&runs](wxCommandEvent&) { ++runs; };
        button->Bind(wxEVT_BUTTON, count);
        button->Bind(wxEVT_TOGGLEBUTTON, count);
        wxUIActionSimulator user;
        user.MouseMove(point);
        qv_test::flush_events();
        user.MouseDown();
        for (int i = 0; i < 10; ++i) {
            qv_test::flush_events();
            wxMilliSleep(10);
        }
        user.MouseUp();
        wxStopWatch watch;
        while (runs == 0 && watch.Time() < 2000) {
            qv_test::flush_events();
            wxMilliSleep(10);
        }
        qv_test::flush_events();
        button->Unbind(wxEVT_BUTTON, count);
        button->Unbind(wxEVT_TOGGLEBUTTON, count);
        return runs;
    }
};

TEST_P(side_pane_clicks, the_lowest_button_of_every_scrolled_page_takes_one_click)
{
    open_phantom();
    int pages_clicked = 0;
    wxNotebook* notebook = notebook_of(GetParam());
    for (std::size_t k = 0; k < notebook->GetPageCount(); ++k) {
        const std::string title = notebook->GetPageText(k).utf8_string();
        wxScrolledWindow* page = show_page(notebook, k);
        if (page == nullptr)
            continue;
        wxAnyButton* button = lowest_button(page, page);
        if (button == nullptr)
            continue;
        frame->SetFocus();  // the press moves the focus to the button, as a first click does
        qv_test::flush_events();
        const wxPoint point = bring_into_view(page, button);
        const int scrolled = page->GetViewStart().y;
        const wxRect shown = button->GetScreenRect();
        const wxRect view(page->GetScreenPosition(), page->GetClientSize());
        EXPECT_EQ(click_counting(button, point), 1)
            << title << ": '" << button->GetLabel().utf8_string() << "' at " << shown.x << ", " << shown.y << " ("
            << shown.width << " x " << shown.height << ") pressed at " << point.x << ", " << point.y
            << " in the page's view at " << view.x << ", " << view.y << " (" << view.width << " x " << view.height
            << ") scrolled to " << scrolled;
        EXPECT_EQ(page->GetViewStart().y, scrolled) << title << " scrolled on the click";
        ++pages_clicked;
    }
    std::printf("%d pages clicked\n", pages_clicked);
    // The pages with an enabled button: 13 task pages and 6 view pages today.
    EXPECT_GE(pages_clicked, GetParam() == side_notebook::task_pages ? 13 : 6);
}

INSTANTIATE_TEST_SUITE_P(notebooks, side_pane_clicks,
                         ::testing::Values(side_notebook::task_pages, side_notebook::view_pages), side_notebook_name);

}  // namespace
