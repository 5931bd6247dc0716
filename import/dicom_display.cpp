/*
 * Turns a 16-bit frame into 8-bit pixels in a buffer the caller holds, and redoes them when the
 * redraw counter differs from the caller's stamp. dicom_to_display decides whether work is due,
 * smooths into a temporary copy if the filter setting is above zero, then runs the samples through
 * one display_mapping built from the current settings. Smoothing comes before the mapping, which
 * can then still recognise padding by its 16-bit value.
 */
#include "import/dicom_display.h"

#include "import/dicom_utility.h"
#include "resources/resource_record.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

display_mapping::display_mapping(double slope, double intercept, double centre, double width,
                                 std::uint16_t padding_value)
    : padding(padding_value)
{
    // Widths below one unit count as one: no division by zero, no flipped window.
    width = std::max(width, 1.0);
    // byte() divides 2^16 out again, which leaves 256 steps per window width. With slope 1,
    // intercept -1024, centre 40 and width 400, scale is 41943 and offset -553; sample 1064 (HU
    // 40) gives 680 - 553 = 127, the middle of the range.
    scale = static_cast<std::int64_t>(slope * 16777216.0 / width + 0.5);
    offset = static_cast<std::int64_t>((intercept - centre) * 256.0 / width + 127 + 0.5);
}

namespace {

// Takes exp(-x * x) at 2 * extent + 1 points from -2 to 2. The weights do not add up to 1;
// weighted_mean divides by their sum.
std::vector<double> kernel(int extent)
{
    std::vector<double> w(std::size_t(2 * extent + 1));
    double x = -2.0;
    for (double& weight : w) {
        weight = std::exp(-x * x);
        x += 2.0 / extent;
    }
    // Repeated addition can leave x slightly off zero here, so the peak is set exactly.
    w[std::size_t(extent)] = 1.0;
    // The shortest kernels get heavier outer weights: for extent 1 they rise from about 0.018 to
    // 0.755.
    if (extent == 1) {
        w[0] = w[2] = 0.25 * w[0] + 0.75;
    } else if (extent == 2) {
        w[0] = w[4] = 0.9 * w[0] + 0.1;
        w[1] = w[3] = 0.75 * w[1] + 0.25;
    }
    return w;
}

// Near a border the window is cut to the indices that exist, and dividing by the weights really
// used keeps a flat area flat up to the edge.
template <typename Source>
double weighted_mean(const Source& at, int index, int size, int extent, const std::vector<double>& w)
{
    const int first = std::max(0, index - extent);
    const int last = std::min(size - 1, index + extent);
    double sum = 0;
    double weights = 0;
    for (int k = first; k <= last; ++k) {
        const double weight = w[std::size_t(k - index + extent)];
        sum += weight * at(k);
        weights += weight;
    }
    return sum / weights;
}

void fill_checkerboard(std::uint8_t* image, long width, long height)
{
    for (long r = 0; r < height; ++r)
        for (long c = 0; c < width; ++c)
            image[r * width + c] = (r + c) % 2 ? 255 : 0;
}

} // namespace

void smooth_dicom_frame(const std::uint16_t* source, int width, int height, int extent, std::uint16_t* destination,
                        std::uint16_t padding)
{
    if (width <= 0 || height <= 0 || extent < 1)
        return;
    const std::vector<double> w = kernel(extent);
    // The row pass stays in double, so values are rounded once, after the column pass.
    std::unique_ptr<double[]> rows(new (std::nothrow) double[std::size_t(width) * height]);
    if (!rows)
        return;
    for (int r = 0; r < height; ++r) {
        const std::uint16_t* row = source + std::size_t(r) * width;
        double* out = rows.get() + std::size_t(r) * width;
        for (int c = 0; c < width; ++c)
            out[c] = row[c] == padding ? padding
                                       : weighted_mean([row](int k) { return double(row[k]); }, c, width, extent, w);
    }
    for (int c = 0; c < width; ++c)
        for (int r = 0; r < height; ++r) {
            const double value = rows[std::size_t(r) * width + c];
            double result = value;
            // Padding pixels left the row pass unchanged and are copied through without the
            // rounding half.
            if (value != padding) {
                const double* column = rows.get() + c;
                result = weighted_mean([column, width](int k) { return column[std::size_t(k) * width]; }, r, height,
                                       extent, w)
                         + 0.5;
            }
            destination[std::size_t(r) * width + c] = static_cast<std::uint16_t>(std::clamp(result, 0.0, 65535.0));
        }
}

void dicom_utility::dicom_to_display(const std::uint16_t* samples, std::unique_ptr<std::uint8_t[]>& image,
                                     std::int32_t& image_size, std::int32_t& stamp)
{
    const long width = res->buf_width->current_value();
    const long height = res->buf_height->current_value();
    // Negative sizes become 0 before the cast, which would otherwise make them huge.
    const std::size_t count = std::size_t(std::max(0L, width)) * std::size_t(std::max(0L, height));
    const auto counter = static_cast<std::int32_t>(res->dicom_redraw->raise_count_value());
    if (!image) {
        image.reset(new std::uint8_t[count]);
        image_size = static_cast<std::int32_t>(count);
    } else if (stamp == counter) {
        return;
    }
    // Stamped before the test for data, so the checkerboard is cached like a real frame until the
    // counter changes.
    stamp = counter;
    if (!dicom_utility::data_loaded || !samples) {
        fill_checkerboard(image.get(), width, height);
        return;
    }
    const std::uint16_t padding = dicom_utility::padding_value;
    std::unique_ptr<std::uint16_t[]> smoothed;
    const long extent = res->dicom_filter->current_value();
    if (extent > 0) {
        smoothed.reset(new (std::nothrow) std::uint16_t[count]);
        if (smoothed) {
            // Without its work array the smoothing leaves this copy as it is: unsmoothed.
            std::copy(samples, samples + count, smoothed.get());
            smooth_dicom_frame(samples, int(width), int(height), int(extent), smoothed.get(), padding);
            samples = smoothed.get();
        }
    }
    const display_mapping mapping(res->dicom_hum->current_value(), res->dicom_hub->current_value(),
                                  res->dicom_win_centre->current_value(), res->dicom_win_width->current_value(),
                                  padding);
    std::uint8_t* out = image.get();
    for (std::size_t i = 0; i < count; ++i)
        out[i] = mapping.byte(samples[i]);
}
