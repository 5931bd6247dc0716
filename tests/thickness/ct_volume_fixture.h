#pragma once
// A resource record and frame buffer holding a synthetic CT volume of 16-bit slices (HU =
// sample - 1024, so -1024 HU is the padding floor) stacked along z, with the import facts a
// thickness measurement asks for. The C locale is pinned for the test's length.
#include "resources/dynabuf.h"
#include "resources/image_handle.h"
#include "resources/pose_handle.h"
#include "resources/resource_record.h"
#include "tests/resources/resource_record_fixture.h"
#include "thickness/imported_volume.h"

#include <algorithm>
#include <clocale>
#include <cmath>
#include <functional>
#include <string>

class ct_volume_test : public resource_record_test {
protected:
    void SetUp() override
    {
        saved_locale_ = std::setlocale(LC_ALL, nullptr);
        std::setlocale(LC_ALL, "C");
        resource_record_test::SetUp();
        frame_buffer = new dynabuf;
        res->dicom_hum->write(1.0);
        res->dicom_hub->write(-1024.0);
        res->thickness_outer_layer->write(false);
        base_res_t::make_pending_writes_happen();
        install_imported_volume_query([this] { return facts; });
    }
    void TearDown() override
    {
        install_imported_volume_query(nullptr);
        base_res_t::discard_pending_writes();
        delete frame_buffer;
        frame_buffer = nullptr;
        resource_record_test::TearDown();
        std::setlocale(LC_ALL, saved_locale_.c_str());
    }

    // `slices` slices of width x height pixels of `pixel` cm, `spacing` cm apart along z; each
    // voxel's HU from its centre (x, y, z in cm).
    void load_volume(int width, int height, int slices, double pixel, double spacing,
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
        facts.data_loaded = true;
        facts.slice_thickness_cm = spacing;
        facts.padding_value = 0;
    }

    template <typename Resource, typename Value>
    static void set(Resource* resource, Value value)
    {
        resource->write(value);
        base_res_t::make_pending_writes_happen();
    }

    imported_volume_facts facts;

private:
    std::string saved_locale_;
};
