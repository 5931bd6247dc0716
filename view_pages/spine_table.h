#pragma once
// The spine table export: a header, the reference row and one row per vertebra, fifteen
// fields each separated by ", ", every line ended by a carriage return and a line feed.
#include "view_pages/spine_measurement.h"

#include <wx/string.h>

wxString spine_table_text(const spine_landmark_set& marks, const vertebra_measures& table);
// The chosen path, with ".txt" (filter 1) or ".csv" appended when its file name holds no dot.
wxString completed_spine_table_path(const wxString& path, int filter_index);
// Writes the table beside `path` and renames it into place when complete; false, with the
// failure logged and any earlier file kept, when it could not.
bool write_spine_table(const wxString& path, const wxString& text);
