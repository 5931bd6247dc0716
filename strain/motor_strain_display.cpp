/*
 * Paints the resampled strain of the last motor volume into the buffer's display images. For each
 * frame the slice is copied, divided by a normalising divisor where displacement is shown,
 * converted to a picture and written to that frame. The divisor and the scan geometry hold for all
 * frames and are worked out once before the loop.
 */
#include "strain/motor_strain_display.h"

#include "resources/dynabuf.h"
#include "strain/strain_display.h"
#include "strain/strain_scan_conversion.h"

#include <algorithm>
#include <cmath>
#include <vector>

double motor_displacement_divisor(const motor_volume_geometry& g, const strain_settings& s, float mean_gradient)
{
    // Model 10 uses a fixed scale, so spp 4, yscale 1 and ds 2 give 0.2; the others use the mean
    // gradient over the scanned height.
    double d = s.normalise == 10 ? g.spp / (s.yscale * 10 * g.ds) : g.scanned_height * double(mean_gradient);
    if (s.component == 2)
        d *= g.a_v;
    else if (s.component == 3)
        d *= g.a_e;
    // Zero tells the caller that there is no usable divisor, and also replaces NaN and infinity.
    return std::isfinite(d) && d != 0 ? d : 0;
}

void display_motor_strain(const motor_volume_geometry& g, const strain_settings& s, const float* strain,
                          const float* quality, float mean_gradient, const std::function<bool(int frame)>& displaying)
{
    const strain_scan_geometry scan = current_strain_scan_geometry();
    const int rows = g.scanned_height, vectors = g.vectors;
    const std::size_t per_frame = static_cast<std::size_t>(rows) * vectors;
    const double divisor = s.diff_offset == 0 ? motor_displacement_divisor(g, s, mean_gradient) : 1;
    std::vector<float> values(per_frame), weights(per_frame);
    std::vector<std::uint16_t> picture(per_frame);
    const long buffered = frame_buffer ? static_cast<long>(frame_buffer->images.size()) : 0;
    for (int f = 0; f < g.frames_in_volume; ++f) {
        if (displaying && !displaying(f))
            continue;
        // With 100 frames and 10 per volume, f 0 is buffer frame 90.
        const long index = g.frames - g.frames_in_volume + f;
        if (index < 0 || index >= buffered)
            continue;
        const float* slice_strain = strain + f * per_frame;
        const float* slice_quality = quality + f * per_frame;
        for (std::size_t i = 0; i < per_frame; ++i) {
            // Displacement without a usable divisor is no data rather than a division by zero.
            values[i] = divisor != 0 ? static_cast<float>(slice_strain[i] / divisor) : 0.0f;
            weights[i] = divisor != 0 ? slice_quality[i] : 0.0f;
        }
        elastography::strain_to_display(vectors, rows, vectors, rows, 0, 0, s.diff_offset, values.data(),
                                         weights.data(), picture.data(), s.display);
        write_frame_strain_image(index, picture.data(), vectors, rows, scan);
    }
}
