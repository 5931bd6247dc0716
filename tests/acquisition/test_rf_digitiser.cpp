/*
 * Checks the RF image source gage_buffer against a simulated digitiser board, from loading the
 * driver through measuring the vector timing to delivering frames. Tests change the board either
 * through board_config before the source is built or through board->config() once it runs.
 * Outcomes are read from the source's getters, from the values published in res and from the
 * board's log of driver calls. In the acquisition tests a simulated clock is advanced and the
 * source polled: a finished capture is read and queued, then handed to the consumer once it is 50
 * ms old. The last test takes the same path through qv_video_capture.
 */
#include "rf_digitiser_fixture.h"

#include "acquisition/qv_video_capture.h"

#include "captured_log.h"

#include <algorithm>
#include <string>

namespace {

// The board logs its driver calls as text, name first and arguments after it, and the whole entry
// has to match. "capture_mode 2 50" is therefore not found by asking for "capture_mode 2", and
// neither the position nor the number of repeats matters.
bool called(const simulated_rf_digitiser& board, const std::string& call)
{
    const auto& calls = board.calls();
    return std::find(calls.begin(), calls.end(), call) != calls.end();
}

// --- Construction -------------------------------------------------------------------

TEST_F(digitiser_test, a_probe_without_rate_blocks_loads_no_driver)
{
    rf_probe.rate_blocks.clear();
    bool loaded = false;
    // The factory returns an empty pointer, so the flag alone tells whether construct() asked for
    // a driver. The start() and poll() further down then run on a source that has none and must
    // simply do nothing.
    gage = std::make_unique<gage_buffer>([&] {
        loaded = true;
        return std::unique_ptr<rf_digitiser_driver>();
    });
    gage->construct();
    EXPECT_FALSE(loaded);
    EXPECT_FALSE(gage->is_ready());
    EXPECT_TRUE(res->vid_card_list->read()->empty());
    gage->start(3);
    gage->poll();
    EXPECT_FALSE(gage->is_acquiring());
}

TEST_F(digitiser_test, a_board_adds_its_source_and_sets_the_rf_window)
{
    make_source();
    ASSERT_TRUE(gage->is_ready());
    const auto& list = *res->vid_card_list->read();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].name, "RF with Gage Simulated CompuScope 1610");
    EXPECT_EQ(list[0].type, 3);
    // 768 x 576 pixels of 0.01 cm: all 64 vectors, 3740 samples deep plus the filter.
    EXPECT_EQ(res->rf_vectors->read(), 64);
    EXPECT_EQ(res->rf_vector_offset->read(), 0);
    EXPECT_EQ(res->rf_sample_offset->read(), 0);
    // The ten extra samples make 3750 per vector. That is longer than the receive window after one
    // firing, so the tail of each vector in a delivered frame is zeros, which the acquisition
    // tests rely on.
    EXPECT_EQ(res->rf_samples->read(), 3740 + 8 + 2);
    EXPECT_TRUE(called(*board, "driver_initialize"));
    EXPECT_TRUE(called(*board, "select_board 1"));
}

TEST_F(digitiser_test, board_initialisation_failures_disable_the_source)
{
    const struct {
        bool config_missing;
        bool no_board;
        const char* first_warning;
    } cases[] = {
        {true, false, "Gage config file not found.\n"},
        {false, true, "No CompuScope boards found.\n"},
    };
    for (const auto& c : cases) {
        // Both flags are written on every pass, because board_config outlives the loop body and
        // the fault of the first case would otherwise still be set in the second.
        board_config.config_file_missing = c.config_missing;
        board_config.no_board = c.no_board;
        // The log has to exist before make_source(), since the warnings are raised while the
        // source is being built.
        captured_log log;
        make_source();
        EXPECT_FALSE(gage->is_ready());
        EXPECT_TRUE(log.contains(wxLOG_Warning, c.first_warning));
        EXPECT_TRUE(log.contains(wxLOG_Warning, "Gage driver found, but board could not be initialised.\n"
                                                "Quorvane gage driver will be disabled"));
        EXPECT_TRUE(res->vid_card_list->read()->empty());
        gage.reset();
    }
}

