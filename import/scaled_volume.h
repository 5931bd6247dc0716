#pragma once
// The values of an Analyze or NIfTI image under the file's own scaling (value = stored value x
// slope + intercept), held in the import's 16-bit samples only where those hold them exactly.
#include "import/stored_volume.h"

#include <wx/string.h>

#include <cstdint>
#include <memory>
#include <optional>

struct file_scaling {
    double slope = 1;
    double intercept = 0;
};

struct scaled_volume {
    std::shared_ptr<const decoded_volume> decoded;
    // value = sample x slope + intercept, the slope positive: a file's negative slope turns the
    // samples over (65535 - the decoded sample) instead.
    double slope = 1;
    double intercept = 0;
    bool turned = false;
    double lowest = 0;  // the lowest and highest value
    double highest = 0;
};

// The decoded volume under `scaling`; none, with the reason, when its samples do not give the
// stored values exactly (fractions, NaNs, or a span beyond the 16-bit samples).
std::optional<scaled_volume> scale_decoded_volume(std::shared_ptr<const decoded_volume> decoded, file_scaling scaling,
                                                  wxString& reason);

// Copies slice `slice` into `samples`; false when the volume has no such slice.
bool copy_scaled_slice(const scaled_volume& volume, long slice, long pixels, std::uint16_t* samples);
