/*
 * Chooses one pixel size from the sources a header may offer and words the note and the warning
 * that explain the choice. pixel_size_of first looks for a usable ultrasound region, then takes
 * the first valid source in a fixed order, and records any disagreement without letting it change
 * the choice. The result keeps indexes into the header's regions, so pixel_size_warning must get
 * the same header the size was made from.
 */
#include "import/dicom_pixel_size.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr int centimetres = 3;

// Both axes must qualify, and a delta that is zero, negative, infinite or not a number rules the
// region out.
bool is_length_region(const ultrasound_region& r)
{
    return r.units_x == centimetres && r.units_y == centimetres && r.has_delta_x && r.has_delta_y
           && std::isfinite(r.delta_x) && std::isfinite(r.delta_y) && r.delta_x > 0 && r.delta_y > 0;
}

// Reads two values. A spacing that fails here is passed over, and the next source gets its turn.
bool is_size(const double* spacing)
{
    return std::isfinite(spacing[0]) && std::isfinite(spacing[1]) && spacing[0] > 0 && spacing[1] > 0;
}

bool same_value(double x, double y)
{
    // The tolerance grows with the values, so rounding does not count as a difference: 0.03 and
    // 0.03000000001 are the same, 0.03 and 0.0301 are not.
    return std::fabs(x - y) <= 1e-9 * std::max(std::fabs(x), std::fabs(y));
}

std::string millimetres(double across, double down)
{
    char text[96];
    std::snprintf(text, sizeof text, "%.6g x %.6g mm", across, down);
    return text;
}

// The first region in centimetres, and whether another one gives another size.
struct region_choice {
    bool found = false;
    std::size_t region = 0;
    bool disagree = false;
    std::size_t other = 0;
};

region_choice choose_region(const std::vector<ultrasound_region>& regions)
{
    region_choice choice;
    // Stops at the first region that differs from the chosen one, so `other` names the earliest
    // disagreement.
    for (std::size_t k = 0; k < regions.size() && !choice.disagree; ++k) {
        if (!is_length_region(regions[k]))
            continue;
        if (!choice.found) {
            choice.found = true;
            choice.region = k;
        } else if (!same_value(regions[k].delta_x, regions[choice.region].delta_x)
                   || !same_value(regions[k].delta_y, regions[choice.region].delta_y)) {
            choice.disagree = true;
            choice.other = k;
        }
    }
    return choice;
}

} // namespace

dicom_pixel_size pixel_size_of(const dicom_header& header)
{
    dicom_pixel_size size;
    const region_choice choice = choose_region(header.ultrasound_regions);
    size.regions = header.ultrasound_regions.size();
    size.region = choice.region;
    // Null when no region is in centimetres; the branches below test it before use.
    const ultrasound_region* region = choice.found ? &header.ultrasound_regions[choice.region] : nullptr;
    if (header.has_spacing && is_size(header.spacing)) {
        size.across_mm = header.spacing[0];
        size.down_mm = header.spacing[1];
        size.source = header.spacing_from_groups ? pixel_size_source::pixel_measures : pixel_size_source::pixel_spacing;
        // Region deltas are in centimetres, hence the factor 10: 0.03 cm is 0.3 mm.
        size.region_disagrees = region && (!same_value(region->delta_x * 10, size.across_mm)
                                           || !same_value(region->delta_y * 10, size.down_mm));
    } else if (header.has_imager_spacing && is_size(header.imager_spacing)) {
        size.across_mm = header.imager_spacing[0];
        size.down_mm = header.imager_spacing[1];
        size.source = pixel_size_source::imager_pixel_spacing;
    } else if (region) {
        size.across_mm = region->delta_x * 10;
        size.down_mm = region->delta_y * 10;
        size.source = pixel_size_source::ultrasound_region;
        size.regions_disagree = choice.disagree;
        size.other_region = choice.other;
    }
    // When no branch applied, the defaults of the struct remain: 0.1 mm each way, marked as
    // assumed.
    return size;
}

std::string pixel_size_note(const dicom_pixel_size& size)
{
    const std::string pixels = "Pixel size " + millimetres(size.across_mm, size.down_mm) + " (across x down), ";
    switch (size.source) {
    case pixel_size_source::pixel_spacing: return pixels + "from Pixel Spacing.";
    case pixel_size_source::pixel_measures: return pixels + "from the Pixel Measures of the functional groups.";
    case pixel_size_source::imager_pixel_spacing:
        return pixels + "from Imager Pixel Spacing: measured at the detector, not corrected for magnification.";
    case pixel_size_source::ultrasound_region:
        // Regions are counted from 0 in the struct and from 1 in the text.
        return pixels + "from the Physical Delta X and Y of ultrasound region " + std::to_string(size.region + 1)
               + " of " + std::to_string(size.regions) + ".";
    case pixel_size_source::assumed: break;
    }
    return pixels + "assumed: the file gives no pixel size.";
}

std::string pixel_size_warning(const dicom_pixel_size& size, const dicom_header& header)
{
    if (size.source == pixel_size_source::assumed)
        return std::string("the file gives no pixel size (no Pixel Spacing, no Imager Pixel Spacing")
               + (header.ultrasound_regions.empty() ? ", no ultrasound region)" : ", no ultrasound region in centimetres)")
               + ": 0.1 mm x 0.1 mm is assumed, and lengths measured on it are not true lengths.";
    // At most one of the two disagreement flags is set, since they come from different branches of
    // pixel_size_of; the order of these tests does not matter.
    if (size.region_disagrees) {
        const ultrasound_region& region = header.ultrasound_regions[size.region];
        return "its Pixel Spacing (" + millimetres(size.across_mm, size.down_mm) + ") and its ultrasound region "
               + std::to_string(size.region + 1) + " (" + millimetres(region.delta_x * 10, region.delta_y * 10)
               + ") give different pixel sizes: Pixel Spacing's is taken.";
    }
    if (size.regions_disagree) {
        const ultrasound_region& other = header.ultrasound_regions[size.other_region];
        return "its ultrasound regions give different pixel sizes (" + millimetres(size.across_mm, size.down_mm)
               + " in region " + std::to_string(size.region + 1) + ", "
               + millimetres(other.delta_x * 10, other.delta_y * 10) + " in region "
               + std::to_string(size.other_region + 1) + "): region " + std::to_string(size.region + 1)
               + "'s is taken, and lengths in the other regions are not true lengths.";
    }
    // Imager Pixel Spacing ends here too: its caution about magnification stands only in the note.
    return {};
}
