#pragma once
// A resource record and frame buffer for one test, over a settings store in a temporary
// folder; frames are added with their images and poses.
#include <gtest/gtest.h>

#include <wx/filename.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "files/line_codec_slots.h"
#include "resources/dynabuf.h"
#include "resources/mtx.h"
#include "resources/resource_record.h"
#include "resources/settings_store.h"
#include "segmentation/contour_object.h"

class segmentation_test : public testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (wxFileName::GetTempDir() + "/qv_segmentation_XXXXXX").ToStdString();
        const char* made = mkdtemp(pattern.data());
        ASSERT_NE(made, nullptr);
        folder = made;
        open_settings_store(folder);
        res = new resource_record;
        frame_buffer = new dynabuf;
        init_object_list(res->object->current_value());
    }

    void TearDown() override
    {
        base_res_t::discard_pending_writes();
        delete frame_buffer;
        frame_buffer = nullptr;
        delete res;
        res = nullptr;
        close_settings_store();
        clear_line_codec_slots();
        wxFileName::Rmdir(folder, wxPATH_RMDIR_RECURSIVE);
    }

    // Appends a frame with the pose; `image` may be empty for a frame that is never read.
    void add_frame(const pose_t& pose, const std::vector<std::uint8_t>& image = {})
    {
        if (image.empty()) {
            frame_buffer->push_image(image_handle());
        } else {
            auto pixels = std::make_unique<std::uint8_t[]>(image.size());
            std::copy(image.begin(), image.end(), pixels.get());
            frame_buffer->push_image(make_image_handle(std::move(pixels), static_cast<std::int32_t>(image.size())));
        }
        frame_buffer->push_position(make_pose_handle(std::make_unique<pose_t>(pose)));
        res->buf_frames->write(static_cast<long>(frame_buffer->images.size()));
    }

    contour_object& object(int k) { return res->object->current_value()[k]; }

    // Frames of width x height pixels of the given size (cm), the probe calibration the identity.
    void set_image_geometry(long width, long height, double xscale, double yscale)
    {
        res->buf_width->write(width);
        res->buf_height->write(height);
        res->xscale->write(xscale);
        res->yscale->write(yscale);
        for (auto* r : {res->xtrans, res->ytrans, res->ztrans, res->azimuth, res->elevation, res->roll})
            r->write(0.0);
    }

    wxString folder;
};
