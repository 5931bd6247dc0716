#pragma once
// Export of a chosen subset of the buffered frames as a new data set. The program then
// continues with the subset, renumbered from 0, as its data set under the new name.
#include <wx/string.h>

#include <optional>

#include "files/frame_selection.h"

// The data file's name follows the data-file name rule (".qv" appended to a name without
// "."), the image file's the image-file rule ("i" appended). Nothing is changed when a file
// cannot be written; a write that fails puts the data set in memory back exactly as it was.
// A DICOM-backed data set gets no image file: the new data file refers to the DICOM source
// from its own folder, and the reader's per-frame tables keep the exported frames' entries.
// `paired_scan`, when given, is the RES_FLAP_PAIREDSCAN of the exported data.
// False after a logged failure.
bool export_frames_as_data_set(const frame_selection& selection, const wxString& chosen_path,
                               std::optional<long> paired_scan = std::nullopt);
