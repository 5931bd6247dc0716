// The Record, Clear and Play tools' work without windows: refused starts, the two recording
// procedures, the live view's frames left out, automatic and manual stops, sweeps, Clear while
// recording, rewinding, playback start and stop, the correction job's life and the stop on an
// image source out of memory.
#include "acquisition/frame_publication.h"
#include "acquisition/vid_stat.h"
#include "positions/program_clock_now.h"
#include "positions/recording_control.h"
#include "positions/vidpos_stat.h"
#include "reslice/multi_sweeps.h"
#include "reslice/recording_correction.h"
#include "resources/dynabuf.h"

#include "capture_listeners.h"
#include "captured_log.h"
#include "fake_recording_tools.h"
#include "tracker_line_fixture.h"

#include <chrono>
#include <deque>
#include <memory>
#include <vector>

namespace {

// What the correction jobs were asked to do.
struct correction_journal {
    // Rises in the job's constructor, while `finished` rises only when a job is applied, so a job
    // dropped unapplied shows as a gap between the two.
    int made = 0;
    int finished = 0;
    // Frame numbers from every job in the order they came. The list isn't emptied when one job
    // follows another.
    std::vector<std::int32_t> frames;
};

class journal_job final : public recording_correction {
public:
    explicit journal_job(correction_journal& journal) : journal_(journal) { ++journal_.made; }
    void correct_frame(std::int32_t frame) override { journal_.frames.push_back(frame); }
    void finish_and_apply() override { ++journal_.finished; }

private:
    correction_journal& journal_;
};

// Drives a real recording_control through the shared records and events in `res`, with fake tools
// in place of the windows. Tests press and release Record, publish frames on the capture events,
// then read the buffer, the sweeps and the tools.
class recording_control_test : public tracker_line_test {
protected:
    void SetUp() override
    {
        tracker_line_test::SetUp();
        frame_buffer = new dynabuf;
        set_sources(true);
        res->position_source->write(sensor_fastrak);
        res->vid_rate->write(0);
        res->flapping->write(false);
        pair.frame = &frame;
        pair.gate = true;
        pair.probe_pose = make_pose_handle(std::make_unique<pose_t>());
        // The factory is reached by reference and outlives the fixture, so the earlier one is kept
        // for TearDown. The lambda below captures `this` and must not stay installed once the
        // fixture is gone.
        saved_factory = installed_recording_correction_factory();
        installed_recording_correction_factory() = [this] { return std::make_unique<journal_job>(journal); };
        control = std::make_unique<recording_control>(tools);
    }
    void TearDown() override
    {
        // The control goes first, while the buffer it records into and the base fixture's records
        // still exist.
        control.reset();
        installed_recording_correction_factory() = saved_factory;
        delete frame_buffer;
        frame_buffer = nullptr;
        tracker_line_test::TearDown();
    }

