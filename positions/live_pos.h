#pragma once
// live_pos: the frame-pose pairer. It keeps the probe and pointer pose histories, filled with
// every sample the position-sensor layer queues, pairs every captured frame with the poses at
// its time stamp, gates frames by probe movement, adapts the image sources' group delay to how
// late frames come relative to the poses, and publishes the pairs on
// RES_LIVE_POS_CAPTURE_EVENT. A frame whose time the probe's history does not cover yet waits
// for the samples of its time, for a bounded time. It hooks the capture events only while
// something listens to that event. GUI thread only.
#include "acquisition/vid_stat.h"
#include "positions/pose_history.h"
#include "positions/vidpos_stat.h"
#include "resources/base_functor.h"
#include "resources/mtx.h"

#include <array>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

class base_res_t;

// Audible cues of the gated modes.
enum class pairing_cue : unsigned {
    still = 0x40,  // held still while armed: disarmed (and, in multiple-gated mode, sweep closed)
    ready = 0x30,  // held still while waiting: the next movement arms
    jump = 0x10,   // jumped while armed: the sweep in progress is discarded
};

// What the pairer asks of the main window.
struct live_pos_hooks {
    std::function<void(pairing_cue)> cue;
    std::function<void()> end_sweep;
    std::function<void()> press_clear_tool;
};

class live_pos {
public:
    explicit live_pos(live_pos_hooks hooks = {});
    ~live_pos();
    live_pos(const live_pos&) = delete;
    live_pos& operator=(const live_pos&) = delete;

    // A frame waits at most this long for the samples of its time.
    static constexpr std::uint64_t longest_frame_wait = 10'000'000;  // 1 s
    // A stretch between two samples wider than this is a gap: no frame inside it is paired,
    // whatever kept the samples from coming.
    static std::uint64_t widest_bracket(std::uint64_t nominal_spacing);

    // Pairs frame `frame`: true when the pair is published.
    bool process_frame(const vid_stat_t& frame);

    void settings_changed();
    void on_video_capture();
    void on_position_capture();
    void on_pointer_capture();
    // Change procedure of RES_IDLE_EVENT while listening: pairs the frames still waiting.
    void on_idle();

    // Frames waiting for the samples of their time.
    std::size_t frames_waiting() const { return waiting_frames_.size(); }
    // Of those, the frames stamped before `time`.
    std::size_t frames_waiting_before(std::uint64_t time) const;

    bool listening() const { return listening_; }
    int span_ms() const { return span_ms_; }
    const vidpos_stat_t& result() const { return result_; }
    bool armed() const { return armed_; }
    const pose_history& probe_history() const { return probe_history_; }

private:
    using corner_set = std::array<point3, 4>;

    void read_span();
    void read_move_threshold();
    void read_calibration();
    void update_listening();
    void hook_capture_events();
    void unhook_capture_events();
    void take_queued_samples();
    void pair_waiting_frames();
    bool ready_to_pair(std::uint64_t frame_time, std::uint64_t arrived, std::uint64_t now) const;
    void publish_result();
    void count_latency(std::int64_t latency, bool found);
    void apply_motor(const vid_stat_t& frame, bool& found, std::int32_t& status);
    void update_recording_flags();
    bool gate_frame(const vid_stat_t& frame);
    corner_set image_corners() const;
    // False when the frame closes a sweep and so is withheld.
    bool detect_still(const corner_set& corners, std::uint64_t time);
    bool keep_test(const corner_set& corners, std::uint64_t time);
    bool frames_past_last_sweep() const;
    void give_cue(pairing_cue cue) const;
    std::vector<base_res_t*> setting_resources() const;

    live_pos_hooks hooks_;
    bool listening_ = false;
    int span_ms_ = 1000;
    mtx calibration_mtx_ = mtx_identity();
    double xscale_ = 0.01;
    double yscale_ = 0.01;
    int rate_mode_ = -1;
    double move_sq_ = 0;
    double move_sq_small_ = 0;
    double move_sq_large_ = 0;
    std::uint64_t still_since_ = 0;
    bool warned_ = false;
    bool armed_ = false;
    bool sweep_gate_ = false;
    bool motor_sweep_started_ = false;
    int width_ = 768;
    int height_ = 576;
    corner_set still_corners_{};
    corner_set kept_corners_{};
    int frames_counted_ = 0;
    int frames_missed_ = 0;
    double latency_avg_ = 0;
    vidpos_stat_t result_;
    struct waiting_frame {
        vid_stat_t frame;       // the pairer's own copy: the source rewrites its record
        std::uint64_t arrived;  // program time it came
    };
    std::deque<waiting_frame> waiting_frames_;
    // The frame of the result, kept while its pair's listeners run.
    vid_stat_t paired_frame_;
    pose_history probe_history_;
    pose_history pointer_history_;
    std::unique_ptr<pmf_functor<live_pos>> settings_proc_;
    std::unique_ptr<pmf_functor<live_pos>> video_proc_;
    std::unique_ptr<pmf_functor<live_pos>> position_proc_;
    std::unique_ptr<pmf_functor<live_pos>> pointer_proc_;
    std::unique_ptr<pmf_functor<live_pos>> idle_proc_;
};
