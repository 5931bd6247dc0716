// The Telemed source through the image-source front, over the simulated scanner: the
// order of the SDK calls at start and stop, newest-due delivery, settings while scanning,
// depth and rescale, missing controls, and the scanner's own image thread.
#include "acquisition/telemed_buffer.h"
#include "platform/telemed_simulator.h"
#include "resources/dynabuf.h"
#include "scanner_source_fixture.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

namespace {

// The clock counts in units of 100 ns, so 10'000 of them make one millisecond and t0 + 85 * ms
// lies 850'000 units after t0.
constexpr std::uint64_t ms = 10'000;

// Ties the shared image-source fixture to the simulated scanner. A test usually writes its
// settings, calls build() and join() to start the source, lets the simulator emit images at chosen
// clock times, and polls with activ_acquisition(), which is what moves a due image on to the
// consumer. Settings written before build() are taken by the first start; later writes act on the
// running source.
class telemed_test : public scanner_source_test<telemed_buffer> {
protected:
    // The simulator is one object for the whole process, so it is reset here as well as in the
    // destructor. With threaded off, images come only when a test emits them, which makes their
    // clock times exact.
    telemed_test()
    {
        sim.reset();
        sim.config.threaded = false;
        sim.register_class();
    }
    ~telemed_test() override
    {
        // The front is closed first, while the simulator still holds its state and its registered
        // class.
        close_front();
        sim.reset();
        sim.unregister_class();
    }

    // Hands one image to the callback at the given clock time.
    void image_at(std::uint64_t time)
    {
        // The clock is set before the image is emitted because the frame's time is the clock's
        // reading when the callback runs.
        clock->set(time);
        // A failing ASSERT leaves only this helper and not the calling test, so the test goes on
        // without the image.
        ASSERT_TRUE(sim.emit_frame());
    }

    // Starts the scanner at 342 x 512 and hands it an image at each of these milliseconds from
    // the start, which it gives.
    std::uint64_t start_with_images_at(std::initializer_list<std::uint64_t> at_ms)
    {
        // 342 x 512 is the output size at the start's depth of 60 mm with a 40 mm wide probe (512
        // * 40 / 60 is 341.3). The first delivery therefore finds the frame size already right and
        // doesn't restart the source, which would drop the waiting images.
        res->buf_width->write(342);
        res->buf_height->write(512);
        build();
        join();
        const std::uint64_t t0 = clock->now();
        for (std::uint64_t t : at_ms)
            image_at(t0 + t * ms);
        return t0;
    }

    // The times after t0 of the frames published by polls at these milliseconds after t0.
    std::vector<std::uint64_t> published_by_polls(std::uint64_t t0, std::initializer_list<std::uint64_t> polls)
    {
        std::vector<std::uint64_t> times;
        for (std::uint64_t at : polls) {
            clock->set(t0 + at * ms);
            // A poll that publishes nothing leaves the call count as it was, so comparing counts
            // keeps the same frame from being noted twice when polls are repeated at one time.
            const int before = consumer.calls;
            front->activ_acquisition();
            if (consumer.calls > before)
                times.push_back(delivered()->time - t0);
        }
        return times;
    }

    std::vector<std::string> calls_since(const std::string& first) const
    {
        return calls_starting_at(sim.calls(), first);
    }

    // Bound before the constructor's body runs, which already uses it.
    telemed_simulator& sim = telemed_simulator::instance();
};

TEST_F(telemed_test, without_the_sdk_nothing_is_listed_and_nothing_starts)
{
    sim.config.installed = false;
    build();
    EXPECT_TRUE(res->vid_card_list->read()->empty());
    join();
    front->activ_acquisition();
    // Neither the join nor the poll may reach the SDK, so the log is empty and not merely free of
    // a start.
    EXPECT_TRUE(sim.calls().empty());
}

TEST_F(telemed_test, the_source_is_listed_under_the_scanners_name_and_publishes_its_limits)
{
    build();
    const auto& list = *res->vid_card_list->read();
    // An ASSERT, because the next lines index the list's first entry.
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].name, "Simulated Telemed scanner");
    EXPECT_EQ(list[0].type, image_source_telemed);
    EXPECT_EQ(res->max_video_width->read(), 512);
    EXPECT_EQ(res->max_video_height->read(), 512);
    EXPECT_FALSE(res->vid_stan_ctrl_working->read());
    EXPECT_TRUE(res->vid_auto_crop->read());
}