    // The record owns the list: it is changed in place.
    static void set_sources(bool any)
    {
        // A list is made only when the record holds none. Later calls empty and refill the same
        // one, so nothing has to be written again.
        std::vector<vid_card_list_t>* list = res->vid_card_list->read();
        if (list == nullptr) {
            list = new std::vector<vid_card_list_t>;
            res->vid_card_list->write(list);
        }
        list->clear();
        if (any)
            list->push_back({"Simulated frame grabber", 1});
    }
    void press_record()
    {
        // The tool goes down before the control is told, as with a real toggle. A refused start
        // pops it back up, and setting it afterwards would hide that refusal.
        tools.set_down(recording_tool::record, true);
        control->record(true);
    }
    void release_record()
    {
        tools.set_down(recording_tool::record, false);
        control->record(false);
    }
    // Publishes paired frames as the pairer does; motor frames are numbered along each sweep.
    void pairs(int n)
    {
        // With the motor on, frame numbers run from 0 down to -(steps - 1) and start again: with
        // 50 steps, 0, -1, ... -49, 0. `published` carries on between calls, so a second call
        // continues the sweep where the first left it. With the motor off the modulo isn't
        // evaluated, so zero steps do no harm there.
        const long steps = res->flap_steps->read();
        for (int i = 0; i < n; ++i) {
            // The time moves on before the frame is published, so the first frame is stamped
            // 400'000 after the value `next_time` held.
            frame.time = next_time += 400'000;
            frame.frame_no = res->flapping->read() ? -static_cast<int>(published % steps) : static_cast<int>(published);
            ++published;
            res->live_pos_capture_event->write(&pair);
        }
    }
    // Publishes on the video event, the path of a recording without positions. It shares
    // `next_time` with pairs() but leaves `frame_no` and `published` alone.
    void raw_frames(int n)
    {
        for (int i = 0; i < n; ++i) {
            frame.time = next_time += 400'000;
            res->video_capture_event->write(&frame);
        }
    }
    long count() const { return static_cast<long>(frame_buffer->images.size()); }
    // Index of the last frame in each closed sweep, counted from zero: one sweep of 25 frames
    // gives {24}.
    std::vector<std::int32_t> sweep_ends() const
    {
        std::vector<std::int32_t> ends;
        for (const sweep_record& s : res->sweeps->read()->sweeps)
            ends.push_back(s.last_frame);
        return ends;
    }

