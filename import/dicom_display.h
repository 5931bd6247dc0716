#pragma once
// The pieces of the display conversion of 16-bit frames (dicom_utility::dicom_to_display):
// samples to HU through the rescale slope and intercept, HU to bytes 1..255 through the
// display window, optionally smoothed first; cached until RES_DICOM_REDRAW is raised.
#include <cstdint>
#include <memory>

// Separable Gaussian of extent `extent` >= 1; samples equal to `padding` keep their value.
void smooth_dicom_frame(const std::uint16_t* source, int width, int height, int extent, std::uint16_t* destination,
                        std::uint16_t padding);

// The conversion of one sample run with the window folded into a fixed-point scale and offset.
struct display_mapping {
    std::int64_t scale = 0;   // slope per window width, times 2^24
    std::int64_t offset = 0;
    std::uint16_t padding = 0;

    display_mapping(double slope, double intercept, double centre, double width, std::uint16_t padding_value);
    std::uint8_t byte(std::uint16_t v) const
    {
        if (v == padding)
            return 1;
        const std::int64_t b = offset + (std::int64_t(v) * scale) / 65536;
        return b < 1 ? 1 : b > 255 ? 255 : static_cast<std::uint8_t>(b);
    }
};
