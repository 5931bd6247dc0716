// The Terason source through the image-source front, over the simulated scanner
// application: listing, the call orders of start and stop, newest-due delivery, the rate
// cap, restarts, presets, RF stitching and the automatic crop.
#include "acquisition/sa_ttautomate.h"
#include "acquisition/sa_ttrfreceiver.h"
#include "acquisition/tt_image_receiver.h"
#include "acquisition/terason_buffer.h"
#include "platform/terason_simulator.h"
#include "captured_log.h"
#include "scanner_source_fixture.h"
#include "strain/probe_definition.h"

#include <wx/filefn.h>
#include <wx/filename.h>

#include <algorithm>
#include <limits>
#include <vector>

namespace {

// Clock values are in units of 100 ns, so 10'000 of them make a millisecond and t0 + 70 * ms lies
// 70 ms after t0.
constexpr std::uint64_t ms = 10'000;
// These are positions in the list of video sources, in the order the listing test pins: the image
// stream first, the RF stream second.
constexpr int terason_entry = 0;
constexpr int rf_entry = 1;

// Joins the shared simulator to the source under test. A test sets sim.config, rf_probe and the
// resources it needs, calls build(), then usually join() to start streaming and leave() to stop.
// Frames go in through the simulator and come out at consumer after a poll of the front, while
// sim.calls() records what the source asked of the scanner. What is read during listing must be
// set before build(); several tests change the simulator afterwards to show what is read later.
class terason_test : public scanner_source_test<terason_buffer> {
protected:
    // The simulator and rf_probe outlive a test, so both are put back to defaults here as well as
    // in the destructor. The classes must be registered before build(), since listing already
    // creates the scanner's objects.
    terason_test()
    {
        sim.reset();
        sim.register_classes();
        rf_probe = probe_definition();
    }
    ~terason_test() override
    {
        // The front closes first, while the simulated classes are still registered and the
        // simulator still holds this test's state; resetting earlier would pull the scanner away
        // from a source that may be streaming.
        close_front();
        sim.reset();
        sim.unregister_classes();
        rf_probe = probe_definition();
    }

    void build(int entry = terason_entry)
    {
        // The entry is chosen before the base class builds the front, so that the front comes up
        // with this source selected.
        res->vid_card->write(entry);
        scanner_source_test::build();
    }

    // The RF stream of a 5C2A probe of 128 vectors, delivering frames without delay.
    void build_rf_source_of_5c2a()
    {
        rf_probe.name = "Terason 5C2A";
        rf_probe.vectors = 128;
        // With the default delay of 50 ms a frame would not be due in the pass that takes it. Zero
        // lets one push and one poll deliver it.
        res->vid_group_delay->write(0);
        build(rf_entry);
    }

    // A frame whose stored byte at (column, stored row) is (column + stored row) mod 256.
    static terason_simulator::image_frame image_frame(std::int16_t width, std::int16_t height)
    {
        terason_simulator::image_frame f;
        f.width = width;
        f.height = height;
        f.pixels.resize(static_cast<std::size_t>(width) * height);
        for (int r = 0; r < height; ++r)
            for (int c = 0; c < width; ++c)
                f.pixels[static_cast<std::size_t>(r) * width + c] = static_cast<std::uint8_t>((c + r) & 0xFF);
        // The pattern makes a byte tell where it came from: column 200 of stored row 411 holds 611
        // mod 256 = 99. Stored rows run from the bottom of the image upwards.
        return f;
    }

    // Pushes a frame and runs one idle pass at the given clock time.
    void frame_at(std::uint64_t time, terason_simulator::image_frame f)
    {
        sim.push_image_frame(std::move(f));
        // The clock moves before the poll because a frame is stamped with the time of the pass
        // that takes it; tests compare delivered()->time with exactly this value.
        clock->set(time);
        front->activ_acquisition();
    }

    // The times after t0 of the frames delivered as frames arrive at these milliseconds after t0.
    std::vector<std::uint64_t> delivered_as_frames_arrive(std::uint64_t t0, std::initializer_list<std::uint64_t> arrivals)
    {
        std::vector<std::uint64_t> times;
        for (std::uint64_t t : arrivals) {
            // Comparing the call count tells a new delivery from the previous frame, which
            // delivered() still returns when a pass hands nothing over. One time at most is noted
            // per arrival.
            const int before = consumer.calls;
            frame_at(t0 + t * ms, image_frame(512, 512));
            if (consumer.calls > before)
                times.push_back(delivered()->time - t0);
        }
        return times;
    }