// The order is compared only at both ends: the data view, mixer and depth must come first, and the
// callback must be in place before the scan state goes to 3 as the very last call. The settings in
// between may come in any order.
TEST_F(telemed_test, start_and_stop_follow_the_sdk_call_order)
{
    build();
    join();
    ASSERT_TRUE(source->started());
    const std::vector<std::string> start{
        "sdk.create_data_view", "data_view.set_scan_state(0)", "data_view.set_scan_mode(1)",
        "mixer.set_output_window", "mixer.set_output_flags(0)", "mixer.set_output_rect(512,512)",
        "depth.set_value(60)"};
    const std::vector<std::string> calls = sim.calls();
    // Keeps begin() + start.size() below from running past a log that is too short; it also covers
    // the end() - 4 further down.
    ASSERT_GE(calls.size(), start.size());
    EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + start.size()), start);
    const std::vector<std::string> end_of_start{"enhancement.set_option(0)", "processing.set_option(0)",
                                                "plugin.set_callback(callback,2)", "data_view.set_scan_state(3)"};
    EXPECT_EQ(std::vector<std::string>(calls.end() - 4, calls.end()), end_of_start);
    for (const char* setting : {"gain.set_value(80)", "power.set_value(50)", "range.set_value(70)",
                                "average.set_value(0)", "tgc.set_point(4,50)", "focus.set_focal_zones(2,4,00010000)",
                                "reject.set_value(15)", "palette.set_palette(0,256)", "frequency.set_value(5000)",
                                "density.set_value(192)"})
        EXPECT_NE(std::find(calls.begin(), calls.end(), setting), calls.end()) << setting;

    // With the start's calls cleared, the stop can be compared as a whole: the scan is halted
    // first, and only then is the callback taken away.
    sim.clear_calls();
    leave();
    EXPECT_EQ(sim.calls(), (std::vector<std::string>{"data_view.set_scan_state(0)", "plugin.set_callback(null,2)"}));
    EXPECT_FALSE(source->started());
    EXPECT_FALSE(sim.callback_installed());
}

TEST_F(telemed_test, a_second_start_while_started_does_nothing)
{
    build();
    join();
    // After clearing, an empty log shows that the second start returned before its first SDK call.
    sim.clear_calls();
    source->start_telemed_buffer();
    EXPECT_TRUE(sim.calls().empty());
}

TEST_F(telemed_test, without_a_probe_the_start_warns_and_nothing_is_published)
{
    sim.config.probe_count = 0;
    build();
    log_catcher log;
    join();
    EXPECT_EQ(log.count(wxLOG_Warning, "Imaging not possible: there are no connected probes"), 1);
    // Emitted directly and not through image_at(), which demands that the image is taken.
    EXPECT_FALSE(sim.emit_frame());
    front->activ_acquisition();
    EXPECT_EQ(delivered(), nullptr);
}

TEST_F(telemed_test, an_impossible_frame_size_is_refused_with_a_message_and_nothing_starts)
{
    build();
    // As a template or data file read after the source was chosen may leave them.
    res->buf_width->write(65536);
    // 65536 x 65536 is 2 to the power of 32, which is 0 in 32-bit arithmetic, so a size check made
    // on a wrapped product would let this frame through.
    res->buf_height->write(65536);
    log_catcher log;
    join();
    EXPECT_EQ(log.count(wxLOG_Error, "The image size 65536 x 65536 is not possible; no frames are taken."), 1);
    EXPECT_FALSE(source->started());
    sim.emit_frame();
    front->activ_acquisition();
    EXPECT_EQ(delivered(), nullptr);
}

