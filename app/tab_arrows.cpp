#include "app/tab_arrows.h"

#include <wx/notebook.h>

namespace {

enum class arrow { none, backward, forward };

// The pages whose tabs show at height `y` of the notebook, as the first and last found, with the
// left edge of the first and the right edge of the last.
struct shown_tabs {
    int first = wxNOT_FOUND, last = wxNOT_FOUND;
    int left = 0, right = 0;
};

shown_tabs tabs_at_height(wxNotebook* notebook, int y)
{
    shown_tabs tabs;
    for (int x = 0; x < notebook->GetSize().x; ++x) {
        const int page = notebook->HitTest(wxPoint(x, y));
        if (page == wxNOT_FOUND)
            continue;
        if (tabs.first == wxNOT_FOUND) {
            tabs.first = page;
            tabs.left = x;
        }
        tabs.last = page;
        tabs.right = x;
    }
    return tabs;
}

// The arrow under `point`: beside the shown tabs, with pages beyond them on that side.
arrow arrow_at(wxNotebook* notebook, const wxPoint& point)
{
    if (notebook->HitTest(point) != wxNOT_FOUND)
        return arrow::none;
    const shown_tabs tabs = tabs_at_height(notebook, point.y);
    if (tabs.first == wxNOT_FOUND)
        return arrow::none;
    if (point.x > tabs.right && tabs.last + 1 < static_cast<int>(notebook->GetPageCount()))
        return arrow::forward;
    if (point.x < tabs.left && tabs.first > 0)
        return arrow::backward;
    return arrow::none;
}

// The nearest page from the shown one in the direction `step` that is not refused, or
// wxNOT_FOUND.
int next_open_page(wxNotebook* notebook, int step)
{
    const int pages = static_cast<int>(notebook->GetPageCount());
    for (int page = notebook->GetSelection() + step; page >= 0 && page < pages; page += step)
        if (notebook->GetPage(static_cast<std::size_t>(page))->IsThisEnabled())
            return page;
    return wxNOT_FOUND;
}

} // namespace

void let_tab_arrows_pass_refused_pages(wxNotebook* notebook)
{
    notebook->Bind(wxEVT_LEFT_DOWN, [notebook](wxMouseEvent& event) {
        const arrow pressed = arrow_at(notebook, event.GetPosition());
        if (pressed == arrow::none) {
            event.Skip();
            return;
        }
        // The press is the arrow's whether or not a page lies that way: the toolkit's own step
        // would stop at the refused page again.
        const int page = next_open_page(notebook, pressed == arrow::forward ? 1 : -1);
        if (page != wxNOT_FOUND)
            notebook->SetSelection(static_cast<std::size_t>(page));
    });
}
