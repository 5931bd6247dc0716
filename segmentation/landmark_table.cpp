/*
 * Turns landmarks into comma-separated lines and adds them to a table on disk. An export reads the
 * present table into memory, starts an empty text with the header, appends a line per landmark and
 * hands the whole text to replace_file_with, so the earlier lines go back in ahead of the new
 * ones. Reading comes first because a failed read must end the export before the file is replaced.
 */
#include "segmentation/landmark_table.h"

#include "files/file_gate.h"
#include "resources/shared_constants.h"
#include "segmentation/object_measurements.h"
#include "segmentation/replace_file.h"

#include <wx/convauto.h>
#include <wx/ffile.h>
#include <wx/filefn.h>
#include <wx/log.h>

namespace {

// The result starts with its own comma, which closes the empty Frame field. A fiducial at 1.25, 0,
// 2 cm ends its line with "Fiducial, , , 12.5000, 0.0000, 20.0000", which keeps the eight fields
// of the header.
wxString millimetres(const landmark& entry)
{
    const auto& p = entry.position;
    return wxString::Format(", %.4f, %.4f, %.4f", p[0] * 10, p[1] * 10, p[2] * 10);
}

wxString object_name(const std::vector<wxString>& object_names, std::int32_t index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= object_names.size())
        return {};
    return csv_field(object_names[index]);
}

wxString vertebra_label(std::int32_t vertebra)
{
    if (vertebra < 0 || static_cast<std::size_t>(vertebra) >= vertebra_labels.size())
        return {};
    return vertebra_labels[vertebra];
}

bool read_kept_lines(const wxString& path, wxString& text)
{
    // Refused, not taken for a table not yet written: it would be opened to be written next.
    if (file_gate::refuse_logged(path))
        return false;
    // A missing file is a success with `text` still empty, and the empty text is what makes
    // export_landmark_table write the header.
    if (!wxFileExists(path))
        return true;
    const std::optional<wxString> read = file_gate::read_text(path);
    if (!read) {
        wxLogError("Unable to read the landmark table \"%s\".", path);
        return false;
    }
    text = *read;
    // New lines must not run on from a last line without its line end.
    if (!text.empty() && !text.EndsWith("\n") && !text.EndsWith("\r"))
        text += "\r\n";
    return true;
}

} // namespace

wxString landmark_table_line(const wxString& data_file, const landmark& entry,
                             const std::vector<wxString>& object_names)
{
    const wxString start = csv_field(data_file) + ", " + csv_field(entry.name);
    switch (entry.type) {
    case landmark_fiducial:
        return start + ", Fiducial, , " + millimetres(entry);
    case landmark_in_frame:
        // The third position value is a frame number here, so it goes unscaled into the Frame
        // field. The trailing comma leaves z empty.
        return start + ", 2D, , " +
               wxString::Format("%ld, %.4f, %.4f, ", static_cast<long>(entry.position[2]), entry.position[0] * 10,
                                entry.position[1] * 10);
    case landmark_surface:
        return start + ", Surface, " + object_name(object_names, entry.surface) + ", " + millimetres(entry);
    case landmark_spine:
        return start + ", Spine, " + vertebra_label(entry.vertebra) + ", " + millimetres(entry);
    default:
        return start + ", 3D, , " + millimetres(entry);
    }
}

bool export_landmark_table(const wxString& path, const landmarks& list, const wxString& data_file,
                           const std::vector<wxString>& object_names)
{
    wxString text;
    if (!read_kept_lines(path, text))
        return false;
    if (text.empty())
        text = wxString(landmark_table_header) + "\r\n";
    for (const landmark& entry : list.entries)
        text += landmark_table_line(data_file, entry, object_names) + "\r\n";
    return replace_file_with(path, text, "landmark table");
}