TEST_F(telemed_test, the_newest_due_frame_is_published_and_older_due_ones_dropped)
{
    // At 85 ms the frames at 10, 20 and 30 ms are due. The newest of them is published and the
    // other two are dropped, while the one at 40 ms waits.
    const std::uint64_t t0 = start_with_images_at({10, 20, 30, 40});
    clock->set(t0 + 85 * ms);   // the group delay is 50 ms: due up to 35 ms
    front->activ_acquisition();
    ASSERT_NE(delivered(), nullptr);
    EXPECT_EQ(delivered()->time, t0 + 30 * ms);
    // Numbers count published frames, not captured ones: the third image captured is frame 1.
    EXPECT_EQ(delivered()->frame_no, 1);
    EXPECT_EQ(delivered()->width, 342);
    EXPECT_TRUE(delivered()->valid);
    // With colour off a pixel becomes the mean of its three channels in integer division, here 66.
    EXPECT_EQ(delivered()->frame.image()[0], (200 + 0 + 0) / 3);
    EXPECT_EQ(consumer.calls, 1);

    front->activ_acquisition();
    EXPECT_EQ(consumer.calls, 1) << "the 40 ms frame is not due yet";
    // 90 less the delay of 50 is exactly 40, and a frame stamped at the target time counts as due.
    clock->set(t0 + 90 * ms);
    front->activ_acquisition();
    EXPECT_EQ(delivered()->time, t0 + 40 * ms);
    EXPECT_EQ(delivered()->frame_no, 2);
}

TEST_F(telemed_test, while_recording_every_due_frame_is_published_oldest_first)
{
    res->recording_now->write(true);
    const std::uint64_t t0 = start_with_images_at({10, 20, 30, 40});
    // Each poll gives one frame at most. The first three at 85 ms yield 10, 20 and 30; the fourth
    // finds nothing due up to 35 ms; the poll at 90 ms yields the last.
    EXPECT_EQ(published_by_polls(t0, {85, 85, 85, 85, 90}),
              (std::vector<std::uint64_t>{10 * ms, 20 * ms, 30 * ms, 40 * ms}));
    EXPECT_EQ(delivered()->frame_no, 4);
    res->recording_now->write(false);
}

// Record is pressed at 45 ms. Both polls at 85 ms reach only to 35 ms and publish nothing, as
// those frames precede the press. At 110 ms the limit is 60 ms, so two polls give the frames at 50
// and 60 and the third gives none; the frame at 40 ms is passed over.
TEST_F(telemed_test, a_recording_gets_no_frame_captured_before_record_was_pressed)
{
    const std::uint64_t t0 = start_with_images_at({10, 20, 30, 40});
    // The start time is set before the flag, so that whatever reacts to the flag already finds the
    // right time.
    recording_starts_at(t0 + 45 * ms);
    res->recording_now->write(true);
    for (std::uint64_t t : {50, 60})
        image_at(t0 + t * ms);
    // At 85 ms only frames from before the press are due.
    EXPECT_EQ(published_by_polls(t0, {85, 85, 110, 110, 110}), (std::vector<std::uint64_t>{50 * ms, 60 * ms}));
    res->recording_now->write(false);
    recording_starts_at(0);
}

