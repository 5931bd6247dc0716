#pragma once
// The data files an open line lists: every file under a folder whose name matches a
// wildcard pattern, hidden ones included, each sub-folder's files (in name order) before
// the folder's own. Symlinked folders are not followed, so a link loop cannot hang a run.
#include <wx/string.h>

#include <vector>

std::vector<wxString> find_script_files(const wxString& folder, const wxString& pattern);

// Whether `folder` names an existing folder. A name holding a NUL character names none: the
// system would read it only up to that character, and a walk would reopen one folder forever.
bool script_folder_exists(const wxString& folder);