    std::vector<std::string> calls_from(const std::string& first) const
    {
        return calls_starting_at(sim.calls(), first);
    }

    // Looks for the whole text, arguments included, anywhere in the log since the last
    // clear_calls(). It proves nothing about order, and without a clear beforehand a call from an
    // earlier step would satisfy it.
    bool called(const std::string& call) const
    {
        const auto& all = sim.calls();
        return std::find(all.begin(), all.end(), call) != all.end();
    }

    terason_simulator& sim = terason_simulator::instance();
};

TEST_F(terason_test, without_the_scanner_software_nothing_is_listed_or_started)
{
    sim.config.server_installed = false;
    build();
    EXPECT_TRUE(res->vid_card_list->read()->empty());
    EXPECT_FALSE(source->initialised());
    // Starting the source directly goes round the empty list, which offers nothing to select. The
    // log has not been cleared since the constructor, so it covers both the build and this start.
    source->start_terason_buffer(false);
    EXPECT_TRUE(sim.calls().empty());
}

TEST_F(terason_test, an_unattachable_scanner_disables_the_source)
{
    sim.config.attachable = false;
    // The catcher has to exist before build(), because the warning comes while the sources are
    // being listed.
    log_catcher log;
    build();
    EXPECT_EQ(log.count(wxLOG_Warning, "(100) Terason found, but could not attach to it.\nTerason driver will be disabled."), 1);
    EXPECT_TRUE(res->vid_card_list->read()->empty());
}

TEST_F(terason_test, both_streams_are_listed_and_the_scanner_is_left_detached)
{
    build();
    const auto& list = *res->vid_card_list->read();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].name, "Terason");
    EXPECT_EQ(list[0].type, image_source_terason);
    EXPECT_EQ(list[1].name, "RF with Terason");
    EXPECT_EQ(list[1].type, image_source_terason_rf);
    EXPECT_TRUE(source->new_api()) << "version 4.1.3";
    // Listing has to attach to question the scanner. It must let go again, as streaming attaches
    // anew in its own start sequence.
    EXPECT_FALSE(sim.attached());
    EXPECT_EQ(res->max_video_width->read(), 512);
}

TEST_F(terason_test, a_missing_rf_receiver_lists_only_the_image_stream)
{
    sim.config.rf_receiver_installed = false;
    // The version text decides new_api(): 4.0.9 counts as old and the simulator's default 4.1.3 as
    // new. The missing receiver is a separate condition that costs the RF entry alone.
    sim.config.version = u"Terason automation server: 4.0.9";
    log_catcher log;
    build();
    EXPECT_EQ(res->vid_card_list->read()->size(), 1u);
    EXPECT_EQ(log.count(wxLOG_Warning, "Not able to initialise ActiveX control for terason RF data stream"), 1);
    EXPECT_FALSE(source->new_api());
}

TEST_F(terason_test, image_start_and_stop_follow_the_scanners_call_order)
{
    build();
    // Drops the calls made while listing, so that the comparison below begins at the start itself.
    sim.clear_calls();
    join();
    // Comparing the whole list makes an added, missing or swapped call fail. The stream must be
    // open before the receiver connects to it by name, and it is started last, once the receiver
    // is there to take frames.
    EXPECT_EQ(sim.calls(), (std::vector<std::string>{
                               "attach", "start_live_imaging", "dispid_38(512,512,0)", "dispid_23(gray)", "dispid_24(0)",
                               "dispid_31(16381,0)", "open_image_stream(TTSample,3,1008192,LIO,1)",
                               "receiver2.open_stream(TTSample)", "start_image_stream"}));
    ASSERT_TRUE(source->running());
    sim.clear_calls();
    leave();
    // Stopping runs the other way: the receiver lets go first, then the stream is stopped and
    // closed, and detaching comes last because the calls before it need the attachment.
    EXPECT_EQ(sim.calls(), (std::vector<std::string>{"receiver2.close_stream", "stop_image_stream",
                                                     "close_image_stream", "dispid_31(0,4660)", "detach"}));
    EXPECT_FALSE(source->running());
}

