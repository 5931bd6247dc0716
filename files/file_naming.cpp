/*
 * Derives the paths of data sets, templates and numbered pictures from what the user chose, or
 * finds free default names. It only builds strings; the one look at the disk is through the
 * caller's `exists`.
 */
#include "files/file_naming.h"

#include <wx/filename.h>

namespace {

bool name_has_full_stop(const wxString& path)
{
    // Only the last path component counts: "/data.v2/scan" has no full stop and still gets an
    // extension.
    return wxFileName(path).GetFullName().Contains(".");
}

} // namespace

data_file_names data_set_names(const wxString& chosen_path)
{
    data_file_names names;
    names.data_path = name_has_full_stop(chosen_path) ? chosen_path : chosen_path + ".qv";
    names.image_path = names.data_path + "i";
    names.image_name = wxFileName(names.image_path).GetFullName();
    return names;
}

wxString template_path(const wxString& chosen_path)
{
    return name_has_full_stop(chosen_path) ? chosen_path : chosen_path + ".qvt";
}

wxString numbered_picture_path(const wxString& chosen_path, const wxString& number, const wxString& extension)
{
    if (!name_has_full_stop(chosen_path))
        return chosen_path + number + extension;
    // The stop itself is dropped because `number` brings its own: "out.png" with "0003." gives
    // "out0003.png".
    const int last_stop = chosen_path.Find('.', true);
    return chosen_path.Left(static_cast<size_t>(last_stop)) + number + chosen_path.Mid(static_cast<size_t>(last_stop) + 1);
}

data_file_names default_data_set_names(const wxString& folder, const wxString& stub, long& number,
                                       const std::function<bool(const wxString&)>& exists)
{
    data_file_names names;
    number = 1;
    // Either file blocks a number: if only stub_1.qvi exists, the pair becomes stub_2 and `number`
    // ends at 3.
    do {
        names.data_path = wxFileName(folder, wxString::Format("%s_%li.qv", stub, number)).GetFullPath();
        names.image_path = wxFileName(folder, wxString::Format("%s_%li.qvi", stub, number)).GetFullPath();
        ++number;
    } while (exists(names.data_path) || exists(names.image_path));
    names.image_name = wxFileName(names.image_path).GetFullName();
    return names;
}
