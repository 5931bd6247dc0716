/*
 * Saves text by way of a neighbouring .tmp file, which is removed again if any step fails.
 */
#include "segmentation/replace_file.h"

#include <wx/ffile.h>
#include <wx/filefn.h>
#include <wx/log.h>

bool replace_file_with(const wxString& path, const wxString& text, const wxString& what)
{
    const wxString temporary = path + ".tmp";
    bool written = false;
    {
        wxFFile file(temporary, "wb");
        if (file.IsOpened()) {
            const wxScopedCharBuffer utf8 = text.utf8_str();
            written = file.Write(utf8.data(), utf8.length()) == utf8.length();
            // Closing flushes buffered data and can itself fail; Close() stands first so that it
            // runs even after a short write.
            written = file.Close() && written;
        }
    }
    if (written && wxRenameFile(temporary, path, true))
        return true;
    wxLogError("Unable to write the %s \"%s\".", what, path);
    if (wxFileExists(temporary))
        wxRemoveFile(temporary);
    return false;
}
