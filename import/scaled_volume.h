#pragma once
// The values of a volume file under the file's own scaling (value = stored value x slope +
// intercept: NIfTI's and Analyze's scale factors, the legacy NRRD form's), in the import's
// 16-bit samples: exactly where those hold them, else rounded to the nearest of 65536 steps
// over the values' range, which is said.
#include "import/stored_volume.h"
#include "import/volume_reader_support.h"

#include <wx/filename.h>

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

// The values of `file` decoded and under `scaling`; none when they are missing, damaged, short
// or changed since the load began (`begins_load`: the header read), as decode_volume_of()
// reports them. Values the samples do not hold as the file gives them (fractions, a span
// beyond 65536 steps, NaNs and infinities) are said when `report`, in the log and on the
// status line, with the step they are held to.
std::optional<scaled_volume> decode_scaled_volume(const wxFileName& file, const stored_volume_layout& layout,
                                                  const volume_header& header, file_scaling scaling, bool report,
                                                  bool begins_load);

// The header's slope and intercept for the volume, and the window of its values' range (which
// a window of the file's own may replace).
void take_scaled_volume(volume_header& header, const scaled_volume& volume);

// Copies slice `slice` into `samples`; false when the volume has no such slice.
bool copy_scaled_slice(const scaled_volume& volume, long slice, long pixels, std::uint16_t* samples);
