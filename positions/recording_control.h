#pragma once
// The work of the Record, Clear and Play tools and the two recording procedures: starting and
// stopping a recording, appending the frames the pairer or the image source publish, dividing
// them into sweeps, Clear while recording and rewinding, and starting and stopping playback.
// The toolbar is reached only through recording_tools, so that the rules run without windows.
// GUI thread only.
#include "resources/base_functor.h"

#include <cstdint>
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

class recording_control {
public:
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

    bool correcting() const { return correction_ != nullptr; }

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
    void stop_by_itself(bool positions);
    void publish_count();
    void tools_after_stop(long count);

    recording_tools& tools_;
    hooked hooked_ = hooked::none;
    // The recording follows a tracker: its sweep is closed at the stop even when the
    // tracker has gone by then.
    bool tracked_ = false;
    std::unique_ptr<recording_correction> correction_;
    std::unique_ptr<pmf_functor<recording_control>> with_positions_proc_;
    std::unique_ptr<pmf_functor<recording_control>> images_only_proc_;
    std::unique_ptr<pmf_functor<recording_control>> stop_proc_;
};
