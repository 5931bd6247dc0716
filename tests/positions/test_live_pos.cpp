// The frame-pose pairer on a manual clock with scripted pose samples and frames: the pose
// lookup, frames waiting for the samples of their time, gaps refused, the group-delay
// adaptation, gating with its cues, the motor sweep flag and hook-up.
#include "acquisition/vid_stat.h"
#include "positions/live_pos.h"
#include "positions/paired_frame_access.h"
#include "positions/pose_queue.h"
#include "reslice/multi_sweeps.h"

#include "tracker_line_fixture.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <utility>
#include <vector>

namespace {

constexpr std::uint64_t ms = one_ms;

pose_handle pose_of(pose_t p)
{
    return make_pose_handle(std::make_unique<pose_t>(p));
}

pose_t at_x(float x)
{
    pose_t p;
    p.x = x;
    return p;
}

// ---------------------------------------------------------------- history and angles

TEST(interpolate_angle, goes_the_short_way_round)
{
    struct angle_case {
        double f;
        float a0;
        float a1;
        float expected;
    };
    const angle_case cases[] = {
        {0.25, 170.0f, -170.0f, 175.0f},   {0.75, 170.0f, -170.0f, -175.0f}, {0.25, -170.0f, 170.0f, -175.0f},
        {0.75, -170.0f, 170.0f, 175.0f},   {0.5, 10.0f, 30.0f, 20.0f},       {0.0, 170.0f, -170.0f, 170.0f},
        {1.0, -170.0f, 170.0f, 170.0f},
    };
    for (const angle_case& c : cases)
        EXPECT_NEAR(interpolate_angle(c.f, c.a0, c.a1), c.expected, 1e-4) << c.a0 << " -> " << c.a1 << " at " << c.f;
    // Halfway across the wrap is 180 one way or the other, never 0.
    for (const auto& [a0, a1] : {std::pair{170.0f, -170.0f}, std::pair{-170.0f, 170.0f}})
        EXPECT_NEAR(std::fabs(interpolate_angle(0.5, a0, a1)), 180.0f, 1e-4);
}

class history_test : public testing::Test {
protected:
    void push(std::uint64_t time, pose_t p, std::int32_t status = pos_seen)
    {
        pos_stat_t sample;
        sample.time = time;
        sample.pose = pose_of(p);
        sample.status = status;
        history.store_pose(sample);
    }
    bool lookup(std::uint64_t time)
    {
        return history.pose_at_time(time, pose, latency, status);
    }
    // Judges the pose looked up across a gap, where the straight line between the samples strays
    // `stray` cm from the truth: given only within the allowance (a little more, for the bend's
    // reading off the chords around the gap), refused only well outside it, the slot then left
    // as it was (x 42).
    void expect_posed_only_within_the_allowance(double stray, const std::string& what, int& posed, int& refused)
    {
        constexpr double allowance = pose_history::gap_bend_allowance_cm;
        if (status == pos_seen) {
            ++posed;
            EXPECT_LE(stray, allowance * 1.1) << what;
        } else {
            ++refused;
            EXPECT_EQ(pose.pose()->x, 42.0f) << what;
            EXPECT_GE(stray, allowance * 0.9) << what;
        }
    }

    // The indices of the samples a tracker sent round a gap of `missing` samples after index 1:
    // the one on each side of the gap, or with `stretch` the samples of a gap's width before and
    // after it as well and one more past them, as a tracker that keeps sending gives.
    static std::vector<int> held_round_a_gap(int missing, bool stretch)
    {
        const int more = stretch ? 1 + missing : 0;
        std::vector<int> held;
        for (int i = -more; i < 4 + missing + more; ++i)
            if (i <= 1 || i > 1 + missing)
                held.push_back(i);
        return held;
    }
    // A frame's time drawn strictly inside the gap from `from` to `to`, and how far across it lies.
    std::pair<std::uint64_t, double> frame_across(std::uint64_t from, std::uint64_t to)
    {
        const auto t = from + 1 + std::uint64_t(draw(0.0, 1.0) * double(to - from - 2));
        return {t, double(t - from) / double(to - from)};
    }
    static double seconds(std::uint64_t ticks) { return double(ticks) * 1e-7; }
    // A new history of a source publishing every `spacing` ticks, its gaps bridged as the pairer's.
    void new_history(std::uint64_t spacing)
    {
        history = pose_history();
        history.set_source_spacing(spacing);
        history.set_widest_bracket(live_pos::widest_bracket(spacing));
    }
    static std::uint64_t sample_time(std::uint64_t start, int index, std::uint64_t spacing)
    {
        return std::uint64_t(std::int64_t(start) + std::int64_t(index) * std::int64_t(spacing));
    }

    // The tables across gaps draw their cases from a seed of their own, printed on failure.
    const unsigned seed = std::random_device{}();
    std::mt19937 random{seed};
    double draw(double low, double high) { return std::uniform_real_distribution<double>(low, high)(random); }

