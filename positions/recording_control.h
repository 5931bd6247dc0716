#pragma once
// The work of the Record, Clear and Play tools and the two recording procedures: starting and
// stopping a recording, appending the frames the pairer or the image source publish, dividing
// them into sweeps, Clear while recording and rewinding, and starting and stopping playback.
// The toolbar is reached only through recording_tools, so that the rules run without windows.
// GUI thread only.
#include "acquisition/frame_delivery.h"
#include "resources/base_functor.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

class recording_correction;
struct recording_settings;

enum class recording_tool { live, record, clear, play };

// The toolbar and main-window state the recorder drives.
class recording_tools {
public:
    virtual ~recording_tools() = default;
    virtual bool is_down(recording_tool tool) const = 0;
    // Changes the tool's state without running its handler.
    virtual void set_down(recording_tool tool, bool down) = 0;
    virtual bool is_enabled(recording_tool tool) const = 0;
    virtual void enable(recording_tool tool, bool on) = 0;
    // Live imaging stops as when its pressed tool is released.
    virtual void live_released() = 0;
    // The Play tool's picture: pause while playing, play while stopped.
    virtual void show_playing(bool playing) = 0;
    // The toolbar's status text: the count of frames followed by "recorded."; -1 repeats the last count.
    virtual void show_frames_recorded(int count) = 0;
    // Playback shows frame k when the clock reaches its time stamp plus the origin (ticks).
    virtual void set_playback_origin(std::int64_t origin) = 0;
    virtual void restart_frame_rate() = 0;
    // The main window's playback stepping joins (or leaves) the idle event.
    virtual void step_playback_on_idle(bool on) = 0;
};

// What is still on its way to the recorder of the frames captured before a time.
struct recording_backlog {
    frame_backlog source;     // in the image source's queue
    std::size_t pairing = 0;  // in the pairer, waiting for the poses of their time
    bool empty() const { return source.caught_up && source.frames == 0 && pairing == 0; }
};
using recording_backlog_reader = std::function<recording_backlog(std::uint64_t before)>;
// The program installs its reader; with none nothing is ever on its way.
recording_backlog_reader& installed_recording_backlog();

// The frames a recording kept, and those it could not, between the presses of Record.
struct recording_outcome {
    std::uint64_t from = 0;           // the press (program clock)
    std::uint64_t until = 0;          // the release, or the automatic stop
    std::uint64_t without_pose = 0;   // withheld: no pose of the probe was measured at their time
    std::size_t not_taken = 0;        // still in the image source when the stop could wait no longer
    std::uint64_t lost = 0;           // given up by the image source's full queue, as its lost-frames report says
};

class recording_control {
public:
    // A stop waits at most this long after the release, or after the last of the frames captured
    // before it was taken, for the rest: a frame's longest wait for its poses, and a few frames'
    // time to reach the pairer (ticks).
    static constexpr std::uint64_t longest_stop_wait = 15'000'000;  // 1.5 s
    // An image source that holds frames captured before the release hands one over an idle pass;
    // one that took none in this many passes will not.
    static constexpr int passes_to_take_a_frame = 100;

    // Hooks the stop procedure on RES_STOP_IMAGING.
    explicit recording_control(recording_tools& tools);
    ~recording_control();
    recording_control(const recording_control&) = delete;
    recording_control& operator=(const recording_control&) = delete;

    // The Record tool's new state.
    void record(bool on);
    // Change procedure on RES_LIVE_POS_CAPTURE_EVENT while recording with positions.
    void record_activity();
    // Change procedure on RES_VIDEO_CAPTURE_EVENT while recording without positions.
    void record_image_only_activity();
    // The Clear tool: rewinds when idle, discards the sweep in progress (or the last) while recording.
    void clear();
    // The pairer's still cue in multiple-gated mode closes the sweep.
    void end_sweep();
    // The Play tool's new state.
    void play(bool on);
    // The pairer's jump presses Clear when Clear is enabled.
    void press_clear_tool();
    // File commands and an image source out of memory stop recording, then live imaging.
    void stop_record_and_live();
    // Change procedure on RES_STOP_IMAGING: the same, from inside a pass.
    void stop_imaging_raised();

    bool correcting() const { return correction_ != nullptr; }
    // Record was released and the frames captured before are still being taken.
    bool stopping() const { return stopping_; }
    const recording_outcome& last_recording() const { return outcome_; }

private:
    enum class hooked { none, positions, images };

    bool start_refused(bool positions, const recording_settings& settings) const;
    void start_with_positions(const recording_settings& settings);
    void start_without_positions();
    void unhook_recording_procedure();
    void write_frame_size();
    void finish_correction();
    void renew_correction();
    void stop_by_tool();
    // The frames captured before `time` are still the recording's: the stop waits for them.
    void begin_stop(std::uint64_t time);
    bool backlog_taken() const;
    recording_backlog backlog_left() const;
    bool waited_longest();
    // Runs the idle pass here until the frames before the stop are taken, or its wait is over.
    void take_backlog_now();
    // Change procedure of RES_IDLE_EVENT while a stop inside a pass waits for its frames.
    void take_backlog_on_idle();
    // A stop waiting for its frames ends now.
    void complete_stop();
    void finish_stop_by_tool();
    void end_waiting(std::uint64_t until);
    void report_frames_not_kept() const;
    void stop_by_itself(bool positions);
    void publish_count();
    void tools_after_stop(long count);

    recording_tools& tools_;
    hooked hooked_ = hooked::none;
    // The recording follows a tracker: its sweep is closed at the stop even when the
    // tracker has gone by then.
    bool tracked_ = false;
    bool stopping_ = false;
    // Running the stop of imaging's change procedure.
    bool inside_pass_ = false;
    std::uint64_t stop_time_ = 0;
    // Real time, whatever clock the frames are stamped on.
    std::chrono::steady_clock::time_point stop_deadline_;
    // The fewest of the recording's frames the image source and the pairer held since the release.
    std::size_t fewest_held_ = 0;
    int passes_without_progress_ = 0;
    recording_outcome outcome_;
    std::unique_ptr<recording_correction> correction_;
    std::unique_ptr<pmf_functor<recording_control>> with_positions_proc_;
    std::unique_ptr<pmf_functor<recording_control>> images_only_proc_;
    std::unique_ptr<pmf_functor<recording_control>> stop_proc_;
    std::unique_ptr<pmf_functor<recording_control>> backlog_proc_;
};
