/*
 * Turns the pixel under the pointer into status-line text. A point is rounded to a pixel, checked
 * against the image size and the array length, and used as a row-major index into 8-bit or 16-bit
 * samples. The sample then becomes a grey value, a strain, or Hounsfield units with an optional
 * bone density, using scales and windows read from the shared resource record at each call.
 * Nothing is kept between calls, so a changed setting shows in the next read-out.
 */
#include "views/review_readouts.h"

#include "resources/resource_record.h"
#include "views/globcmap.h"

#include <cmath>
#include <cstddef>

namespace {

// The rf_display value under which an 8-bit pixel is read as strain instead of a grey level.
constexpr long strain_display = 3;
constexpr long absolute_strain_normalisation = 10;

// The sample index of a pixel, or nothing when it lies outside the image or its arrays.
std::optional<std::size_t> pixel_index(readout_pixel p, int width, int height, std::int32_t size)
{
    // Negative coordinates must go first: the cast to size_t below would turn them into huge
    // indexes.
    if (p.x < 0 || p.y < 0 || p.x >= width || p.y >= height)
        return std::nullopt;
    const std::size_t index = static_cast<std::size_t>(p.x) + static_cast<std::size_t>(p.y) * width;
    // The array can be shorter than width times height, so the index is checked against its real
    // length too.
    if (size <= 0 || index >= static_cast<std::size_t>(size))
        return std::nullopt;
    return index;
}

int threshold_of(long level, double centre, double width)
{
    // Maps a grey level to window units, with level 127 at the centre. For centre 40 and width
    // 400, level 127 gives 40 and level 255 gives 128 * 400 / 256 + 40 = 240.
    return static_cast<int>((level - 127) * width / 256.0 + centre + 0.5);
}

} // namespace

readout_pixel readout_pixel_of(const image_point& point)
{
    return {static_cast<int>(point.x + 0.5), static_cast<int>(point.y + 0.5)};
}

wxString strain_readout(double scale_position, readout_pixel p)
{
    // Exactly -1.0 is the mark for a colour off the strain scale, so an exact comparison is right
    // here.
    if (scale_position == -1.0)
        return wxString::Format("Pixel (%i,%i) strain unknown", p.x, p.y);
    const double range = res->strain_norm_range->read();
    if (res->rf_strain_display->read() != 1 && res->strain_normalise->read() != absolute_strain_normalisation)
        return wxString::Format("Pixel (%i,%i) normalised strain %0.4f", p.x, p.y,
                                static_cast<double>(static_cast<float>(scale_position * range)));
    // Absolute strain is signed around the middle of the scale: with a range of 2, position 0.5
    // reads 0% and 0.75 reads 1%.
    return wxString::Format("Pixel (%i,%i) absolute strain %0.4f%%", p.x, p.y,
                            static_cast<double>(static_cast<float>(range * (2.0 * scale_position - 1.0))));
}

std::optional<wxString> pixel_readout(const image_handle& shown, int width, int height, const image_point& point)
{
    const readout_pixel p = readout_pixel_of(point);
    const std::optional<std::size_t> index = pixel_index(p, width, height, shown.image_size());
    const std::uint8_t* image = shown.image();
    if (!index || !image)
        return std::nullopt;
    const int value = image[*index];
    if (res->rf_display->read() == strain_display)
        return strain_readout(globcmap_t::scale_value(value), p);
    return wxString::Format("Pixel (%i,%i) value %i", p.x, p.y, value);
}

wxString hounsfield_text(unsigned sample, readout_pixel p)
{
    const double hu = sample * res->dicom_hum->read() + res->dicom_hub->read();
    // A bone-density scale of 0 or not a number (from a file) means no calibration to apply.
    const double scale = res->dicom_bmd_scale->read();
    // With hu 300, offset 20 and scale 0.8 this gives 350. Without a usable scale bmd stays equal
    // to hu, which the test further down takes as no density to show.
    const double bmd = std::isfinite(scale) && scale != 0.0 ? (hu - res->dicom_bmd_offset->read()) / scale : hu;
    const double centre = res->dicom_win_centre->read(), width = res->dicom_win_width->read();
    // With the binary map on, the three thresholds take the place of the sample's own value in the
    // text.
    if (res->cmap_binary->read())
        return wxString::Format("Window %.0lf+/-%.0lf, pixel (%i,%i), thresholds (%i,%i,%i) HU", centre, width / 2,
                                p.x, p.y, threshold_of(res->cmap_grey_lo->read(), centre, width),
                                threshold_of(res->cmap_grey_hi->read(), centre, width),
                                threshold_of(res->cmap_grey_anti->read(), centre, width));
    if (bmd != hu)
        return wxString::Format("Window %.0lf+/-%.0lf, pixel (%i,%i) value %.0lf HU %.0lf mg/cm^3", centre, width / 2,
                                p.x, p.y, hu, bmd);
    return wxString::Format("Window %.0lf+/-%.0lf, pixel (%i,%i) value %.0lf (HU)", centre, width / 2, p.x, p.y, hu);
}

std::optional<wxString> hounsfield_readout(const image_handle& shown, int width, int height, const image_point& point)
{
    const readout_pixel p = readout_pixel_of(point);
    const std::optional<std::size_t> index = pixel_index(p, width, height, shown.image_size());
    const std::uint16_t* samples = shown.data16();
    if (!index || !samples)
        return std::nullopt;
    return hounsfield_text(samples[*index], p);
}
