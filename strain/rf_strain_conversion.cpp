/*
 * Turns one frame of RF samples into the 8-bit display image: it picks the region from the RF
 * resources and the probe, has a strain picture computed for it, and scan-converts that picture.
 * The region carries the row and vector counts from step to step, so it has to be filled before
 * the picture is sized.
 */
#include "strain/rf_strain_conversion.h"

#include "resources/resource_record.h"
#include "strain/probe_definition.h"

#include <algorithm>

bool current_strain_region(const strain_scan_geometry& g, strain_region& r)
{
    const probe_rate_block* block = rf_probe.rate_block(static_cast<int>(res->rf_freq->read()));
    if (!block)
        return false;
    // For example, a sample_rate of 40 with an rf_scale of 0.1 gives 8,000,000 / 154000, about
    // 51.9 samples per row.
    r.samples_per_row = static_cast<float>(block->sample_rate * 2'000'000 * g.rf_scale / 154000);
    int vectors = static_cast<int>(res->rf_vectors->read());
    // The max keeps a focus count of zero from dividing by zero.
    if (rf_probe.has_steering_angles())
        vectors /= std::max(1, static_cast<int>(res->rf_focii->read()));
    r.full_vectors = vectors;
    r.full_rows = strain_picture_rows(g, vectors);
    const int select_samples = static_cast<int>(res->rf_select_samples->read());
    const int select_vectors = static_cast<int>(res->rf_select_vectors->read());
    // A selection must exceed one row's samples, so that the row count below truncates to at least
    // 1.
    r.windowed = select_samples > r.samples_per_row && select_vectors >= 1;
    if (!r.windowed) {
        r.samples = static_cast<int>(res->rf_samples->read());
        r.vectors = vectors;
        r.rows = r.full_rows;
        return true;
    }
    r.samples = select_samples;
    r.vectors = select_vectors;
    r.first_sample = static_cast<int>(res->rf_select_sample->read());
    r.first_vector = static_cast<int>(res->rf_select_vector->read());
    r.rows = static_cast<int>(select_samples / r.samples_per_row);
    r.first_row = static_cast<int>((res->rf_sample_offset->read() + r.first_sample) / r.samples_per_row -
                                   res->vid_ypos->read() + 0.5);
    return true;
}

strain_picture_pipeline& strain_display_pipeline()
{
    // The reference is to one shared static, so assigning through it changes every later picture.
    static strain_picture_pipeline pipeline = elastography::generate_elastogram;
    return pipeline;
}

bool frame_strain_picture(const std::int16_t* rf, const strain_region& r, std::vector<std::uint16_t>& picture)
{
    // A negative row count gives an empty picture instead of a huge size.
    picture.assign(static_cast<std::size_t>(r.full_vectors) * static_cast<std::size_t>(std::max(r.full_rows, 0)),
                   255);
    return strain_display_pipeline()(
        r.samples, r.vectors, rf, r.rows, picture.data(), static_cast<int>(res->vid_ypos->read()), r.samples_per_row,
        static_cast<int>(res->rf_sample_offset->read()), r.first_vector, r.first_sample,
        r.windowed ? r.full_vectors : 0, r.windowed ? r.full_rows : 0, -1, 0, nullptr, nullptr, nullptr);
}

void convert_strain_frame(const std::int16_t* rf, std::uint8_t* image, std::int32_t image_size)
{
    const strain_scan_geometry g = current_strain_scan_geometry();
    if (image_size < g.image_width * g.image_height)
        return;  // a display image of another size cannot take this geometry
    strain_region region;
    std::vector<std::uint16_t> picture;
    // A failed region still has its zero defaults, so the fallback picture is a single 255 and its
    // data pointer stays valid.
    if (current_strain_region(g, region))
        frame_strain_picture(rf, region, picture);
    else
        picture.assign(static_cast<std::size_t>(std::max(region.full_vectors, 1)), 255);
    scan_convert_strain(picture.data(), region.full_vectors, region.full_rows, image, g);
}
