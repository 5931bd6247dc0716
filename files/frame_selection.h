#pragma once
// A chosen subset of the buffered frames, as the user types it for an export: one byte
// per frame, 1 keeps the frame and 0 drops it.
//
// The range language: items are separated by blanks, tabs, line ends, "," or ";"; each
// item has up to three fields separated by "-" or ":", read as
//   a        frame a
//   a:b      frames a to b inclusive
//   a:s:b    frames a, a + s, a + 2s, ... up to b (a step below 1 counts as 1)
// Fields are whole decimal numbers (an optional "+" allowed); an item whose first field
// is not a number is ignored, a second or third field that is not a number ends the item
// there. Frames beyond the buffer are never selected. There is no syntax error.
#include <cstdint>
#include <vector>

#include <wx/string.h>

using frame_selection = std::vector<std::uint8_t>;

// The selection of `frame_count` frames that the text names.
frame_selection parse_frame_ranges(const wxString& text, long frame_count);

long kept_frame_count(const frame_selection& selection);

// The kept frames' indices, ascending.
std::vector<std::int32_t> kept_frame_indices(const frame_selection& selection);
