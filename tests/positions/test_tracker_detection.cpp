// Detection, set-up and reading of the Polhemus and Ascension trackers through the real
// serial port, against simulated trackers on pseudo-terminals.
#include "positions/ascension_trackers.h"
#include "positions/polhemus_trackers.h"
#include "positions/relative_pose.h"
#include "positions/serial.h"
#include "positions/serial_probe.h"

#include "captured_log.h"
#include "tracker_line_fixture.h"

namespace {

constexpr std::uint64_t reply_timeout = 1'000'000;

class tracker_detection : public tracker_line_test {
protected:
    serial_t& open_port(int baud = 38400)
    {
        EXPECT_TRUE(port.open_port(line->port_path()));
        EXPECT_TRUE(port.set_params(baud, 8, 0, false, false));
        port.fill = 0;
        port.record_length = serial_t::buffer_size;
        return port;
    }

    // One request and its decoded reply; false when the reply was refused. The clock then
    // stands 50 ms after the request, so that a reply paced at a slow line speed has come.
    bool read_sample(serial_tracker& tracker, tracker_samples& samples)
    {
        const std::uint64_t written = port.bytes_written;
        tracker.ask_for_position(port);
        // The tracker has the request once its bytes have crossed the line.
        asked_at = now() + simulated_line_ticks(port.bytes_written - written, port.baud());
        line->wait_until_heard(port.bytes_written, 2000);
        clock->advance(50 * one_ms);
        // The whole reply is on the host before it is read, as on a quiet machine: the
        // device's thread hands a reply of several records over byte by byte.
        for (int waited = 0; waited < 2000 && line->answers_due(); ++waited)
            ::poll(nullptr, 0, 1);
        EXPECT_TRUE(input_arrives(port.descriptor()));
        int result = tracker_reply_incomplete;
        for (int part = 0; part < 10 && result == tracker_reply_incomplete; ++part)
            result = tracker.decode(port, port.pread(true, reply_timeout), samples);
        return result == 0;
    }

    std::uint64_t asked_at = 0;

