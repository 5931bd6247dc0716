// What a recording costs in memory: frames captured at 640x480 and cropped to 320x240 go
// through the grabber's ring as the DirectShow source delivers them and into the recorder;
// the heap grows by little more than the cropped images. A recording that would exhaust the
// memory stops by itself with a message and keeps its frames.
#include "acquisition/dsi_ring_buffer.h"
#include "acquisition/frame_publication.h"
#include "acquisition/grabber_cb.h"
#include "acquisition/vid_stat.h"
#include "positions/frame_recorder.h"
#include "reslice/multi_sweeps.h"
#include "resources/manual_tick_source.h"
#include "resources/resource_record.h"
#include "resources/timestamp.h"
#include "tests/support/captured_log.h"
#include "tests/support/sanitizer_build.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <atomic>
#include <vector>

namespace {

constexpr int capture_width = 640, capture_height = 480;
constexpr int crop_width = 320, crop_height = 240;
constexpr std::size_t crop_bytes = std::size_t(crop_width) * crop_height;
constexpr std::uint64_t period = 333'333;  // 30 frames a second, in 100-ns ticks

// Bytes the heap has handed out and not taken back.
std::size_t heap_in_use()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

class recording_memory : public testing::Test {
protected:
    void SetUp() override
    {
        program_clock = new timestamp(std::make_unique<manual_tick_source>(0));
        res = new resource_record();
        ring.set_format(capture_format_yuy2);
        ring.set_source_size(capture_width, capture_height);
        ring.set_crop(crop_width, crop_height, 100, 80);
        grabber.set_grabbing(true);
        sample.resize(capture_frame_bytes(capture_format_yuy2, capture_width, capture_height));
        for (std::size_t i = 0; i < sample.size(); ++i)
            sample[i] = static_cast<std::uint8_t>(i * 7 + (i >> 10));
    }
    void TearDown() override
    {
        latest.frame.release();
        buffer.erase_frames(0, 0);
        delete res;
        res = nullptr;
        delete program_clock;
        program_clock = nullptr;
    }

    // One captured frame, extracted and published as the DirectShow source does; false when
    // the grabber delivered none.
    bool capture_one()
    {
        grabber.sample(static_cast<double>(frames * period) / ticks_per_second, sample.data(), sample.size());
        now = frames * period;
        ++frames;
        std::optional<dsi_frame> frame = ring.extract_frame();
        if (!frame)
            return false;
        move_into_frame_record(*frame, latest);
        publish_video_frame(latest);
        return true;
    }

    std::atomic<std::uint64_t> now{0};
    DSIRingBuffer ring{[this] { return now.load(); }, 0};
    GrabberCB grabber{ring};
    std::vector<std::uint8_t> sample;
    std::uint64_t frames = 0;
    vid_stat_t latest;
    dynabuf buffer;
    multi_sweeps sweeps;
    frame_recorder recorder{buffer, sweeps};
    recording_settings settings;  // full speed, no motor: never stops by itself
};

TEST_F(recording_memory, a_recording_holds_little_more_than_its_cropped_images)
{
    if (address_sanitizer_build)
        GTEST_SKIP() << "the address sanitizer's allocator keeps no glibc heap statistics";
    // The vectors of the buffer are reserved beyond this many frames, so they do not grow.
    constexpr long recorded = 450;
    ASSERT_TRUE(capture_one());
    const std::size_t before = heap_in_use();
    for (long n = 0; n < recorded; ++n) {
        ASSERT_TRUE(capture_one()) << "frame " << n;
        ASSERT_EQ(recorder.record_image(latest, settings), record_step::appended);
    }
    ASSERT_EQ(recorder.count(), recorded);
    const double image_data = double(recorded) * crop_bytes;
    const double held = double(heap_in_use() - before);
    RecordProperty("bytes_held_per_image_byte", std::to_string(held / image_data));
    EXPECT_LE(held, 1.3 * image_data) << held / recorded << " bytes per frame of " << crop_bytes;
    EXPECT_GE(held, 0.99 * image_data) << "the frames were not all kept";
}

TEST_F(recording_memory, a_recording_that_would_exhaust_the_memory_stops_with_a_message_and_keeps_its_frames)
{
    // The memory left shrinks by each frame kept, from room for 20 frames above the reserve.
    const std::int64_t room = frame_recorder::memory_reserve + 20 * std::int64_t(crop_bytes) + crop_bytes / 2;
    recorder.memory_available = [&] { return room - recorder.count() * std::int64_t(crop_bytes); };
    captured_log log;
    long given = 0;
    record_step step = record_step::appended;
    while (step == record_step::appended && given < 100) {
        ASSERT_TRUE(capture_one());
        step = recorder.record_image(latest, settings);
        ++given;
    }
    EXPECT_EQ(step, record_step::stopped);
    EXPECT_EQ(given, 20);
    EXPECT_EQ(recorder.count(), 20);
    EXPECT_EQ(buffer.timestamps.size(), 20u);
    EXPECT_TRUE(log.contains(wxLOG_Warning, "Recording stopped: the computer is running out of memory. "
                                            "The 20 frames recorded are kept."));
}

} // namespace
