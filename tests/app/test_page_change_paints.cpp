// Changes of page in the wired program's main window, with a recording open and the Spine task
// on: no window of the main window paints while either notebook changes its page (the toolkit
// lays the notebook's tab row out after the change; a paint in the middle drew the tab of a page
// that had been out of sight at no size), and the views the new page shows paint once the change
// is done.
#include "program_window_test.h"

#include "app/main_frame.h"
#include "tests/support/gui_test_support.h"
#include "view_pages/view_page_plan.h"

#include <gtest/gtest.h>
#include <wx/notebook.h>
#include <wx/stopwatch.h>
#include <wx/utils.h>

#include <map>
#include <string>

namespace {

class page_change_paints : public spine_task_window_test {
protected:
    page_change_paints() : spine_task_window_test("qv_page_change_paints") {}

    // Counts the paints of `window` and of every window below it, by window.
    void count_paints(wxWindow* window)
    {
        window->Bind(wxEVT_PAINT, [this, window](wxPaintEvent& event) {
            ++paints[window];
            event.Skip();
        });
        for (wxWindow* child : window->GetChildren())
            if (!child->IsTopLevel())
                count_paints(child);
    }

    int all_paints() const
    {
        int total = 0;
        for (const auto& [window, count] : paints)
            total += count;
        return total;
    }

    // The windows that painted since `before`, one line each.
    std::string painted_since(const std::map<wxWindow*, int>& before) const
    {
        std::string found;
        for (const auto& [window, count] : paints) {
            const auto was = before.find(window);
            if (count > (was == before.end() ? 0 : was->second))
                found += wxString(window->GetClassInfo()->GetClassName()).utf8_string() + " '" +
                         window->GetName().utf8_string() + "'\n";
        }
        return found;
    }

    // True once `window` has painted more than `before` times, within two seconds.
    bool paints_within_a_while(wxWindow* window, int before)
    {
        wxStopWatch watch;
        while (paints[window] <= before && watch.Time() < 2000) {
            qv_test::flush_events();
            wxMilliSleep(5);
        }
        return paints[window] > before;
    }

    std::map<wxWindow*, int> paints;
};

TEST_F(page_change_paints, nothing_paints_while_a_notebook_changes_its_page_and_the_views_paint_after)
{
    open_phantom();
    count_paints(frame);
    for (wxNotebook* notebook : {frame->task_notebook, frame->view_notebook}) {
        const std::string which = notebook == frame->task_notebook ? "task" : "view";
        const int pages = static_cast<int>(notebook->GetPageCount());
        for (int page = 1; page <= pages; ++page) {
            const int shown = page % pages;  // every page, and back to the first
            const std::map<wxWindow*, int> before = paints;
            const int centre_paints = paints[frame->centre_window];
            notebook->SetSelection(static_cast<std::size_t>(shown));
            EXPECT_EQ(painted_since(before), "")
                << "painted while the " << which << " notebook changed to page " << shown << " '"
                << notebook->GetPageText(static_cast<std::size_t>(shown)).utf8_string() << "'";
            if (notebook == frame->view_notebook && shown != view_page::blank &&
                notebook->GetSelection() == shown)
                EXPECT_TRUE(paints_within_a_while(frame->centre_window, centre_paints))
                    << "the lower view did not paint after the view page " << shown << " came";
            qv_test::flush_events();
        }
    }
    EXPECT_GT(all_paints(), 0);
}

}  // namespace