    serial_t port;
    pos_stat_t probe;
    pos_stat_t pointer;
};

// --- Polhemus ---------------------------------------------------------------------------

// The poses these tests judge are compared by the rotation between them; worked by hand.
TEST(rotation_between_orientations, is_the_angle_of_the_turn_from_one_to_the_other)
{
    struct worked {
        double a1, e1, r1, a2, e2, r2, degrees;
    };
    const worked cases[] = {
        {0, 0, 0, 90, 0, 0, 90},        {0, 0, 0, 0, 30, 0, 30},        {0, 0, 0, 0, 0, 180, 180},
        {10, 20, 30, 10, 20, 30, 0},    {10, 20, 30, 190, 160, 210, 0},  // the other name of one orientation
        {0, 90, 0, 50, 90, 50, 0},      // at 90 degrees of elevation only azimuth less roll counts
        {-15.1, 90, -138.4, 178.2, 90, 54.9, 0.0},
        {0, 90, 0, 50, 90, 0, 50},      {45, 0, 0, -45, 0, 0, 90},
    };
    for (const worked& c : cases)
        EXPECT_NEAR(rotation_between(c.a1, c.e1, c.r1, c.a2, c.e2, c.r2), c.degrees, 1e-6)
            << c.a1 << ", " << c.e1 << ", " << c.r1 << " against " << c.a2 << ", " << c.e2 << ", " << c.r2;
}

TEST_F(tracker_detection, fastrak_is_found_set_to_binary_centimetres_and_read_bit_for_bit)
{
    start(simulated_tracker_model::fastrak);
    auto tracker = detect_fastrak(open_port());
    ASSERT_NE(tracker, nullptr);
    // A record asked for at once tells the stations every reply must hold.
    EXPECT_EQ(received(port), "cSfuP");
    EXPECT_EQ(tracker->kind(), sensor_fastrak);
    EXPECT_EQ(tracker->volume().size, 76.0);
    EXPECT_EQ(tracker->volume().shape, 0.0);

    tracker_samples samples{probe, pointer};
    ASSERT_TRUE(read_sample(*tracker, samples));
    EXPECT_TRUE(samples.probe_wanted);
    EXPECT_FALSE(samples.pointer_wanted);
    // A Fastrak answers with its latest frame, measured up to 1/120 s before it had the request.
    const simulated_pose want = moving_path(0, measured_for(asked_at));
    EXPECT_EQ(probe.pose.pose()->x, static_cast<float>(want.x));
    EXPECT_EQ(probe.pose.pose()->roll, static_cast<float>(want.roll));
}

struct status_time_case {
    const char* name;
    int baud;
    int answer_ms;  // before the status record's first byte leaves
    bool found;
};

class fastrak_status_time : public tracker_detection, public testing::WithParamInterface<status_time_case> {};

// A loaded host may hand the status record over long after the unit sent it: the probe waits a
// second for it; the record's 55 bytes take their time on the line (57 ms at 9600 baud) on top.
// A wait the host kept with nothing in it is not asked again: no Fastrak is there.
TEST_P(fastrak_status_time, the_wait_for_the_status_record_allows_a_late_handover_and_a_second_request)
{
    simulated_tracker_config config;
    config.model = simulated_tracker_model::fastrak;
    config.status_delay = static_cast<std::uint64_t>(GetParam().answer_ms) * one_ms;
    start(config);
    EXPECT_EQ(detect_fastrak(open_port(GetParam().baud)) != nullptr, GetParam().found);
}

INSTANTIATE_TEST_SUITE_P(speeds, fastrak_status_time,
                         testing::Values(status_time_case{"slow_line_prompt_unit", 9600, 30, true},
                                         status_time_case{"slow_line_late_handover", 9600, 800, true},
                                         status_time_case{"fast_line_late_handover", 115200, 800, true},
                                         status_time_case{"unit_answering_after_the_wait", 115200, 1500, false},
                                         status_time_case{"fast_line_unit_too_slow", 115200, 2500, false},
                                         status_time_case{"slow_line_unit_too_slow", 9600, 2500, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(tracker_detection, short_range_fastrak_has_the_small_volume)
{
    simulated_tracker_config config;
    config.short_range = true;
    start(config);
    auto tracker = detect_fastrak(open_port());
    ASSERT_NE(tracker, nullptr);
    EXPECT_EQ(tracker->volume().size, 20.0);
    EXPECT_EQ(tracker->volume().shape, 1.0);
}

// A probe asks once more when its wait brought something spoilt, or when the host held the wait
// back long past its end and may hand a reply over later still; a wait kept with nothing in it
// tells that no device of the family is there.
TEST_F(tracker_detection, a_probe_asks_again_after_a_spoilt_reply_or_a_wait_the_host_held_back)
{
    const struct {
        const char* name;
        std::string reply;
        std::uint64_t overrun;
        bool again;
    } cases[] = {
        {"nothing in a wait kept", "", 0, false},
        {"nothing, the wait ended a look late", "", 20 * one_ms, false},
        {"nothing, the host held the wait back", "", 300 * one_ms, true},
        {"a spoilt reply", "2", 0, true},
    };
    for (const auto& c : cases) {
        const std::uint64_t asked = now();
        clock->advance(probe_reply_wait + c.overrun);
        EXPECT_EQ(worth_asking_again(c.reply, asked, probe_reply_wait), c.again) << c.name;
    }
}

TEST_F(tracker_detection, a_status_record_of_56_bytes_is_no_fastrak)
{
    simulated_tracker_config config;
    config.status_length = 56;
    start(config);
    EXPECT_EQ(detect_fastrak(open_port()), nullptr);
    EXPECT_EQ(received(port), "cSS");  // asked once more before it gives up
}

struct liberty_case {
    const char* name;
    simulated_tracker_model model;
    int baud;
    std::uint64_t identification_delay;
    bool found;
};

class liberty_detection : public tracker_detection, public testing::WithParamInterface<liberty_case> {};

TEST_P(liberty_detection, reads_the_whole_identification_within_half_a_second)
{
    const auto& c = GetParam();
    simulated_tracker_config config;
    config.model = c.model;
    config.identification_delay = c.identification_delay;
    start(config);
    auto tracker = detect_liberty(open_port(c.baud ? c.baud : 38400));
    ASSERT_EQ(tracker != nullptr, c.found);
    if (!c.found) {
        // Nothing came in the wait the host kept: not asked again.
        EXPECT_EQ(received(port), std::string("\rPF0\r\x16\r"));
        return;
    }
    // Each 'P' ends any continuous output, the first before the identification is asked for;
    // a record it asks for instead is dropped with the rest.
    EXPECT_EQ(received(port), std::string("\rPF0\r\x16\rF1\rU1\rP"));
    EXPECT_EQ(tracker->kind(), sensor_liberty);
    EXPECT_EQ(tracker->volume().size, 90.0);
    // Nothing of the identification is left to spoil the first sample.
    tracker_samples samples{probe, pointer};
    EXPECT_TRUE(read_sample(*tracker, samples));
    expect_pose_near(*probe.pose.pose(), moving_path(0, measured_for(asked_at)), 1e-4, 1e-4);
}

INSTANTIATE_TEST_SUITE_P(
    cases, liberty_detection,
    testing::Values(liberty_case{"liberty", simulated_tracker_model::liberty, 0, 0, true},
                    liberty_case{"patriot", simulated_tracker_model::patriot, 0, 0, true},
                    // About 195 bytes take 0.2 s at 9600 baud.
                    liberty_case{"liberty_at_9600_baud", simulated_tracker_model::liberty, 9600, 0, true},
                    liberty_case{"patriot_answering_after_0_3_s", simulated_tracker_model::patriot, 0, 3'000'000, true},
                    // A loaded host may hand the identification over late.
                    liberty_case{"patriot_answering_after_0_8_s", simulated_tracker_model::patriot, 0, 8'000'000, true},
                    liberty_case{"patriot_answering_after_2_5_s", simulated_tracker_model::patriot, 0, 25'000'000, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(tracker_detection, a_fastrak_is_no_liberty_and_a_liberty_no_fastrak)
{
    start(simulated_tracker_model::fastrak);
    EXPECT_EQ(detect_liberty(open_port()), nullptr);
    port.close_port();
    start(simulated_tracker_model::liberty);
    EXPECT_EQ(detect_fastrak(open_port()), nullptr);
}

struct stations_case {
    const char* name;
    simulated_tracker_model model;
};

class polhemus_stations : public tracker_detection, public testing::WithParamInterface<stations_case> {};

TEST_P(polhemus_stations, two_active_stations_keep_giving_the_first_ones_samples)
{
    simulated_tracker_config config;
    config.model = GetParam().model;
    config.active_stations = 2;
    start(config);
    auto tracker = GetParam().model == simulated_tracker_model::fastrak ? detect_fastrak(open_port())
                                                                         : detect_liberty(open_port());
    ASSERT_NE(tracker, nullptr);
    for (int sample = 0; sample < 4; ++sample) {
        clock->advance(20 * one_ms);
        tracker_samples samples{probe, pointer};
        ASSERT_TRUE(read_sample(*tracker, samples)) << "sample " << sample;
        expect_pose_near(*probe.pose.pose(), moving_path(0, measured_for(asked_at)), 1e-4, 1e-4);
    }
}

INSTANTIATE_TEST_SUITE_P(models, polhemus_stations,
                         testing::Values(stations_case{"fastrak", simulated_tracker_model::fastrak},
                                         stations_case{"liberty", simulated_tracker_model::liberty}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Ascension --------------------------------------------------------------------------

struct model_case {
    const char* name;
    simulated_tracker_model model;
    std::vector<int> found_for;  // pos_detect_t kinds that find it
};

class bird_models : public tracker_detection, public testing::WithParamInterface<model_case> {};

TEST_P(bird_models, each_kind_finds_only_its_own_model)
{
    const auto& c = GetParam();
    for (int kind : {pos_detect_auto, pos_detect_flock, pos_detect_mini, pos_detect_laser, pos_detect_star}) {
        start(c.model);
        const bool expected = std::find(c.found_for.begin(), c.found_for.end(), kind) != c.found_for.end();
        EXPECT_EQ(probe_for_bird(open_port(), kind, 0, 0) != nullptr, expected) << "kind " << kind;
        port.close_port();
    }
}

INSTANTIATE_TEST_SUITE_P(
    models, bird_models,
    testing::Values(model_case{"flock", simulated_tracker_model::flock, {pos_detect_auto, pos_detect_flock}},
                    model_case{"extended_range", simulated_tracker_model::flock_extended_range, {pos_detect_auto, pos_detect_flock}},
                    model_case{"minibird", simulated_tracker_model::minibird, {pos_detect_auto, pos_detect_mini}},
                    model_case{"laserbird", simulated_tracker_model::laserbird, {pos_detect_auto, pos_detect_laser}},
                    model_case{"trakstar", simulated_tracker_model::trakstar, {pos_detect_auto, pos_detect_star}}),
    [](const auto& info) { return std::string(info.param.name); });

struct range_case {
    const char* name;
    simulated_tracker_model model;
    bool wide_range;
    std::string setup;
};

class bird_ranges : public tracker_detection, public testing::WithParamInterface<range_case> {};

TEST_P(bird_ranges, positions_follow_the_range_the_tracker_reports)
{
    const auto& c = GetParam();
    simulated_tracker_config config;
    config.model = c.model;
    config.wide_range = c.wide_range;
    start(config);
    auto tracker = probe_for_bird(open_port(), pos_detect_flock, 5, 3);
    ASSERT_NE(tracker, nullptr);
    EXPECT_EQ(received(port), c.setup);
    EXPECT_EQ(tracker->volume().kind, 2);
    EXPECT_EQ(tracker->volume().size, 60.0);
    EXPECT_EQ(tracker->tools().reference, -1);  // one sensor whatever the tools say
    tracker_samples samples{probe, pointer};
    samples.probe_listened = samples.pointer_listened = true;
    ASSERT_TRUE(read_sample(*tracker, samples));
    EXPECT_FALSE(samples.pointer_wanted);
    const double resolution_cm = (c.model == simulated_tracker_model::flock_extended_range ? 144 : c.wide_range ? 72 : 36) * 2.54 / 8192;
    expect_pose_near(*probe.pose.pose(), moving_path(0, measured_for(asked_at)), resolution_cm, 0.03);
}

INSTANTIATE_TEST_SUITE_P(
    ranges, bird_ranges,
    testing::Values(range_case{"range_36", simulated_tracker_model::flock, false, std::string("O\x0FO\x03Y", 5)},
                    range_case{"range_72", simulated_tracker_model::flock, true, std::string("O\x0FO\x03Y", 5)},
                    range_case{"range_144", simulated_tracker_model::flock_extended_range, false, std::string("O\x0FY", 3)}),
    [](const auto& info) { return std::string(info.param.name); });

struct chosen_bird_case {
    const char* name;
    simulated_tracker_model model;
    int probe_tool;
    std::vector<bool> birds_present;
    int bird_read;  // the sensor index whose pose comes back
};

class chosen_birds : public tracker_detection, public testing::WithParamInterface<chosen_bird_case> {};

// The birds of the flock stand at different poses: a reply from the wrong bird lies centimetres off.
TEST_P(chosen_birds, a_single_bird_tracker_reads_the_bird_the_probe_tool_names_when_it_answers)
{
    const auto& c = GetParam();
    simulated_tracker_config config;
    config.model = c.model;
    config.sensors_powered = c.birds_present;
    start(config);
    auto tracker = probe_for_bird(open_port(), pos_detect_auto, c.probe_tool, 0);
    ASSERT_NE(tracker, nullptr);
    EXPECT_EQ(tracker->tools().probe, c.bird_read);
    tracker_samples samples{probe, pointer};
    samples.probe_listened = true;
    for (int sample = 0; sample < 3; ++sample) {
        ASSERT_TRUE(read_sample(*tracker, samples)) << "sample " << sample;
        expect_pose_near(*probe.pose.pose(), moving_path(c.bird_read, measured_for(asked_at)), 36 * 2.54 / 8192 * 2, 0.03);
    }
}

INSTANTIATE_TEST_SUITE_P(
    birds, chosen_birds,
    testing::Values(chosen_bird_case{"flock_tool_1", simulated_tracker_model::flock, 1, {true, true, true}, 0},
                    chosen_bird_case{"flock_tool_2", simulated_tracker_model::flock, 2, {true, true, true}, 1},
                    chosen_bird_case{"minibird_tool_3", simulated_tracker_model::minibird, 3, {true, true, true}, 2},
                    chosen_bird_case{"flock_tool_4", simulated_tracker_model::flock, 10, {true, true, true, true}, 3},
                    chosen_bird_case{"flock_tool_2_missing", simulated_tracker_model::flock, 2, {true}, 0},
                    chosen_bird_case{"flock_relative_tool", simulated_tracker_model::flock, 4, {true, true, true}, 0},
                    chosen_bird_case{"laserbird_stands_alone", simulated_tracker_model::laserbird, 2, {true, true}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(tracker_detection, trakstar_runs_a_group_of_the_named_sensors)
{
    start(simulated_tracker_model::trakstar);
    // Probe 1 relative to 0, pointer on sensor 2 (the dedicated pointer).
    auto tracker = probe_for_bird(open_port(), pos_detect_star, 6, 3);
    ASSERT_NE(tracker, nullptr);
    const std::string setup("O\x0FO\x03O$P2\x03Y\xF2Y\xF3YP#\x01"
                            "F",
                            18);
    EXPECT_EQ(received(port), setup);
    const tracker_tools tools = tracker->tools();
    EXPECT_EQ(tools.probe, 1);
    EXPECT_EQ(tools.reference, 0);
    EXPECT_EQ(tools.pointer, 2);
    EXPECT_TRUE(tools.dedicated_pointer);

    tracker_samples samples{probe, pointer};
    samples.probe_listened = samples.pointer_listened = true;
    ASSERT_TRUE(read_sample(*tracker, samples));
    EXPECT_EQ(port.record_length, 39u);  // 13 bytes for each of three birds
    ASSERT_TRUE(samples.probe_wanted && samples.pointer_wanted);

    const std::uint64_t measured = measured_for(asked_at);
    const simulated_pose p1 = moving_path(1, measured), p0 = moving_path(0, measured);
    const auto as_pose = [](const simulated_pose& p) {
        return pose_t{float(p.x), float(p.y), float(p.z), float(p.azimuth), float(p.elevation), float(p.roll)};
    };
    const pose_t want = relative_pose(as_pose(p1), as_pose(p0));
    expect_pose_near(*probe.pose.pose(), {want.x, want.y, want.z, want.azimuth, want.elevation, want.roll}, 0.05, 0.1);
    expect_pose_near(*pointer.pose.pose(), moving_path(2, measured), 0.02, 0.03);
}

TEST_F(tracker_detection, trakstar_probe_only_reads_one_bird_with_26_bytes_for_two)
{
    simulated_tracker_config config;
    config.model = simulated_tracker_model::trakstar;
    config.sensors_powered = {true, true};
    start(config);
    auto tracker = probe_for_bird(open_port(), pos_detect_auto, 4, 0);
    ASSERT_NE(tracker, nullptr);
    tracker_samples samples{probe, pointer};
    samples.probe_listened = true;
    ASSERT_TRUE(read_sample(*tracker, samples));
    EXPECT_EQ(port.record_length, 26u);
    EXPECT_TRUE(samples.probe_wanted);
    EXPECT_FALSE(samples.pointer_wanted);
}

struct unpowered_case {
    const char* name;
    std::vector<bool> powered;
    int probe_tool;
    int pointer_tool;
};

class trakstar_unpowered : public tracker_detection, public testing::WithParamInterface<unpowered_case> {};

TEST_P(trakstar_unpowered, a_named_sensor_not_powered_finds_nothing_and_warns)
{
    simulated_tracker_config config;
    config.model = simulated_tracker_model::trakstar;
    config.sensors_powered = GetParam().powered;
    start(config);
    captured_log log;
    EXPECT_EQ(probe_for_bird(open_port(), pos_detect_star, GetParam().probe_tool, GetParam().pointer_tool), nullptr);
    EXPECT_TRUE(log.contains(wxLOG_Warning,
                             "The Ascension trakSTAR was found, however the requested sensors are not powered on."));
}

INSTANTIATE_TEST_SUITE_P(
    cases, trakstar_unpowered,
    testing::Values(unpowered_case{"probe_sensor_off", {true, true, false, true}, 3, 0},
                    unpowered_case{"pointer_beyond_the_status_reply", {true, true}, 1, 3},
                    unpowered_case{"reference_off", {true, false}, 4, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(tracker_detection, silent_port_finds_nothing_and_returns)
{
    simulated_tracker_config config;
    config.model = simulated_tracker_model::trakstar;
    config.sensors_powered = {};
    start(config);
    line->set_fault(tracker_reply_fault::silence);
    open_port();
    // A line with a tracker of another make on it answers none of these. Each probe waits a
    // second for a late handover, and asks no more when nothing came in it: about a second each.
    const std::uint64_t before = now();
    EXPECT_EQ(detect_fastrak(port), nullptr);
    EXPECT_EQ(detect_liberty(port), nullptr);
    EXPECT_LT(now() - before, 30'000'000u);
}

}  // namespace