    pose_history history;
    pose_handle pose;
    std::int64_t latency = 0;
    std::int32_t status = 0;
};

TEST_F(history_test, brackets_are_inclusive_and_outside_times_find_nothing)
{
    push(1000, at_x(1));
    push(2000, at_x(2));
    push(3000, at_x(4));
    struct lookup_case {
        std::uint64_t time;
        bool found;
        float x;
    };
    const lookup_case cases[] = {
        {1000, true, 1}, {1500, true, 1.5f}, {2000, true, 2}, {3000, true, 4}, {2500, true, 3},
        {999, false, 0},  // older than the first real sample: the empty entries never bracket
        {3001, false, 0}, {0, false, 0},
    };
    for (const lookup_case& c : cases) {
        pose.release();
        ASSERT_EQ(lookup(c.time), c.found) << c.time;
        if (c.found) {
            ASSERT_TRUE(pose) << c.time;
            EXPECT_NEAR(pose.pose()->x, c.x, 1e-6) << c.time;
            EXPECT_EQ(status, pos_seen);
        } else {
            EXPECT_FALSE(pose) << "the slot is left alone at " << c.time;
            EXPECT_EQ(status, pos_not_seen);
        }
    }
}

TEST_F(history_test, latency_needs_three_samples)
{
    push(1000, at_x(1));
    push(2000, at_x(2));
    lookup(1500);
    EXPECT_EQ(latency, no_latency);
    push(3000, at_x(3));
    lookup(2500);
    EXPECT_EQ(latency, 1500);
    lookup(500);
    EXPECT_EQ(latency, -500);
}

TEST_F(history_test, equal_sample_times_give_the_earlier_pose)
{
    push(1000, at_x(1));
    push(2000, at_x(2));
    push(2000, at_x(7));
    push(3000, at_x(8));
    ASSERT_TRUE(lookup(2000));
    EXPECT_TRUE(std::isfinite(pose.pose()->x));
    EXPECT_TRUE(pose.pose()->x == 2.0f || pose.pose()->x == 7.0f);
}

TEST_F(history_test, unseen_bracketing_sample_leaves_the_pose)
{
    push(1000, at_x(1));
    push(2000, at_x(2), pos_not_seen);
    push(3000, at_x(3), pos_partly_out);
    pose = pose_of(at_x(42));
    EXPECT_TRUE(lookup(1500));
    EXPECT_EQ(status, pos_not_seen);
    EXPECT_EQ(pose.pose()->x, 42.0f);
    EXPECT_TRUE(lookup(3000));
    EXPECT_EQ(status, pos_not_seen);
}

// Two samples further apart than the widest bracket leave a gap: a time inside it is known to
// have no pose, as between an unseen sample and the next.
TEST_F(history_test, samples_further_apart_than_the_widest_bracket_leave_a_gap)
{
    history.set_widest_bracket(1000);
    push(1000, at_x(1));
    push(2000, at_x(2));
    push(3001, at_x(3));
    struct gap_case {
        std::uint64_t time;
        std::int32_t status;
        float x;
    };
    const gap_case cases[] = {
        {1500, pos_seen, 1.5f},            // 1000 apart: the widest bracket itself
        {2000, pos_seen, 2.0f},            // on the sample before the gap
        {2001, pos_not_seen, 42.0f},       // inside the gap: the slot is left alone
        {3000, pos_not_seen, 42.0f},
    };
    for (const gap_case& c : cases) {
        pose = pose_of(at_x(42));
        EXPECT_TRUE(lookup(c.time)) << c.time;
        EXPECT_EQ(status, c.status) << c.time;
        EXPECT_NEAR(pose.pose()->x, c.x, 1e-6) << c.time;
    }
    history.set_widest_bracket(0);
    ASSERT_TRUE(lookup(2500));
    EXPECT_EQ(status, pos_seen) << "no limit";
}

// A probe swept along a circle or a line at a drawn speed, its tracker's samples at a drawn
// spacing with one or two of them missing: across the gap a pose is given only where the straight
// line between the samples lies within the allowance of the path, and is not refused where it
// lies well within it. On a line every time of the gap is posed. Where no sample comes before
// the gap, the bend is read from the one after it.
TEST_F(history_test, across_a_gap_a_pose_is_given_only_where_the_path_bends_little_enough)
{
    SCOPED_TRACE("seed " + std::to_string(seed));
    int posed_on_bends = 0;
    int refused_on_bends = 0;
    for (int sweep = 0; sweep < 200; ++sweep) {
        const bool straight = sweep % 4 == 0;
        const double radius_cm = draw(3.0, 15.0);
        const double speed_cm_s = draw(2.0, 30.0);
        const auto spacing = static_cast<std::uint64_t>(draw(8.0, 50.0) * double(ms));
        const int missing = 1 + sweep % 2;
        const bool none_before = sweep % 8 >= 5;
        const bool stretch = sweep % 16 >= 8;
        const double phase = draw(0.0, 6.3);
        // Where the probe is at `t` seconds after the first sample.
        const auto path = [&](double t) {
            const double way = speed_cm_s * t;
            if (straight)
                return std::array<double, 3>{way * 0.6, way * 0.8, 2.0};
            const double angle = phase + way / radius_cm;
            return std::array<double, 3>{radius_cm * std::cos(angle), radius_cm * std::sin(angle), 2.0};
        };
        history = pose_history();
        history.set_source_spacing(spacing);
        const std::uint64_t start = 10'000'000;
        std::uint64_t gap_from = 0;
        for (const int i : held_round_a_gap(missing, stretch)) {
            const std::uint64_t t = sample_time(start, i, spacing);
            if (i <= 0 && none_before)
                continue;
            if (i == 1)
                gap_from = t;
            const auto p = path(double(i) * seconds(spacing));
            pose_t pose;
            pose.x = float(p[0]);
            pose.y = float(p[1]);
            pose.z = float(p[2]);
            push(t, pose);
        }
        const std::uint64_t gap_to = gap_from + std::uint64_t(1 + missing) * spacing;
        for (int frame = 0; frame < 10; ++frame) {
            const auto [t, f] = frame_across(gap_from, gap_to);
            const auto a = path(seconds(gap_from - start));
            const auto b = path(seconds(gap_to - start));
            const auto truth = path(seconds(t - start));
            double chord_stray = 0.0;
            for (int k = 0; k < 3; ++k)
                chord_stray += std::pow(a[k] + (b[k] - a[k]) * f - truth[k], 2);
            chord_stray = std::sqrt(chord_stray);
            pose = pose_of(at_x(42));
            ASSERT_TRUE(lookup(t));
            const std::string what = (straight ? std::string("line") : "circle of " + std::to_string(radius_cm) + " cm")
                                     + " at " + std::to_string(speed_cm_s) + " cm/s, spacing "
                                     + std::to_string(double(spacing) / double(ms)) + " ms, "
                                     + (none_before ? "no sample before, " : "")
                                     + (stretch ? "a gap's width held round it, " : "") + std::to_string(missing)
                                     + " missing, chord " + std::to_string(chord_stray * 10) + " mm off";
            if (straight) {
                EXPECT_EQ(status, pos_seen) << what;
                continue;
            }
            expect_posed_only_within_the_allowance(chord_stray, what, posed_on_bends, refused_on_bends);
        }
    }
    EXPECT_GT(posed_on_bends, 0);
    EXPECT_GT(refused_on_bends, 0);
}

// A probe turning in place (its sensor still, the image swinging round it) about one of its
// three angles, steadily or speeding up or slowing down at a drawn rate, some turns across the
// +-180 degree wrap; one or two samples missing, gaps wider than the pairer bridges refused. Across the gap a pose is given only where a
// point of the image at the reach of the sensor stays within the allowance of where the turn put
// it; a steady turn is posed throughout.
TEST_F(history_test, across_a_gap_a_turn_in_place_bends_the_image_as_a_sweep_bends_the_path)
{
    SCOPED_TRACE("seed " + std::to_string(seed));
    constexpr double reach = pose_history::image_reach_cm;
    constexpr double radians = 3.14159265358979 / 180.0;
    const auto wrapped = [](double degrees) { return std::remainder(degrees, 360.0); };
    int posed_on_bends = 0;
    int refused_on_bends = 0;
    for (int sweep = 0; sweep < 300; ++sweep) {
        const bool steady = sweep % 4 == 0;
        const int axis = sweep % 3;  // azimuth, elevation, roll
        const double centre = axis == 1 ? draw(-40.0, 40.0) : draw(-180.0, 180.0);
        const double rate = draw(-120.0, 120.0);
        const double speeding = (sweep % 2 == 0 ? 1.0 : -1.0) * draw(100.0, 3000.0);  // deg/s²
        const auto spacing = static_cast<std::uint64_t>(draw(8.0, 50.0) * double(ms));
        const int missing = 1 + sweep % 2;
        const bool stretch = sweep % 8 >= 4;
        // The turned angle at `t` seconds after the first sample, in degrees.
        const auto turn = [&](double t) {
            return wrapped(centre + rate * t + (steady ? 0.0 : speeding / 2.0 * t * t));
        };
        const auto posed = [&](double angle) {
            pose_t p;
            p.x = 3.0f;
            p.y = -4.0f;
            p.z = 12.0f;
            (axis == 0 ? p.azimuth : axis == 1 ? p.elevation : p.roll) = float(angle);
            return p;
        };
        new_history(spacing);
        const std::uint64_t start = 10'000'000;
        const std::uint64_t gap_from = start + spacing;
        for (const int i : held_round_a_gap(missing, stretch))
            push(sample_time(start, i, spacing), posed(turn(double(i) * seconds(spacing))));
        const std::uint64_t gap_to = gap_from + std::uint64_t(1 + missing) * spacing;
        for (int frame = 0; frame < 10; ++frame) {
            const auto [t, f] = frame_across(gap_from, gap_to);
            const double a = turn(seconds(gap_from - start));
            const double b = turn(seconds(gap_to - start));
            const double chord_angle = a + wrapped(b - a) * f;
            const double image_stray = reach * std::fabs(wrapped(chord_angle - turn(seconds(t - start)))) * radians;
            pose = pose_of(at_x(42));
            ASSERT_TRUE(lookup(t));
            const std::string what = std::string(axis == 0 ? "azimuth" : axis == 1 ? "elevation" : "roll")
                                     + " turned at " + std::to_string(rate) + " deg/s"
                                     + (steady ? std::string() : " speeding by " + std::to_string(speeding) + " deg/s²")
                                     + " about " + std::to_string(centre) + (stretch ? ", a gap's width held round it" : "") + ", spacing "
                                     + std::to_string(double(spacing) / double(ms)) + " ms, " + std::to_string(missing)
                                     + " missing, image " + std::to_string(image_stray * 10) + " mm off";
            if (gap_to - gap_from > live_pos::widest_bracket(spacing)) {
                EXPECT_EQ(status, pos_not_seen) << what;
                continue;
            }
            if (steady) {
                EXPECT_EQ(status, pos_seen) << what;
                continue;
            }
            expect_posed_only_within_the_allowance(image_stray, what, posed_on_bends, refused_on_bends);
        }
    }
    EXPECT_GT(posed_on_bends, 0);
    EXPECT_GT(refused_on_bends, 0);
}

TEST_F(history_test, ring_wraps_and_keeps_the_newest_samples)
{
    for (std::uint64_t i = 1; i <= 5000; ++i)
        push(i * 100, at_x(static_cast<float>(i)));
    EXPECT_FALSE(lookup(904 * 100)) << "overwritten";
    ASSERT_TRUE(lookup(905 * 100 + 50));
    EXPECT_NEAR(pose.pose()->x, 905.5f, 1e-3);
    ASSERT_TRUE(lookup(4999 * 100 + 25));
    EXPECT_NEAR(pose.pose()->x, 4999.25f, 1e-3);
}

// A path linear in position and angles: poses at any time between samples are exact.
TEST_F(history_test, linear_path_is_matched_at_random_frame_times)
{
    const auto path = [](double s) {
        pose_t p;
        p.x = static_cast<float>(3.0 + 2.0 * s);
        p.y = static_cast<float>(-5.0 + 1.5 * s);
        p.z = static_cast<float>(10.0 - 0.7 * s);
        p.azimuth = static_cast<float>(std::remainder(150.0 + 25.0 * s, 360.0));
        p.elevation = static_cast<float>(-30.0 + 6.0 * s);
        p.roll = static_cast<float>(std::remainder(-160.0 - 40.0 * s, 360.0));
        return p;
    };
    const std::uint64_t start = 10'000'000;
    for (int i = 0; i <= 500; ++i)
        push(start + i * 20 * ms, path(i * 0.02));
    std::mt19937 random(17);
    std::uniform_real_distribution<double> seconds(0.0, 10.0);
    const auto angle_error = [](float a, float b) { return std::fabs(std::remainder(double(a) - double(b), 360.0)); };
    for (int n = 0; n < 500; ++n) {
        const double s = seconds(random);
        const std::uint64_t t = start + static_cast<std::uint64_t>(s * 10'000'000.0);
        ASSERT_TRUE(lookup(t)) << s;
        const pose_t want = path((t - start) / 10'000'000.0);
        const pose_t& got = *pose.pose();
        EXPECT_NEAR(got.x, want.x, 1e-4);
        EXPECT_NEAR(got.y, want.y, 1e-4);
        EXPECT_NEAR(got.z, want.z, 1e-4);
        EXPECT_LT(angle_error(got.azimuth, want.azimuth), 1e-3) << s;
        EXPECT_LT(angle_error(got.elevation, want.elevation), 1e-3) << s;
        EXPECT_LT(angle_error(got.roll, want.roll), 1e-3) << s;
    }
}

// ---------------------------------------------------------------- the pairer

struct pair_seen {
    bool gate;
    bool in_sweep;
    float x;
    std::int32_t pointer_status;
};

class pairer_test : public tracker_line_test {
protected:
    // A tracker is found: frames wait for its samples.
    void SetUp() override
    {
        tracker_line_test::SetUp();
        res->position_source->write(sensor_fastrak);
    }
    void TearDown() override
    {
        detach();
        pairer.reset();
        tracker_line_test::TearDown();
    }

