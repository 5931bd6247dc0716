/*
 * Builds a list of matching files by walking down a folder tree and returns the paths as text in
 * one flat vector. Each level is read to the end and sorted before the walk goes deeper, so the
 * result does not depend on the order in which the system hands out entries.
 */
#include "script/script_file_walk.h"

#include <wx/filefn.h>
#include <wx/filename.h>

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

wxString text_of(const fs::path& path) { return wxString::FromUTF8(path.string()); }

void walk(const fs::path& folder, const wxString& pattern, std::vector<wxString>& found)
{
    std::vector<fs::path> folders;
    std::vector<fs::path> files;
    std::error_code error;
    // An error on opening or advancing ends this folder quietly; the entries read before it still
    // count.
    for (fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, error), end;
         !error && it != end; it.increment(error)) {
        const fs::directory_entry& entry = *it;
        std::error_code ignored;
        if (entry.is_directory(ignored)) {
            // A linked folder still takes this branch, so its name is not tried against the
            // pattern either.
            if (!entry.is_symlink(ignored))
                folders.push_back(entry.path());
        } else if (wxMatchWild(pattern, text_of(entry.path().filename()), false)) {
            files.push_back(entry.path());
        }
    }
    std::sort(folders.begin(), folders.end());
    std::sort(files.begin(), files.end());
    for (const fs::path& sub : folders)
        walk(sub, pattern, found);
    for (const fs::path& file : files)
        found.push_back(text_of(file));
}

}  // namespace

bool script_folder_exists(const wxString& folder)
{
    return folder.find(wxUniChar(0)) == wxString::npos && wxFileName::DirExists(folder);
}

std::vector<wxString> find_script_files(const wxString& folder, const wxString& pattern)
{
    std::vector<wxString> found;
    if (!script_folder_exists(folder))
        return found;
    walk(fs::path(folder.utf8_string()), pattern, found);
    return found;
}
