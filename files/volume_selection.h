#pragma once
// Frame selections of multiple-volume data (RES_FRAMES_IN_VOL frames per volume): whether
// every volume keeps the same frames, so that the exported data stay volumes.
#include <wx/string.h>

#include "files/frame_selection.h"

struct volume_selection {
    bool consistent = true;
    // Kept frames of the first volume that keeps any; 0 when no whole volume keeps a frame.
    long reference_kept = 0;
};

// Compares the selection pattern of every whole volume with that of the first volume that
// keeps a frame; a volume keeping nothing is consistent. Frames after the last whole volume
// are not examined. With fewer than 2 frames per volume every selection is consistent.
volume_selection check_volume_selection(const frame_selection& selection, long frames_per_volume);

// Frames per volume of the exported data: the reference volume's kept count when the
// selection is consistent, else 1 (no volume information). A consistent selection with no
// reference volume (all kept frames after the last whole volume) also gives 1.
long exported_frames_per_volume(const volume_selection& check);

// The warning asked before exporting partial volumes of `frames` frames.
wxString partial_volumes_question(long frames, long frames_per_volume);
