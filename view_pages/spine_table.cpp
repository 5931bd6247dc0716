/*
 * Builds the export text of the spine landmarks and measurements, completes the chosen path and
 * hands the text to replace_file_with for writing. Landmark positions are converted from cm to mm,
 * while the measured values are already in degrees and mm. Absent data is written as zeros so that
 * columns never shift, and the last field of a row tells whether its landmarks were all there.
 */
#include "view_pages/spine_table.h"

#include "resources/shared_constants.h"
#include "view_pages/image_save_choice.h"
#include "segmentation/replace_file.h"

namespace {

const wxString line_end = "\r\n";
// Must hold as many fields as point_fields writes for a placed point, or later columns would move.
const wxString missing_point = ", 0.0, 0.0, 0.0";
const wxString no_values = ", 0.0, 0.0, 0.0, 0.0";

wxString point_fields(const std::optional<point3>& p)
{
    if (!p)
        return missing_point;
    return wxString::Format(", %.4lf, %.4lf, %.4lf", 10 * p->x, 10 * p->y, 10 * p->z);
}

wxString header()
{
    wxString line = "Vertebra";
    for (const wchar_t* part : spine_landmark_names)
        for (const char* axis : {"x", "y", "z"})
            line += wxString(", ") + part + " " + axis + " (mm)";
    return line + ", Axial rotation (deg), Coronal rotation (deg), Lateral offset (mm), dorsal offset (mm), Valid?";
}

} // namespace

wxString spine_table_text(const spine_landmark_set& marks, const vertebra_measures& table)
{
    wxString text = header() + line_end;
    text += "Reference";
    bool all_references = true;
    for (const auto& reference : marks.references) {
        // Each placed reference is exported even when another is missing; only the closing flag
        // needs all three.
        text += point_fields(reference);
        all_references = all_references && reference.has_value();
    }
    text += no_values + (all_references ? ", 1" : ", 0") + line_end;
    for (int j = 0; j < spine_vertebra_count; ++j) {
        text += vertebra_labels[static_cast<std::size_t>(j)];
        for (const auto& part : marks.vertebrae[static_cast<std::size_t>(j)])
            text += point_fields(part);
        // The flag follows the landmarks, so the table must have been measured from these same
        // marks.
        if (marks.complete(j)) {
            const auto& v = table[static_cast<std::size_t>(j)].values;
            text += wxString::Format(", %.4lf, %.4lf, %.4lf, %.4lf, 1", v[0], v[1], v[2], v[3]);
        } else {
            text += no_values + ", 0";
        }
        text += line_end;
    }
    return text;
}

wxString completed_spine_table_path(const wxString& path, int filter_index)
{
    return with_default_extension(path, filter_index == 1 ? ".txt" : ".csv");
}

bool write_spine_table(const wxString& path, const wxString& text)
{
    return replace_file_with(path, text, "spine table");
}
