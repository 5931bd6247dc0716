#pragma once
// A resource record, a frame buffer, the program clock and the phantom's probe for one test
// of the strain pipeline; recorded phantom frames go into the frame buffer.
#include "resources/dynabuf.h"
#include "resources/resource_record.h"
#include "resources/settings_store.h"
#include "resources/timestamp.h"
#include "strain/elastography.h"
#include "tools/rf_phantom.h"

#include <gtest/gtest.h>
#include <wx/filename.h>

#include <cstring>
#include <memory>
#include <vector>

class elastogram_test : public testing::Test {
protected:
    void SetUp() override
    {
        folder = wxFileName::CreateTempFileName("qv-strain-test-");
        wxRemoveFile(folder);
        wxMkdir(folder);
        open_settings_store(folder);
        res = new resource_record;
        frame_buffer = new dynabuf;
        program_clock = new timestamp;
        elastography::free_work_arrays();
    }

    void TearDown() override
    {
        elastography::free_work_arrays();
        install_probe_reader({});
        base_res_t::make_pending_writes_happen();
        base_res_t::discard_pending_writes();
        delete program_clock;
        program_clock = nullptr;
        delete frame_buffer;
        frame_buffer = nullptr;
        delete res;
        res = nullptr;
        close_settings_store();
        wxFileName::Rmdir(folder, wxPATH_RMDIR_RECURSIVE);
    }

    // Installs the phantom's probe through the probe reader, as start-up reads probe files.
    void use_probe_of(const rf_phantom& p)
    {
        install_probe_reader([p] { rf_probe = phantom_probe(p); });
        read_probe_data();
        res->rf_freq->write(0);
        res->rf_samples->write(p.samples);
        res->rf_vectors->write(p.vectors);
        phantom = p;
    }

    // Frames 0 .. count - 1 of the phantom, recorded `gap` ticks apart.
    void record(const rf_phantom& p, int count, std::uint64_t gap = 1'000'000)
    {
        use_probe_of(p);
        const std::vector<phantom_scatterer> scatterers = phantom_scatterers(p);
        for (int k = 0; k < count; ++k)
            record_frame(phantom_frame(p, scatterers, k), k * gap);
    }

    void record_frame(const std::vector<std::int16_t>& samples, std::uint64_t stamp)
    {
        auto rf = std::make_unique<std::int16_t[]>(samples.size());
        std::memcpy(rf.get(), samples.data(), samples.size() * sizeof(std::int16_t));
        frame_buffer->push_image(
            make_rf_image_handle(std::move(rf), static_cast<std::int32_t>(samples.size()), nullptr, 0));
        frame_buffer->push_timestamp(stamp);
        res->buf_frames->write(static_cast<long>(frame_buffer->images.size()));
    }

    const std::int16_t* rf_of(int frame) const { return frame_buffer->images[static_cast<std::size_t>(frame)].rf(); }

    // RF samples per display row at the speed of sound, and the rows of the whole frame.
    float samples_per_row() const
    {
        return static_cast<float>(phantom.sample_rate * 2e6 * res->rf_scale->read() / 154000);
    }
    int rows() const { return static_cast<int>(phantom.samples / samples_per_row()); }

    struct output {
        bool made = false;
        std::vector<std::uint16_t> picture;
        std::vector<float> strain, quality;
        float snr = -1;
    };

    // The whole frame at display row 0, with a picture and, when asked, the strain grids.
    output run(const std::int16_t* rf, bool grids, int grid_count = 0)
    {
        output out;
        out.picture.assign(static_cast<std::size_t>(phantom.vectors) * rows(), 7);
        if (grids) {
            out.strain.assign(static_cast<std::size_t>(grid_count), 0.0f);
            out.quality.assign(static_cast<std::size_t>(grid_count), 0.0f);
        }
        out.made = elastography::generate_elastogram(
            phantom.samples, phantom.vectors, rf, rows(), out.picture.data(), 0, samples_per_row(), 0, 0, 0, 0, 0, -1,
            0, grids ? out.strain.data() : nullptr, grids ? out.quality.data() : nullptr, &out.snr);
        return out;
    }

    static bool all_equal(const std::vector<std::uint16_t>& picture, std::uint16_t value)
    {
        for (std::uint16_t p : picture)
            if (p != value)
                return false;
        return true;
    }

    wxString folder;
    rf_phantom phantom;
};
