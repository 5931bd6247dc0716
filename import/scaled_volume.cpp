#include "import/scaled_volume.h"

#include "import/import_notice.h"

#include <algorithm>

namespace {

// What the samples do not hold of the file's values: the step and range they are held to, and
// how many values that were not numbers became 0; empty when every value is held as given.
wxString values_held_notice(const scaled_volume& volume)
{
    wxString notice;
    if (!volume.decoded->exact)
        notice = wxString::Format("values held to steps of %g over their range of %g to %g (16-bit samples)",
                                  volume.slope, volume.lowest, volume.highest);
    const std::size_t non_finite = volume.decoded->non_finite;
    if (non_finite > 0)
        notice += (notice.empty() ? "" : "; ")
                  + wxString::Format(non_finite == 1 ? "%zu value that is not a number (NaN or infinite) set to 0"
                                                     : "%zu values that are not numbers (NaN or infinite) set to 0",
                                     non_finite);
    return notice;
}

} // namespace

std::optional<scaled_volume> decode_scaled_volume(const wxFileName& file, const stored_volume_layout& layout,
                                                  const volume_header& header, file_scaling scaling, bool report,
                                                  bool begins_load)
{
    // NaNs and infinities read as 0, whatever the scaling.
    stored_volume_layout zeroed = layout;
    zeroed.non_finite_value = -scaling.intercept / scaling.slope;
    std::shared_ptr<const decoded_volume> decoded = decode_volume_of(file, zeroed, header, report, begins_load);
    if (!decoded)
        return std::nullopt;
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
    if (const wxString notice = values_held_notice(v); report && !notice.empty())
        import_notice::say_on_status_line(file.GetFullPath(), notice);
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