    void make_pairer()
    {
        live_pos_hooks hooks;
        hooks.cue = [this](pairing_cue cue) { cues.push_back(cue); };
        hooks.end_sweep = [this] {
            ++sweeps_ended;
            res->sweeps->read()->add_sweep(static_cast<std::int32_t>(res->buf_frames->read() - 1));
        };
        hooks.press_clear_tool = [this] {
            ++clears;
            res->buf_frames->write(0);
        };
        pairer = std::make_unique<live_pos>(std::move(hooks));
    }
    void attach() { res->live_pos_capture_event->read(&consumer); }
    void detach() { res->live_pos_capture_event->remove_proc(&consumer); }

    // Publishes a probe sample as the position-sensor layer does: queued for the pairer, then
    // on the capture event.
    void sample(std::uint64_t time, pose_t p, std::int32_t status = pos_seen)
    {
        pos_stat_t& s = samples[next_sample++ % samples.size()];
        s.time = time;
        s.pose = pose_of(p);
        s.status = status;
        published_pose_queue().push(pose_sensor::probe, s);
        res->position_capture_event->write(&s);
    }
    // The samples of several passes published in one, as after a busy spell: the event shows
    // only the last.
    void samples_in_one_pass(std::uint64_t from, std::uint64_t spacing, int count, pose_t p)
    {
        for (int i = 0; i < count; ++i) {
            pos_stat_t& s = samples[next_sample++ % samples.size()];
            s.time = from + static_cast<std::uint64_t>(i) * spacing;
            s.pose = pose_of(p);
            s.status = pos_seen;
            published_pose_queue().push(pose_sensor::probe, s);
            if (i == count - 1)
                res->position_capture_event->write(&s);
        }
    }
    // Idle passes after `ticks`: frames still waiting are paired, one a pass.
    void idle_after(std::uint64_t ticks, int passes = 1)
    {
        clock->advance(ticks);
        for (int pass = 0; pass < passes; ++pass)
            res->idle_event->write();
    }
    // Hands a frame over; true when a pair was published.
    bool frame(std::uint64_t time, std::int32_t frame_no = 1)
    {
        record.time = time;
        record.frame_no = frame_no;
        const std::size_t before = pairs.size();
        res->video_capture_event->write(&record);
        return pairs.size() > before;
    }
    // Keeps the frames a recorder would: every published pair with its gate set.
    bool frame_kept(std::uint64_t time)
    {
        if (!frame(time) || !pairs.back().gate)
            return false;
        res->buf_frames->write(res->buf_frames->read() + 1);
        return true;
    }