TEST_F(terason_test, the_second_state_adds_its_calls_at_start_and_stop)
{
    sim.config.state_179 = true;
    build();
    sim.clear_calls();
    join();
    EXPECT_TRUE(called("dispid_28(0)"));
    sim.clear_calls();
    leave();
    // Compared with the plain stop, dispid_38(-1,-1,1) comes in after the stream is closed and
    // dispid_28(1) just before detaching. The latter is the counterpart of the dispid_28(0) sent
    // at start.
    EXPECT_EQ(sim.calls(), (std::vector<std::string>{"receiver2.close_stream", "stop_image_stream",
                                                     "close_image_stream", "dispid_38(-1,-1,1)", "dispid_31(0,4660)",
                                                     "dispid_28(1)", "detach"}));
}

TEST_F(terason_test, without_a_connected_probe_the_start_warns_and_detaches)
{
    sim.config.probe = u"No Trans";
    build();
    // Created after build(), so the warning counted is the one given by the start and not by
    // listing.
    log_catcher log;
    join();
    EXPECT_EQ(log.count(wxLOG_Warning, "The terason probe does not appear to be connected"), 1);
    EXPECT_FALSE(source->running());
    // The probe is checked after attaching, so the refused start has to undo that attachment
    // itself; no stop will follow for a source that never ran.
    EXPECT_FALSE(sim.attached());
}

TEST_F(terason_test, the_newest_due_frame_is_delivered_when_a_new_frame_arrives)
{
    build();
    join();
    const std::uint64_t t0 = clock->now();
    frame_at(t0, image_frame(512, 512));
    frame_at(t0 + 10 * ms, image_frame(512, 512));
    EXPECT_EQ(consumer.calls, 0) << "neither is 50 ms old";
    // By now both frames are past their 50 ms, yet this pass finds no new frame in the simulator
    // and so delivers nothing.
    clock->set(t0 + 70 * ms);
    front->activ_acquisition();
    EXPECT_EQ(consumer.calls, 0) << "delivery waits for a poll that takes a frame";
    frame_at(t0 + 70 * ms, image_frame(512, 512));
    ASSERT_EQ(consumer.calls, 1);
    // At 70 ms the queued frames are 70, 60 and 0 ms old. Two are due, and the newer of them,
    // taken at 10 ms, is chosen; the one from 0 ms is skipped.
    EXPECT_EQ(delivered()->time, t0 + 10 * ms);
    EXPECT_EQ(delivered()->frame_no, 1);
    EXPECT_EQ(sim.frames_held(), 0) << "every frame taken was released";
    EXPECT_EQ(source->queued_frames(), 2u) << "the older frame was freed; the delivered node waits for reuse";
}

// Recording changes the choice from newest due to oldest due, so no frame is skipped. Each pass
// delivers one at most: 70 ms yields frame 0, 80 ms yields frame 10, and 130 ms yields frame 70
// although frame 80 has just become due too.
TEST_F(terason_test, while_recording_every_frame_taken_is_delivered_oldest_first)
{
    res->recording_now->write(true);
    build();
    join();
    const std::uint64_t t0 = clock->now();
    frame_at(t0, image_frame(512, 512));
    frame_at(t0 + 10 * ms, image_frame(512, 512));
    // At 90 ms nothing is due (the 70 ms frame waits for its 50 ms of group delay).
    EXPECT_EQ(delivered_as_frames_arrive(t0, {70, 80, 90, 130}), (std::vector<std::uint64_t>{0, 10 * ms, 70 * ms}));
    EXPECT_EQ(sim.frames_held(), 0);
    res->recording_now->write(false);
}

TEST_F(terason_test, a_recording_gets_no_frame_taken_before_record_was_pressed)
{
    build();
    join();
    const std::uint64_t t0 = clock->now();
    frame_at(t0, image_frame(512, 512));
    frame_at(t0 + 10 * ms, image_frame(512, 512));
    // The press lies between the two frames already queued and those to come. It is set before
    // recording_now, so the source finds the right start time as soon as it sees the flag.
    recording_starts_at(t0 + 20 * ms);
    res->recording_now->write(true);
    // At 70 and 80 ms only frames from before the press are due.
    EXPECT_EQ(delivered_as_frames_arrive(t0, {70, 80, 130, 140}), (std::vector<std::uint64_t>{70 * ms, 80 * ms}));
    EXPECT_EQ(sim.frames_held(), 0);
    res->recording_now->write(false);
    recording_starts_at(0);
}

