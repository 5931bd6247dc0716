#pragma once
// Whether a file could be written, learned without changing anything on disk: an existing
// file is opened for appending (never truncated); for a missing one, the temporary file a save
// would write beside it is created and removed again.
#include <initializer_list>

#include <wx/string.h>

bool can_write_file(const wxString& path);

// Checks every given path; logs "Error opening file for writing.\n" and gives false when
// one of them cannot be written.
bool can_write_files(std::initializer_list<wxString> paths);
