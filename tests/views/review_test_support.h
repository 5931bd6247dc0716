/*
 * Creates the global objects that review code reaches through plain pointers, and deletes them
 * after each test. The constructor sets up the clock, the resource record and the frame buffer,
 * and puts the loose globals at known values. Derived fixtures then build images with the static
 * helpers and append them through record, which keeps the frame count in step with the buffer.
 */
#pragma once
// Shared by the review view's tests: the resource record, a manual program clock, the frame
// buffer, one listed image source, and frames made to order.
#include "acquisition/vid_stat.h"
#include "resources/dynabuf.h"
#include "resources/manual_tick_source.h"
#include "resources/resource_record.h"
#include "resources/timestamp.h"
#include "views/review_state.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

class review_test : public testing::Test {
protected:
    static constexpr std::uint64_t clock_start = 100'000'000;

    review_test()
    {
        auto source = std::make_unique<manual_tick_source>(clock_start);
        // The raw pointer has to be taken before the move empties source; through it a test can
        // still reach the tick source after handing it over.
        clock = source.get();
        program_clock = new timestamp(std::move(source));
        res = new resource_record();
        frame_buffer = new dynabuf;
        res->vid_card_list->write(new std::vector<vid_card_list_t>(1));  // the record deletes it
        last_live_repaint = 0;
        best_sweep_frame = -1;
        best_sweep_snr = 0.0f;
        concavity_threshold = 10.0;
    }
    ~review_test() override
    {
        // Deleted in the reverse of the order of creation, with each global set to null so that no
        // stale pointer is left between tests.
        delete frame_buffer;
        frame_buffer = nullptr;
        delete res;
        res = nullptr;
        delete program_clock;
        program_clock = nullptr;
    }

    static image_handle grey_frame(int width, int height, std::uint8_t value)
    {
        auto pixels = std::make_unique<std::uint8_t[]>(static_cast<std::size_t>(width) * height);
        std::fill_n(pixels.get(), width * height, value);
        return make_image_handle(std::move(pixels), width * height);
    }

    static image_handle rf_frame(int samples, int width, int height)
    {
        // make_unique zero-fills both arrays, so the samples and the pixels start at 0.
        auto rf = std::make_unique<std::int16_t[]>(samples);
        auto pixels = std::make_unique<std::uint8_t[]>(static_cast<std::size_t>(width) * height);
        return make_rf_image_handle(std::move(rf), samples, std::move(pixels), width * height);
    }

    static pose_handle pose(float x, float y, float z, float azimuth, float elevation, float roll)
    {
        return make_pose_handle(std::make_unique<pose_t>(pose_t{x, y, z, azimuth, elevation, roll}));
    }

    // Appends a recorded frame, with a pose when one is given, and counts it.
    void record(const image_handle& image, const pose_handle& position = {})
    {
        frame_buffer->push_image(image);
        if (position)
            frame_buffer->push_position(position);
        // Each frame has the timestamp 0. Positions are pushed only when given, so frames recorded
        // without one leave fewer positions than images.
        frame_buffer->push_timestamp(0);
        res->buf_frames->write(static_cast<long>(frame_buffer->images.size()));
    }

    manual_tick_source* clock = nullptr;
};
