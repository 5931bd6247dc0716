// The whole capture road: a consumer on RES_VIDEO_CAPTURE_EVENT starts the simulated
// device, the idle pump delivers every frame once, in order, due, with its pattern intact
// after crop and conversion; the consumer's leaving stops the device. A GUI thread held back
// while recording still gets every frame, and what a full queue loses is said; a recording
// holds no frame captured before Record was pressed.
#include "acquisition/dsimagecap.h"
#include "acquisition/qv_video_capture.h"
#include "acquisition_test_support.h"
#include "platform/simulated_capture_device.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <thread>

namespace {

constexpr std::uint64_t period = 400'000;  // 25 frames per second
constexpr std::uint64_t group_delay = 50 * ticks_per_millisecond;

struct crop {
    int x, y, w, h;
};

class road_test : public acquisition_test {
protected:
    ~road_test() override
    {
        if (consumer_registered)
            leave();
        front.reset();
    }

    void build(std::vector<simulated_capture_config> devices)
    {
        system = std::make_shared<simulated_capture_system>(std::move(devices));
        std::vector<std::unique_ptr<image_source_backend>> backends;
        backends.push_back(std::make_unique<DSImageCap>(system, program_time));
        grabber = static_cast<DSImageCap*>(backends.back().get());
        front = std::make_unique<qv_video_capture>(std::move(backends));
    }

    void set_crop(const crop& c)
    {
        res->vid_xpos->write(c.x);
        res->vid_ypos->write(c.y);
        res->buf_width->write(c.w);
        res->buf_height->write(c.h);
    }

    void join()
    {
        for (int i = 0; i < system->device_count(); ++i)
            sent_before_run[&system->device(i)] = system->device(i).frames_sent();
        res->video_capture_event->add_proc(&consumer);
        consumer_registered = true;
    }
    void leave()
    {
        res->video_capture_event->remove_proc(&consumer);
        consumer_registered = false;
    }

    // Moves the clock on by whole frame periods, one at a time, waits until the device has
    // sent what became due, and runs idle passes as the idle pump does.
    void run_periods(int periods, simulated_capture_device& device, int passes_per_period = 3)
    {
        for (int i = 0; i < periods; ++i) {
            clock->advance(period);
            wait_until_sent(device);
            for (int pass = 0; pass < passes_per_period; ++pass)
                res->idle_event->write();
        }
    }

    // Holds the stream and lets everything queued fall due and be delivered.
    void drain(simulated_capture_device& device)
    {
        device.set_stalled(true);
        clock->advance(3 * period);
        for (int pass = 0; pass < 10; ++pass)
            res->idle_event->write();
    }

    // Frames are due at stream_start + n * period; waits until the device's stream has passed
    // every slot that is due now.
    void wait_until_sent(simulated_capture_device& device)
    {
        const std::uint64_t start = grabber->grabber()->stream_start();
        const std::uint64_t now = clock->now();
        const std::uint64_t due = now < start ? 0 : (now - start) / period + 1;
        for (int i = 0; i < 5000 && device.slots_passed() < due; ++i)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }

    // Checks each frame as it is published.
    void check_frame()
    {
        const vid_stat_t* record = res->video_capture_event->read();
        const crop c = expected_crop;
        const std::uint64_t n = delivered.size();
        delivered.push_back(record->frame_no);
        EXPECT_EQ(record->frame_no, static_cast<std::int32_t>(n + 1)) << "every frame once, in order";
        EXPECT_LE(record->time, clock->now() - group_delay) << "only due frames are delivered";
        EXPECT_EQ(record->time, grabber->grabber()->stream_start() + n * period);
        EXPECT_TRUE(record->valid);
        ASSERT_EQ(record->width, c.w);
        ASSERT_EQ(record->height, c.h);
        ASSERT_EQ(record->size, c.w * c.h);
        const std::uint8_t* image = record->frame.image();
        ASSERT_NE(image, nullptr);
        int wrong = 0;
        for (int r = 0; r < c.h; ++r)
            for (int col = 0; col < c.w; ++col)
                wrong += image[r * c.w + col] != simulated_capture_pattern(c.x + col, c.y + r, n);
        EXPECT_EQ(wrong, 0) << "pattern of frame " << n;
    }