TEST_F(terason_test, image_frames_are_cropped_remapped_and_turned_upright)
{
    res->buf_width->write(400);
    res->buf_height->write(300);
    res->vid_xpos->write(200);
    res->vid_ypos->write(100);
    res->vid_group_delay->write(0);
    sim.config.imaging_mode = 7;
    build();
    join();
    frame_at(clock->now() + ms, image_frame(512, 512));
    ASSERT_NE(delivered(), nullptr);
    const std::uint8_t* image = delivered()->frame.image();
    EXPECT_EQ(delivered()->size, 400 * 300);
    // The stored rows are bottom-up, so image row 100 is stored row 511 - 100 = 411. With the crop
    // starting at column 200 the byte is 611 mod 256 = 99.
    EXPECT_EQ(image[0], (200 + 511 - 100) & 0xFF) << "output row 0 is image row 100, stored 411th";
    EXPECT_EQ(image[311], (511 + 511 - 100) & 0xFF);
    // The crop is 400 wide from column 200, but the source ends at column 511, which is output
    // column 311. The remaining columns are filled with zero instead of reading into the next row.
    EXPECT_EQ(image[312], 0);

    // The mode changes while the stream runs and no restart follows, so the mapping has to follow
    // the mode in force when a frame is taken. Mode 7 above left the bytes as they were.
    sim.config.imaging_mode = 0;
    auto f = image_frame(512, 512);
    std::fill(f.pixels.begin(), f.pixels.end(), std::uint8_t{10});
    frame_at(clock->now() + ms, f);
    EXPECT_EQ(delivered()->frame.image()[0], 1) << "mode 0 maps 10 to 1";
}

TEST_F(terason_test, an_impossible_frame_size_is_refused_with_a_message_and_nothing_streams)
{
    // Sizes as a template or data file read after the source was chosen may leave them.
    struct size_case {
        int entry;
        std::int32_t width, height, rf_samples, rf_vectors;
        const char* error;
    };
    // 65536 x 65536 is 2^32, which wraps to 0 in 32 bits, so a test on a 32-bit product would let
    // it pass. The RF case keeps a valid image size so that its message must come from the RF
    // size.
    const size_case cases[] = {
        {terason_entry, 65536, 65536, 0, 0, "The image size 65536 x 65536 is not possible; no frames are taken."},
        {terason_entry, -512, 512, 0, 0, "The image size -512 x 512 is not possible; no frames are taken."},
        {rf_entry, 400, 300, 65536, 65536, "The RF frame size 65536 x 65536 is not possible; no frames are taken."},
    };
    // Definition and connected probe agree, so the RF case gets past the probe check and is
    // refused for its size.
    rf_probe.name = "Terason 5C2A";
    sim.config.probe = u"5C2A";
    for (const size_case& c : cases) {
        SCOPED_TRACE(c.error);
        build(c.entry);
        // The sizes are written after build() so that the start is what meets them, as when a file
        // is read after choosing the source.
        res->buf_width->write(c.width);
        res->buf_height->write(c.height);
        res->rf_samples->write(c.rf_samples);
        res->rf_vectors->write(c.rf_vectors);
        log_catcher log;
        join();
        // Offers a frame to the refused source, so that the zero consumer calls below mean
        // something.
        frame_at(clock->now() + ms, image_frame(512, 512));
        EXPECT_FALSE(source->running());
        EXPECT_EQ(log.count(wxLOG_Error, c.error), 1);
        EXPECT_EQ(consumer.calls, 0);
        close_front();
    }
}

TEST_F(terason_test, a_frame_without_an_address_is_not_read)
{
    res->vid_group_delay->write(0);
    // The receiver still announces a frame but gives no address for its pixels. The frame is
    // delivered all the same, with a zeroed image in place of data read from nowhere.
    sim.config.frame_address_fails = true;
    build();
    join();
    frame_at(clock->now() + ms, image_frame(64, 64));
    ASSERT_NE(delivered(), nullptr);
    const std::uint8_t* image = delivered()->frame.image();
    EXPECT_TRUE(std::all_of(image, image + delivered()->size, [](std::uint8_t b) { return b == 0; }));
}

