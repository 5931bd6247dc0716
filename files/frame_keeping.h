#pragma once
// Reducing a data set's per-frame containers to a frame selection, renumbering what stays
// from 0 in the old order.
#include <cstdint>

#include "files/frame_selection.h"

class dynabuf;
struct contour_object;
struct multi_sweeps;

// Removes every frame image, pose and time stamp whose selection byte is 0; removed handles
// give up their references. The selection must cover every entry of each array; false (and
// nothing removed) when it does not.
bool keep_frames(dynabuf& buffer, const frame_selection& selection);

// For old frame numbers 0 .. frame_count - 1: the entry of a kept frame takes the frame's new
// number, the entry of a dropped frame goes with its contours. Entries with other numbers
// (free entries, numbers beyond the count) stay as they are.
void keep_frames(contour_object& object, const frame_selection& selection, std::int32_t frame_count);

// Each sweep record takes the new number of the last kept frame of its sweep; a sweep that
// keeps no frame is removed.
void keep_sweep_frames(multi_sweeps& sweeps, const frame_selection& selection);
