#pragma once
// The volume readers tried in turn, each remembered while it accepts the files given.
#include <wx/filename.h>

#include <cstdint>

namespace volume_readers {

// Frame 0 or -1 tries every reader; later frames only the one that accepted the previous
// call. The first non-zero result, or 0 when none accepts. A file whose first bytes claim one
// of the volume formats is never left to the DICOM reader's words: when no reader takes it and
// none has said why, its refusal names the format.
long read(const wxFileName& file, int frame, int file_frame, std::uint16_t* samples16, std::uint8_t* image8,
          float* pose_out);

// True when one of the readers takes `file` (a header check only).
bool recognise(const wxFileName& file);

// The volume format that the file's first bytes or its name claim ("NRRD", "MetaImage",
// "NIfTI-1", "NIfTI-2", "Analyze 7.5"), or empty.
wxString claimed_format(const wxFileName& file);

}
