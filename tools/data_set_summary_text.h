#pragma once
// A plain-text summary of the data set in memory: frames, size and kind, pose range,
// calibration and segmentation counts, for inspecting a file without the window.
#include <wx/string.h>

wxString data_set_summary_text();