TEST_F(telemed_test, colour_doppler_frames_carry_the_flow_codes_in_every_pixel_format)
{
    using fmt = telemed_simulator::image_format;
    res->buf_doppler->write(true);
    // Without a delay an image is due in the very poll that follows it.
    res->vid_group_delay->write(0);
    res->buf_width->write(342);
    res->buf_height->write(512);
    build();
    join();
    for (fmt f : {fmt::rgb32, fmt::argb32, fmt::rgb24, fmt::rgb565}) {
        sim.config.format = f;
        // Each image is stamped one millisecond after the last, so times keep rising through the
        // loop.
        image_at(clock->now() + ms);
        front->activ_acquisition();
        ASSERT_NE(delivered(), nullptr);
        // One code for the four formats shows that channel order, an alpha byte and the coarser
        // 5-6-5 channels don't change the result. The format's number is printed to tell which
        // round failed.
        EXPECT_EQ(delivered()->frame.image()[0], 208) << static_cast<int>(f);
    }
    // An 8-bit image has no channels to derive a flow code from, so its bytes stay as they are
    // even with colour switched on.
    sim.config.format = fmt::rgb8;
    image_at(clock->now() + ms);
    front->activ_acquisition();
    EXPECT_EQ(delivered()->frame.image()[0], 66) << "8-bit images are copied as they are";
}

TEST_F(telemed_test, a_changed_frame_size_stops_delivery_until_the_restart_took_it)
{
    res->vid_group_delay->write(0);
    build();
    join();
    // This image is stored but not polled, so it is still waiting when the size changes.
    image_at(clock->now() + ms);
    sim.clear_calls();
    res->buf_width->write(200);   // restarts the source with the new size
    // A named copy, so that begin() and end() belong to the same container.
    const std::vector<std::string> calls = sim.calls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "plugin.set_callback(null,2)"), calls.end());
    EXPECT_EQ(calls.back(), "data_view.set_scan_state(3)");
    front->activ_acquisition();
    EXPECT_EQ(delivered(), nullptr) << "frames of the old size were dropped";
    image_at(clock->now() + ms);
    front->activ_acquisition();
    ASSERT_NE(delivered(), nullptr);
    EXPECT_EQ(delivered()->width, 200);
}

TEST_F(telemed_test, a_setting_while_scanning_pauses_the_scanner_around_it)
{
    build();
    res->tmd_gain->write(33);
    EXPECT_TRUE(sim.calls().empty()) << "an idle source applies settings at its next start";
    join();
    sim.clear_calls();
    // The write pauses, sets and resumes. The whole log is compared, so applying any other setting
    // again would fail the test.
    res->tmd_gain->write(35);
    EXPECT_EQ(sim.calls(), (std::vector<std::string>{"data_view.set_scan_state(0)", "gain.set_value(35)",
                                                     "data_view.set_scan_state(3)"}));
}

TEST_F(telemed_test, a_missing_control_is_reported_and_scanning_resumes)
{
    // One control is asked for again later by a setting and the other is only used at the start.
    sim.config.missing_controls = {usgfw::iid_power, usgfw::iid_image_enhancement};
    build();
    log_catcher log;
    join();
    EXPECT_EQ(log.count(wxLOG_Warning, "Unable to set power value for scanning"), 1);
    EXPECT_EQ(log.count(wxLOG_Warning, "Unable to set image enhancement for scanning"), 1);
    ASSERT_TRUE(source->started()) << "the start goes on without these controls";
    sim.clear_calls();
    // The same catcher has been listening since the join, so the second warning raises the count
    // to 2.
    res->tmd_power->write(10);
    EXPECT_EQ(log.count(wxLOG_Warning, "Unable to set power value for scanning"), 2);
    // Nothing is set between the pause and the resume: a failed setting must not leave the scanner
    // halted.
    EXPECT_EQ(sim.calls(), (std::vector<std::string>{"data_view.set_scan_state(0)", "data_view.set_scan_state(3)"}));
    EXPECT_TRUE(sim.scanning());
}

// One way for a start to fail. The lambdas capture nothing, so they convert to this plain function
// pointer, which also fixes the type of their auto parameter.
struct start_failure {
    const char* what;
    void (*configure)(telemed_simulator::configuration&);
    const char* warning;
};

