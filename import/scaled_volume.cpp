#include "import/scaled_volume.h"

#include "import/import_refusal.h"

#include <algorithm>

std::optional<scaled_volume> decode_scaled_volume(const wxFileName& file, const stored_volume_layout& layout,
                                                  const volume_header& header, file_scaling scaling,
                                                  const wxString& refusal, bool report)
{
    std::shared_ptr<const decoded_volume> decoded = decode_volume_of(file, layout, header, report);
    if (!decoded)
        return std::nullopt;
    if (!decoded->exact) {
        if (report)
            import_refusal::report(file.GetFullPath(), wxString::Format(refusal, "values that 16-bit samples cannot "
                                                                                 "hold exactly (fractions, NaNs, or "
                                                                                 "more than 65536 steps)"));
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

void take_scaled_volume(volume_header& header, const scaled_volume& volume)
{
    header.slope = volume.slope;
    header.intercept = volume.intercept;
    header.window_centre = (volume.lowest + volume.highest) / 2;
    header.window_width = volume.highest - volume.lowest;
}

bool copy_scaled_slice(const scaled_volume& volume, long slice, long pixels, std::uint16_t* samples)
{
    if (!copy_decoded_slice(*volume.decoded, slice, pixels, samples))
        return false;
    if (volume.turned)
        std::transform(samples, samples + pixels, samples, [](std::uint16_t s) { return std::uint16_t(65535 - s); });
    return true;
}
