#pragma once
// Sorted listings of folders, hidden entries left out.
#include <wx/string.h>

#include <vector>

// Full paths of the files (no folders) of `folder`, sorted by name.
std::vector<wxString> sorted_folder_files(const wxString& folder);
// `folder` and every folder below it at any depth, sorted by name.
std::vector<wxString> sorted_folder_tree(const wxString& folder);
