/*
 * Finds the scanner's preset files for a probe and interprets its version text. A probe name
 * becomes a stem, the stem a wildcard pattern, and the pattern selects files in the AdvSet folder;
 * terason_preset_name turns a file name found there into the name to load.
 */
#include "acquisition/terason_presets.h"

#include <wx/dir.h>

wxString terason_probe_stem(wxString name)
{
    if (name.StartsWith("5C2"))
        name[0] = '4';
    if (name.StartsWith("12L5"))
        name[1] = '0';
    // Cut last, because the prefix tests need the full name: "5C2" becomes "4C2" and then "4C".
    if (!name.empty())
        name.RemoveLast();
    return name;
}

wxString terason_preset_pattern(const wxString& stem)
{
    return wxString::Format("* Medium * %s*.uas", stem);
}

wxString terason_preset_name(const wxString& file_name)
{
    const int cut = file_name.Find(" Medium");
    return cut == wxNOT_FOUND ? file_name : file_name.Left(static_cast<size_t>(cut));
}

std::vector<wxFileName> terason_preset_files(const wxString& settings_path, const wxString& stem)
{
    std::vector<wxFileName> files;
    wxFileName folder = wxFileName::DirName(settings_path);
    folder.AppendDir("AdvSet");
    const wxString folder_path = folder.GetPath();
    // Tested before wxDir is constructed, which would log an error for a missing folder.
    if (settings_path.empty() || !wxDir::Exists(folder_path))
        return files;
    wxDir dir(folder_path);
    if (!dir.IsOpened())
        return files;
    wxString name;
    for (bool more = dir.GetFirst(&name, terason_preset_pattern(stem), wxDIR_FILES); more; more = dir.GetNext(&name)) {
        wxFileName file(folder_path, name);
        if (file.FileExists())
            files.push_back(file);
    }
    return files;
}

namespace {

// A whole base-10 number with optional leading blanks and nothing after it.
bool whole_number(wxString text, long& value)
{
    text.Trim(false);
    return !text.empty() && text.ToLong(&value, 10);
}

} // namespace

bool terason_new_api(const wxString& version)
{
    const int colon = version.Find(':');
    const int dot = version.Find('.');
    if (colon == wxNOT_FOUND || dot == wxNOT_FOUND)
        return false;
    const wxString major_text = version.Mid(static_cast<size_t>(colon) + 1).BeforeFirst('.');
    const wxString minor_text = version.Mid(static_cast<size_t>(dot) + 1).BeforeFirst('.');
    long major = 0, minor = 0;
    if (!whole_number(major_text, major) || !whole_number(minor_text, minor))
        return false;
    // "Server: 4.1.2" gives 4 and 1, so true; 4.0.9 is false because the third number is ignored,
    // and 5.0 is true.
    return major > 4 || (major == 4 && minor > 0);
}