    std::shared_ptr<simulated_capture_system> system;
    DSImageCap* grabber = nullptr;
    std::unique_ptr<qv_video_capture> front;
    crop expected_crop{};
    std::vector<std::int32_t> delivered;
    counting_proc consumer{[this] { check_frame(); }};
    bool consumer_registered = false;
    std::map<const simulated_capture_device*, std::uint64_t> sent_before_run;
};

simulated_capture_config device_of(int format, int width, int height, const char* name = "Grabber")
{
    simulated_capture_config config;
    config.name = name;
    config.capabilities = {{format, width, height}};
    return config;
}

TEST_F(road_test, every_frame_arrives_once_in_order_due_and_intact_in_every_format)
{
    for (int format : {capture_format_yuy2, capture_format_yuyv, capture_format_uyvy, capture_format_i420,
                       capture_format_rgb24}) {
        SCOPED_TRACE(testing::Message() << "format " << format);
        delivered.clear();
        expected_crop = {3, 5, 101, 77};  // odd edges split the packed groups
        set_crop(expected_crop);
        build({device_of(format, 160, 120)});
        ASSERT_EQ(res->vid_card_list->read()->size(), 1u);
        simulated_capture_device& device = system->device(0);
        EXPECT_EQ(device.runs(), 0) << "nothing runs before a consumer appears";

        join();
        EXPECT_TRUE(device.streaming());
        run_periods(12, device);
        drain(device);

        const auto sent = static_cast<std::size_t>(device.frames_sent());
        EXPECT_GE(sent, 9u);
        EXPECT_EQ(delivered.size(), sent);
        leave();
        EXPECT_FALSE(device.streaming()) << "the last consumer's leaving stops the device";
        EXPECT_EQ(device.stops(), 1);
        front.reset();
        res->vid_card_list->read()->clear();
    }
}

// The GUI thread held back for seconds, as a loaded machine holds it, then idle again.
TEST_F(road_test, a_held_back_gui_thread_gets_every_frame_while_recording_and_a_full_queue_says_what_it_lost)
{
    struct held_back {
        const char* name;
        bool recording;
        int periods;     // of 40 ms the GUI thread is held back
        bool overflow;   // more frames than the queue's 100 wait meanwhile
    };
    const held_back cases[] = {
        {"viewing, 2 s", false, 50, false},
        {"recording, 2 s", true, 50, false},
        {"recording, 3.8 s", true, 95, false},
        {"recording, 6 s", true, 150, true},
    };
    for (const held_back& c : cases) {
        SCOPED_TRACE(c.name);
        set_crop({0, 0, 64, 48});
        build({device_of(capture_format_i420, 64, 48)});
        simulated_capture_device& device = system->device(0);
        std::vector<std::uint64_t> times;
        consumer = counting_proc([&] { times.push_back(res->video_capture_event->read()->time); });
        log_catcher log;
        res->alert_string->write(" ");
        res->recording_now->write(c.recording);
        join();
        run_periods(2, device);
        run_periods(c.periods, device, 0);
        // Idle again: one frame a pass until the queue is empty.
        drain(device);
        for (int pass = 0; pass < 200; ++pass)
            res->idle_event->write();

        const std::uint64_t sent = device.frames_sent();
        EXPECT_TRUE(std::is_sorted(times.begin(), times.end()));
        const std::uint64_t lost = grabber->ring()->frames_lost();
        if (c.recording)
            EXPECT_EQ(times.size() + lost, sent) << "every frame not lost is delivered";
        else
            EXPECT_LT(times.size(), sent / 2) << "frames long due are passed over while viewing";
        EXPECT_EQ(lost > 0, c.overflow) << lost << " lost";
        if (c.overflow) {
            EXPECT_GE(times.size(), DSIRingBuffer::max_frames) << "the full queue is delivered";
        }
        const wxString said = wxString::Format(
            "Recording: %llu frames lost, the computer was too busy to take them from the image source",
            static_cast<unsigned long long>(lost));
        EXPECT_EQ(res->alert_string->read() == said, c.overflow) << res->alert_string->read();

        // The log has the count once the recording is over, not in the middle of it.
        const wxString logged = wxString::Format(
            "%llu frames of the recording were lost: the computer was too busy to take them from the image source "
            "in time.",
            static_cast<unsigned long long>(lost));
        EXPECT_EQ(log.count(wxLOG_Warning), 0);
        res->recording_now->write(false);
        res->idle_event->write();
        EXPECT_EQ(log.count(wxLOG_Warning, logged), c.overflow ? 1 : 0);
        EXPECT_EQ(log.count(wxLOG_Warning), c.overflow ? 1 : 0);

        leave();
        front.reset();
        res->vid_card_list->read()->clear();
    }
}

// Record pressed after the GUI thread was held back while viewing: the queue's backlog is the
// live view's. The recording gets every frame captured from the press on and none from before,
// and a full queue's giving up frames of the live view is no loss of the recording.
TEST_F(road_test, a_recording_gets_every_frame_captured_from_the_press_on_and_none_of_the_backlog)
{
    struct held_back {
        const char* name;
        int before;  // periods of 40 ms the GUI thread is held back before the press
        int after;   // and after it
    };
    const held_back cases[] = {
        {"2 s before, none after", 50, 0},
        {"2 s before, 1 s after", 50, 25},
        {"4 s before (a full queue), 0.4 s after", 100, 10},
        {"5 s before (an overflowing queue), 2 s after", 125, 50},
    };
    for (const held_back& c : cases) {
        SCOPED_TRACE(c.name);
        set_crop({0, 0, 64, 48});
        build({device_of(capture_format_i420, 64, 48)});
        simulated_capture_device& device = system->device(0);
        std::vector<std::uint64_t> recorded;
        consumer = counting_proc([&] {
            if (res->recording_now->read())
                recorded.push_back(res->video_capture_event->read()->time);
        });
        log_catcher log;
        res->alert_string->write(" ");
        res->recording_now->write(false);
        join();
        run_periods(2, device);
        run_periods(c.before, device, 0);

        // Half a period after the last frame captured while viewing, Record is pressed.
        clock->advance(period / 2);
        const std::uint64_t press = clock->now();
        const std::uint64_t sent_before = device.frames_sent();
        recording_starts_at(press);
        res->recording_now->write(true);
        run_periods(c.after, device, 0);
        drain(device);
        for (int pass = 0; pass < 200; ++pass)
            res->idle_event->write();
        const std::uint64_t sent_after = device.frames_sent() - sent_before;

        EXPECT_TRUE(std::is_sorted(recorded.begin(), recorded.end()));
        EXPECT_TRUE(recorded.empty() || recorded.front() >= press) << "a frame of the backlog was recorded";
        EXPECT_EQ(recorded.size(), sent_after) << "every frame captured from the press on is recorded";
        EXPECT_EQ(res->alert_string->read().ToStdString(), " ") << "nothing of the recording was lost";
        res->recording_now->write(false);
        recording_starts_at(0);
        res->idle_event->write();
        EXPECT_EQ(log.count(wxLOG_Warning), 0);

        leave();
        front.reset();
        res->vid_card_list->read()->clear();
    }
}

TEST_F(road_test, a_consumer_that_comes_back_restarts_the_count)
{
    expected_crop = {0, 0, 64, 48};
    set_crop(expected_crop);
    build({device_of(capture_format_i420, 64, 48)});
    join();
    run_periods(4, system->device(0));
    leave();
    ASSERT_FALSE(delivered.empty());
    delivered.clear();
    // The device numbers frames on; the record counts from 1 again.
    const std::uint64_t already_sent = system->device(0).frames_sent();
    consumer = counting_proc([&] {
        const vid_stat_t* record = res->video_capture_event->read();
        delivered.push_back(record->frame_no);
        EXPECT_EQ(record->frame.image()[0], simulated_capture_pattern(0, 0, already_sent + record->frame_no - 1));
    });
    join();
    run_periods(5, system->device(0));
    ASSERT_GE(delivered.size(), 2u);
    EXPECT_EQ(delivered[0], 1);
    EXPECT_EQ(delivered[1], 2);
}

TEST_F(road_test, colour_flow_settings_reach_the_streaming_thread)
{
    for (int format : {capture_format_yuy2, capture_format_uyvy}) {
        SCOPED_TRACE(testing::Message() << "format " << format);
        simulated_capture_config config = device_of(format, 64, 16);
        config.chroma_u = 200;  // blue flow everywhere the luma passes the grey threshold
        config.chroma_v = 60;
        expected_crop = {0, 0, 64, 16};
        set_crop(expected_crop);
        build({config});
        res->buf_doppler->write(true);
        // Both thresholds leave some pixels of every frame above and some below them.
        res->vid_grey_thresh->write(40);
        int threshold = 40;
        int checked = 0;
        consumer = counting_proc([&] {
            const vid_stat_t* record = res->video_capture_event->read();
            const std::uint8_t* image = record->frame.image();
            // The device numbers its frames on from one run to the next.
            const std::uint64_t n = sent_before_run[&system->device(0)] + record->frame_no - 1;
            int wrong = 0;
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 64; ++x) {
                    // Both pixels of a group follow the first pixel's luma.
                    const int decider = simulated_capture_pattern(x & ~1, y, n);
                    const int luma = simulated_capture_pattern(x, y, n);
                    const int expected = decider > threshold ? (0x80 | (luma >> 2)) : (luma >> 1);
                    wrong += image[y * 64 + x] != expected;
                }
            EXPECT_EQ(wrong, 0) << "frame " << n << ", threshold " << threshold;
            ++checked;
        });
        join();
        run_periods(6, system->device(0));
        drain(system->device(0));
        EXPECT_GT(checked, 0);

        // A new threshold applies to the frames stored after it.
        leave();
        threshold = 80;
        res->vid_grey_thresh->write(80);
        const int before = checked;
        system->device(0).set_stalled(false);
        join();
        run_periods(5, system->device(0));
        EXPECT_GT(checked, before);

        leave();
        front.reset();
        consumer = counting_proc([this] { check_frame(); });
        res->vid_grey_thresh->write(24);
        res->buf_doppler->write(false);
    }
}