TEST_F(digitiser_test, selecting_the_source_publishes_its_limits)
{
    make_source();
    gage->source_selected(1);
    EXPECT_EQ(res->max_video_width->read(), 2000) << "another type's selection changes nothing";
    gage->source_selected(3);
    EXPECT_EQ(res->max_video_width->read(), 1000);
    EXPECT_EQ(res->max_video_height->read(), 1000);
    EXPECT_FALSE(res->vid_stan_ctrl_working->read());
    EXPECT_TRUE(res->vid_auto_crop->read());
    EXPECT_TRUE(res->buf_rf->read());

    // The selection above has just set buf_rf, so it is cleared by hand first. A false after the
    // next selection then shows that the 12 buffered frames kept the source from setting it again.
    res->buf_rf->write(false);
    res->buf_frames->write(12);
    gage->source_selected(3);
    EXPECT_FALSE(res->buf_rf->read()) << "recorded frames keep their kind";
}

// --- Vector timing ------------------------------------------------------------------

struct timing_case {
    const char* what;
    int jitter;
    // True makes the expected length the pulse width; false makes it the shortest distance between
    // successive firings.
    bool pulse_spans_window;
    bool positive_pulses;
    // Samples left out after each firing. With 12, every start moves 12 samples later and the
    // length becomes 12 shorter, so the end of the window stays where it was.
    int start_offset;
};

class digitiser_timing : public digitiser_test, public testing::WithParamInterface<timing_case> {};

TEST_P(digitiser_timing, equals_the_generated_starts_and_lengths)
{
    const timing_case& c = GetParam();
    board_config.jitter = c.jitter;
    board_config.positive_pulses = c.positive_pulses;
    res->tx_fire_stop->write(c.pulse_spans_window);
    res->tx_polarity->write(c.positive_pulses);
    rf_probe.rate_blocks[0].start_offset = c.start_offset;
    make_source();

    ASSERT_TRUE(gage->get_vector_timing(2));
    const auto& starts = gage->starts();
    for (int f = 0; f < 64; ++f)
        EXPECT_EQ(starts[static_cast<std::size_t>(f)], board->firing_start(f) + c.start_offset) << f;
    // The period runs from the first firing of one frame to the first firing of the next, which is
    // firing 64. The start offset would shift both ends alike, so it does not appear here.
    EXPECT_EQ(gage->measured_frame_period(), board->firing_start(64) - board->firing_start(0));

    int expected_length = board_config.pulse_width;
    if (!c.pulse_spans_window) {
        // Twice the nominal period is just a starting value above the spacings, which the loop
        // then lowers to the smallest one. The last spacing needs firing 64, the first of the
        // following frame.
        expected_length = board_config.firing_period * 2;
        for (int f = 0; f < 64; ++f)
            expected_length = std::min<int>(expected_length, board->firing_start(f + 1) - board->firing_start(f));
    }
    // One length serves all the vectors, so it has to be the shortest that fits. With jittered
    // spacing a longer one would run into the next firing.
    ASSERT_EQ(gage->lengths().size(), 1u);
    EXPECT_EQ(gage->lengths()[0], expected_length - c.start_offset);
}

// The lambda turns the what field into the last part of the test name, so each value must be
// unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(cases, digitiser_timing,
    testing::Values(timing_case{"steady", 0, true, true, 0}, timing_case{"jitter", 25, true, true, 0},
                    timing_case{"negative", 10, true, false, 0}, timing_case{"offset", 0, true, true, 12},
                    timing_case{"spacing", 25, false, true, 0}),
    [](const testing::TestParamInfo<timing_case>& info) { return std::string(info.param.what); });



TEST_F(digitiser_test, capture_depth_and_margin_follow_the_last_firing_and_the_variation)
{
    // Raising works on whole multiples of 64: 63800 / 64 is 996.875, so 997 * 64 = 63808, and
    // 70180 becomes 1097 * 64 = 70208. The start margin is taken off afterwards, which is why the
    // expected depth itself need not be a multiple of 64.
    const struct {
        int variation;
        int depth;
        int margin;
    } cases[] = {
        {0, 63808 - 200, 200},            // 63200 + 600 raised to a multiple of 64
        {10, 70208 - 180, 180},           // 63800 + 10 % = 70180, raised; 200 less 10 %
    };
    for (const auto& c : cases) {
        res->tx_fire_var->write(c.variation);
        make_source();
        ASSERT_TRUE(gage->get_vector_timing(2));
        EXPECT_EQ(gage->capture_depth(), c.depth) << c.variation;
        EXPECT_EQ(gage->capture_start_margin(), c.margin) << c.variation;
        EXPECT_EQ(gage->capture_pretrigger(), 0);
        EXPECT_EQ(board->last_pretrigger(), 0);
        gage.reset();
    }
}