    fake_tools tools;
    correction_journal journal;
    recording_correction_factory saved_factory;
    std::unique_ptr<recording_control> control;
    vid_stat_t frame;
    vidpos_stat_t pair;
    std::uint64_t next_time = clock_start;
    // Counts paired frames only. Set it to 0 to make the next motor frame the first of a sweep.
    long published = 0;
};

TEST_F(recording_control_test, a_frame_the_pairer_held_from_before_the_press_is_not_recorded)
{
    // One tick before the press is the nearest stamp that must still be left out.
    frame.time = program_clock_now() - 1;
    press_record();
    res->live_pos_capture_event->write(&pair);
    EXPECT_EQ(count(), 0);
    // pairs() adds 400'000 before it publishes, so all three stamps fall after the press.
    next_time = program_clock_now();
    pairs(3);
    EXPECT_EQ(count(), 3);
    release_record();
}

TEST_F(recording_control_test, refused_starts_pop_the_record_tool_back_up)
{
    // One set of recording settings and whether Record should stay down with them.
    struct start_case {
        const char* name;
        bool source;
        bool positions;
        sensor_t tracker;
        bool motor;
        long steps;
        bool starts;
    };
    const start_case cases[] = {
        {"no image source", false, true, sensor_fastrak, false, 50, false},
        {"no image source, images only", false, false, sensor_none, false, 50, false},
        {"positions without tracker or motor", true, true, sensor_none, false, 50, false},
        {"images only without tracker", true, false, sensor_none, false, 50, true},
        {"positions with the motor alone", true, true, sensor_none, true, 50, true},
        {"motor with no frames per sweep", true, true, sensor_fastrak, true, 0, false},
        {"tracker", true, true, sensor_fastrak, false, 50, true},
    };
    for (const start_case& c : cases) {
        SCOPED_TRACE(c.name);
        captured_log log;
        set_sources(c.source);
        res->pos_rec->write(c.positions);
        res->position_source->write(c.tracker);
        res->flapping->write(c.motor);
        res->flap_steps->write(c.steps);
        press_record();
        EXPECT_EQ(tools.is_down(recording_tool::record), c.starts);
        EXPECT_EQ(res->recording_now->read(), c.starts);
        // Of these refusals, only the one for zero frames per sweep is expected to log an error.
        // The others just pop the tool up.
        EXPECT_EQ(log.count(wxLOG_Error), c.steps < 1 ? 1u : 0u);
        // A started case is stopped here so that the next one begins with the tool up and no
        // recording running.
        if (c.starts)
            release_record();
    }
}

TEST_F(recording_control_test, a_full_speed_recording_with_positions_closes_a_sweep_when_stopped)
{
    press_record();
    EXPECT_EQ(tools.rate_restarts, 1);
    pairs(25);
    EXPECT_EQ(count(), 25);
    EXPECT_EQ(frame_buffer->positions.size(), 25u);
    EXPECT_TRUE(tools.is_enabled(recording_tool::clear));
    EXPECT_FALSE(tools.is_enabled(recording_tool::play));
    // Read before the release, so that the comparison below shows the stop itself raised the flag.
    const std::uint32_t raised = res->sweeps_flag->read();
    release_record();
    EXPECT_FALSE(res->recording_now->read());
    EXPECT_EQ(res->buf_frames->read(), 25);
    EXPECT_EQ(sweep_ends(), std::vector<std::int32_t>{24});
    EXPECT_GT(res->sweeps_flag->read(), raised);
    EXPECT_TRUE(tools.is_enabled(recording_tool::play));
    EXPECT_EQ(tools.shown_counts.back(), 25);
    EXPECT_EQ(res->frame_size->read(), res->buf_width->read() * res->buf_height->read());
    pairs(5);
    EXPECT_EQ(count(), 25) << "nothing is appended once stopped";
}

TEST_F(recording_control_test, single_shot_and_buffered_close_no_sweep_and_frames_without_gate_or_pose_are_skipped)
{
    // -3 is the single shot and -5 the buffered recording, as the last expected count tells them
    // apart.
    for (const long rate : {-3L, -5L}) {
        res->vid_rate->write(rate);
        // The expected counts are absolute, so the frames and sweeps of the previous rate are
        // removed first.
        frame_buffer->erase_frames(0, 0);
        res->sweeps->read()->clear();
        press_record();
        // Gate and pose are taken away one at a time, so each is shown to be enough to keep a
        // frame out.
        pair.gate = false;
        pairs(3);
        pair.gate = true;
        pair.probe_pose.release();
        pairs(3);
        EXPECT_EQ(count(), 0) << rate;
        pair.probe_pose = make_pose_handle(std::make_unique<pose_t>());
        pairs(4);
        // The single shot has already stopped itself after its one frame and popped the tool up.
        // The buffered recording still runs and needs the release.
        if (tools.is_down(recording_tool::record))
            release_record();
        EXPECT_EQ(count(), rate == -3 ? 1 : 4);
        EXPECT_TRUE(sweep_ends().empty()) << rate;
    }
}

TEST_F(recording_control_test, recordings_that_stop_by_themselves_release_the_record_tool)
{
    // `given` is larger than `kept` in each case, so the frames left over show that the recording
    // ended by itself.
    struct auto_case {
        const char* name;
        bool positions;
        bool motor;
        long rate;
        long mode;
        int given;
        long kept;
    };
    // With the motor at full speed, 5 volumes of 50 frames keep 250 of the 400 given. A single
    // shot with the motor keeps one whole sweep of 50, and without it a single frame.
    const auto_case cases[] = {
        {"single shot without motor", true, false, -3, 2, 10, 1},
        {"single shot without positions", false, false, -3, 2, 10, 1},
        {"motor, 5 volumes of 50, full speed", true, true, 0, 2, 400, 250},
        {"single shot with motor, mode 0", true, true, -3, 0, 400, 50},
    };
    for (const auto_case& c : cases) {
        SCOPED_TRACE(c.name);
        frame_buffer->erase_frames(0, 0);
        res->buf_frames->write(0);
        // The first case publishes 10 paired frames. Without this reset the first motor case would
        // begin at frame number -10, in the middle of a sweep.
        published = 0;
        res->pos_rec->write(c.positions);
        res->flapping->write(c.motor);
        res->flap_mode->write(c.mode);
        res->vid_rate->write(c.rate);
        press_record();
        // Recordings with positions are fed by the pairing event and those of images only by the
        // video event.
        if (c.positions)
            pairs(c.given);
        else
            raw_frames(c.given);
        // No release comes before this check: the control has to pop the tool up itself.
        EXPECT_FALSE(tools.is_down(recording_tool::record));
        EXPECT_FALSE(res->recording_now->read());
        EXPECT_EQ(count(), c.kept);
        EXPECT_EQ(res->buf_frames->read(), c.kept);
        EXPECT_EQ(tools.shown_counts.back(), c.kept);
        EXPECT_TRUE(tools.is_enabled(recording_tool::play));
        EXPECT_EQ(frame_buffer->positions.size(), c.positions ? static_cast<std::size_t>(c.kept) : 0u);
    }
}

TEST_F(recording_control_test, images_only_keeps_the_latest_thousand_when_buffered)
{
    res->pos_rec->write(false);
    res->vid_rate->write(-5);
    press_record();
    const std::uint64_t first = next_time;
    raw_frames(1500);
    release_record();
    // Fatal on failure, because the stamps of frames 0 and 999 are read next.
    ASSERT_EQ(count(), 1000);
    EXPECT_TRUE(frame_buffer->positions.empty());
    // Frame i of the 1500, counted from zero, is stamped first + (i + 1) * 400'000. The oldest 500
    // are dropped, so i = 500 now leads the buffer with 501 steps, and i = 1499 ends it with 1500.
    EXPECT_EQ(frame_buffer->timestamp(0), first + 501 * 400'000ULL);
    EXPECT_EQ(frame_buffer->timestamp(999), first + 1500 * 400'000ULL);
    res->video_capture_event->write(nullptr);
    EXPECT_EQ(count(), 1000) << "a missing frame record is ignored";
}

TEST_F(recording_control_test, a_manual_motor_stop_keeps_whole_sweeps)
{
    res->flapping->write(true);
    // Zero volumes sets no limit, so this recording runs until Record is released.
    res->flap_volumes->write(0);
    res->flap_steps->write(50);
    press_record();
    pairs(130);
    release_record();
    // 130 frames at 50 a sweep are two whole sweeps and 30 frames of a third, which the stop
    // removes.
    EXPECT_EQ(count(), 100);
    EXPECT_EQ(res->buf_frames->read(), 100);
    // Motor sweeps with a tracker close as they fill; the stop adds none past the last frame.
    EXPECT_EQ(sweep_ends(), (std::vector<std::int32_t>{49, 99}));
}

TEST_F(recording_control_test, clear_while_recording_discards_the_sweep_in_progress_then_sweeps_one_at_a_time)
{
    // At this rate the sweeps are closed by end_sweep(): frames 0 to 9, then 10 to 19, with 20 to
    // 24 left in an open one.
    res->vid_rate->write(-4);
    press_record();
    pairs(10);
    control->end_sweep();
    pairs(10);
    control->end_sweep();
    pairs(5);
    EXPECT_EQ(sweep_ends(), (std::vector<std::int32_t>{9, 19}));
    // Set to the 25 frames taken, so that the drop to 20 below is seen to come from Clear.
    res->buf_frames->write(25);

    control->clear();
    EXPECT_EQ(count(), 20);
    EXPECT_EQ(res->buf_frames->read(), 20);
    // No sweep is open now, so this Clear takes the last closed one, frames 10 to 19. The next
    // takes frames 0 to 9 and, with the buffer empty, also greys out Clear and Play.
    control->clear();
    EXPECT_EQ(count(), 10);
    EXPECT_EQ(sweep_ends(), std::vector<std::int32_t>{9});
    EXPECT_TRUE(tools.is_enabled(recording_tool::clear));
    control->clear();
    EXPECT_EQ(count(), 0);
    EXPECT_TRUE(sweep_ends().empty());
    EXPECT_FALSE(tools.is_enabled(recording_tool::clear));
    EXPECT_FALSE(tools.is_enabled(recording_tool::play));
    EXPECT_EQ(res->buf_frames->read(), 0);
    EXPECT_EQ(res->buf_current_frame->read(), 0);
}

TEST_F(recording_control_test, motor_clear_with_unlimited_paired_volumes_keeps_the_sweep_in_progress)
{
    res->flapping->write(true);
    res->flap_mode->write(1);
    res->flap_volumes->write(0);
    res->flap_steps->write(10);
    res->position_source->write(sensor_none);
    press_record();
    pairs(25);
    control->clear();
    // 20 of the 25 frames fill two sweeps of 10 and 5 belong to the third. Those 5 are what stays,
    // unlike in the test above, where Clear discards the open sweep first.
    EXPECT_EQ(count(), 5) << "the group is one sweep when the volumes are unlimited";
}

TEST_F(recording_control_test, clear_when_idle_rewinds_and_play_starts_from_the_current_frame)
{
    press_record();
    pairs(20);
    release_record();
    // Moved off zero so that the rewind can be seen.
    res->buf_current_frame->write(10);
    clock->advance(30'000'000);
    const std::uint64_t now = clock->now();

    control->clear();
    EXPECT_EQ(count(), 20) << "no frame is removed";
    EXPECT_EQ(res->buf_current_frame->read(), 0);
    // The origin is what must be added to a frame's stamp to give the present time, so the first
    // frame is due now.
    EXPECT_EQ(tools.origin, static_cast<std::int64_t>(now - frame_buffer->timestamp(0)));

    res->buf_current_frame->write(10);
    control->play(true);
    EXPECT_TRUE(tools.stepping);
    EXPECT_TRUE(tools.playing_picture);
    // Play takes its origin from the current frame. Frame 10 is stamped 4'000'000 after frame 0,
    // so this origin is smaller than the rewound one by that much.
    EXPECT_EQ(tools.origin, static_cast<std::int64_t>(now - frame_buffer->timestamp(10)));
    control->play(false);
    EXPECT_FALSE(tools.stepping);
    EXPECT_FALSE(tools.playing_picture);
    EXPECT_EQ(tools.shown_counts.back(), -1);
}

TEST_F(recording_control_test, rewind_with_stamps_later_than_the_clock_gives_a_negative_origin)
{
    frame_buffer->push_image({});
    frame_buffer->push_timestamp(clock->now() + 50'000'000);
    control->clear();
    // Both times are unsigned, so the difference has to come out as a signed value instead of a
    // huge positive one.
    EXPECT_EQ(tools.origin, -50'000'000);
}

TEST_F(recording_control_test, the_correction_job_follows_the_sweeps_and_is_applied_at_the_stop)
{
    res->auto_correct_pos->write(true);
    res->vid_rate->write(-4);
    press_record();
    ASSERT_TRUE(control->correcting());
    pairs(3);
    // The job is given each frame's index in the buffer.
    EXPECT_EQ(journal.frames, (std::vector<std::int32_t>{0, 1, 2}));
    control->end_sweep();
    // Closing a sweep applies its job and makes one for the next sweep, hence two made and one
    // finished.
    EXPECT_EQ(journal.made, 2);
    EXPECT_EQ(journal.finished, 1);
    pairs(2);
    control->clear();
    EXPECT_EQ(journal.made, 3) << "Clear drops the job without applying it";
    EXPECT_EQ(journal.finished, 1);
    release_record();
    EXPECT_EQ(journal.finished, 2);
    EXPECT_FALSE(control->correcting());

    // Each pass has one reason for having no job: first the buffered rate without RF data, then
    // full speed with it.
    for (const bool buffered : {true, false}) {
        res->vid_rate->write(buffered ? -5 : 0);
        res->buf_rf->write(!buffered);
        press_record();
        EXPECT_FALSE(control->correcting()) << "no job in Buffered nor with RF data";
        release_record();
    }
}

TEST_F(recording_control_test, without_a_correction_engine_the_recording_stays_uncorrected)
{
    // Swapped after the control was built, which works because the factory is looked up when a
    // recording starts.
    installed_recording_correction_factory() = saved_factory;
    res->auto_correct_pos->write(true);
    press_record();
    EXPECT_FALSE(control->correcting());
    pairs(4);
    release_record();
    EXPECT_EQ(count(), 4);
    EXPECT_FALSE(res->corrected_pos->read());
}

TEST_F(recording_control_test, stop_imaging_releases_record_then_live_and_jumps_press_clear_only_when_enabled)
{
    press_record();
    tools.set_down(recording_tool::live, true);
    pairs(6);
    res->stop_imaging->write();
    EXPECT_FALSE(tools.is_down(recording_tool::record));
    EXPECT_FALSE(tools.is_down(recording_tool::live));
    // Nothing is waiting to be paired here, so the stop is complete when the write returns.
    EXPECT_EQ(tools.live_releases, 1);
    EXPECT_FALSE(res->recording_now->read());
    EXPECT_EQ(count(), 6) << "the frames recorded so far stay";
    control->stop_record_and_live();
    EXPECT_EQ(tools.live_releases, 1) << "nothing is down any more";

    // This second recording adds no frames. The 6 left by the first show whether the press of
    // Clear got through.
    press_record();
    tools.enable(recording_tool::clear, false);
    control->press_clear_tool();
    EXPECT_EQ(count(), 6);
    tools.enable(recording_tool::clear, true);
    control->press_clear_tool();
    EXPECT_EQ(count(), 0);
}

// Frames captured before Record is released reach the recorder after the release: one pair an
// idle pass, as the pairer publishes them. A frame without a pose is counted as the pairer counts
// it; a frame captured after the release is the live view's.
class frames_on_their_way {
public:
    frames_on_their_way(vidpos_stat_t& pair, vid_stat_t& frame) : pair(pair), frame(frame)
    {
        // The stop asks this hook how many frames captured before the release are still to come. A
        // frame stamped exactly at the release isn't counted.
        installed_recording_backlog() = [this](std::uint64_t before) {
            recording_backlog backlog;
            for (const auto& [time, posed] : frames)
                backlog.pairing += time < before ? 1 : 0;
            return backlog;
        };
    }
    // The hook captures `this`, so it is emptied before the object goes. Copying is deleted for
    // the same reason.
    ~frames_on_their_way() { installed_recording_backlog() = {}; }
    frames_on_their_way(const frames_on_their_way&) = delete;
    frames_on_their_way& operator=(const frames_on_their_way&) = delete;

    // One idle pass of the pairer.
    void pair_next()
    {
        // When stuck, the queue is left as it is, so the backlog doesn't shrink and the stop has
        // something to wait for.
        if (frames.empty() || stuck)
            return;
        const auto [time, posed] = frames.front();
        // Taken off the queue before it is published, so that a backlog asked for during the write
        // no longer counts it.
        frames.pop_front();
        frame.time = time;
        if (posed)
            res->live_pos_capture_event->write(&pair);
        else
            frame_withheld_for_want_of_a_pose(time);
    }

    std::deque<std::pair<std::uint64_t, bool>> frames;  // time, and whether its pose came
    bool stuck = false;                                  // the poses never come

private:
    vidpos_stat_t& pair;
    vid_stat_t& frame;
    // Declared last, so it starts listening once the queue exists and stops before the queue is
    // destroyed.
    event_listener pairing{res->idle_event, [this] { pair_next(); }};
};

TEST_F(recording_control_test, a_release_keeps_the_frames_captured_before_it_whether_stopped_by_hand_or_in_a_pass)
{
    // Released by hand the stop runs the idle passes itself; a stop of imaging raised inside a
    // pass (a tracker lost) ends the recording on the idle passes that follow.
    for (const bool in_a_pass : {false, true}) {
        SCOPED_TRACE(in_a_pass ? "stop of imaging" : "Record released");
        // The old control goes before its buffer is deleted, and a new one is made on the new
        // buffer, so both passes start from nothing.
        control.reset();
        delete frame_buffer;
        frame_buffer = new dynabuf;
        res->sweeps->read()->clear();
        control = std::make_unique<recording_control>(tools);
        frames_on_their_way pairer(pair, frame);
        press_record();
        // The test clock moves only when advanced, so this equals the time at which the recording
        // began.
        const std::uint64_t pressed = program_clock_now();
        next_time = pressed;
        pairs(2);
        clock->advance(4'000'000);
        const std::uint64_t release = program_clock_now();
        // Three of the five were captured before the release, and one of those has no pose, so two
        // join the two already recorded. The stamp equal to the release and the later one stay
        // out.
        pairer.frames = {{release - 3'000'000, true}, {release - 2'000'000, false}, {release - 1, true},
                         {release, true}, {release + 400'000, true}};
        if (in_a_pass) {
            res->stop_imaging->write();
            EXPECT_TRUE(control->stopping());
            EXPECT_TRUE(res->recording_now->read()) << "the recording goes on until its frames are in";
            // Three passes bring in the frames captured before the release. The limit of 10 makes
            // a stop that doesn't end fail the test instead of hanging it.
            for (int pass = 0; pass < 10 && control->stopping(); ++pass)
                res->idle_event->write();
        } else {
            release_record();
        }
        EXPECT_FALSE(control->stopping());
        EXPECT_FALSE(res->recording_now->read());
        ASSERT_EQ(count(), 4);
        EXPECT_EQ(frame_buffer->timestamp(2), release - 3'000'000);
        EXPECT_EQ(frame_buffer->timestamp(3), release - 1);
        EXPECT_EQ(res->buf_frames->read(), 4);
        EXPECT_EQ(sweep_ends(), std::vector<std::int32_t>{3});
        const recording_outcome& outcome = control->last_recording();
        EXPECT_EQ(outcome.from, pressed);
        EXPECT_EQ(outcome.until, release);
        EXPECT_EQ(outcome.without_pose, 1u);
        EXPECT_EQ(outcome.not_taken, 0u);
    }
}

TEST_F(recording_control_test, a_stop_waits_no_longer_than_its_longest_and_counts_the_frames_still_waiting_for_poses)
{
    frames_on_their_way pairer(pair, frame);
    press_record();
    pairs(1);
    clock->advance(4'000'000);
    const std::uint64_t release = program_clock_now();
    pairer.frames = {{release - 2'000'000, true}, {release - 1'000'000, true}};
    pairer.stuck = true;
    // Real time is measured, because the test clock stands still during the release.
    const auto began = std::chrono::steady_clock::now();
    release_record();
    const auto waited = std::chrono::steady_clock::now() - began;
    // Dividing by 10 turns units of 100 ns into microseconds. The test really lasts at least this
    // long.
    EXPECT_GE(waited, std::chrono::microseconds(recording_control::longest_stop_wait / 10));
    EXPECT_FALSE(res->recording_now->read());
    EXPECT_EQ(count(), 1);
    // Both frames were still queued when the wait ran out, and they are counted as lost for want
    // of a pose.
    EXPECT_EQ(control->last_recording().without_pose, 2u);
    EXPECT_NE(res->alert_string->read().Find("2 frames were not kept"), wxNOT_FOUND) << res->alert_string->read();
    // A new recording starts its own count.
    pairer.frames.clear();
    // `stuck` is still set, but with the queue empty there is no backlog and the next release has
    // nothing to wait for.
    press_record();
    release_record();
    EXPECT_EQ(control->last_recording().without_pose, 0u);
}

} // namespace
