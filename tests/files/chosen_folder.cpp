/*
 * Waits for the GTK folder chooser to show the wanted path before accepting the dialog, then
 * reports whether the dialog ended on that path.
 */
#include "tests/files/file_menu_dialogs.h"

#ifdef __WXGTK__
#include <gtk/gtk.h>
#endif

bool accept_chosen_folder(wxDirDialog* dialog, const wxString& path)
{
#ifdef __WXGTK__
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog->GetHandle());
    const auto chooser_shows_path = [&] {
        gchar* shown = gtk_file_chooser_get_filename(chooser);
        const bool same = shown != nullptr && wxString::FromUTF8(shown) == path;
        g_free(shown);
        return same;
    };
    settle(chooser_shows_path);
    // Waiting may end without the path appearing, so it is checked again.
    if (!chooser_shows_path())
        return false;
    dialog->GTKOnAccept();
#endif
    return dialog->GetPath() == path;
}
