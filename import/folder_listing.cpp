/*
 * Both listings rest on one reader of a single folder that returns full paths; the tree walk asks
 * it for the subfolders at each step.
 */
#include "import/folder_listing.h"

#include <wx/dir.h>
#include <wx/filename.h>

#include <algorithm>

namespace {

std::vector<wxString> entries(const wxString& folder, int kind)
{
    std::vector<wxString> names;
    wxDir dir(folder);
    // An unreadable folder gives an empty list, just as an empty one does.
    if (!dir.IsOpened())
        return names;
    wxString name;
    // `kind` never holds wxDIR_HIDDEN, which is what leaves hidden entries out.
    for (bool more = dir.GetFirst(&name, wxEmptyString, kind); more; more = dir.GetNext(&name))
        names.push_back(wxFileName(folder, name).GetFullPath());
    std::sort(names.begin(), names.end());
    return names;
}

void add_tree(const wxString& folder, std::vector<wxString>& folders, int depth)
{
    folders.push_back(folder);
    // Bounded against links that loop back.
    if (depth > 32)
        return;
    for (const wxString& sub : entries(folder, wxDIR_DIRS))
        add_tree(sub, folders, depth + 1);
}

} // namespace

std::vector<wxString> sorted_folder_files(const wxString& folder)
{
    return entries(folder, wxDIR_FILES);
}

std::vector<wxString> sorted_folder_tree(const wxString& folder)
{
    std::vector<wxString> folders;
    add_tree(folder, folders, 0);
    // The walk's order is not string order: it visits "a/b" before "a-b", while '-' sorts before
    // '/'.
    std::sort(folders.begin(), folders.end());
    return folders;
}