TEST_F(terason_test, the_rate_cap_releases_early_frames_uncopied)
{
    // Ten frames a second means one per 100 ms. The frame at 50 ms is too early, the one at 100 ms
    // lands exactly on the interval and is accepted.
    res->vid_rate->write(10);
    res->vid_group_delay->write(0);
    build();
    join();
    const std::uint64_t t0 = clock->now();
    frame_at(t0, image_frame(32, 32));
    EXPECT_EQ(consumer.calls, 1);
    frame_at(t0 + 50 * ms, image_frame(32, 32));
    EXPECT_EQ(consumer.calls, 1);
    // The early frame was taken from the scanner and handed back, not left waiting; otherwise
    // frames would pile up there whenever the cap is below the scanner's own rate.
    EXPECT_EQ(sim.pending_image_frames(), 0u);
    EXPECT_EQ(sim.frames_held(), 0);
    frame_at(t0 + 100 * ms, image_frame(32, 32));
    EXPECT_EQ(consumer.calls, 2);
    frame_at(t0 + 1000 * ms, image_frame(32, 32));
    EXPECT_EQ(consumer.calls, 3) << "after a pause the next frame is accepted at once";
    // At 5 a second the interval is 200 ms, yet a frame only 1 ms after the last one passes,
    // because changing the rate also forgets when the next frame was due.
    res->vid_rate->write(5);
    frame_at(t0 + 1001 * ms, image_frame(32, 32));
    EXPECT_EQ(consumer.calls, 4) << "a new rate accepts the next frame at once";
}

TEST_F(terason_test, a_new_frame_size_restarts_the_image_stream_but_not_the_rf_stream)
{
    build();
    join();
    sim.clear_calls();
    // No explicit restart is requested: writing the image size is enough to stop and start a
    // running image stream.
    res->buf_width->write(300);
    EXPECT_TRUE(called("stop_image_stream"));
    EXPECT_TRUE(called("start_image_stream"));
    EXPECT_TRUE(source->running());
    leave();

    rf_probe.name = "Terason 5C2A";
    rf_probe.vectors = 128;
    res->vid_card->write(rf_entry);
    join();
    sim.clear_calls();
    res->buf_width->write(200);
    // The image size does not shape the RF stream, so the write must not disturb the scanner. An
    // RF restart is asked for separately through rf_restart.
    EXPECT_TRUE(sim.calls().empty());
    res->rf_restart->write();
    EXPECT_TRUE(called("stop_rf_stream"));
    EXPECT_TRUE(called("start_rf_stream"));
}

TEST_F(terason_test, a_stop_after_the_scanner_went_away_makes_no_stream_call)
{
    build();
    join();
    sim.clear_calls();
    sim.server_gone = true;
    leave();
    // No call may go to a server that is gone, but the source still has to clear its own state: it
    // stops counting as running and frees its queue.
    EXPECT_TRUE(sim.calls().empty());
    EXPECT_FALSE(source->running());
    EXPECT_EQ(source->queued_frames(), 0u);
}

TEST_F(terason_test, rf_start_checks_the_probe_definition)
{
    struct rf_case {
        const char* definition;
        const char16_t* probe;
        bool starts;
        const char* warning;
    };
    // The connected probe reports a bare name such as 5C2, while the definition carries the
    // prefix, so the comparison is made with "Terason " put in front. An empty definition name
    // counts as no file at all.
    const rf_case cases[] = {
        {"", u"5C2", false, "No RF probe definition file"},
        {"Terason 5C2", u"15L4", false, "RF probe definition file 'Terason 5C2' does not match\nconnected probe 'Terason 15L4'."},
        {"Terason 5C2", u"5C2", true, nullptr},
    };
    // One front serves all the cases, so the third also shows that a refused start leaves the
    // source able to start later.
    build(rf_entry);
    for (const rf_case& c : cases) {
        rf_probe.name = c.definition;
        sim.config.probe = c.probe;
        log_catcher log;
        source->start_terason_buffer(true);
        EXPECT_EQ(source->running(), c.starts) << c.definition;
        if (c.warning) {
            EXPECT_EQ(log.count(wxLOG_Warning, c.warning), 1) << c.warning;
        }
    }
    EXPECT_TRUE(called("open_rf_stream(TTRFSample,3,LIO,1)"));
    EXPECT_TRUE(called("rf_receiver.open_stream(TTRFSample)"));
    EXPECT_TRUE(called("set_imaging_mode(0)"));
    EXPECT_TRUE(called("dispid_142(0)"));
    // The source was started directly and not by join(), so the test stops it itself.
    source->stop_terason_buffer();
}