TEST_F(digitiser_test, timing_capture_depth_is_held_at_the_granularity_and_the_memory)
{
    board_config.never_trigger = true;  // only the set-up is of interest
    // In the first case 32000000 is already 500000 * 64, yet each raise still adds 64, giving
    // 32000128. In the second, 4000000 / 2 - 5000 = 1995000 lies between multiples and goes up to
    // 31172 * 64 = 1995008.
    const struct {
        std::uint32_t memory;
        int code;
        std::string call;
    } cases[] = {
        {70'000'000, 1, "trigger_control 2 3072 32000128"},  // two raises of an exact multiple
        {4'000'000, 2, "trigger_control 2 3072 1995008"},    // half of the memory, less 5000, raised
    };
    for (const auto& c : cases) {
        board_config.info.memory_depth = c.memory;
        make_source();
        // The measurement fails for want of a trigger, but the set-up calls were made before the
        // wait and are in the log by then.
        EXPECT_FALSE(gage->get_vector_timing(c.code));
        EXPECT_TRUE(called(*board, c.call)) << c.call;
        EXPECT_TRUE(called(*board, "delay_trigger 5000"));
        gage.reset();
    }
}

TEST_F(digitiser_test, capture_mode_follows_the_rate_block)
{
    board_config.never_trigger = true;
    // Rates are in MHz. An internal rate of 66 falls back to the 50 MHz mode, while an external
    // clock is passed on in Hz, so 40 turns into 40000000. The code is the first argument of the
    // driver call in both forms.
    const struct {
        double rate;
        bool external;
        int code;
        std::string call;
    } cases[] = {
        {100, false, 2, "capture_mode 2 100"}, {200, false, 2, "capture_mode 2 200"},
        {50, false, 2, "capture_mode 2 50"},   {66, false, 2, "capture_mode 2 50"},
        {50, false, 1, "capture_mode 1 50"},   {40, true, 2, "external_clock 2 40000000"},
    };
    for (const auto& c : cases) {
        rf_probe.rate_blocks[0].sample_rate = c.rate;
        rf_probe.rate_blocks[0].external_clock = c.external;
        make_source();
        gage->get_vector_timing(c.code);
        EXPECT_TRUE(called(*board, c.call)) << c.call;
        gage.reset();
    }
}

TEST_F(digitiser_test, input_codes_follow_the_board_and_the_impedance)
{
    board_config.never_trigger = true;
    // The board type decides the base code, 2 for 2050 and 1 for 1610, and the 50 ohm setting adds
    // 16 to it: 2 + 16 = 18 and 1 + 16 = 17. Both channels get the same code.
    const struct {
        std::uint16_t board_type;
        bool fifty_ohm;
        int code;
    } cases[] = {{2050, true, 18}, {2050, false, 2}, {1610, true, 17}, {1610, false, 1}};
    for (const auto& c : cases) {
        board_config.info.board_type = c.board_type;
        res->imp_50_ohm->write(c.fifty_ohm);
        make_source();
        gage->get_vector_timing(2);
        EXPECT_TRUE(called(*board, "input_control 1 " + std::to_string(c.code)));
        EXPECT_TRUE(called(*board, "input_control 2 " + std::to_string(c.code)));
        gage.reset();
    }
}

struct timing_failure {
    const char* what;
    // A plain function pointer, so the lambdas in the table must not capture anything. It runs on
    // board_config before the source is built.
    void (*arrange)(simulated_rf_digitiser_config&);
    const char* warning;
};

class digitiser_timing_failure : public digitiser_test, public testing::WithParamInterface<timing_failure> {};