TEST_F(telemed_test, a_failed_start_warns_and_leaves_the_source_idle)
{
    const start_failure cases[] = {
        {"no data view", [](auto& c) { c.no_data_view = true; }, "Unable to create data view object for selected probe"},
        {"no mixer", [](auto& c) { c.no_mixer = true; }, "Unable to get mixer control for current scanning mode"},
        {"no scan mode", [](auto& c) { c.no_scan_mode = true; }, "Unable to get interface to scanning mode"},
        {"no converter", [](auto& c) { c.missing_controls = {usgfw::iid_scan_converter}; },
         "Unable to set plugin for scan converter callback"},
        {"no plug-in", [](auto& c) { c.no_plugin_object = true; }, "Unable to get interface for scan converter"},
        {"no probes object", [](auto& c) { c.no_probes_object = true; },
         "Unable to get information about the probes interface"},
    };
    build();
    for (const start_failure& c : cases) {
        // A fresh configuration keeps one case's fault out of the next. It also discards the
        // constructor's choice of threaded, which is why that is set again.
        sim.config = telemed_simulator::configuration();
        sim.config.threaded = false;
        c.configure(sim.config);
        // Made anew in each round, so a count of 1 belongs to this case alone.
        log_catcher log;
        // The same source is started again in each round. That works only if the previous failure
        // left it idle, since a start of a started source does nothing and would give no warning.
        source->start_telemed_buffer();
        EXPECT_EQ(log.count(wxLOG_Warning, c.warning), 1) << c.what;
        EXPECT_FALSE(source->started()) << c.what;
        EXPECT_FALSE(sim.callback_installed()) << c.what;
    }
}

TEST_F(telemed_test, the_depth_fixes_the_output_size_and_the_next_delivery_rescales)
{
    res->vid_group_delay->write(0);
    build();
    join();
    EXPECT_EQ(source->output_width(), 342) << "40 mm wide and 60 mm deep";
    EXPECT_EQ(source->output_height(), 512);
    // Starting at -1 makes it visible that the call wrote its 0, which stands for an unknown
    // resolution although the call returns true.
    double x = -1, y = -1;
    EXPECT_TRUE(front->get_image_scale(x, y));
    EXPECT_EQ(x, 0.0) << "no resolution before the first delivery";

    // The limit is now the width: 512 pixels over 40 mm are 12.8 per mm, and 20 mm deep gives 256
    // rows.
    res->tmd_depth->write(20);   // 40 x 20: 512 x 256, and the frame size must follow
    EXPECT_EQ(source->output_width(), 512);
    EXPECT_EQ(source->output_height(), 256);
    image_at(clock->now() + ms);
    // This poll takes over the new output size as the frame size, and that write restarts the
    // source from within the poll.
    front->activ_acquisition();
    EXPECT_EQ(res->buf_width->read(), 512);
    EXPECT_EQ(res->buf_height->read(), 256);
    EXPECT_DOUBLE_EQ(res->xscale->read(), 2.0);
    EXPECT_DOUBLE_EQ(res->yscale->read(), 2.5);
    EXPECT_EQ(res->vid_xpos->read(), 0);
    EXPECT_TRUE(source->started()) << "the new frame size restarted the source";
    EXPECT_TRUE(front->get_image_scale(x, y));
    EXPECT_EQ(x, 0.0) << "the restart set the depth again: the resolution is asked for anew";
    image_at(clock->now() + ms);
    front->activ_acquisition();
    EXPECT_TRUE(front->get_image_scale(x, y));
    EXPECT_DOUBLE_EQ(x, 2.0);
    EXPECT_DOUBLE_EQ(y, 2.5);
}

