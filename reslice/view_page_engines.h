#pragma once
// The reslice engines that exist for each view page: shown pages create the engines of their
// entries, and the engines of every other entry are deleted.
#include <vector>

// Entries shown by view page `page` (0 Blank, 1 Ortho, 2 Reslice, 3 Isocentre, 4 Panorama,
// 5 Pressure, 6 Thickness, 7 RF Oscilloscope, 8 Spine).
std::vector<int> reslice_entries_of_view_page(int page);
void keep_engines_of_view_page(int page);
