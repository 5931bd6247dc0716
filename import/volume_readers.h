#pragma once
// The five volume readers tried in turn, each remembered while it accepts the files given.
#include <wx/filename.h>

#include <cstdint>

namespace volume_readers {

// Frame 0 or -1 tries every reader; later frames only the one that accepted the previous
// call. The first non-zero result, or 0 when none accepts.
long read(const wxFileName& file, int frame, int file_frame, std::uint16_t* samples16, std::uint8_t* image8,
          float* pose_out);

// True when one of the readers takes `file` (a header check only).
bool recognise(const wxFileName& file);

}