terason_simulator::rf_frame rf_frame_of(std::int16_t vectors, std::int16_t samples)
{
    terason_simulator::rf_frame f;
    f.vectors_sent = vectors;
    f.zones = {{samples, 0.01, 300.0}, {samples, 0.01, 100.0}};
    for (int line = 0; line < 2 * vectors; ++line) {
        std::vector<std::int16_t> v(static_cast<std::size_t>(samples));
        for (int s = 0; s < samples; ++s)
            v[s] = static_cast<std::int16_t>(line < vectors ? 1 : 2);
        f.lines.push_back(std::move(v));
    }
    return f;
}

TEST_F(terason_test, rf_frames_are_stitched_from_their_focal_zones)
{
    build_rf_source_of_5c2a();
    ASSERT_TRUE(res->buf_rf->read());
    sim.clear_calls();
    join();
    ASSERT_TRUE(source->running());
    EXPECT_EQ(sim.calls(), (std::vector<std::string>{"attach", "start_live_imaging", "set_imaging_mode(0)", "dispid_142(0)",
                                                     "open_rf_stream(TTRFSample,3,LIO,1)",
                                                     "rf_receiver.open_stream(TTRFSample)", "start_rf_stream"}));
    sim.push_rf_frame(rf_frame_of(128, 800));
    clock->set(clock->now() + ms);
    front->activ_acquisition();
    ASSERT_NE(delivered(), nullptr);
    const std::int16_t* rf = delivered()->frame.rf();
    ASSERT_NE(rf, nullptr);
    // 128 vectors sent give 127 output vectors of 1000 samples, stored one vector after another.
    // Checking the first and the last, 0 and 126, catches an offset that drifts along the frame.
    EXPECT_EQ(delivered()->frame.rf_size(), 1000 * 127);
    for (int j : {0, 126}) {
        const std::int16_t* v = rf + static_cast<std::size_t>(j) * 1000;
        // The change from 2 to 1 at sample 200 is the midpoint of the focal depths, (100 + 300) /
        // 2. The zones hold 800 samples, so the last 200 of each output vector are zero.
        EXPECT_TRUE(std::all_of(v, v + 200, [](std::int16_t s) { return s == 2; })) << "zone 1 is nearer";
        EXPECT_TRUE(std::all_of(v + 200, v + 800, [](std::int16_t s) { return s == 1; }));
        EXPECT_TRUE(std::all_of(v + 800, v + 1000, [](std::int16_t s) { return s == 0; }));
    }
    EXPECT_EQ(sim.frames_held(), 0);

    sim.clear_calls();
    leave();
    EXPECT_EQ(sim.calls(), (std::vector<std::string>{"rf_receiver.close_stream", "stop_rf_stream", "close_rf_stream",
                                                     "detach"}));
}

TEST_F(terason_test, rf_frames_of_an_impossible_size_are_dropped_while_streaming)
{
    build_rf_source_of_5c2a();
    join();
    ASSERT_TRUE(source->running());
    // A data file read while the scanner streams: its RF size takes no restart.
    res->rf_samples->write(65536);
    res->rf_vectors->write(65536);
    sim.push_rf_frame(rf_frame_of(128, 800));
    clock->set(clock->now() + ms);
    front->activ_acquisition();
    EXPECT_EQ(delivered(), nullptr);
    EXPECT_EQ(source->queued_frames(), 0u) << "nothing is queued for a frame that is not taken";
    EXPECT_EQ(sim.frames_held(), 0);
}

TEST_F(terason_test, an_unexpected_vector_count_is_warned_about_once)
{
    build_rf_source_of_5c2a();
    join();
    log_catcher log;
    for (int i = 0; i < 2; ++i) {
        // 200 is neither the defined 128 nor its double. Both frames are delivered regardless; the
        // warning is held back the second time so that a live stream does not flood the log.
        sim.push_rf_frame(rf_frame_of(200, 800));
        clock->set(clock->now() + ms);
        front->activ_acquisition();
    }
    EXPECT_EQ(log.count(wxLOG_Warning, "Number of vectors is 200, not 128 or 256 as given in config file."), 1);
    EXPECT_EQ(consumer.calls, 2);
}

