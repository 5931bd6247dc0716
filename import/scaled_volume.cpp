#include "import/scaled_volume.h"

#include "import/volume_reader_support.h"

#include <algorithm>

std::optional<scaled_volume> scale_decoded_volume(std::shared_ptr<const decoded_volume> decoded, file_scaling scaling,
                                                  wxString& reason)
{
    if (!decoded->exact) {
        reason = "values that 16-bit samples cannot hold exactly (fractions, NaNs, or more than 65536 steps)";
        return std::nullopt;
    }
    scaled_volume v;
    v.slope = scaling.slope * decoded->slope;
    v.intercept = scaling.slope * decoded->intercept + scaling.intercept;
    const double at_low = decoded->low * v.slope + v.intercept;
    const double at_high = decoded->high * v.slope + v.intercept;
    v.lowest = std::min(at_low, at_high);
    v.highest = std::max(at_low, at_high);
    if (v.slope < 0) {
        // value = s x slope + intercept = (65535 - s) x -slope + (intercept + 65535 x slope)
        v.turned = true;
        v.intercept += 65535 * v.slope;
        v.slope = -v.slope;
    }
    v.decoded = std::move(decoded);
    return v;
}

bool copy_scaled_slice(const scaled_volume& volume, long slice, long pixels, std::uint16_t* samples)
{
    if (!copy_decoded_slice(*volume.decoded, slice, pixels, samples))
        return false;
    if (volume.turned)
        std::transform(samples, samples + pixels, samples, [](std::uint16_t s) { return std::uint16_t(65535 - s); });
    return true;
}
