// Raw export of a strain image and its quality: records of little-endian float32 values
// appended to "strain_values.bin" and "strain_quality.bin" in the working folder, and one
// line per record appended to "strain_info.txt".
#pragma once

#include <wx/string.h>

namespace elastography {

struct raw_record_label {
    wxString data_name;  // the data file's name without folder and extension
    long frame = 0;
};

// Grid of `width` lines of `height` values, line after line. Each failure is logged with the
// file's name; returns true when all three files were written.
bool output_raw_data(long width, long height, const float* strain, const float* quality,
                     const raw_record_label& label);

}  // namespace elastography
