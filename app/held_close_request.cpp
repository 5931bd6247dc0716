#include "app/held_close_request.h"

#include <wx/toplevel.h>

#include <gtk/gtk.h>

namespace {

gboolean on_event(GtkWidget*, GdkEvent* event, gpointer keeper)
{
    if (event->type == GDK_DELETE)
        static_cast<held_close_request*>(keeper)->close_requested();
    return FALSE;  // every event goes on to the toolkit as before
}

} // namespace

held_close_request::held_close_request(wxTopLevelWindow& window) : window(window)
{
    // The generic "event" signal comes before the toolkit's own handler of the close request.
    handler = g_signal_connect(window.GetHandle(), "event", G_CALLBACK(on_event), this);
}

held_close_request::~held_close_request()
{
    g_signal_handler_disconnect(window.GetHandle(), handler);
}

void held_close_request::close_requested()
{
    if (!window.IsEnabled())
        held = true;
}

void held_close_request::window_enabled()
{
    if (held)
        window.CallAfter([this] { close_when_enabled(); });
}

// Disabled again before the loop came round (a second progress box): the next enabling closes.
void held_close_request::close_when_enabled()
{
    if (!held || !window.IsEnabled())
        return;
    held = false;
    window.Close();
}
