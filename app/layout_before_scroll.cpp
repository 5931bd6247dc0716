/*
 * Makes GTK settle pending size requests before a notebook page scrolls: one handler is bound to
 * the eight scroll events of each page that is a wxScrolledWindow, and it has the page's top-level
 * window laid out before the event goes on to the scroll helper, which moves the contents.
 */
#include "app/layout_before_scroll.h"

#include <wx/notebook.h>
#include <wx/scrolwin.h>

#include <gtk/gtk.h>

namespace {

void lay_out_pending_sizes(wxScrollWinEvent& event)
{
    // The scroll helper handles the event after the window's own handlers.
    event.Skip();
    auto* page = static_cast<wxWindow*>(event.GetEventObject());
    if (page == nullptr || !page->IsShownOnScreen())
        return;
    GtkWidget* toplevel = gtk_widget_get_toplevel(static_cast<GtkWidget*>(page->GetHandle()));
    if (GTK_IS_WINDOW(toplevel))
        gtk_container_check_resize(GTK_CONTAINER(toplevel));
}

} // namespace

void lay_out_before_each_scroll(wxNotebook* notebook)
{
    // Only the pages present at the call are bound, so call this after the pages are created.
    for (std::size_t index = 0; index < notebook->GetPageCount(); ++index) {
        auto* page = dynamic_cast<wxScrolledWindow*>(notebook->GetPage(index));
        if (page == nullptr)
            continue;
        for (const wxEventTypeTag<wxScrollWinEvent>& type : {wxEVT_SCROLLWIN_TOP, wxEVT_SCROLLWIN_BOTTOM, wxEVT_SCROLLWIN_LINEUP,
                                                                 wxEVT_SCROLLWIN_LINEDOWN, wxEVT_SCROLLWIN_PAGEUP, wxEVT_SCROLLWIN_PAGEDOWN,
                                                                 wxEVT_SCROLLWIN_THUMBTRACK, wxEVT_SCROLLWIN_THUMBRELEASE})
            page->Bind(type, lay_out_pending_sizes);
    }
}
