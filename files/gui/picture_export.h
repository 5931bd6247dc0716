#pragma once
// Export of a chosen subset of the buffered frames as one picture per frame. Nothing in
// memory changes.
#include <wx/string.h>

#include "files/frame_selection.h"

// One kept frame goes to `chosen_path` exactly; more are numbered by their frame index
// ("%04li.") into the chosen name. `filter_index` (1 to 4) is the save dialog's filter and
// decides the picture type, whatever extension the name has. A picture that cannot be saved
// is reported and the export goes on. False when nothing could be exported.
bool export_frames_as_pictures(const frame_selection& selection, const wxString& chosen_path, int filter_index);