terason_simulator::rf_frame rf_frame_spaced(double spacing)
{
    terason_simulator::rf_frame f = rf_frame_of(128, 800);
    for (auto& zone : f.zones) {
        // The focal depth grows with the spacing, so the zones change over at the same sample and
        // just the implied sampling frequency differs.
        zone.focal_depth *= spacing / 0.01;
        zone.sample_spacing = spacing;
    }
    return f;
}

TEST_F(terason_test, a_sampling_frequency_unlike_the_definition_is_warned_about_when_it_changes)
{
    rf_probe.name = "Terason 5C2A";
    rf_probe.vectors = 128;
    probe_rate_block block;
    block.sample_rate = 40.0;
    block.scanner_rate_index = 3;
    rf_probe.rate_blocks = {block};
    res->vid_group_delay->write(0);
    build(rf_entry);
    join();
    EXPECT_TRUE(called("set_rf_sampling_index(3)"));
    log_catcher log;
    // The frequency is inversely proportional to the spacing: 0.01 gives 0.0770 and 0.02 gives
    // 0.0385. The repeated 0.01 must add no warning, while the new value must bring one of its
    // own.
    for (double spacing : {0.01, 0.01, 0.02}) {
        sim.push_rf_frame(rf_frame_spaced(spacing));
        clock->set(clock->now() + ms);
        front->activ_acquisition();
    }
    EXPECT_EQ(log.count(wxLOG_Warning, "Sampling frequency for index 3 is actually 0.0770, not 40.0000 as given in config file."), 1);
    EXPECT_EQ(log.count(wxLOG_Warning, "Sampling frequency for index 3 is actually 0.0385, not 40.0000 as given in config file."), 1);
}

TEST_F(terason_test, older_servers_have_the_sampling_rate_block_detected)
{
    sim.config.version = u"Terason automation server: 4.0.2";
    rf_probe.name = "Terason 5C2A";
    rf_probe.vectors = 128;
    // A spacing of 0.01 means a measured rate of 0.0770, which matches the second block and not
    // the one at 40. The source therefore selects index 1 and copies that block's centre frequency
    // and bandwidth into rf_probe.
    probe_rate_block forty, measured;
    forty.sample_rate = 40.0;
    measured.sample_rate = 0.077;
    measured.centre_freq = 5.0;
    measured.bandwidth = 2.0;
    rf_probe.rate_blocks = {forty, measured};
    res->vid_group_delay->write(0);
    build(rf_entry);
    join();
    sim.push_rf_frame(rf_frame_spaced(0.01));
    clock->set(clock->now() + ms);
    front->activ_acquisition();
    EXPECT_EQ(res->rf_freq->read(), 1);
    EXPECT_DOUBLE_EQ(rf_probe.centre_freq, 5.0);
    EXPECT_DOUBLE_EQ(rf_probe.bandwidth, 2.0);
}

TEST_F(terason_test, presets_of_the_connected_probe_are_listed_and_loaded)
{
    const wxString root = wxFileName::CreateTempFileName("qv_terason");
    // CreateTempFileName leaves an empty file behind. It is removed because just the unique name
    // is wanted, for a folder to be made in its place.
    wxRemoveFile(root);
    ASSERT_TRUE(terason_simulator::write_preset_folder(
        root.ToStdString(), {"Abdomen Medium Gen 4C2", "Cardiac Medium Pen 4C2", "Neck Medium Gen 10L5"}));
    res->terason_settings_path->write(root);
    res->terason_preset->write("Abdomen Medium Gen 4C2");
    counting_proc list_watcher;
    res->terason_preset_list->add_proc(&list_watcher);
    build();
    EXPECT_EQ(res->terason_preset_list->read()->size(), 2u);
    // The scanner is given the first part of the preset's name, "Abdomen", without the rest of the
    // listed name.
    EXPECT_TRUE(called("load_preset(Abdomen)"));
    EXPECT_EQ(sim.current_preset(), u"Abdomen");

    sim.config.state_179 = true;
    sim.clear_calls();
    join();
    EXPECT_FALSE(called("load_preset(Abdomen)")) << "the scanner has it loaded already";
    leave();

    const int writes = list_watcher.calls;
    res->terason_settings_path->write(root + "/elsewhere");
    res->terason_preset->write("Cardiac Medium Pen 4C2");
    EXPECT_TRUE(res->terason_preset_list->read()->empty());
    // Watchers are told even when nothing is found; otherwise a display would keep offering the
    // presets of the former folder.
    EXPECT_GT(list_watcher.calls, writes) << "an empty list is written all the same";
    // The watcher is a local, while the list resource belongs to the fixture and lives longer, so
    // it must be taken off before the test returns.
    res->terason_preset_list->remove_proc(&list_watcher);
    wxFileName::Rmdir(root, wxPATH_RMDIR_RECURSIVE);
}

