#pragma once
// A fixed ring of the most recent time-stamped poses of one sensor, and the lookup of the
// pose at any time between two of its samples. Nothing is allocated per sample besides
// the reference the entry takes on the sample's pose.
#include "positions/pos_stat.h"

#include <array>
#include <cstdint>

// Latency given when fewer than three samples are held.
inline constexpr std::int64_t no_latency = 123456789;

// `a0` + f of the short way round from `a0` to `a1`, in degrees, kept within -180..180.
float interpolate_angle(double f, float a0, float a1);

class pose_history {
public:
    static constexpr int size = 4096;

    pose_history();

    // Overwrites the oldest sample with `sample` (the entry takes its own reference).
    void store_pose(const pos_stat_t& sample);
    // Forgets every sample's time, so no old sample brackets a new frame.
    void forget_times();
    // Two samples further apart than `ticks` leave a gap: no pose of a time between them is
    // known. 0: no limit.
    void set_widest_bracket(std::uint64_t ticks) { widest_bracket_ = ticks; }
    // The spacing the source publishes its samples at: two samples further apart have a gap
    // between them, across which a pose is interpolated only where the probe's path bends
    // little enough (`gap_bend_allowance_cm`). 0: unknown, no such check.
    void set_source_spacing(std::uint64_t ticks) { source_spacing_ = ticks; }

    // How far a pose interpolated across a gap may stray from the path the samples around it
    // bend along: about a tracker's own accuracy.
    static constexpr double gap_bend_allowance_cm = 0.1;
    // How far from the sensor the image's points lie, at most about: a turn of the probe moves
    // them by its angle times this, while the sensor itself may keep still.
    static constexpr double image_reach_cm = 10.0;

    // The pose at `time`: true when two samples bracket it (both inclusive). With a bracketing
    // sample not seen, the two further apart than the widest bracket, or a gap between them
    // across which the path bends too much (or unknown how much), `status` is 3 and
    // `pose` is untouched; otherwise `pose` takes a new interpolated pose and `status` the
    // earlier sample's. `latency` is `time` minus the third most recent sample's time, or
    // no_latency.
    bool pose_at_time(std::uint64_t time, pose_handle& pose, std::int64_t& latency, std::int32_t& status) const;
    // True once a pose of `time` can be looked up for good: a sample of its time or later is in,
    // and across a gap the samples up to half its width past its end too (the bend is read over
    // that stretch).
    bool covers(std::uint64_t time) const;

    int newest() const { return newest_; }
    int oldest() const { return oldest_; }
    // The time of the most recent sample; 0 when there is none.
    std::uint64_t newest_time() const { return entries_[newest_].time; }

private:
    struct entry {
        std::uint64_t time = 0;  // 0: empty
        pose_handle pose;
        std::int32_t status = pos_not_seen;
    };

    static int midpoint(int a, int b);
    void find_bracket(std::uint64_t time, int& lo, int& hi) const;
    bool spans_a_gap(std::uint64_t span) const;
    // Whether `time` lies strictly inside a gap between samples `lo` and `hi`.
    bool inside_a_gap(int lo, int hi, std::uint64_t time) const;
    static std::uint64_t bend_reach(std::uint64_t span);
    int bend_sample(int from, int step, std::uint64_t reach) const;
    // How far the image posed on the straight line from sample `lo` to sample `hi` lies at `time`
    // from where the probe's path and turn, bending as the seen samples up to half the gap's
    // width before `lo` and after `hi` show, put it; negative when neither is known.
    double chord_stray_cm(int lo, int hi, std::uint64_t time) const;
    static double bend_through(const entry& first, const entry& middle, const entry& last);

    std::array<entry, size> entries_;
    int newest_ = size - 1;
    int oldest_ = 0;
    std::uint64_t widest_bracket_ = 0;
    std::uint64_t source_spacing_ = 0;
};
