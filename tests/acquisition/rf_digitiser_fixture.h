// Shared by the RF digitiser tests: the resource record, a manual program clock, a test
// probe definition and a digitiser source over a simulated board, with a consumer that
// keeps every published frame.
#pragma once

#include "acquisition/frame_publication.h"
#include "acquisition/gage_buffer.h"
#include "platform/simulated_rf_digitiser.h"
#include "resources/manual_tick_source.h"
#include "resources/resource_record.h"
#include "resources/timestamp.h"
#include "strain/probe_definition.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

// What a consumer of the video-capture event saw of one frame.
struct seen_frame {
    vid_stat_t record;
    std::vector<std::int16_t> rf;
};

class frame_consumer final : public base_functor {
public:
    void operator()() override
    {
        const vid_stat_t* record = res->video_capture_event->read();
        seen_frame frame{*record, {}};
        if (record->frame.rf())
            frame.rf.assign(record->frame.rf(), record->frame.rf() + record->frame.rf_size());
        frames.push_back(std::move(frame));
    }
    std::vector<seen_frame> frames;
};

class digitiser_test : public testing::Test {
protected:
    static constexpr std::uint64_t clock_start = 100'000'000;
    static constexpr std::uint64_t millisecond = 10'000;

    void SetUp() override
    {
        auto source = std::make_unique<manual_tick_source>(clock_start);
        clock = source.get();
        program_clock = new timestamp(std::move(source));
        res = new resource_record();
        res->vid_card_list->write(new std::vector<vid_card_list_t>);
        rf_probe = test_probe();
    }
    void TearDown() override
    {
        if (consumer_registered)
            res->video_capture_event->remove_proc(&consumer);
        gage.reset();
        delete res;
        res = nullptr;
        delete program_clock;
        program_clock = nullptr;
        rf_probe = probe_definition{};
    }

    // A linear probe of 64 vectors sampled at 50 MHz: one firing per vector.
    static probe_definition test_probe()
    {
        probe_definition probe;
        probe.name = "Test L64";
        probe.vectors = 64;
        probe.segments = 1;
        probe.vector_scale = 0.03;
        probe.effective_vector_scale = 0.03;
        probe.filters = 2;
        probe_rate_block block;
        block.sample_rate = 50;
        block.segment_offsets = {0};
        block.filter_length = 17;
        block.filter_half = 8;
        probe.rate_blocks.push_back(block);
        return probe;
    }

    // Builds the source over a board made from `board_config`.
    void make_source()
    {
        gage = std::make_unique<gage_buffer>([this] {
            auto made = std::make_unique<simulated_rf_digitiser>(board_config);
            board = made.get();
            return made;
        });
        gage->construct();
    }

    // Builds the source, selects it and listens to its frames.
    void make_listening_source()
    {
        make_source();
        gage->source_selected(3);
        res->video_capture_event->read(&consumer);
        consumer_registered = true;
    }

    void poll_after(std::uint64_t ticks)
    {
        clock->advance(ticks);
        gage->poll();
    }

    std::uint64_t now() const { return clock->now(); }

    manual_tick_source* clock = nullptr;
    simulated_rf_digitiser_config board_config;
    simulated_rf_digitiser* board = nullptr;
    std::unique_ptr<gage_buffer> gage;
    frame_consumer consumer;
    bool consumer_registered = false;
};