TEST_F(road_test, switching_sources_while_live_moves_streaming_to_the_new_device)
{
    expected_crop = {0, 0, 320, 240};
    set_crop(expected_crop);
    build({device_of(capture_format_yuy2, 320, 240, "First"), device_of(capture_format_uyvy, 320, 240, "Second")});
    ASSERT_EQ(res->vid_card_list->read()->size(), 2u);
    join();
    run_periods(4, system->device(0));
    ASSERT_FALSE(delivered.empty());

    delivered.clear();
    res->vid_card->write(1);
    EXPECT_FALSE(system->device(0).streaming());
    EXPECT_TRUE(system->device(1).streaming());
    EXPECT_EQ(grabber->devices().selected, 1);
    run_periods(6, system->device(1));
    EXPECT_GE(delivered.size(), 3u) << "frames of the second device, counted from 1";
}

TEST_F(road_test, a_stalled_stream_delivers_nothing_and_resumes)
{
    log_catcher log;
    expected_crop = {0, 0, 64, 48};
    set_crop(expected_crop);
    build({device_of(capture_format_yuy2, 64, 48)});
    join();
    run_periods(4, system->device(0));
    const std::size_t before = delivered.size();
    system->device(0).set_stalled(true);
    run_periods(10, system->device(0));
    EXPECT_LE(delivered.size(), before + 2) << "only what was queued before the stall";
    EXPECT_TRUE(front->acquiring());
    EXPECT_EQ(log.count(wxLOG_Error), 0);
    EXPECT_EQ(log.count(wxLOG_Warning), 0);

    // Frames after the stall carry the device's next numbers; the record counts on.
    const std::size_t stalled = delivered.size();
    const std::uint64_t sent = system->device(0).frames_sent();
    consumer = counting_proc([&] {
        const vid_stat_t* record = res->video_capture_event->read();
        delivered.push_back(record->frame_no);
        EXPECT_EQ(record->frame.image()[0], simulated_capture_pattern(0, 0, sent + (record->frame_no - stalled - 1)));
    });
    system->device(0).set_stalled(false);
    run_periods(5, system->device(0));
    EXPECT_GE(delivered.size(), stalled + 3);
}

