#pragma once
// A resource record and frame buffer holding a synthetic CT volume of 16-bit slices (HU =
// sample - 1024, so -1024 HU is the padding floor) stacked along z, with the import facts a
// thickness measurement asks for. The C locale is pinned for the test's length.
#include "resources/dynabuf.h"
#include "resources/resource_record.h"
#include "tests/resources/resource_record_fixture.h"
#include "tests/thickness/ct_slices.h"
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
        load_ct_slices(width, height, slices, pixel, spacing, hu);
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
