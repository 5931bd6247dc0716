#pragma once
// Synthetic CT slices in the frame buffer: 16-bit samples (HU = sample - 1024) stacked along z
// with their poses, and the resources that describe them.
#include "resources/dynabuf.h"
#include "resources/image_handle.h"
#include "resources/pose_handle.h"
#include "resources/resource_record.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

// `slices` slices of width x height pixels of `pixel` cm, `spacing` cm apart along z; each
// voxel's HU from its centre (x, y, z in cm).
inline void load_ct_slices(int width, int height, int slices, double pixel, double spacing,
                           const std::function<double(double, double, double)>& hu)
{
    frame_buffer->erase_frames(0, 0);
    for (int z = 0; z < slices; ++z) {
        auto samples = std::make_unique<std::uint16_t[]>(std::size_t(width) * height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const double v = hu((x + 0.5) * pixel, (y + 0.5) * pixel, z * spacing) + 1024;
                samples[std::size_t(y) * width + x] = std::uint16_t(std::clamp(std::lround(v), 0L, 65535L));
            }
        frame_buffer->push_image(make_16bit_image_handle(std::move(samples), width * height, nullptr));
        frame_buffer->push_position(make_pose_handle(std::make_unique<pose_t>(pose_t{0, 0, float(z * spacing), 0, 0, 0})));
        frame_buffer->push_timestamp(std::uint64_t(z));
    }
    res->buf_width->write(width);
    res->buf_height->write(height);
    res->buf_frames->write(slices);
    res->xscale->write(pixel);
    res->yscale->write(pixel);
    res->buf_dicom->write(true);
    base_res_t::make_pending_writes_happen();
}
