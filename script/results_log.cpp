/*
 * Builds the results name and the log's path, and appends finished lines to the log. Nothing is
 * kept between calls, so the file is opened and closed each time.
 */
#include "script/results_log.h"

#include <wx/ffile.h>
#include <wx/filename.h>
#include <wx/log.h>

wxString compose_results_name(const wxString& data_file, const std::vector<std::int32_t>& folder_parts,
                              const wxString& tag, const wxString& results_name)
{
    const wxFileName file(data_file);
    const wxArrayString folders = file.GetDirs();
    const long long count = static_cast<long long>(folders.size());
    wxString name;
    for (const std::int32_t part : folder_parts) {
        // Widened to match count, so that count + k cannot overflow. With folders a, b and c, -1
        // gives index 2, which is c.
        const long long k = part;
        if (k == 0)
            name += file.GetName() + "_";
        else if (k < 0 && count + k > 0)
            name += folders[static_cast<std::size_t>(count + k)] + "_";
        else if (k > 0 && k < count)
            name += folders[static_cast<std::size_t>(k)] + "_";
    }
    if (!tag.empty())
        name += tag + "_";
    if (!results_name.empty())
        name += results_name + "_";
    name.Replace(" ", "_");
    // Every part brought its own "_", so one is left over at the end. Folder "s 1", file scan and
    // tag T give "s 1_scan_T_", which becomes s_1_scan_T.
    if (!name.empty())
        name.RemoveLast();
    return name;
}

wxString results_log_path(const wxString& results_folder, const wxString& results_name)
{
    const wxString name = results_name.empty() ? wxString("log") : "log_" + results_name;
    return wxFileName(results_folder, name, "txt").GetFullPath();
}

bool append_results_lines(const wxString& path, const std::vector<wxString>& lines)
{
    wxLogNull quiet;  // the caller reports the failure in the script's own words
    wxFFile file;
    // Binary append leaves line ends as they are, and none is added here: each line must bring its
    // own.
    if (!file.Open(path, "ab"))
        return false;
    bool written = true;
    for (const wxString& line : lines) {
        const wxScopedCharBuffer bytes = line.utf8_str();
        // The count is in bytes, not characters. After the first short write the remaining lines
        // are skipped.
        written = written && file.Write(bytes.data(), bytes.length()) == bytes.length();
    }
    // Flush and Close stand before the && so that they run even after a failed write.
    written = file.Flush() && written;
    return file.Close() && written;
}