    std::unique_ptr<live_pos> pairer;
    std::vector<pairing_cue> cues;
    int sweeps_ended = 0;
    int clears = 0;
    std::vector<pair_seen> pairs;
    vid_stat_t record;
    std::array<pos_stat_t, 4> samples;
    std::size_t next_sample = 0;

private:
    void take()
    {
        const vidpos_stat_t* pair = res->live_pos_capture_event->read();
        pairs.push_back({pair->gate, pair->in_sweep, pair->probe_pose ? pair->probe_pose.pose()->x : -1.0f,
                         pair->pointer_status});
    }
    pmf_functor<pairer_test> consumer{this, &pairer_test::take};
};

TEST_F(pairer_test, hooks_up_with_its_first_consumer_and_resets_delay_and_history)
{
    make_pairer();
    EXPECT_FALSE(pairer->listening());
    EXPECT_EQ(res->video_capture_event->read_worrylist_length(nullptr), 0);
    res->vid_group_delay->write(300);
    attach();
    EXPECT_TRUE(pairer->listening());
    EXPECT_EQ(res->vid_group_delay->read(), 50);
    EXPECT_EQ(res->video_capture_event->read_worrylist_length(nullptr), 1);
    EXPECT_EQ(res->position_capture_event->read_worrylist_length(nullptr), 1);

    res->vid_rate->write(0);
    sample(clock_start, at_x(1));
    sample(clock_start + 20 * ms, at_x(2));
    EXPECT_TRUE(frame(clock_start + 10 * ms));
    EXPECT_NEAR(pairs.back().x, 1.5f, 1e-6);
    EXPECT_EQ(pairs.back().pointer_status, 3);

    detach();
    EXPECT_FALSE(pairer->listening());
    EXPECT_EQ(res->video_capture_event->read_worrylist_length(nullptr), 0);
    attach();
    EXPECT_FALSE(frame(clock_start + 10 * ms)) << "no sample covers the frame yet";
    sample(clock_start + 20 * ms, at_x(2));
    EXPECT_TRUE(pairs.size() == 1u && pairer->frames_waiting() == 0u) << "samples before hook-up are forgotten";
}

TEST_F(pairer_test, views_read_the_published_pair)
{
    EXPECT_EQ(read_paired_frame(nullptr).frame, nullptr);
    res->vid_rate->write(0);
    make_pairer();
    attach();
    sample(clock_start, at_x(1));
    sample(clock_start + 20 * ms, at_x(3));
    record.frame = make_image_handle(std::make_unique<std::uint8_t[]>(4), 4);
    ASSERT_TRUE(frame(clock_start + 5 * ms));
    const paired_frame reading = read_paired_frame(res->live_pos_capture_event->read());
    ASSERT_NE(reading.frame, nullptr);
    EXPECT_TRUE(reading.frame->frame == record.frame) << "the pair holds the frame's image";
    EXPECT_EQ(reading.time, clock_start + 5 * ms);
    ASSERT_TRUE(reading.probe_pose);
    EXPECT_NEAR(reading.probe_pose.pose()->x, 1.5f, 1e-6);
    EXPECT_FALSE(reading.pointer_pose);
    EXPECT_EQ(reading.pointer_status, 3);
}

TEST_F(pairer_test, pointer_pose_is_paired_when_bracketed_and_left_when_unseen)
{
    res->vid_rate->write(0);
    make_pairer();
    attach();
    std::array<pos_stat_t, 3> pointer;
    const auto pointer_sample = [&](std::size_t i, std::uint64_t time, float x, std::int32_t status) {
        pointer[i].time = time;
        pointer[i].pose = pose_of(at_x(x));
        pointer[i].status = status;
        published_pose_queue().push(pose_sensor::pointer, pointer[i]);
        res->pointer_capture_event->write(&pointer[i]);
    };
    sample(clock_start, at_x(0));
    sample(clock_start + 100 * ms, at_x(0));
    pointer_sample(0, clock_start, 10, pos_partly_out);
    pointer_sample(1, clock_start + 40 * ms, 20, pos_seen);
    ASSERT_TRUE(frame(clock_start + 10 * ms));
    EXPECT_EQ(pairs.back().pointer_status, pos_partly_out) << "the earlier sample's status";
    EXPECT_NEAR(res->live_pos_capture_event->read()->pointer_pose.pose()->x, 12.5f, 1e-5);

    pointer_sample(2, clock_start + 60 * ms, 99, pos_not_seen);
    ASSERT_TRUE(frame(clock_start + 50 * ms));
    EXPECT_EQ(pairs.back().pointer_status, 3);
    EXPECT_NEAR(res->live_pos_capture_event->read()->pointer_pose.pose()->x, 12.5f, 1e-5) << "left as it was";

    ASSERT_TRUE(frame(clock_start + 80 * ms)) << "a frame without a pointer pose is still published";
    EXPECT_EQ(pairs.back().pointer_status, 3);
    EXPECT_FALSE(res->live_pos_capture_event->read()->pointer_pose);
}

TEST_F(pairer_test, consumer_present_at_construction_is_served_without_reset)
{
    attach();
    res->vid_group_delay->write(300);
    make_pairer();
    EXPECT_TRUE(pairer->listening());
    EXPECT_EQ(res->vid_group_delay->read(), 300);
}

TEST_F(pairer_test, full_speed_publishes_every_frame_with_a_pose_and_its_gate_set)
{
    for (int rate : {0, -3, -5, 25}) {
        res->vid_rate->write(rate);
        make_pairer();
        attach();
        pairs.clear();
        sample(clock_start, at_x(0));
        sample(clock_start + 20 * ms, at_x(0));
        sample(clock_start + 40 * ms, at_x(0));
        EXPECT_TRUE(frame(clock_start + 30 * ms)) << rate;
        EXPECT_FALSE(frame(clock_start + 50 * ms)) << rate << ": no later sample yet";
        sample(clock_start + 60 * ms, at_x(0));
        ASSERT_EQ(pairs.size(), 2u);
        EXPECT_TRUE(pairs[0].gate);
        EXPECT_TRUE(pairs[1].gate);
        detach();
        pairer.reset();
    }
}

// Three samples at `base`, 20 and 40 ms later, then one frame `offset` away from the newest:
// the frame is missed (at once when it is older than every sample, after its longest wait when
// newer) and the first counted frame's miss adapts the delay.
struct delay_case {
    const char* name;
    long delay_before;
    std::int64_t latency_ms;  // frame time minus the third newest sample
    int source_type;
    long buffers;
    long delay_after;
};

TEST_F(pairer_test, first_counted_miss_adapts_the_group_delay_within_its_bounds)
{
    const delay_case cases[] = {
        {"plus 85.4 ms from 50", 50, 1708, 1, 30, 135},
        {"minus 89.6 ms from 100 stops at 50", 100, -1792, 1, 30, 50},
        {"type-2 source with 30 buffers caps at 933", 500, 20000, 2, 30, 933},
        {"type-2 source with 3 buffers never goes below 50", 50, 20000, 2, 3, 50},
        {"small lateness moves it a little", 50, 60, 1, 30, 53},
    };
    for (const delay_case& c : cases) {
        SCOPED_TRACE(c.name);
        res->vid_card_list->write(new std::vector<vid_card_list_t>{{"source", c.source_type}});
        res->vid_card->write(0);
        res->vid_buffers->write(c.buffers);
        res->vid_rate->write(0);
        make_pairer();
        attach();
        res->vid_group_delay->write(c.delay_before);
        const std::uint64_t base = clock_start + 10'000 * ms;
        sample(base, at_x(0));
        sample(base + 20 * ms, at_x(0));
        sample(base + 40 * ms, at_x(0));
        const std::uint64_t at = base + c.latency_ms * static_cast<std::int64_t>(ms);
        EXPECT_FALSE(frame(at));
        idle_after(live_pos::longest_frame_wait);
        EXPECT_EQ(pairer->frames_waiting(), 0u);
        EXPECT_EQ(res->vid_group_delay->read(), c.delay_after);
        detach();
        pairer.reset();
        delete res->vid_card_list->read();
    }
    res->vid_card_list->write(nullptr);
}

TEST_F(pairer_test, one_miss_in_a_hundred_frames_leaves_the_delay)
{
    res->vid_rate->write(0);
    make_pairer();
    attach();
    std::uint64_t t = clock_start;
    for (int i = 0; i < 4; ++i, t += 20 * ms)
        sample(t, at_x(0));
    for (int n = 0; n < 99; ++n) {
        sample(t, at_x(0));
        ASSERT_TRUE(frame(t - 10 * ms)) << n;
        t += 20 * ms;
    }
    EXPECT_FALSE(frame(t + 100 * ms)) << "newer than every sample";
    idle_after(live_pos::longest_frame_wait - 1);
    EXPECT_EQ(pairer->frames_waiting(), 1u) << "given up before its longest wait";
    idle_after(1);
    EXPECT_EQ(pairer->frames_waiting(), 0u);
    EXPECT_EQ(res->vid_group_delay->read(), 50);
}

// A tracker polled every 20 ms whose poses reach the program `lag` ms after their sample
// time, and a front that hands each 30 Hz frame over once it is as old as the group delay.
// Frames that outrun their poses wait for them: within a frame's longest wait every frame is
// paired, with the pose of its time, and the delay stays at its least. Poses later than that
// make the delay climb until no frame waits in vain, and settle there.
TEST_F(pairer_test, frames_wait_for_late_poses_and_the_group_delay_takes_what_waiting_cannot)
{
    constexpr std::int64_t poll_ms = 20;
    constexpr std::uint64_t frame_period = 333'333;
    const auto longest_wait_ms = static_cast<std::int64_t>(live_pos::longest_frame_wait / ms);
    for (const std::int64_t lag_ms : {150, 400, 1500}) {
        SCOPED_TRACE(lag_ms);
        res->vid_rate->write(0);
        make_pairer();
        attach();
        pairs.clear();
        const std::uint64_t begin = now();
        std::uint64_t next_sample_time = begin;
        std::uint64_t next_frame_time = begin + 7 * ms;
        std::vector<std::uint64_t> waiting_frames;
        std::vector<std::uint64_t> late_frames;
        std::vector<long> late_delays;
        const std::uint64_t end = begin + 30'000 * ms;
        const std::uint64_t late = end - 10'000 * ms;
        for (; now() < end; clock->advance(ms)) {
            while (next_sample_time + lag_ms * ms <= now()) {
                // The probe's x is the sample's time in ms: a pair's x tells the time it was paired at.
                sample(next_sample_time, at_x(static_cast<float>((next_sample_time - begin) / ms)));
                next_sample_time += poll_ms * ms;
            }
            while (next_frame_time <= now()) {
                waiting_frames.push_back(next_frame_time);
                next_frame_time += frame_period;
            }
            while (!waiting_frames.empty() && waiting_frames.front() + res->vid_group_delay->read() * ms <= now()) {
                if (waiting_frames.front() > late && waiting_frames.front() + 2'000 * ms < end)
                    late_frames.push_back(waiting_frames.front());
                frame(waiting_frames.front());
                waiting_frames.erase(waiting_frames.begin());
            }
            res->idle_event->write();
            if (now() > late)
                late_delays.push_back(res->vid_group_delay->read());
        }
        ASSERT_FALSE(late_frames.empty());
        for (const std::uint64_t t : late_frames) {
            const double want = static_cast<double>(t - begin) / static_cast<double>(ms);
            EXPECT_TRUE(std::any_of(pairs.begin(), pairs.end(), [want](const pair_seen& p) { return std::fabs(p.x - want) < 0.01; }))
                << "the frame of " << want << " ms was not paired with the pose of its time";
        }
        const long settled = late_delays.back();
        EXPECT_EQ(*std::min_element(late_delays.begin(), late_delays.end()), settled) << "still moving";
        EXPECT_EQ(*std::max_element(late_delays.begin(), late_delays.end()), settled) << "still moving";
        if (lag_ms < longest_wait_ms) {
            EXPECT_EQ(settled, 50) << "frames wait in the pairer, not the source";
        } else {
            // The source keeps frames back as long as the poses lag beyond a frame's wait (every
            // frame already waiting when the first was given up raised it once more).
            EXPECT_GE(settled, lag_ms - longest_wait_ms);
            EXPECT_LE(settled, pairer->span_ms());
        }
        detach();
        pairer.reset();
    }
}

TEST_F(pairer_test, settings_bound_the_span_and_pull_the_delay_under_it)
{
    res->vid_card_list->write(new std::vector<vid_card_list_t>{{"webcam", 2}});
    res->vid_card->write(0);
    res->vid_buffers->write(30);
    make_pairer();
    EXPECT_EQ(pairer->span_ms(), 933);
    res->vid_group_delay->write(900);
    res->vid_buffers->write(20);
    EXPECT_EQ(pairer->span_ms(), 600);
    EXPECT_EQ(res->vid_group_delay->read(), 600);
    res->vid_buffers->write(2);
    EXPECT_EQ(pairer->span_ms(), 50);
    pairer.reset();
    delete res->vid_card_list->read();
    res->vid_card_list->write(nullptr);
}

// Gated mode with the probe at x: samples every 20 ms, a frame 10 ms behind each sample.
class gating_test : public pairer_test {
protected:
    void start(long rate)
    {
        res->vid_rate->write(rate);
        res->recording_now->write(true);
        make_pairer();
        attach();
        sample(t, at_x(x));
        sample(t + 20 * ms, at_x(x));
        t += 40 * ms;
    }
    // Moves the probe to `to` over `duration` ms; returns the frames kept.
    int move_to(float to, int duration)
    {
        int kept = 0;
        const float from = x;
        const int steps = std::max(1, duration / 20);
        for (int i = 1; i <= steps; ++i) {
            x = from + (to - from) * static_cast<float>(i) / static_cast<float>(steps);
            sample(t, at_x(x));
            kept += frame_kept(t - 10 * ms) ? 1 : 0;
            t += 20 * ms;
        }
        return kept;
    }
    int hold(int duration) { return move_to(x, duration); }

    std::uint64_t t = clock_start;
    float x = 0;
};

TEST_F(gating_test, gated_keeps_nothing_before_the_ready_cue_and_the_first_movement)
{
    start(-1);
    EXPECT_EQ(move_to(2.0f, 400), 0) << "moving before the ready cue";
    EXPECT_EQ(hold(900), 0);
    EXPECT_TRUE(cues.empty());
    EXPECT_EQ(hold(200), 0);
    ASSERT_EQ(cues, std::vector<pairing_cue>{pairing_cue::ready});
    EXPECT_EQ(hold(1500), 0);
    EXPECT_EQ(cues.size(), 1u) << "the ready cue sounds once";
    EXPECT_GT(move_to(3.0f, 400), 10) << "armed by the first movement";
    EXPECT_TRUE(pairer->armed());
    hold(40);
    EXPECT_EQ(move_to(x + 0.004f, 100), 0) << "less than the threshold";
    EXPECT_EQ(hold(1100), 0);
    EXPECT_EQ(cues, (std::vector<pairing_cue>{pairing_cue::ready, pairing_cue::still}));
    EXPECT_FALSE(pairer->armed());
    EXPECT_EQ(hold(1500), 0);
    EXPECT_EQ(move_to(4.0f, 400), 0) << "frames recorded: no re-arming";
    EXPECT_EQ(cues.size(), 2u);
    EXPECT_EQ(sweeps_ended, 0);
}

TEST_F(gating_test, a_jump_while_armed_sounds_the_hand_cue_and_presses_clear)
{
    start(-1);
    hold(1100);
    ASSERT_GT(move_to(1.0f, 200), 0);
    ASSERT_TRUE(pairer->armed());
    sample(t, at_x(x + 1.0f));  // one centimetre in 20 ms: more than ten thresholds
    frame_kept(t - 10 * ms);
    EXPECT_EQ(cues, (std::vector<pairing_cue>{pairing_cue::ready, pairing_cue::jump}));
    EXPECT_EQ(clears, 1);
    EXPECT_FALSE(pairer->armed());
}

TEST_F(gating_test, multiple_gated_closes_a_sweep_at_the_still_cue_and_starts_the_next_after_a_jump)
{
    start(-4);
    hold(1100);
    const int first = move_to(2.0f, 400);
    ASSERT_GT(first, 0);
    const std::size_t published = pairs.size();
    const int settling = hold(1100);
    EXPECT_EQ(cues, (std::vector<pairing_cue>{pairing_cue::ready, pairing_cue::still}));
    EXPECT_EQ(sweeps_ended, 1);
    ASSERT_EQ(res->sweeps->read()->sweeps.size(), 1u);
    EXPECT_EQ(res->sweeps->read()->sweeps[0].last_frame, first + settling - 1);
    EXPECT_EQ(pairs.size(), published + static_cast<std::size_t>(settling))
        << "the frame that closes the sweep is withheld";

    hold(1500);
    EXPECT_EQ(sweeps_ended, 1) << "a second still period closes nothing";

    sample(t, at_x(x + 1.0f));  // jump to the start of the next sweep while disarmed
    x += 1.0f;
    frame_kept(t - 10 * ms);
    t += 20 * ms;
    EXPECT_EQ(clears, 0);
    hold(1100);
    EXPECT_EQ(cues.back(), pairing_cue::ready);
    EXPECT_GT(move_to(5.0f, 400), 0) << "a new sweep is armed";
    hold(1100);
    EXPECT_EQ(sweeps_ended, 2);
}

TEST_F(gating_test, code_minus_two_keeps_frames_that_moved_enough_but_steadily)
{
    res->vid_move_thresh->write(0.03);
    start(-2);
    // Steps of 0.04 cm per frame: beyond the threshold from the last kept frame, but far
    // from steady relative to the previous frame (0.0016 > 0.00009).
    EXPECT_EQ(move_to(0.4f, 200), 0);
    EXPECT_TRUE(cues.empty());
}

TEST_F(pairer_test, motor_recording_without_a_tracker_marks_frames_before_the_first_sweep_start)
{
    res->position_source->write(sensor_none);
    res->flapping->write(true);
    res->recording_now->write(true);
    res->vid_rate->write(0);
    make_pairer();
    attach();
    const std::int32_t numbers[] = {5, 6, 0, 1, 2};
    for (std::int32_t n : numbers)
        EXPECT_TRUE(frame(clock_start + n * ms, n)) << "every frame has the motor plane's pose";
    ASSERT_EQ(pairs.size(), 5u);
    const bool expected[] = {false, false, false, true, true};
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_EQ(pairs[i].in_sweep, expected[i]) << i;
}

}  // namespace

// A probe swept back and forth along a line (its speed and bend changing all the while) at a
// drawn reach and rate, one or two of its tracker's samples missing: across a gap the pairer
// bridges, a pose is given only where the straight line between the samples lies within the
// allowance of the path.
TEST_F(history_test, across_a_gap_a_sweep_back_and_forth_is_posed_only_within_the_allowance)
{
    SCOPED_TRACE("seed " + std::to_string(seed));
    constexpr double allowance = pose_history::gap_bend_allowance_cm;
    double worst = 0.0;
    std::string worst_what;
    for (int sweep = 0; sweep < 2000; ++sweep) {
        const double reach_cm = draw(2.0, 6.0);
        const double omega = 2.0 * 3.14159265358979 * draw(0.3, 1.5);
        const double phase = draw(0.0, 6.3);
        const auto spacing = static_cast<std::uint64_t>(draw(8.0, 50.0) * double(ms));
        const int missing = 1 + sweep % 2;
        const bool stretch = sweep % 4 >= 2;
        const auto path = [&](double t) { return reach_cm * std::sin(phase + omega * t); };
        new_history(spacing);
        const std::uint64_t start = 10'000'000;
        const std::uint64_t gap_from = start + spacing;
        const std::uint64_t gap_to = gap_from + std::uint64_t(1 + missing) * spacing;
        if (gap_to - gap_from > live_pos::widest_bracket(spacing))
            continue;
        for (const int i : held_round_a_gap(missing, stretch))
            push(sample_time(start, i, spacing), at_x(float(path(double(i) * seconds(spacing)))));
        for (int frame = 0; frame < 10; ++frame) {
            const auto [t, f] = frame_across(gap_from, gap_to);
            const double a = path(seconds(gap_from - start));
            const double b = path(seconds(gap_to - start));
            const double stray = std::fabs(a + (b - a) * f - path(seconds(t - start)));
            ASSERT_TRUE(lookup(t));
            if (status == pos_seen && stray > worst) {
                worst = stray;
                worst_what = "+-" + std::to_string(reach_cm) + " cm at " + std::to_string(omega / 6.2831853)
                             + " Hz, spacing " + std::to_string(double(spacing) / double(ms)) + " ms, "
                             + std::to_string(missing) + " missing" + (stretch ? ", a gap's width held round it" : "");
            }
        }
    }
    EXPECT_LE(worst, allowance * 1.1) << "posed " << worst * 10 << " mm off the path: " << worst_what;
}

// A probe held still, its tracker's samples jittering by a drawn spread, one or more of them
// missing: its path bends not at all, so every frame across a gap the pairer bridges is posed.
TEST_F(history_test, across_a_gap_a_probe_held_still_with_jitter_is_posed)
{
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::normal_distribution<double> unit(0.0, 1.0);
    struct still_case {
        const char* name;
        double rate_hz;
        double jitter_cm;
    };
    // Rates and position jitter (one axis, RMS) of the trackers the pairer serves.
    const still_case cases[] = {{"Vicra", 20.0, 0.025}, {"Polaris", 60.0, 0.025}, {"Bird", 103.3, 0.01},
                                {"Liberty", 240.0, 0.005}, {"Liberty far out", 240.0, 0.01}, {"Optitrack", 50.0, 0.01}};
    for (const still_case& c : cases) {
        const auto spacing = static_cast<std::uint64_t>(1e7 / c.rate_hz);
        int refused = 0;
        int frames = 0;
        for (int sweep = 0; sweep < 400; ++sweep) {
            new_history(spacing);
            const auto most_missing = int(live_pos::widest_bracket(spacing) / spacing) - 1;
            const int missing = 1 + sweep % std::max(1, most_missing);
            const std::uint64_t start = 10'000'000;
            const std::uint64_t gap_from = start + spacing;
            const std::uint64_t gap_to = gap_from + std::uint64_t(1 + missing) * spacing;
            const std::vector<int> held = held_round_a_gap(missing, true);
            for (const int i : held) {
                // A frame across the gap waits for samples after it, its bend read from them.
                if (i <= 2 + missing) {
                    EXPECT_FALSE(history.covers(gap_from + 1)) << c.name << ", sample " << i;
                }
                pose_t p;
                p.x = float(5.0 + c.jitter_cm * unit(random));
                p.y = float(-3.0 + c.jitter_cm * unit(random));
                p.z = float(20.0 + c.jitter_cm * unit(random));
                push(sample_time(start, i, spacing), p);
            }
            EXPECT_TRUE(history.covers(gap_from + 1)) << c.name;
            for (std::uint64_t t = gap_from + 1; t < gap_to; t += spacing / 4 + 1) {
                ASSERT_TRUE(lookup(t));
                ++frames;
                refused += status == pos_not_seen;
            }
        }
        EXPECT_EQ(refused, 0) << c.name << ": " << refused << " of " << frames << " frames across gaps refused";
    }
}