TEST_F(road_test, an_impossible_crop_is_refused_with_one_message_until_it_is_corrected)
{
    // Corners as a template or data file may give them: their sums with the size wrap an int.
    const crop refused[] = {{INT32_MAX - 100, 0, 64, 48}, {0, INT32_MAX - 10, 64, 48}, {32, 0, 64, 48}};
    const crop whole{0, 0, 64, 48};
    set_crop(whole);
    build({device_of(capture_format_yuy2, 64, 48)});
    consumer = counting_proc([&] { delivered.push_back(res->video_capture_event->read()->frame_no); });
    join();
    for (const crop& c : refused) {
        SCOPED_TRACE(testing::Message() << "crop at " << c.x << ", " << c.y);
        log_catcher log;
        const std::size_t before = delivered.size();
        set_crop(c);
        system->device(0).set_stalled(false);
        run_periods(6, system->device(0));
        drain(system->device(0));
        EXPECT_EQ(delivered.size(), before) << "nothing is stored from outside the frame";
        const wxString message = wxString::Format("The image area 64 x 48 at (%d, %d) does not lie inside the 64 x "
                                                  "48 video frame; no frames are taken until it does.",
                                                  c.x, c.y);
        EXPECT_EQ(log.count(wxLOG_Error, message), 1);
        set_crop(whole);
    }
    // A corrected crop takes frames again.
    const std::size_t before = delivered.size();
    system->device(0).set_stalled(false);
    run_periods(4, system->device(0));
    EXPECT_GE(delivered.size(), before + 2);
}

