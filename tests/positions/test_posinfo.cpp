// The position-sensor layer through the real serial port against simulated trackers, on a
// manual program clock: what it finds and reports, when it polls, what it publishes and
// how it copes with a misbehaving tracker.
#include "positions/relative_pose.h"

#include "captured_log.h"
#include "position_layer_fixture.h"

namespace {

// --- Finding a tracker ----------------------------------------------------------------------

struct found_case {
    const char* name;
    simulated_tracker_model model;
    int found;
    const char* text;
    int volume_kind;
    double volume_size;
};

class finding : public position_layer, public testing::WithParamInterface<found_case> {};

TEST_P(finding, auto_finds_each_model_and_reports_it)
{
    const auto& c = GetParam();
    const posinfo& found = make_layer(c.model);
    EXPECT_EQ(found.found(), c.found);
    EXPECT_EQ(res->alert_string->read(), c.text);
    EXPECT_EQ(res->alert_colour->read(), alert_none);
    EXPECT_EQ(res->position_source->read(), c.found);
    EXPECT_EQ(res->pointer_source->read(), sensor_none);
    ASSERT_NE(res->sensor_volume->read(), nullptr);
    EXPECT_EQ(res->sensor_volume->read()->kind, c.volume_kind);
    EXPECT_EQ(res->sensor_volume->read()->size, c.volume_size);
}

INSTANTIATE_TEST_SUITE_P(
    models, finding,
    testing::Values(
        found_case{"fastrak", simulated_tracker_model::fastrak, 1, "Fastrak successfully initialised", 1, 76.0},
        found_case{"liberty", simulated_tracker_model::liberty, 4, "Liberty/Patriot successfully initialised", 4, 90.0},
        found_case{"patriot", simulated_tracker_model::patriot, 4, "Liberty/Patriot successfully initialised", 4, 90.0},
        found_case{"flock", simulated_tracker_model::flock, 2, "Bird or Star successfully initialised", 2, 60.0},
        found_case{"extended_range", simulated_tracker_model::flock_extended_range, 2, "Bird or Star successfully initialised", 2, 60.0},
        found_case{"minibird", simulated_tracker_model::minibird, 2, "Bird or Star successfully initialised", 2, 60.0},
        found_case{"laserbird", simulated_tracker_model::laserbird, 2, "Bird or Star successfully initialised", 2, 60.0},
        found_case{"trakstar", simulated_tracker_model::trakstar, 2, "Bird or Star successfully initialised", 2, 60.0}),
    [](const auto& info) { return std::string(info.param.name); });

struct source_case {
    const char* name;
    simulated_tracker_model model;
    int probe_tool;
    int pointer_tool;
    int pointer_source;
    const char* text;
};

class pointer_sources : public position_layer, public testing::WithParamInterface<source_case> {};

TEST_P(pointer_sources, follow_the_tracker_and_the_pointer_tool)
{
    const auto& c = GetParam();
    layer_setup setup;
    setup.tracker.model = c.model;
    setup.probe_tool = c.probe_tool;
    setup.pointer_tool = c.pointer_tool;
    make_layer(setup);
    EXPECT_EQ(res->pointer_source->read(), c.pointer_source);
    EXPECT_EQ(res->alert_string->read(), c.text);
}

INSTANTIATE_TEST_SUITE_P(
    cases, pointer_sources,
    testing::Values(
        source_case{"star_dedicated_pointer", simulated_tracker_model::trakstar, 1, 3, sensor_pointer_only,
                    "Bird or Star successfully initialised on tool 1, pointer on tool 3"},
        source_case{"star_pointer_on_sensor_2", simulated_tracker_model::trakstar, 4, 2, sensor_bird,
                    "Bird or Star successfully initialised on tool 1 re 2, pointer on tool 2"},
        source_case{"star_without_pointer", simulated_tracker_model::trakstar, 2, 0, sensor_none,
                    "Bird or Star successfully initialised on tool 2"},
        source_case{"fastrak_ignores_the_pointer_tool", simulated_tracker_model::fastrak, 1, 3, sensor_none,
                    "Fastrak successfully initialised"},
        source_case{"flock_reads_the_bird_chosen_without_a_pointer", simulated_tracker_model::flock, 2, 3, sensor_none,
                    "Bird or Star successfully initialised on tool 2"},
        source_case{"flock_says_it_reads_its_one_bird", simulated_tracker_model::flock, 5, 3, sensor_none,
                    "Bird or Star successfully initialised on tool 1"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(position_layer, a_port_that_cannot_be_opened_finds_nothing_for_the_kind_asked)
{
    start(simulated_tracker_model::fastrak);
    res->serial_port->write(wxString("/dev/no-such-tracker-port"));
    res->pos_detect->write(pos_detect_fastrak);
    layer = std::make_unique<posinfo>();
    EXPECT_EQ(layer->found(), sensor_none);
    EXPECT_EQ(res->alert_string->read(), "Fastrak initialisation failed");
    EXPECT_EQ(res->position_source->read(), sensor_none);
    EXPECT_EQ(res->sensor_volume->read()->kind, 0);
    // Without a tracker nothing starts when someone listens.
    listen_to_probe();
    EXPECT_FALSE(layer->polling());
}

TEST_F(position_layer, starting_without_a_tracker_or_stopping_twice_is_reported)
{
    layer_setup setup;
    setup.kind = pos_detect_fastrak;
    setup.tracker.model = simulated_tracker_model::flock;
    make_layer(setup);
    EXPECT_EQ(res->alert_string->read(), "Fastrak initialisation failed");
    captured_log log;
    layer->start_posinfo();
    EXPECT_FALSE(layer->polling());
    EXPECT_TRUE(log.contains(wxLOG_Error,
                             "start_posinfo: Trying to start position grabbing when no sensor has been found."));
    layer->stop_posinfo();
    EXPECT_TRUE(log.contains(wxLOG_Error, "stop_posinfo: Trying to stop position grabbing when is is not running."));
}

TEST_F(position_layer, optitrack_without_its_library_is_not_found)
{
    layer_setup setup;
    setup.kind = pos_detect_optitrack;
    setup.probe_tool = 1;
    setup.pointer_tool = 2;
    make_layer(setup);
    EXPECT_EQ(layer->found(), sensor_none);
    EXPECT_EQ(res->alert_string->read(), "Optitrack initialisation failed on tool 1, pointer on tool 2");
    EXPECT_FALSE(layer->port().is_open());
    EXPECT_EQ(received(layer->port()), "");  // nothing was sent on the port
}

TEST_F(position_layer, a_silent_port_finds_nothing_without_hanging)
{
    layer_setup setup;
    setup.tracker.model = simulated_tracker_model::fastrak;
    setup.tracker.status_length = 0;  // answers nothing a probe asks
    const std::uint64_t before = clock_start;
    make_layer(setup);
    EXPECT_EQ(layer->found(), sensor_none);
    EXPECT_EQ(res->alert_string->read(), "No position sensor found");
    // The Polaris's waits are part of AUTO: the rest of a stray reply (0.1 s), its reset (a
    // second for each of its two ways, 3.5 s for the break and a second after it) and its INIT
    // reply (3 s); the other trackers wait a second for a late handover. A wait the host kept
    // with nothing in it is not asked again: 13 s in all.
    EXPECT_LT(now() - before, 150'000'000u);
}

// --- Polling ------------------------------------------------------------------------------

TEST_F(position_layer, polling_follows_the_first_and_the_last_listener)
{
    make_layer(simulated_tracker_model::trakstar);
    EXPECT_FALSE(layer->polling());
    listen_to_probe();
    EXPECT_TRUE(layer->polling());
    listen_to_pointer();
    EXPECT_TRUE(layer->polling());
    probe_listener.reset();
    EXPECT_TRUE(layer->polling());
    pointer_listener.reset();
    EXPECT_FALSE(layer->polling());
    EXPECT_EQ(res->idle_event->read_worrylist_length(nullptr), 0);
}

TEST_F(position_layer, samples_carry_their_reply_time_less_the_line_and_the_temporal_calibration)
{
    layer_setup setup;
    setup.tracker.model = simulated_tracker_model::fastrak;
    setup.temporal_calibration = 20;
    setup.speed = 38400;
    make_layer(setup);
    const std::uint64_t request_line = on_the_line(1, setup.speed);
    const std::uint64_t reply_line = on_the_line(29, setup.speed);
    // The reply is read as its bytes come, and began their time on the line before: as soon as
    // the device had the request, one byte's time after it went out. It carries the latest of
    // the Fastrak's 120 frames a second, taken as half a frame older; yet never older than a
    // frame before the request.
    const std::uint64_t frame = 10'000'000 / 120;
    const auto stamp = [&](std::uint64_t request) { return std::max(request + request_line - frame / 2, request - frame); };
    const std::uint64_t first_request = now();
    start_listening_to_probe();
    idle_after(request_line + reply_line);
    ASSERT_EQ(probe_listener->samples.size(), 1u);
    EXPECT_EQ(probe_listener->samples[0].time, stamp(first_request) - 200'000);
    EXPECT_EQ(requests(), 1u);
    // The device measures 120 times a second: no request goes out before its period is over.
    idle_after(first_request + frame - one_ms - now());
    EXPECT_EQ(requests(), 1u);
    idle_after(one_ms);
    EXPECT_EQ(requests(), 2u);
    const std::uint64_t second_request = now();
    idle_after(request_line + reply_line);
    ASSERT_EQ(probe_listener->samples.size(), 2u);
    EXPECT_EQ(probe_listener->samples[1].time, stamp(second_request) - 200'000);

    // A new temporal calibration alone moves the sample times and probes for nothing.
    const std::string before = received(layer->port());
    res->temp_calib->write(50);
    idle_after(20 * one_ms);
    const std::uint64_t third_request = now();
    idle_after(request_line + reply_line);
    ASSERT_EQ(probe_listener->samples.size(), 3u);
    EXPECT_EQ(probe_listener->samples[2].time, stamp(third_request) - 500'000);
    EXPECT_EQ(received(layer->port()).find('S', before.size()), std::string::npos);
}

// Passes held back by a busy machine: the pairer's queue has every sample of the stretch at
// once, in order, while the capture event publishes one a pass, up to the newest.
TEST_F(position_layer, passes_that_fall_behind_queue_every_sample_at_once_and_publish_the_newest_on_the_event)
{
    make_layer(simulated_tracker_model::fastrak);
    pose_queue& queue = published_pose_queue();
    queue.open();
    start_listening_to_probe();
    run_for(one_ms);
    res->idle_event->write();
    ASSERT_EQ(probe_listener->samples.size(), 1u);
    ASSERT_EQ(queue.take(pose_sensor::probe).size(), 1u);
    // A second of samples with no idle pass, as when a busy machine holds the GUI back.
    for (int step = 0; step < 100; ++step)
        run_for(10 * one_ms);
    run_for(one_ms);  // the last request's reply
    res->idle_event->write();
    ASSERT_EQ(probe_listener->samples.size(), 2u);
    const std::vector<pos_stat_t> queued = queue.take(pose_sensor::probe);
    ASSERT_GE(queued.size(), 99u);
    for (std::size_t i = 1; i < queued.size(); ++i) {
        EXPECT_EQ(queued[i].status, pos_seen) << i;
        EXPECT_GT(queued[i].time, queued[i - 1].time) << i;
        EXPECT_LE(queued[i].time - queued[i - 1].time, 10 * one_ms) << i;
    }
    EXPECT_GE(queued.back().time + 10 * one_ms, now());
    // The Fastrak measures 120 times a second, and its exchange is shorter on this line.
    EXPECT_EQ(queue.nominal_spacing(), 10'000'000u / 120);

    // The rest come on the event one a pass, in order, up to the newest, one step of the clock
    // old; the stale ones dropped leave a missing sample of the first one's time. Nothing more is
    // queued for them.
    for (int pass = 0; pass < 80; ++pass)
        res->idle_event->write();
    EXPECT_TRUE(queue.take(pose_sensor::probe).empty());
    const std::vector<sample>& samples = probe_listener->samples;
    ASSERT_GE(samples.size(), 4u);
    EXPECT_EQ(samples[1].status, pos_not_seen);
    EXPECT_EQ(samples[1].time, samples[0].time + 11 * one_ms) << "the gap begins after the last sample published";
    EXPECT_EQ(probe_listener->missing(), 1u);
    for (std::size_t i = 2; i < samples.size(); ++i)
        EXPECT_GT(samples[i].time, samples[i - 1].time) << i;
    EXPECT_EQ(samples.back().time, queued.back().time);
    EXPECT_GE(samples[2].time + 500 * one_ms, samples.back().time) << "a stale sample was published";
    EXPECT_LE(samples[2].time + 400 * one_ms, samples.back().time) << "fresh samples were dropped";
}

TEST_F(position_layer, the_pointer_is_published_at_most_every_50_ms)
{
    layer_setup setup;
    setup.tracker.model = simulated_tracker_model::trakstar;
    setup.probe_tool = 1;
    setup.pointer_tool = 2;
    make_layer(setup);
    listen_to_pointer();
    idle_after(20 * one_ms);
    ASSERT_EQ(pointer_listener->samples.size(), 1u);
    idle_after(30 * one_ms);  // measured 20 ms after the last one published: kept back
    idle_after(20 * one_ms);  // 50 ms after it: kept back
    EXPECT_EQ(pointer_listener->samples.size(), 1u);
    idle_after(21 * one_ms);
    idle_after(one_ms);  // the reply to the request of 71 ms after it
    ASSERT_EQ(pointer_listener->samples.size(), 2u);
    EXPECT_GT(pointer_listener->samples[1].time - pointer_listener->samples[0].time, 50 * one_ms);
    expect_pose_near_its_time(pointer_listener->samples[1].pose, pointer_listener->samples[1].time,
                              half_frame(simulated_tracker_model::trakstar), moving_path, 1, 0.02, 0.03);
}

TEST_F(position_layer, reprobe_while_polling_stops_probes_and_starts_again)
{
    make_layer(simulated_tracker_model::fastrak);
    start_listening_to_probe();
    idle_after(20 * one_ms);
    const std::string probed = received(layer->port());
    const std::size_t status_queries = std::count(probed.begin(), probed.end(), 'S');
    res->pos_reprobe->write();
    EXPECT_TRUE(layer->polling());
    const std::string sent = received(layer->port());
    EXPECT_EQ(std::count(sent.begin(), sent.end(), 'S'), static_cast<long>(status_queries + 1));
    idle_after(20 * one_ms);
    EXPECT_EQ(probe_listener->samples.size(), 2u);

    // A re-probe that finds nothing leaves polling off while the listener stays.
    res->serial_port->write(wxString("/dev/no-such-tracker-port"));
    EXPECT_FALSE(layer->polling());
    EXPECT_EQ(layer->found(), sensor_none);
    EXPECT_EQ(res->position_source->read(), sensor_none);
    EXPECT_EQ(res->alert_string->read(), "No position sensor found");
    EXPECT_EQ(res->idle_event->read_worrylist_length(nullptr), 0);
}

// --- A misbehaving tracker --------------------------------------------------------------------

// Bad replies are said on the status line and in the debug log, once a run: never in a box,
// which a noisy cable would raise at every run.
TEST_F(position_layer, bad_replies_are_dropped_resynchronised_and_said_once_a_run)
{
    make_layer(simulated_tracker_model::flock);
    captured_log log;
    line->set_fault(tracker_reply_fault::short_reply, 3);
    start_listening_to_probe();
    // A short reply is handed over once it has gone stale, 0.1 s after it came.
    for (int poll = 0; poll < 12 && probe_listener->seen().empty(); ++poll)
        idle_after(60 * one_ms);
    // Each bad reply left a missing sample in its place, so no frame is paired across it, and
    // was followed by the next request, whose reply the line carries now.
    idle_after(one_ms);
    publish_all();
    ASSERT_GE(probe_listener->samples.size(), 4u);
    EXPECT_EQ(probe_listener->missing(), 3u);
    for (std::size_t k = 0; k < probe_listener->samples.size(); ++k)
        EXPECT_EQ(probe_listener->samples[k].status, k < 3 ? pos_not_seen : pos_seen) << k;
    EXPECT_EQ(requests(), probe_listener->samples.size());
    EXPECT_EQ(log.count(wxLOG_Warning) + log.count(wxLOG_Error), 0u);
    EXPECT_TRUE(log.contains(wxLOG_Debug, "Wrong data length - 9 instead of 12"));
    EXPECT_EQ(res->alert_string->read(), "The tracker's replies are garbled: check its cable and serial speed");

    line->set_fault(tracker_reply_fault::no_phasing_bit, 1);
    const std::size_t before = probe_listener->samples.size();
    idle_after(20 * one_ms);
    idle_after(20 * one_ms);
    idle_after(one_ms);
    publish_all();
    EXPECT_EQ(probe_listener->missing(), 4u);
    ASSERT_GE(probe_listener->samples.size(), before + 2);
    EXPECT_EQ(probe_listener->samples[before].status, pos_not_seen);
    EXPECT_EQ(requests(), probe_listener->samples.size());
    EXPECT_EQ(log.count(wxLOG_Warning) + log.count(wxLOG_Error), 0u);
}

// The Fastrak's detection comes first and its "c" sets a Liberty to continuous output.
TEST_F(position_layer, a_liberty_found_among_the_other_trackers_polls_a_clean_line_from_the_start)
{
    make_layer(simulated_tracker_model::liberty);
    ASSERT_EQ(layer->found(), sensor_liberty);
    start_listening_to_probe();
    for (int poll = 0; poll < 25; ++poll) {
        idle_after(20 * one_ms);
        EXPECT_EQ(res->alert_string->read(), "Liberty/Patriot successfully initialised") << "poll " << poll;
    }
    EXPECT_GE(probe_listener->samples.size(), 20u);
}

struct dropped_case {
    const char* name;
    tracker_reply_fault fault;
};

class dropped_replies : public position_layer, public testing::WithParamInterface<dropped_case> {};

TEST_P(dropped_replies, are_not_published_and_the_next_request_goes_out_at_once)
{
    make_layer(simulated_tracker_model::fastrak);
    line->set_fault(GetParam().fault, 1);
    start_listening_to_probe();
    idle_after(one_ms);
    EXPECT_TRUE(probe_listener->seen().empty());
    EXPECT_EQ(probe_listener->missing(), 1u);
    EXPECT_EQ(requests(), 1u);
    // The next request goes out as soon as the device has measured again.
    idle_after(10 * one_ms);
    EXPECT_EQ(requests(), 2u);
    idle_after(one_ms);
    const std::vector<sample> seen = probe_listener->seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_LT(probe_listener->samples.front().time, seen[0].time);
    // Stamped half a frame before the device had the request: its frame lies within half a
    // frame of the stamp.
    expect_pose_near_its_time(seen[0].pose, seen[0].time, half_frame(simulated_tracker_model::fastrak), moving_path, 0,
                              2e-3, 0.2);
}

INSTANTIATE_TEST_SUITE_P(faults, dropped_replies,
                         testing::Values(dropped_case{"long", tracker_reply_fault::long_reply},
                                         dropped_case{"wrong_header", tracker_reply_fault::wrong_header}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(position_layer, a_lost_request_is_sent_again_with_a_warning_until_samples_return)
{
    make_layer(simulated_tracker_model::fastrak);
    line->set_fault(tracker_reply_fault::swallow_request, 2);
    const std::uint64_t asked = now();
    start_listening_to_probe();
    for (int poll = 0; poll < 20; ++poll)
        idle_after(20 * one_ms);  // 0.4 s: one request stays outstanding
    EXPECT_EQ(requests(), 1u);
    EXPECT_EQ(res->alert_colour->read(), alert_none);

    idle_after(100 * one_ms);  // 0.5 s: given up
    EXPECT_EQ(res->alert_colour->read(), alert_warning);
    EXPECT_EQ(res->alert_string->read(), "The tracker does not answer: asking again");
    EXPECT_TRUE(probe_listener->seen().empty());
    // The unanswered request left a missing sample of the time it went out.
    ASSERT_EQ(probe_listener->missing(), 1u);
    EXPECT_EQ(probe_listener->samples[0].time, asked);
    // Its answer may still come: nothing goes out until the line has been heard out to three
    // quarters of a second after it.
    idle_after(200 * one_ms);
    EXPECT_EQ(requests(), 1u);
    for (int poll = 0; poll < 10 && requests() < 2; ++poll)
        idle_after(20 * one_ms);
    EXPECT_EQ(requests(), 2u) << "asked again three quarters of a second after the first";

    // That request is lost too: given up on and heard out in turn, then the next is answered.
    for (int poll = 0; poll < 60 && probe_listener->seen().empty(); ++poll)
        idle_after(20 * one_ms);
    ASSERT_FALSE(probe_listener->seen().empty());
    // Every request left one sample, once the last one's reply has come: the two unanswered
    // ones a missing one each.
    idle_after(one_ms);
    publish_all();
    EXPECT_EQ(probe_listener->missing(), 2u);
    EXPECT_EQ(requests(), probe_listener->samples.size());
    EXPECT_EQ(res->alert_string->read(), "Fastrak successfully initialised");
    EXPECT_EQ(res->alert_colour->read(), alert_none);
}

TEST_F(position_layer, a_silent_tracker_is_asked_again_within_a_second_and_never_blocks)
{
    make_layer(simulated_tracker_model::fastrak);
    line->set_fault(tracker_reply_fault::silence);
    start_listening_to_probe();
    for (int poll = 0; poll < 60; ++poll)
        idle_after(20 * one_ms);  // 1.2 s
    // Each request is given up on after half a second, and the line heard out for its answer
    // for another quarter.
    EXPECT_EQ(requests(), 2u);
    EXPECT_TRUE(probe_listener->seen().empty());
    EXPECT_EQ(probe_listener->missing(), 1u);
    line->set_fault(tracker_reply_fault::none);
    // The request on its way in the silence is given up on and heard out; the next is answered.
    for (int poll = 0; poll < 50 && probe_listener->seen().empty(); ++poll)
        idle_after(20 * one_ms);
    EXPECT_FALSE(probe_listener->seen().empty());
}

TEST_F(position_layer, garbled_replies_are_said_on_the_status_line_and_the_notice_is_held_two_seconds)
{
    const wxString garbled = "The tracker's replies are garbled: check its cable and serial speed";
    make_layer(simulated_tracker_model::fastrak);
    line->set_fault(tracker_reply_fault::noise);
    start_listening_to_probe();
    for (int poll = 0; poll < 15; ++poll)
        idle_after(40 * one_ms);
    EXPECT_TRUE(probe_listener->seen().empty());
    // Every garbled reply stands as a missing sample.
    EXPECT_GE(probe_listener->missing(), 3u);
    EXPECT_EQ(probe_listener->missing(), probe_listener->samples.size());
    EXPECT_GE(requests(), 3u);
    EXPECT_EQ(res->alert_string->read(), garbled);
    EXPECT_EQ(res->alert_colour->read(), alert_warning);

    // Good replies again: the notice stays its two seconds, then the outcome comes back.
    line->set_fault(tracker_reply_fault::none);
    for (int poll = 0; poll < 20 && probe_listener->seen().empty(); ++poll)
        idle_after(40 * one_ms);
    ASSERT_FALSE(probe_listener->seen().empty());
    EXPECT_EQ(res->alert_string->read(), garbled);
    for (int poll = 0; poll < 75 && res->alert_string->read() == garbled; ++poll)
        idle_after(40 * one_ms);
    EXPECT_EQ(res->alert_string->read(), "Fastrak successfully initialised");
    EXPECT_EQ(res->alert_colour->read(), alert_none);
}

// A consumer of RES_STOP_IMAGING: counts the stops.
struct stop_counter {
    stop_counter() : proc(this, &stop_counter::take) { res->stop_imaging->read(&proc); }
    ~stop_counter() { res->stop_imaging->remove_proc(&proc); }
    void take() { ++stops; }
    int stops = 0;
    pmf_functor<stop_counter> proc;
};

TEST_F(position_layer, a_tracker_that_hangs_up_is_reported_once_stops_imaging_and_is_probed_again_when_it_returns)
{
    // The port is named by a link, as the system names a USB adapter; the device behind it
    // goes and comes back.
    char name[] = "/tmp/qv_port_XXXXXX";
    const std::string folder = ::mkdtemp(name);
    const std::string link = folder + "/ttyUSB0";
    start(simulated_tracker_model::fastrak);
    ASSERT_EQ(::symlink(line->port_path().c_str(), link.c_str()), 0);
    res->serial_port->write(wxString(link));
    res->serial_speed->write(921600);
    res->pos_detect->write(pos_detect_fastrak);
    posinfo_hooks hooks;
    hooks.wake = [this] { ++readings; };
    layer = std::make_unique<posinfo>(std::move(hooks));
    ASSERT_EQ(layer->found(), sensor_fastrak);
    stop_counter stops;
    start_listening_to_probe();
    idle_after(20 * one_ms);
    ASSERT_FALSE(probe_listener->samples.empty());

    captured_log log;
    line.reset();  // pulled out: the device end of the line closes
    ::unlink(link.c_str());
    const wxString lost_text = wxString::Format("the tracker on %s was disconnected", link);
    for (int pass = 0; pass < 400 && res->alert_string->read() != lost_text; ++pass) {
        ::poll(nullptr, 0, 5);
        clock->advance(20 * one_ms);
        res->idle_event->write();
    }
    EXPECT_EQ(res->alert_string->read(), lost_text);
    EXPECT_EQ(res->alert_colour->read(), alert_error);
    EXPECT_EQ(stops.stops, 1);
    EXPECT_FALSE(layer->polling());
    EXPECT_EQ(res->position_source->read(), sensor_none);
    // Nothing more is said while the device stays away, and nothing is shown in a box.
    for (int pass = 0; pass < 20; ++pass) {
        clock->advance(100 * one_ms);
        res->idle_event->write();
    }
    EXPECT_EQ(stops.stops, 1);
    EXPECT_EQ(res->alert_string->read(), lost_text);
    EXPECT_EQ(log.count(wxLOG_Error) + log.count(wxLOG_Warning), 0u);

    // Plugged in again: the device path leads to a tracker, which is probed and read.
    start(simulated_tracker_model::fastrak);
    ASSERT_EQ(::symlink(line->port_path().c_str(), link.c_str()), 0);
    clock->advance(600 * one_ms);
    res->idle_event->write();
    EXPECT_EQ(layer->found(), sensor_fastrak);
    EXPECT_EQ(res->position_source->read(), sensor_fastrak);
    EXPECT_EQ(res->alert_string->read(), "Fastrak successfully initialised");
    EXPECT_TRUE(layer->polling());
    // The port counts every byte it wrote, to the old device too: wait on the samples instead.
    const std::size_t before = probe_listener->samples.size();
    for (int pass = 0; pass < 400 && probe_listener->samples.size() <= before; ++pass) {
        ::poll(nullptr, 0, 5);
        clock->advance(20 * one_ms);
        res->idle_event->write();
    }
    EXPECT_GT(probe_listener->samples.size(), before);
    ::unlink(link.c_str());
    ::rmdir(folder.c_str());
}

struct late_case {
    const char* name;
    simulated_tracker_model model;
    int kind;
    int probe_tool;
};

class late_replies : public position_layer, public testing::WithParamInterface<late_case> {};

TEST_P(late_replies, are_published_when_they_come_and_the_samples_after_keep_to_the_path)
{
    layer_setup setup;
    setup.tracker.model = GetParam().model;
    setup.kind = GetParam().kind;
    setup.probe_tool = GetParam().probe_tool;
    make_layer(setup);
    line->set_fault(tracker_reply_fault::late_reply, 1);
    const std::uint64_t first_request = now();
    start_listening_to_probe();
    idle_after(20 * one_ms);
    EXPECT_TRUE(probe_listener->samples.empty());
    EXPECT_EQ(requests(), 1u);  // no second request while the reply is on its way
    idle_after(140 * one_ms);
    publish_all();
    ASSERT_GE(probe_listener->samples.size(), 2u);
    // The reply left 150 ms after the device had the request. The next request went out as
    // soon as it came, and its reply came at once, measured at its own time: stamped by its own
    // exchange, half of the Fastrak's frame before the device had that request.
    const std::uint64_t request_line = on_the_line(1, setup.speed);
    const std::uint64_t late_reply_came = first_request + request_line + 1'500'000 + on_the_line(29, setup.speed);
    EXPECT_EQ(probe_listener->samples[1].time, late_reply_came + request_line - 10'000'000 / 120 / 2);
    expect_pose_near_its_time(probe_listener->samples[1].pose, probe_listener->samples[1].time,
                              half_frame(simulated_tracker_model::fastrak), moving_path, 0, 2e-3, 0.2);
}

INSTANTIATE_TEST_SUITE_P(trackers, late_replies,
                         testing::Values(late_case{"fastrak", simulated_tracker_model::fastrak, pos_detect_auto, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// A stretch of replies handed over late, longer than any short memory of the device's answers:
// the device answers as promptly as ever, so each late reply is stamped by its request and the
// device's own response time, not by what the stretch showed of it (that stamped a Patriot's
// samples a frame late).
TEST_F(position_layer, a_long_stretch_of_late_replies_keeps_the_stamps_on_the_path)
{
    layer_setup setup;
    setup.tracker.model = simulated_tracker_model::patriot;
    setup.kind = pos_detect_patriot;
    make_layer(setup);
    ASSERT_EQ(layer->found(), sensor_liberty);
    start_listening_to_probe();
    for (int poll = 0; poll < 10; ++poll)
        idle_after(20 * one_ms);
    constexpr int late = 40;
    line->set_fault(tracker_reply_fault::late_reply, late);
    const std::size_t before = probe_listener->samples.size();
    for (int poll = 0; poll < 20 * late && probe_listener->samples.size() < before + late; ++poll)
        idle_after(10 * one_ms);
    publish_all();
    const std::vector<sample> stretch(probe_listener->samples.begin() + static_cast<long>(before),
                                      probe_listener->samples.end());
    ASSERT_GE(stretch.size(), static_cast<std::size_t>(late));
    std::size_t seen = 0;
    for (const sample& s : stretch) {
        if (s.status != pos_seen)
            continue;
        ++seen;
        expect_pose_near_its_time(s.pose, s.time, half_frame(simulated_tracker_model::patriot), moving_path, 0, 2e-3,
                                  0.2);
    }
    EXPECT_GE(seen, static_cast<std::size_t>(late / 2)) << "samples of the stretch seen";
}

// A host that hands every reply over late from the first poll on, so that the reader never sees
// how promptly the device answers: the device had each request by the end of its write, and
// measured the frame it answers with before that. Bounded by the least response seen instead,
// which the late replies filled, a Patriot's stamps lay half a period to a period and a half
// after the frames they carry.
class replies_late_from_the_start : public position_layer, public testing::WithParamInterface<polled_tracker_case> {};

TEST_P(replies_late_from_the_start, keep_every_stamp_before_the_device_had_its_request)
{
    layer_setup setup;
    setup.tracker.model = GetParam().model;
    setup.kind = GetParam().kind;
    setup.speed = GetParam().speed;
    setup.tracker.handover_delay = 60 * one_ms;
    make_layer(setup);
    ASSERT_NE(layer->found(), sensor_none);
    start_listening_to_probe();
    for (int poll = 0; poll < 60; ++poll)
        idle_after(10 * one_ms);
    publish_all();
    const std::vector<sample> seen = probe_listener->seen();
    ASSERT_GE(seen.size(), 5u);
    // A Bird's position words are 14 bits: a few hundredths of a millimetre.
    for (const sample& s : seen)
        expect_pose_near_its_time(s.pose, s.time, half_frame(GetParam().model), moving_path, 0, 0.01, 0.2);
}

INSTANTIATE_TEST_SUITE_P(
    trackers, replies_late_from_the_start,
    testing::Values(polled_trackers[0], polled_trackers[1], polled_trackers[2], polled_trackers[3],
                    polled_tracker_case{"patriot", simulated_tracker_model::patriot, pos_detect_patriot, 115200}),
    [](const auto& info) { return std::string(info.param.name); });

// The case's tracker, found with its probe on tool 1 and polled for it.
class polled_probe : public position_layer, public testing::WithParamInterface<polled_tracker_case> {
protected:
    void start_polling_probe()
    {
        make_layer(probe_on_tool_1(GetParam().model, GetParam().kind, GetParam().speed, 0));
        ASSERT_NE(layer->found(), sensor_none);
        start_listening_to_probe();
    }
};

// The answer to a request the reader gave up on, handed over by the host just after the next
// request went out (as after line noise, or on a loaded host): it began before that request
// could have reached the device. Taken for its answer, a pose measured half a second before would
// be stamped as the new request's, and frames paired on either side of it would lie on a chord
// across the stretch. It is dropped, the stretch is missing, and polling goes on.
class withheld_replies : public polled_probe {};

TEST_P(withheld_replies, the_answer_to_a_request_given_up_on_is_dropped_and_the_stretch_is_missing)
{
    // Poses measured at each request: on the manual clock their time is known exactly.
    ASSERT_NO_FATAL_FAILURE(start_polling_probe());
    constexpr std::uint64_t step = 20 * one_ms;
    for (int poll = 0; poll < 10; ++poll)
        idle_after(step);
    const std::size_t before = probe_listener->seen().size();
    ASSERT_GE(before, 5u);
    // A Polaris whose counter stands at 0 is missing until it has stood longer than the slowest
    // unit takes between frames: only then do its exchanges alone vouch for its samples' times.
    const std::size_t missing_before = probe_listener->missing();
    line->set_fault(tracker_reply_fault::withheld_reply, 1);
    // Half a second later the request is given up on, and asked again once the line has been
    // heard out for its answer for another quarter; the stale answer comes with that request. The
    // reader then looks at the line as promptly as on a quiet machine.
    const std::size_t asked = requests();
    for (int poll = 0; poll < 60 && requests() < asked + 2; ++poll)
        idle_after(step);
    ASSERT_EQ(requests(), asked + 2);
    for (int poll = 0; poll < 40; ++poll)
        idle_after(one_ms / 2);
    for (int poll = 0; poll < 20; ++poll)
        idle_after(step);
    publish_all();

    const std::vector<sample> seen = probe_listener->seen();
    ASSERT_GT(seen.size(), before + 5) << "polling goes on";
    // The request given up on, and the one whose place the stale answer took.
    EXPECT_EQ(probe_listener->missing() - missing_before, 2u);
    // A step of the clock bounds how late a reply is seen, and so its stamp.
    for (const sample& s : seen)
        expect_pose_near_its_time(s.pose, s.time, half_frame(GetParam().model) + step, moving_path, 0, 0.02, 0.2);
    std::vector<sample> by_time = probe_listener->samples;
    std::stable_sort(by_time.begin(), by_time.end(), [](const sample& a, const sample& b) { return a.time < b.time; });
    for (std::size_t i = 1; i < by_time.size(); ++i) {
        if (by_time[i - 1].status == pos_seen && by_time[i].status == pos_seen) {
            EXPECT_LT(by_time[i].time - by_time[i - 1].time, 200 * one_ms) << "seen samples around an unmarked stretch";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    trackers, withheld_replies, testing::ValuesIn(polled_trackers),
    [](const auto& info) { return std::string(info.param.name); });

// The answer to a request given up on, handed over as the next request goes out, and that
// request's own answer coming late behind it, after the line has fallen quiet: the stale answer
// is dropped, and the late one answers the request asked again, not the one after it. A reply of
// a record for each sensor is one answer however many records it has.
struct stale_then_late_case {
    const char* name;
    int stations;
};

class a_stale_answer_and_a_late_one : public position_layer, public testing::WithParamInterface<stale_then_late_case> {};

TEST_P(a_stale_answer_and_a_late_one, keep_every_later_reply_with_its_own_request)
{
    layer_setup setup = probe_on_tool_1(simulated_tracker_model::liberty, pos_detect_patriot, 115200, 0);
    setup.tracker.active_stations = GetParam().stations;
    make_layer(setup);
    ASSERT_EQ(layer->found(), sensor_liberty);
    start_listening_to_probe();
    constexpr std::uint64_t step = 20 * one_ms;
    for (int poll = 0; poll < 10; ++poll)
        idle_after(step);
    ASSERT_GE(probe_listener->seen().size(), 5u);
    const std::size_t asked = requests();
    line->set_fault(tracker_reply_fault::withheld_reply, 1);
    for (int poll = 0; poll < 40 && requests() < asked + 1; ++poll)
        idle_after(one_ms);
    ASSERT_EQ(requests(), asked + 1);
    // The request asked again is answered 150 ms late, long after the stale answer, while the
    // line is heard out for it.
    line->set_fault(tracker_reply_fault::late_reply, 1);
    for (int poll = 0; poll < 120; ++poll)
        idle_after(step);
    publish_all();

    ASSERT_GT(probe_listener->seen().size(), 20u) << "polling goes on";
    for (const sample& s : probe_listener->seen())
        expect_pose_near_its_time(s.pose, s.time, half_frame(setup.tracker.model, GetParam().stations) + step,
                                  moving_path, 0, 0.02, 0.2);
}

INSTANTIATE_TEST_SUITE_P(liberty, a_stale_answer_and_a_late_one,
                         testing::Values(stale_then_late_case{"one_sensor", 1}, stale_then_late_case{"two_sensors", 2}),
                         [](const auto& info) { return std::string(info.param.name); });

// A request the device never heard, so that no answer to it ever comes: it is given up on after
// half a second, the line is heard out for its answer for another quarter, and polling goes on
// at its own pace. Waiting after every later reply too, a tracker would give one sample a second.
class a_request_never_answered : public polled_probe {};

TEST_P(a_request_never_answered, costs_one_missing_sample_and_three_quarters_of_a_second)
{
    ASSERT_NO_FATAL_FAILURE(start_polling_probe());
    constexpr std::uint64_t step = 20 * one_ms;
    // A second of polling at the line's and the device's own pace.
    for (int poll = 0; poll < 50; ++poll)
        idle_after(step);
    publish_all();
    const std::size_t paced = probe_listener->seen().size();
    ASSERT_GE(paced, 10u);
    const std::size_t missing_before = probe_listener->missing();
    line->set_fault(tracker_reply_fault::swallow_request, 1);
    // Half a second to give the request up, a quarter to hear out its answer, then a second of
    // polling.
    for (int poll = 0; poll < 100; ++poll)
        idle_after(step);
    publish_all();

    EXPECT_EQ(probe_listener->missing() - missing_before, 1u) << "the request never answered alone";
    const std::vector<sample> seen = probe_listener->seen();
    for (const sample& s : seen)
        expect_pose_near_its_time(s.pose, s.time, half_frame(GetParam().model) + step, moving_path, 0, 0.02, 0.2);
    const std::uint64_t last_second = now() - 10'000'000;
    const auto in_last_second = static_cast<std::size_t>(
        std::count_if(seen.begin(), seen.end(), [last_second](const sample& s) { return s.time >= last_second; }));
    // The first second gave `paced`, a few of them at its start missing for a Polaris.
    EXPECT_GE(2 * in_last_second, paced) << "samples seen in the last second of polling, against " << paced
                                         << " in the first";
}

INSTANTIATE_TEST_SUITE_P(
    trackers, a_request_never_answered, testing::ValuesIn(polled_trackers),
    [](const auto& info) { return std::string(info.param.name); });

// The clock stands still while the reader hears the line out for the answer to a request given
// up on: only a stop request can end that wait.
TEST_F(position_layer, polling_stops_while_the_reader_hears_out_a_request_given_up_on)
{
    make_layer(simulated_tracker_model::fastrak);
    start_listening_to_probe();
    for (int poll = 0; poll < 5; ++poll)
        idle_after(20 * one_ms);
    line->set_fault(tracker_reply_fault::swallow_request, 1);
    const std::size_t asked = requests();
    const std::size_t missing = probe_listener->missing();
    for (int poll = 0; poll < 40 && probe_listener->missing() == missing; ++poll)
        idle_after(20 * one_ms);
    ASSERT_GT(probe_listener->missing(), missing) << "the request given up on";
    idle_after(20 * one_ms);
    probe_listener.reset();
    EXPECT_FALSE(layer->polling());
    // Nothing more was asked for while the line was heard out.
    EXPECT_EQ(requests(), asked + 1);
}

// A host that hands every reply over 400 ms late, and one of them 550 ms late: past the reader's
// half-second wait, so the request is asked again and the late answer comes after it. Taken for
// the new request's, each later reply answered the request before its own: the next request went
// out as each reply came, two were always on their way, and nothing told them apart. A Polaris's
// samples were all published missing (their frames lay before their exchanges); a tracker that
// numbers no frames had each pose stamped a request late.

class replies_late_past_the_wait : public position_layer,
                                   public testing::WithParamInterface<late_past_the_wait_case> {};

TEST_P(replies_late_past_the_wait, leave_every_later_reply_with_its_own_request)
{
    layer_setup setup =
        probe_on_tool_1(GetParam().model, GetParam().kind, GetParam().speed, GetParam().polaris_frame_rate);
    setup.tracker.handover_delay = 400 * one_ms;
    setup.tracker.active_stations = GetParam().stations;
    // A Bird at its 72-inch scaling: the path leaves 36 inches within the test.
    setup.tracker.wide_range = true;
    make_layer(setup);
    ASSERT_NE(layer->found(), sensor_none);
    start_listening_to_probe();
    // A frame counter asked once every 400 ms takes a few exchanges to pin its frames' times.
    // Steps of the clock short beside a frame, so that requests go out where the reader aims them.
    constexpr std::uint64_t step = 20 * one_ms;
    for (int poll = 0; poll < 500 && probe_listener->seen().size() < 2; ++poll)
        idle_after(step);
    ASSERT_GE(probe_listener->seen().size(), 2u) << "before the reply later than the wait";
    const std::size_t before = probe_listener->samples.size();
    captured_log log;
    line->set_fault(tracker_reply_fault::late_reply, GetParam().past_the_wait);
    // Four seconds: nine or ten exchanges of 400 ms.
    for (int poll = 0; poll < 200; ++poll)
        idle_after(step);
    publish_all();

    const std::vector<sample> after(probe_listener->samples.begin() + static_cast<long>(before),
                                    probe_listener->samples.end());
    std::vector<sample> seen;
    std::copy_if(after.begin(), after.end(), std::back_inserter(seen),
                 [](const sample& s) { return s.status == pos_seen; });
    EXPECT_TRUE(log.contains(wxLOG_Debug, "No reply from the tracker")) << "the late reply passed the wait";
    EXPECT_GE(seen.size(), 6u) << "of " << after.size() << " samples after the late reply";
    // A unit that numbers its frames is stamped by its frame counter, which pins a frame's time
    // only within its period: the stamp lies within half a frame of it, as the others' do.
    const int frame_rate = GetParam().polaris_frame_rate;
    const std::uint64_t slack =
        frame_rate > 0 ? half_frame_at(frame_rate) : half_frame(GetParam().model, GetParam().stations);
    for (const sample& s : seen)
        expect_pose_near_its_time(s.pose, s.time, slack, moving_path, 0, 0.02, 0.2);
}

INSTANTIATE_TEST_SUITE_P(
    trackers, replies_late_past_the_wait,
    testing::Values(late_past_the_wait_case{"fastrak", simulated_tracker_model::fastrak, pos_detect_fastrak, 9600},
                    late_past_the_wait_case{"patriot", simulated_tracker_model::patriot, pos_detect_patriot, 115200},
                    late_past_the_wait_case{"polaris", simulated_tracker_model::polaris, pos_detect_polaris, 115200, 60},
                    late_past_the_wait_case{"liberty_two_sensors", simulated_tracker_model::liberty,
                                            pos_detect_patriot, 115200, 0, 1, 2},
                    late_past_the_wait_case{"flock", simulated_tracker_model::flock, pos_detect_auto, 9600},
                    late_past_the_wait_case{"trakstar", simulated_tracker_model::trakstar, pos_detect_star, 115200},
                    late_past_the_wait_case{"fastrak_twice_in_a_row", simulated_tracker_model::fastrak,
                                            pos_detect_fastrak, 9600, 0, 2},
                    late_past_the_wait_case{"polaris_twice_in_a_row", simulated_tracker_model::polaris,
                                            pos_detect_polaris, 115200, 60, 2}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Known truth --------------------------------------------------------------------------------

struct truth_case {
    const char* name;
    simulated_tracker_model model;
    int stations;
    double cm;
    double degrees;
    int baud = 0;  // 0: the layer's fast line
    int kind = pos_detect_auto;
};

class known_truth : public position_layer, public testing::WithParamInterface<truth_case> {};

TEST_P(known_truth, every_published_pose_equals_the_path_at_its_sample_time)
{
    layer_setup setup;
    setup.tracker.model = GetParam().model;
    setup.tracker.active_stations = GetParam().stations;
    // A Bird at its 72-inch scaling: the path leaves 36 inches within the test.
    setup.tracker.wide_range = true;
    setup.tracker.latency = 30 * one_ms;
    // A Polaris measures at each request here: its frames' times are estimated from its
    // frame counter only within a frame's phase, which the real-time tests judge.
    setup.tracker.polaris_frame_rate = 0;
    if (GetParam().baud != 0)
        setup.speed = GetParam().baud;
    setup.temporal_calibration = 30;
    setup.kind = GetParam().kind;
    // The path begins when polling does, however long start-up took on a loaded machine:
    // otherwise its elevation could reach straight up, where azimuth and roll cannot be told
    // apart from a quaternion.
    auto begins = std::make_shared<std::atomic<std::uint64_t>>(clock_start);
    auto path = [begins](int sensor, std::uint64_t ticks) { return moving_path(sensor, ticks - *begins + clock_start); };
    setup.path = path;
    make_layer(setup);
    // The first sample's latency must not reach back before the path starts.
    *begins = now();
    clock->advance(100 * one_ms);
    start_listening_to_probe();
    constexpr std::size_t wanted = 25;
    for (int poll = 0; poll < 200 && probe_listener->samples.size() < wanted; ++poll)
        idle_after((20 + poll % 7) * one_ms);
    ASSERT_GE(probe_listener->samples.size(), wanted);
    // Each device answers with its latest frame: the stamp lies within half a frame of it.
    for (const sample& s : probe_listener->samples)
        expect_pose_near_its_time(s.pose, s.time, half_frame(GetParam().model, GetParam().stations), path, 0,
                                  GetParam().cm, GetParam().degrees);
}

INSTANTIATE_TEST_SUITE_P(
    trackers, known_truth,
    testing::Values(truth_case{"fastrak", simulated_tracker_model::fastrak, 1, 0.02, 0.2},
                    truth_case{"fastrak_two_receivers", simulated_tracker_model::fastrak, 2, 0.02, 0.2},
                    truth_case{"liberty_two_sensors", simulated_tracker_model::liberty, 2, 0.02, 0.2},
                    truth_case{"liberty_two_sensors_at_9600_baud", simulated_tracker_model::liberty, 2, 0.02, 0.2, 9600},
                    truth_case{"fastrak_two_receivers_at_9600_baud", simulated_tracker_model::fastrak, 2, 0.02, 0.2, 9600},
                    truth_case{"flock", simulated_tracker_model::flock, 1, 0.02, 0.2},
                    truth_case{"polaris", simulated_tracker_model::polaris, 1, 0.02, 0.2, 0, pos_detect_polaris}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(position_layer, a_polaris_is_started_over_the_serial_port_and_stopped_at_shutdown)
{
    layer_setup setup;
    setup.tracker.model = simulated_tracker_model::polaris;
    setup.kind = pos_detect_polaris;
    setup.probe_tool = 1;
    const posinfo& found = make_layer(setup);
    EXPECT_EQ(found.found(), sensor_polaris);
    EXPECT_EQ(res->alert_string->read(), "Polaris successfully initialised on tool 1");
    EXPECT_EQ(found.volume().kind, 3);
    const std::string startup = received(layer->port());
    for (const char* command : {"INIT \r", "TX \r", "GET \r", "PHSR \r", "PHINF 0A0020\r", "PINIT 0A\r", "PENA 0AD\r",
                                "SFLIST 03\r", "SET Param.Tracking.Selected Volume=1\r", "TSTART \r", "COMM "})
        EXPECT_NE(startup.find(command), std::string::npos) << command;
    EXPECT_EQ(startup.find('\0'), 0u);
    serial_t& port = layer->port();
    const std::uint64_t before = port.bytes_written;
    layer.reset();
    line->wait_until_heard(before + 7, 2000);
    const auto bytes = line->received();
    EXPECT_EQ(std::string(bytes.end() - 7, bytes.end()), "TSTOP \r");
}

// A pseudo-terminal drops a break without a word, as many adapters do.
TEST_F(position_layer, a_polaris_starts_without_waiting_for_a_break_that_is_lost)
{
    layer_setup setup;
    setup.tracker.model = simulated_tracker_model::polaris;
    setup.kind = pos_detect_polaris;
    setup.probe_tool = 1;
    const std::uint64_t before = now();
    make_layer(setup);
    EXPECT_EQ(layer->found(), sensor_polaris);
    // The unit answers every command at once: the start-up waits for nothing else.
    EXPECT_LT(now() - before, 5'000'000u) << "ticks";
}

TEST_F(position_layer, a_polaris_that_takes_the_nul_byte_for_a_character_still_starts)
{
    layer_setup setup;
    setup.tracker.model = simulated_tracker_model::polaris;
    setup.tracker.polaris_ignores_nul = true;
    setup.kind = pos_detect_polaris;
    setup.probe_tool = 1;
    make_layer(setup);
    EXPECT_EQ(layer->found(), sensor_polaris);
    EXPECT_EQ(res->alert_string->read(), "Polaris successfully initialised on tool 1");
    // The stray NUL ended as a command of its own, before INIT.
    const std::string startup = received(layer->port());
    EXPECT_EQ(startup.find(std::string("\0\rINIT \r", 8)), 0u);
}

TEST_F(position_layer, a_polaris_tool_unplugged_mid_tracking_is_unseen_until_plugged_in_again)
{
    layer_setup setup;
    setup.tracker.model = simulated_tracker_model::polaris;
    // Poses measured at each request: on the manual clock their time is known exactly.
    setup.tracker.polaris_frame_rate = 0;
    setup.kind = pos_detect_polaris;
    setup.probe_tool = 1;
    make_layer(setup);
    start_listening_to_probe();
    // Its counter stands at 0: the samples are missing, their frame's age unknown, until it has
    // stood longer than the slowest unit takes between frames; then each exchange stamps its own.
    const auto& samples = probe_listener->samples;
    for (int polls = 0; polls < 10 && (samples.empty() || samples.back().status != pos_seen); ++polls)
        idle_after(20 * one_ms);
    ASSERT_FALSE(samples.empty());
    ASSERT_EQ(samples.back().status, pos_seen);
    const std::size_t first_seen = samples.size() - 1;

    // The next two replies miss the tool; one already on its way may still show it.
    line->set_fault(tracker_reply_fault::unplugged_tool, 2);
    const auto polled_until = [&](std::size_t count) {
        for (int polls = 0; polls < 20 && samples.size() < count; ++polls)
            idle_after(20 * one_ms);
        return samples.size() >= count;
    };
    std::size_t first_unseen = first_seen + 1;
    for (; polled_until(first_unseen + 1) && samples[first_unseen].status == pos_seen && first_unseen < first_seen + 3;
         ++first_unseen) {
    }
    ASSERT_TRUE(polled_until(first_unseen + 2));
    const pose_t last_seen = samples[first_unseen - 1].pose;
    for (std::size_t k : {first_unseen, first_unseen + 1}) {
        EXPECT_EQ(samples[k].status, pos_not_seen) << k;
        EXPECT_EQ(samples[k].pose.x, last_seen.x) << k;  // the last seen pose stays
    }
    EXPECT_EQ(res->alert_string->read(), "Polaris tool cannot be seen by sensor");
    EXPECT_EQ(res->alert_colour->read(), alert_error);

    ASSERT_TRUE(polled_until(first_unseen + 3));
    const auto& back = samples[first_unseen + 2];
    EXPECT_EQ(back.status, pos_seen);
    // Measured as the unit had the request, when its reply began: the time it is stamped by.
    expect_pose_near(back.pose, moving_path(0, back.time), 2e-3, 0.2);
    EXPECT_EQ(res->alert_string->read(), "Polaris tool OK");
}

// --- Optitrack ----------------------------------------------------------------------------------

TEST_F(optitrack_layer, bodies_become_poses_and_an_untracked_body_keeps_its_last_pose)
{
    places = {{-10, 20, 30, 0, 0, 0}, {0, 50, 0, 0, 0, 0}};
    make_optitrack("body probe 4 0\nbody pen 3 1\n", 1, 2);
    EXPECT_EQ(layer->tools().probe, 0);
    EXPECT_EQ(layer->tools().pointer, 1);
    EXPECT_EQ(res->alert_string->read(), "Optitrack successfully initialised on tool 1, pointer on tool 2");
    EXPECT_EQ(res->position_source->read(), sensor_optitrack);
    EXPECT_EQ(res->pointer_source->read(), sensor_optitrack);
    listen_to_probe();
    listen_to_pointer();
    EXPECT_EQ(motive->calls("TT_Update"), 1);

    clock->advance(20 * one_ms);
    res->idle_event->write();
    EXPECT_EQ(motive->calls("TT_Update"), 2);
    ASSERT_EQ(probe_listener->samples.size(), 1u);
    EXPECT_EQ(probe_listener->samples[0].time, now() - 100'000);
    EXPECT_NEAR(probe_listener->samples[0].pose.x, -10.0f, 1e-5);
    EXPECT_NEAR(probe_listener->samples[0].pose.z, 30.0f, 1e-5);
    ASSERT_EQ(pointer_listener->samples.size(), 1u);
    EXPECT_NEAR(pointer_listener->samples[0].pose.y, 50.0f, 1e-5);

    // Updates come every 10 ms, reads every 20 ms.
    clock->advance(10 * one_ms);
    res->idle_event->write();
    EXPECT_EQ(motive->calls("TT_Update"), 3);
    EXPECT_EQ(probe_listener->samples.size(), 1u);

    places[0] = {90, 90, 90, 0, 0, 0};
    motive->bodies()[0].path_sensor = -1;  // no longer seen
    clock->advance(10 * one_ms);
    res->idle_event->write();
    ASSERT_EQ(probe_listener->samples.size(), 2u);
    EXPECT_EQ(probe_listener->samples[1].status, pos_not_seen);
    EXPECT_NEAR(probe_listener->samples[1].pose.x, -10.0f, 1e-5);

    layer.reset();
    EXPECT_EQ(motive->calls("TT_Shutdown"), 1);
    EXPECT_TRUE(motive->order_faults().empty()) << motive->order_faults().front();
}

TEST_F(optitrack_layer, a_probe_against_a_reference_body_needs_both_tracked)
{
    places = {{-10, 0, 0, 0, 0, 0}, {0, 20, 0, 0, 0, 0}};
    make_optitrack("body probe 4 0\nbody reference 3 1\n", 4, 0);
    EXPECT_EQ(layer->tools().reference, 1);
    listen_to_probe();
    clock->advance(20 * one_ms);
    res->idle_event->write();
    ASSERT_EQ(probe_listener->samples.size(), 1u);
    const pose_t want = relative_pose({-10, 0, 0, 0, 0, 0}, {0, 20, 0, 0, 0, 0});
    EXPECT_NEAR(probe_listener->samples[0].pose.x, want.x, 1e-4);
    EXPECT_NEAR(probe_listener->samples[0].pose.y, want.y, 1e-4);
    EXPECT_EQ(probe_listener->samples[0].status, pos_seen);

    motive->bodies()[1].path_sensor = -1;
    clock->advance(20 * one_ms);
    res->idle_event->write();
    ASSERT_EQ(probe_listener->samples.size(), 2u);
    EXPECT_EQ(probe_listener->samples[1].status, pos_not_seen);
}

TEST_F(optitrack_layer, without_the_library_auto_goes_on_with_the_serial_trackers)
{
    motive->config().missing_libraries = {motive_api_library_name};
    captured_log log;
    layer_setup setup;
    setup.tracker.model = simulated_tracker_model::fastrak;
    make_layer(setup);
    EXPECT_EQ(layer->found(), sensor_fastrak);
    EXPECT_EQ(log.count(wxLOG_Warning), 0u);
    EXPECT_EQ(motive->calls("TT_Initialize"), 0);
}

TEST_F(optitrack_layer, a_failed_probe_shuts_nothing_down)
{
    motive->config().init_code = 15;
    wxLogNull quiet;
    make_optitrack("body probe 4 0\n", 1, 0);
    EXPECT_EQ(layer->found(), sensor_none);
    EXPECT_EQ(res->alert_string->read(), "Optitrack initialisation failed on tool 1");
    layer.reset();
    EXPECT_EQ(motive->calls("TT_Shutdown"), 0);
    EXPECT_TRUE(motive->order_faults().empty());
}

}  // namespace
