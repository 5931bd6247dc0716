#include "app/tab_arrows.h"

#include <wx/notebook.h>
#include <wx/toplevel.h>

#include <gtk/gtk.h>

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

// Whether the focus is on `notebook` or within one of its pages.
bool focus_within(wxNotebook* notebook)
{
    for (wxWindow* window = wxWindow::FindFocus(); window != nullptr && !window->IsTopLevel();
         window = window->GetParent())
        if (window == notebook)
            return true;
    return false;
}

// The step of Ctrl+PgDn (1) or Ctrl+PgUp (-1), or 0 for any other key.
int page_key_step(const wxKeyEvent& event)
{
    if (event.GetModifiers() != wxMOD_CONTROL)
        return 0;
    switch (event.GetKeyCode()) {
    case WXK_PAGEDOWN:
    case WXK_NUMPAD_PAGEDOWN:
        return 1;
    case WXK_PAGEUP:
    case WXK_NUMPAD_PAGEUP:
        return -1;
    default:
        return 0;
    }
}

// The toolkit's sliders take Ctrl+PgUp/PgDn as a page step of their own, before
// the window hears the key: without those bindings the key reaches the window like any other.
void leave_page_keys_to_the_window()
{
    static bool left = false;
    if (left)
        return;
    left = true;
    auto* scale_class = static_cast<GObjectClass*>(g_type_class_ref(GTK_TYPE_SCALE));
    GtkBindingSet* bindings = gtk_binding_set_by_class(scale_class);
    for (guint key : {GDK_KEY_Page_Up, GDK_KEY_Page_Down, GDK_KEY_KP_Page_Up, GDK_KEY_KP_Page_Down})
        gtk_binding_entry_remove(bindings, key, GDK_CONTROL_MASK);
    g_type_class_unref(scale_class);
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
    leave_page_keys_to_the_window();
    // Taken at the window before the focused control sees the key: the toolkit's notebook steps
    // one page (and stops at a refused one), and a spin control would take Ctrl+PgUp/PgDn as a
    // jump to its limits.
    wxGetTopLevelParent(notebook)->Bind(wxEVT_CHAR_HOOK, [notebook](wxKeyEvent& event) {
        const int step = page_key_step(event);
        if (step == 0 || !focus_within(notebook)) {
            event.Skip();
            return;
        }
        const int page = next_open_page(notebook, step);
        if (page != wxNOT_FOUND)
            notebook->SetSelection(static_cast<std::size_t>(page));
    });
}