TEST_F(telemed_test, the_automatic_crop_needs_a_resolution_and_an_empty_frame_buffer)
{
    res->vid_group_delay->write(0);
    build();
    join();
    const std::int32_t width = res->buf_width->read();
    front->rf_auto_crop();
    EXPECT_EQ(res->buf_width->read(), width) << "no resolution before the first delivery";

    image_at(clock->now() + ms);
    front->activ_acquisition();
    // The test owns this buffer and must delete it itself. A single image of 4 bytes is enough,
    // since only whether the buffer is empty matters to the crop.
    frame_buffer = new dynabuf;
    frame_buffer->push_image(make_image_handle(std::make_unique<std::uint8_t[]>(4), 4));
    front->rf_auto_crop();
    EXPECT_EQ(res->buf_width->read(), width) << "recorded frames keep their size";

    // Removes the one frame, at index 0, leaving the buffer in place but empty.
    frame_buffer->erase_frames(0, 0);
    front->rf_auto_crop();
    EXPECT_EQ(res->buf_width->read(), 342);
    EXPECT_EQ(res->buf_height->read(), 512);
    EXPECT_DOUBLE_EQ(res->xscale->read(), 2.0);
    delete frame_buffer;
    // Cleared so that no later code finds the deleted buffer.
    frame_buffer = nullptr;
}

TEST_F(telemed_test, a_degenerate_scan_area_keeps_the_previous_rectangle)
{
    build();
    join();
    log_catcher log;
    // Changed after the join, so the rectangle of the start, 342 x 512, is there to be kept.
    sim.config.probe_width = 0.0f;
    // Had this depth been accepted with the usual 40 mm, the width would be 512 * 40 / 80 = 256,
    // so 342 below can only be the earlier value.
    res->tmd_depth->write(80);
    EXPECT_EQ(log.count(wxLOG_Warning, "The scanner reports an empty scan area; the image size is kept."), 1);
    EXPECT_EQ(source->output_width(), 342);
    EXPECT_EQ(source->output_height(), 512);
    EXPECT_TRUE(sim.scanning());
}

TEST_F(telemed_test, the_focal_zone_and_the_tgc_follow_the_probe)
{
    sim.config.focal_zones = 12;
    sim.config.tgc_points = 3;
    // The last of twelve zones, counted from 0. After the reduction it is the last of eight, hence
    // the flag in the final position.
    res->tmd_focus->write(11);
    res->tmd_dynamic->write(false);
    build();
    join();
    const std::vector<std::string> calls = sim.calls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "focus.set_focal_zones(1,8,00000001)"), calls.end())
        << "twelve zones are reduced to the eight the flags can address";
    // Three points have the indices 0 to 2, so point 2 is set and point 3 must not be.
    EXPECT_NE(std::find(calls.begin(), calls.end(), "tgc.set_point(2,50)"), calls.end());
    EXPECT_EQ(std::find(calls.begin(), calls.end(), "tgc.set_point(3,50)"), calls.end());
}

TEST_F(telemed_test, source_selected_clears_rf_only_with_an_empty_frame_buffer)
{
    // With three frames in the buffer, selecting the source during build() must leave RF on. The
    // later direct call repeats the selection once the buffer counts as empty.
    res->buf_rf->write(true);
    res->buf_frames->write(3);
    build();
    EXPECT_TRUE(res->buf_rf->read());
    res->buf_frames->write(0);
    source->source_selected();
    EXPECT_FALSE(res->buf_rf->read());
}

TEST_F(telemed_test, images_from_the_scanners_thread_reach_the_consumer)
{
    sim.config.threaded = true;
    sim.config.frame_interval_ms = 5;
    res->vid_group_delay->write(0);
    res->buf_width->write(342);
    res->buf_height->write(512);
    build();
    join();
    // Real time, unlike the test's own clock, so a scanner thread that delivers nothing ends the
    // loop after 20 seconds and doesn't hang the test.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (consumer.calls < 5 && std::chrono::steady_clock::now() < give_up) {
        // The test clock stands still unless moved, and the images take their time stamps from it.
        // The short sleep below gives the scanner's thread real time to produce them.
        clock->advance(ms);
        front->activ_acquisition();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_GE(consumer.calls, 5);
    leave();
    EXPECT_FALSE(sim.scanning());
}

} // namespace