TEST_P(digitiser_timing_failure, is_reported_and_leaves_timing_unmeasured)
{
    GetParam().arrange(board_config);
    make_source();
    // Opened after make_source(), so that a warning found here comes from the measurement and not
    // from the construction.
    captured_log log;
    gage->pre_get_vector_timing(2);
    EXPECT_TRUE(log.contains(wxLOG_Warning, GetParam().warning)) << GetParam().warning;
    EXPECT_TRUE(log.contains(wxLOG_Warning, "Couldn't calculate RF vector timing"));
    EXPECT_EQ(res->rf_timing->read(), 0);
}

// Most rows refuse one driver call or withhold the signal. For sparse_firings the numbers matter:
// 64 firings 5000 samples apart need 320000 samples, while a memory of 400000 shared by two
// channels leaves 200000 each, enough for about 40 firings.
INSTANTIATE_TEST_SUITE_P(cases, digitiser_timing_failure,
    testing::Values(
        timing_failure{"capture_mode", [](auto& c) { c.refuse_capture_mode = true; },
                       "Error while setting dual channel 50MHz capture mode.\n"},
        timing_failure{"input_a", [](auto& c) { c.refuse_input_channel = 1; }, "Error while setting channel A input control.\n"},
        timing_failure{"input_b", [](auto& c) { c.refuse_input_channel = 2; }, "Error while setting channel B input control.\n"},
        timing_failure{"trigger", [](auto& c) { c.refuse_trigger_control = true; }, "Error while setting trigger control.\n"},
        timing_failure{"delay", [](auto& c) { c.refuse_delay_trigger = true; }, "Error while setting trigger delay - 9.\n"},
        timing_failure{"no_trigger", [](auto& c) { c.never_trigger = true; },
                       "Timing acquisition not triggered or complete within timeout.\n"},
        timing_failure{"still_busy", [](auto& c) { c.busy_polls = 1'000'000; },
                       "Timing acquisition not triggered or complete within timeout.\n"},
        timing_failure{"no_pulses", [](auto& c) { c.pulse_amplitude = 0; },
                       "Pre-trigger data not sufficient to find trailing edge of tx_fire.\n"},
        timing_failure{"sparse_firings", [](auto& c) { c.firing_period = 5000; c.info.memory_depth = 400'000; }, "Insufficient post-trigger data for rf frame.\n"},
        timing_failure{"no_granularity", [](auto& c) { c.info.depth_granularity = 0; }, "depth granularity of 0"}),
    [](const testing::TestParamInfo<timing_failure>& info) { return std::string(info.param.what); });

TEST_F(digitiser_test, a_window_beyond_the_measured_vectors_fails_the_timing)
{
    make_source();
    res->buf_frames->write(1);  // keep the window as written
    // Written after make_source(), which sets the window itself. Vectors 40 to 69 are asked for,
    // six more than the last measured one, number 63, allows.
    res->rf_vector_offset->write(40);
    res->rf_vectors->write(30);
    captured_log log;
    EXPECT_FALSE(gage->get_vector_timing(2));
    EXPECT_TRUE(log.contains(wxLOG_Warning, "does not lie within the 64 vectors measured"));
}

TEST_F(digitiser_test, a_probe_without_vectors_gives_no_frame_period)
{
    make_source();
    // Cleared only after the source was built with a valid probe, so it is the measurement that
    // meets the zero and has to refuse it.
    rf_probe.vectors = 0;
    captured_log log;
    EXPECT_FALSE(gage->get_vector_timing(2));
    EXPECT_TRUE(log.contains(wxLOG_Warning, "The transmit-fire signal gave no frame period"));
}

TEST_F(digitiser_test, timing_on_request_records_the_channel)
{
    make_source();
    // This measurement must succeed first. The 0 at the end then shows that a failed one clears
    // the earlier 2 instead of leaving a stale timing in place.
    gage->pre_get_vector_timing(2);
    EXPECT_EQ(res->rf_timing->read(), 2);
    // Channel A alone carries only echoes on this board: no transmit-fire pulses to measure.
    captured_log log;
    gage->pre_get_vector_timing(1);
    EXPECT_TRUE(called(*board, "capture_mode 1 50"));
    EXPECT_EQ(res->rf_timing->read(), 0);
}

// --- Acquisition --------------------------------------------------------------------

TEST_F(digitiser_test, frames_carry_the_simulated_echoes)
{
    rf_probe.rate_blocks[0].start_offset = 12;
    make_listening_source();
    gage->start(3);
    ASSERT_TRUE(gage->is_acquiring());
    EXPECT_EQ(res->rf_timing->read(), 2) << "first start measures on channel B";
    // 60 ms is more than the 50 ms group delay, so the frame read by this poll is due in the same
    // poll.
    poll_after(60 * millisecond);
    ASSERT_EQ(consumer.frames.size(), 1u);

    const seen_frame& frame = consumer.frames[0];
    EXPECT_EQ(frame.record.width, 768);
    EXPECT_EQ(frame.record.height, 576);
    EXPECT_EQ(frame.record.frame_no, 1);
    EXPECT_TRUE(frame.record.valid);
    const int samples = res->rf_samples->read();
    ASSERT_EQ(frame.rf.size(), static_cast<std::size_t>(64 * samples));
    // The 12 samples skipped at the start are missing at the end of the window. Sample k of a
    // frame is therefore echo sample k + 12, and zeros begin 12 samples earlier than the pulse
    // width.
    const int window = board_config.pulse_width - 12;
    // Differences are counted and checked once, because an expectation inside the loop could print
    // a failure for each of the 64 * samples values.
    int mismatches = 0;
    for (int v = 0; v < 64; ++v)
        for (int k = 0; k < samples; ++k) {
            const std::int16_t expected = k < window ? simulated_rf_digitiser::echo(v, k + 12) : 0;
            mismatches += frame.rf[static_cast<std::size_t>(v * samples + k)] != expected;
        }
    EXPECT_EQ(mismatches, 0);
}

TEST(simulated_rf_digitiser, a_transfer_reads_only_the_armed_window_the_memory_holds)
{
    // What the board captured is what a frame can hold: a source arming too short a depth or
    // too small a pretrigger for its start margin gets zeros in its frames.
    struct window_case {
        const char* name;
        std::int64_t pretrigger, post_trigger_depth;
        std::uint32_t memory;     // of both channels together
        std::int64_t first, end;  // the samples, from the trigger, that were captured
    };
    // In the last case each channel owns 8000 / 2 = 4000 samples, but 300 + 5000 = 5300 are
    // captured. The newest 4000 survive, so the valid range starts at 5000 - 4000 = 1000.
    const window_case cases[] = {
        {"after the trigger only", 0, 5000, 100000, 0, 5000},
        {"with a pretrigger", 300, 5000, 100000, -300, 5000},
        {"longer than the memory keeps its latest part", 300, 5000, 8000, 1000, 5000},
    };
    for (const window_case& c : cases) {
        SCOPED_TRACE(c.name);
        simulated_rf_digitiser_config config;
        config.info.memory_depth = c.memory;
        simulated_rf_digitiser board(config);
        board.capture_mode(2, 50);
        board.trigger_control(1, 0, c.post_trigger_depth);
        board.delay_trigger(c.pretrigger);
        board.start_capture();
        const std::int64_t memory = c.memory / 2;
        // The request reaches 500 samples beyond both ends of the armed window, so it also covers
        // samples that must come back as zeros. With a pretrigger of 300 it runs from -800 up to
        // 5500.
        const std::int64_t from = -c.pretrigger - 500, count = c.pretrigger + c.post_trigger_depth + 1000;
        const std::int64_t trigger = board.trigger_address(1, 2, 20.0);
        for (int channel : {1, 2}) {
            std::vector<std::int16_t> buffer(static_cast<std::size_t>(count + 2 * config.transfer_lead));
            // The remainder of a negative number is negative in C++, so the memory size is added
            // and the remainder taken again. For a sum of -800 and a memory of 4000 the address is
            // 3200.
            const std::int64_t address = ((trigger + from) % memory + memory) % memory;
            // The transfer may put data ahead of the requested sample, for which the buffer has
            // spare room. The returned lead is halved to turn it into an index of 16-bit samples.
            const std::int64_t lead = board.transfer(address, channel, buffer.data(), count) / 2;
            // The echoes are counted as well, since a window expected to be all zeros would match
            // an empty transfer and prove nothing.
            int wrong = 0, echoes = 0;
            for (std::int64_t i = 0; i < count; ++i) {
                const std::int64_t k = from + i;
                const std::int16_t expected = k >= c.first && k < c.end ? board.sample(channel, k) : 0;
                wrong += buffer[static_cast<std::size_t>(lead + i)] != expected;
                echoes += expected != 0;
            }
            EXPECT_EQ(wrong, 0) << "channel " << channel;
            EXPECT_GT(echoes, 0) << "channel " << channel;
        }
    }
}

TEST_F(digitiser_test, frames_wait_for_the_group_delay_and_only_the_newest_due_is_delivered)
{
    make_listening_source();
    gage->start(3);
    poll_after(10 * millisecond);
    poll_after(10 * millisecond);
    EXPECT_TRUE(consumer.frames.empty()) << "nothing is 50 ms old yet";
    EXPECT_EQ(gage->queued_frames(), 2);

    // At 80 ms the three frames are 80, 70 and 60 ms old, so all have passed the 50 ms delay. The
    // two older ones are dropped without reaching the consumer.
    poll_after(60 * millisecond);
    ASSERT_EQ(consumer.frames.size(), 1u);
    // Three frames were read: at the start, after 10 ms and after 20 ms; all are due, the newest is delivered.
    EXPECT_EQ(consumer.frames[0].record.time, clock_start + 20 * millisecond);
    EXPECT_EQ(gage->queued_frames(), 1);
}

TEST_F(digitiser_test, motor_position_carries_the_frame_count_without_the_motor)
{
    make_listening_source();
    gage->start(3);
    for (int i = 0; i < 4; ++i)
        poll_after(60 * millisecond);
    ASSERT_EQ(consumer.frames.size(), 4u);
    // 781.25 frames per second (64 firings of 1000 samples at 50 MHz): 47 frames per 60 ms.
    for (std::size_t i = 0; i < consumer.frames.size(); ++i) {
        EXPECT_EQ(consumer.frames[i].record.motor_pos, static_cast<int>(47 * i));
        EXPECT_EQ(consumer.frames[i].record.motor_move, 0);
        EXPECT_EQ(consumer.frames[i].record.frame_no, static_cast<int>(i + 1));
    }
}

TEST_F(digitiser_test, a_capture_triggered_after_its_arming_wait_is_stamped_when_found)
{
    make_listening_source();
    // The timing is measured while the board still triggers, because the first start() would
    // otherwise measure it itself and fail once never_trigger is set.
    gage->pre_get_vector_timing(2);
    board->config().never_trigger = true;
    gage->start(3);
    ASSERT_TRUE(gage->is_acquiring());
    board->config().never_trigger = false;  // the frame sync comes late
    poll_after(millisecond);
    const std::uint64_t found = now();
    poll_after(60 * millisecond);
    ASSERT_FALSE(consumer.frames.empty());
    EXPECT_EQ(consumer.frames[0].record.time, found) << "never time 0";
}

TEST_F(digitiser_test, a_rate_cap_rearms_early_captures_without_reading_them)
{
    res->vid_rate->write(10);
    make_listening_source();
    gage->start(3);
    const int captures_before = board->captures_started();
    // One clock unit is 100 ns, so a step is 33.3 ms and 30 of them last one second. At a cap of
    // 10 frames per second about every third capture is read, yet each poll must arm the board
    // again.
    for (int i = 0; i < 30; ++i)
        poll_after(333'334);
    EXPECT_EQ(board->captures_started() - captures_before, 30);
    EXPECT_NEAR(static_cast<double>(consumer.frames.size()), 10.0, 1.0);
    for (std::size_t i = 1; i < consumer.frames.size(); ++i)
        EXPECT_GE(consumer.frames[i].record.time - consumer.frames[i - 1].record.time, 1'000'000u);
}

TEST_F(digitiser_test, starting_without_a_probe_definition_or_rate_blocks_warns)
{
    make_listening_source();
    const struct {
        bool clear_name;
        const char* warning;
    } cases[] = {{true, "No RF probe definition file"}, {false, "No frequencies defined in RF probe definition file"}};
    for (const auto& c : cases) {
        // The probe is restored on each pass, so that only one thing is missing at a time. The
        // source was built with a valid probe, which means start() has to look at the definition
        // again.
        rf_probe = test_probe();
        if (c.clear_name)
            rf_probe.name.clear();
        else
            rf_probe.rate_blocks.clear();
        captured_log log;
        gage->start(3);
        EXPECT_FALSE(gage->is_acquiring());
        EXPECT_TRUE(log.contains(wxLOG_Warning, c.warning));
    }
}

TEST_F(digitiser_test, stop_clears_the_queue_and_aborts_the_board)
{
    make_listening_source();
    gage->start(3);
    poll_after(millisecond);
    EXPECT_EQ(gage->queued_frames(), 1);
    gage->stop();
    EXPECT_FALSE(gage->is_acquiring());
    EXPECT_EQ(gage->queued_frames(), 0);
    EXPECT_EQ(board->calls().back(), "abort");
    // The frame queued before the stop would be due by now. Nothing may arrive, neither from the
    // old queue nor from a new capture.
    poll_after(60 * millisecond);
    EXPECT_TRUE(consumer.frames.empty());
}

TEST_F(digitiser_test, a_frame_wider_than_the_sample_buffer_is_skipped)
{
    res->tx_fire_var->write(1);
    res->buf_height->write(5);  // a shallow window: few samples per vector
    make_listening_source();
    gage->start(3);
    ASSERT_TRUE(gage->is_acquiring());
    // The scanner slows down after the timing: the firings spread beyond the capture.
    board->config().firing_period = 1012;
    captured_log log;
    poll_after(60 * millisecond);
    EXPECT_TRUE(consumer.frames.empty());
    EXPECT_TRUE(log.contains(wxLOG_Warning, "does not fit the sample buffer"));
}

TEST_F(digitiser_test, the_image_source_front_starts_polls_and_stops_the_source)
{
    auto source = std::make_unique<gage_buffer>([this] {
        auto made = std::make_unique<simulated_rf_digitiser>(board_config);
        board = made.get();
        return made;
    });
    // Taken before the move below. The object itself stays where it is and passes to the front, so
    // the pointer is valid as long as the front lives.
    gage_buffer* digitiser = source.get();
    std::vector<std::unique_ptr<image_source_backend>> backends;
    backends.push_back(std::move(source));
    qv_video_capture front(std::move(backends));
    ASSERT_EQ(front.type(), 3);
    EXPECT_TRUE(res->buf_rf->read()) << "selected at construction";

    // Registering a consumer on the event is what starts the acquisition, and removing it at the
    // end stops it. The test never calls start() or stop() itself.
    res->video_capture_event->read(&consumer);
    ASSERT_TRUE(front.acquiring());
    ASSERT_TRUE(digitiser->is_acquiring());
    for (int i = 0; i < 3; ++i) {
        clock->advance(60 * millisecond);
        // The idle event takes the place of poll(). Each pass moves the clock past the group
        // delay, so three passes give three frames.
        res->idle_event->write();
    }
    ASSERT_EQ(consumer.frames.size(), 3u);
    const int samples = res->rf_samples->read();
    for (const seen_frame& frame : consumer.frames) {
        ASSERT_EQ(frame.rf.size(), static_cast<std::size_t>(64 * samples));
        // The first, a middle and the last vector are sampled at points inside the receive window,
        // which is enough to notice a shifted or swapped vector.
        for (int v : {0, 31, 63})
            for (int k : {0, 1, 299, 599})
                EXPECT_EQ(frame.rf[static_cast<std::size_t>(v * samples + k)], simulated_rf_digitiser::echo(v, k));
        EXPECT_EQ(frame.rf[static_cast<std::size_t>(samples - 1)], 0) << "beyond the receive window";
    }
    double x = 0, y = 0;
    EXPECT_TRUE(front.get_image_scale(x, y));
    EXPECT_DOUBLE_EQ(x, 0.01);

    res->video_capture_event->remove_proc(&consumer);
    EXPECT_FALSE(front.acquiring());
    EXPECT_FALSE(digitiser->is_acquiring());
}
}  // namespace