TEST_F(terason_test, the_automatic_crop_fits_the_frame_to_the_scan)
{
    res->vid_group_delay->write(0);
    build();
    join();
    // Starting from -1 shows that the call really writes 0 when no frame has arrived, rather than
    // leaving its arguments alone.
    double x = -1, y = -1;
    EXPECT_TRUE(front->get_image_scale(x, y));
    EXPECT_EQ(x, 0.0) << "no scale before the first image frame";
    frame_at(clock->now() + ms, image_frame(512, 512));
    EXPECT_TRUE(front->get_image_scale(x, y));
    EXPECT_DOUBLE_EQ(x, 2.0);
    sim.clear_calls();
    front->rf_auto_crop();
    // 127.5 x 0.03 is 3.825, or 382.5 hundredths; at 2 per pixel that is 191.25, which a width of
    // 192 covers.
    EXPECT_EQ(res->buf_width->read(), 192) << "scan lines 0 to 127.5 at 0.03 spacing, 2 per pixel";
    EXPECT_EQ(res->buf_height->read(), 301);
    EXPECT_EQ(res->vid_xpos->read(), 0);
    EXPECT_TRUE(called("start_image_stream")) << "the new frame size restarted the stream";
}

TEST_F(terason_test, an_unusable_scan_geometry_leaves_the_frame_size_alone)
{
    struct geometry_case {
        double line_pitch;
        bool warned;
    };
    const geometry_case cases[] = {
        {std::numeric_limits<double>::quiet_NaN(), true},
        {std::numeric_limits<double>::infinity(), true},
        {1e300, false}, // finite but far past the image: the crop is held at the source's width
    };
    for (const geometry_case& c : cases) {
        res->vid_group_delay->write(0);
        build();
        join();
        frame_at(clock->now() + ms, image_frame(512, 512));
        const std::int32_t width = res->buf_width->read();
        // Changed after streaming began, so the crop has to work from the geometry at the time it
        // is asked for.
        sim.config.line_pitch = c.line_pitch;
        captured_log log;
        front->rf_auto_crop();
        EXPECT_EQ(log.contains(wxLOG_Warning, "no usable scan geometry"), c.warned) << c.line_pitch;
        if (c.warned)
            EXPECT_EQ(res->buf_width->read(), width) << c.line_pitch;
        else
            EXPECT_EQ(res->buf_width->read(), 512) << "held at the source frame's width";
        sim.config.line_pitch = 0.03;
        close_front();
    }
}

// Uses the three wrappers directly, without a front. The source polls them while the server may
// vanish at any moment, so a failed call has to read as zero or empty text, which the callers
// already treat as nothing there.
TEST_F(terason_test, wrapper_calls_to_a_server_that_went_away_read_as_zero)
{
    sa_ttautomate automation;
    sa_ttframereceiver receiver;
    sa_ttrfreceiver rf;
    ASSERT_TRUE(automation.Create());
    ASSERT_TRUE(receiver.Create());
    ASSERT_TRUE(rf.Create());
    EXPECT_TRUE(automation.attach());
    EXPECT_EQ(automation.server_version(), "Terason automation server: 4.1.3");
    sim.server_gone = true;
    EXPECT_FALSE(automation.is_attached());
    EXPECT_EQ(automation.server_version(), "");
    EXPECT_EQ(automation.probe_index(), 0);
    EXPECT_EQ(receiver.wait_frame(1), 0);
    EXPECT_EQ(receiver.image_width() * receiver.image_height(), 0) << "the empty-frame test rejects it";
    EXPECT_EQ(receiver.spacing_x(), 0.0);
    EXPECT_EQ(rf.vector_count(), 0);
    std::int16_t samples = 9;
    EXPECT_EQ(rf.vector_address(0, 0, &samples), 0);
}

} // namespace
