#pragma once
// Temporal calibration: the delay between the position stream and the image stream, measured
// over the plane phantom while the user holds the probe still and then moves it up and down.
// Each position event drives a small state machine, which judges stillness and movement by the
// probe's speed; each displayed frame adds the height of its detected line; at the end the
// time shift that makes the two signals agree best is added to RES_TEMP_CALIB.
#include "resources/base_functor.h"

#include <wx/string.h>

#include <array>
#include <cstdint>
#include <deque>
#include <memory>

struct line_sample {
    double height = 0.0;  // 0: the frame gave no usable line
    std::uint64_t time = 0;
};

struct position_sample {
    double x = 0.0, y = 0.0, z = 0.0;
    double weight = 0.0;  // the projected, then normalised position while computing
    bool used = false;    // takes part in the computation
    std::uint64_t time = 0;
    // The image's depth axis in tracker coordinates through the stored probe calibration;
    // zero while the probe is not calibrated.
    std::array<double, 3> depth_axis{};
};

// How long the samples are kept, in 100-ns ticks: the 3 s movement, the half second of frames
// after it, and enough of the hold before it that the start of the movement is always seen.
inline constexpr std::uint64_t temporal_kept_span = 70'000'000;  // 7 s

// The lines of the frames and the positions of the last seconds, oldest first. They are kept
// by time, not by count, so that they span the same movement at every frame and tracker rate.
struct temporal_rings {
    std::deque<line_sample> lines;
    std::deque<position_sample> positions;

    // A sample earlier than the newest one kept starts its record again: its clock restarted.
    void add_line(const line_sample& sample);
    void add_position(const position_sample& sample);
};

struct temporal_phases {
    std::uint64_t still_start = 0;
    std::uint64_t move_start = 0;
    std::uint64_t end = 0;
};

enum temporal_outcome {
    temporal_computed = 0,
    temporal_line_not_tracked = 1,
    temporal_not_moved = 2,
    temporal_ambiguous = 3,  // another offset fits nearly as well as the best one
};

struct temporal_result {
    int outcome = temporal_line_not_tracked;
    long offset_ms = 0;   // the new RES_TEMP_CALIB
    long confidence = 0;  // per cent
};

// The offset search over filled rings; `current_offset_ms` is RES_TEMP_CALIB. The rings'
// position weights are rewritten. The line rises in the image as the probe moves along the
// image's depth axis: where the samples carry that axis, only offsets that keep this relation
// count, so an offset half a motion period away cannot pass for the right one with the sign
// flipped. Every minimum of the error within a second is compared with the best one, which
// must lie within half a second: when another fits nearly as well, the motion was too regular
// for the data to tell them apart and the result is ambiguous.
temporal_result compute_temporal_offset(temporal_rings& rings, const temporal_phases& phases, long current_offset_ms);

// The root in [0, 1] of A s^3 + B s^2 + C s + D (see the interpolation below).
double solve_unit_cubic(double a, double b, double c, double d);
double interpolate_line_linear(const line_sample& a, const line_sample& b, std::int64_t time);
// Catmull-Rom through four samples at `time`; the linear value when the cubic gives no finite one.
double interpolate_line_cubic(const line_sample& p0, const line_sample& p1, const line_sample& p2,
                              const line_sample& p3, std::int64_t time);

// The text of RES_CAL_MESSAGE_1 in each state; state 6 shows the result.
wxString temporal_prompt(int state, const temporal_result& result);

class temporal_calibration {
public:
    temporal_calibration();
    ~temporal_calibration();
    temporal_calibration(const temporal_calibration&) = delete;
    temporal_calibration& operator=(const temporal_calibration&) = delete;

    // Starts only with live images shown and a position source; nothing while running.
    void start();
    void stop();
    bool running() const { return proc_ != nullptr; }

    // The procedure on RES_POSITION_CAPTURE_EVENT.
    void step();
    // A detection's line (image rows at both ends) at the frame's time.
    void record_line(bool accepted, const float line[4], std::uint64_t time);

    int state() const { return state_; }
    bool line_valid() const { return line_valid_; }
    const temporal_result& result() const { return result_; }
    const temporal_rings& rings() const { return rings_; }

private:
    void enter(int state);
    void show_prompt();

    std::unique_ptr<pmf_functor<temporal_calibration>> proc_;
    temporal_rings rings_;
    int state_ = 0;
    bool line_valid_ = false;
    temporal_result result_;
};