TEST_F(road_test, samples_shorter_than_the_frame_are_dropped)
{
    simulated_capture_config config = device_of(capture_format_rgb24, 64, 48);
    config.sample_shortfall = 1;
    expected_crop = {0, 0, 64, 48};
    set_crop(expected_crop);
    build({config});
    join();
    run_periods(6, system->device(0));
    drain(system->device(0));
    EXPECT_GE(system->device(0).frames_sent(), 3u);
    EXPECT_TRUE(delivered.empty());
}

TEST_F(road_test, running_out_of_memory_stops_imaging_once_and_a_restart_clears_it)
{
    log_catcher log;
    counting_proc stop_listener;
    res->stop_imaging->add_proc(&stop_listener);
    simulated_capture_config config = device_of(capture_format_yuy2, 64, 48);
    config.frame_allocations_before_failure = 2;
    expected_crop = {0, 0, 64, 48};
    set_crop(expected_crop);
    build({config});
    join();
    run_periods(8, system->device(0));
    // Frames stored before the failure may still wait in the queue: the failure is told first.
    EXPECT_GE(delivered.size(), 1u);
    EXPECT_LE(delivered.size(), 2u);
    EXPECT_EQ(stop_listener.calls, 1);
    EXPECT_EQ(log.count(wxLOG_Error, "Insufficient memory to proceed !\n\nSave this data set and close it\n"
                                     "before attempting to record more data."),
              1);
    EXPECT_TRUE(grabber->ring()->out_of_memory());
    leave();
    join();
    EXPECT_FALSE(grabber->ring()->out_of_memory()) << "restarting the stream clears the condition";
    res->stop_imaging->remove_proc(&stop_listener);
}

}  // namespace
