#pragma once
// Writing a whole text file so that a failed write keeps the old one.
#include <wx/string.h>

// Writes `text` as UTF-8 beside `path` and renames it over the file only when complete. False,
// with "Unable to write the <what> ..." logged and no file changed, when that fails.
bool replace_file_with(const wxString& path, const wxString& text, const wxString& what);
