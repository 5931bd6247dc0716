#pragma once
// frame_counter_clock: the measurement time of a reply from a device that numbers its frames
// (the Polaris family, each model at its own frame rate). Frame n was measured at
// origin + n × period on the program's clock; neither is known beforehand. Every exchange
// bounds both: the frame a reply carries was measured before the reply began, and the next
// frame was not yet measured when the request reached the device. The pairs (origin, period)
// that meet every bound form a convex region, which tightens as requests fall at different
// phases of the device's frames and as the count grows; a frame's time is the one the
// region's centroid gives it.
//
// A device runs at one of its models' nominal frame rates, give or take its crystal's
// tolerance: once the counter shows which, the period is held to it, so that exchanges
// stretched by a loaded machine cannot walk the fitted rate away from the device's.
//
// An exchange's own times are known only to within a margin (the reply's time on the line,
// a thread woken late): bounds are widened by it. An exchange that still contradicts the
// others is dropped, not the estimate; only a run of them (the counter restarted, the clocks
// drifted apart) starts the estimate afresh, as does a counter that runs back.
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

// A corner of the clock's region: the time of count 0, relative to the run's first request,
// and the period, both in ticks.
struct frame_counter_clock_corner {
    double origin;
    double period;
};

class frame_counter_clock {
public:
    // Frame periods the estimate considers, in 100-ns ticks: 1000 Hz down to 5 Hz.
    static constexpr double shortest_period = 10'000.0;
    static constexpr double longest_period = 2'000'000.0;
    // Contradicting exchanges in a row that start the estimate afresh.
    static constexpr int contradictions_to_restart = 5;
    // How far a device's period may lie from its nominal one: a crystal's and the program
    // clock's tolerance together.
    static constexpr double nominal_tolerance = 2e-4;
    // How near the counter's period must come to a nominal one to name it.
    static constexpr double nominal_match = 0.1;

    // `nominal_rates`: frames a second of the models the device may be (none: any rate).
    explicit frame_counter_clock(std::vector<double> nominal_rates = {});

    // The measurement time of frame `frame` (as the device counts, wrapping at 2^32) whose
    // request left at `sent` and whose reply began at `began`, both less the device's latency,
    // each known to within `margin` ticks. Nothing until the counter has been seen to advance:
    // a counter that stands still tells no time. A contradicting exchange is stamped from the
    // others.
    std::optional<std::uint64_t> measured(std::uint32_t frame, std::int64_t sent, std::int64_t began,
                                          std::int64_t margin);

    // The device's frame period as its counter shows it, once the counter has advanced.
    std::optional<double> period() const;
    // The middle of the times the estimate allows for the first frame to begin after `time`:
    // an exchange that straddles it halves the doubt, whichever frame its reply carries.
    // Nothing until the counter has been seen to advance.
    std::optional<std::int64_t> unsure_frame_start_after(std::int64_t time) const;
    // The nominal period the counter's period was found near, once it was.
    std::optional<double> nominal_period() const { return nominal_; }
    // How far apart the earliest and the latest time the estimate allows for the frame last
    // measured lie, in ticks: how sure its stamp is.
    double last_spread() const { return last_spread_; }
    // Restarts of the estimate and exchanges dropped as contradictions, since construction.
    int restarts() const { return restarts_; }
    int dropped() const { return dropped_; }

private:
    using corner = frame_counter_clock_corner;
    using region = std::vector<corner>;

    void start_afresh(std::uint32_t frame, std::int64_t sent);
    // The region cut by the bounds of an exchange of count `count`; empty when they contradict it.
    region bounded(std::int64_t count, double sent, double began, double margin) const;
    corner centroid() const;
    // The earliest and the latest time the region allows for count `count`.
    std::pair<double, double> times_allowed(std::int64_t count) const;
    // The spread of the times the region allows for count `count`.
    double spread_at(std::int64_t count) const;
    // Holds the region to the nominal period the counter's period lies near, once it does.
    void hold_to_nominal();

    bool started_ = false;
    bool advanced_ = false;
    std::uint32_t last_frame_ = 0;
    // The frame count since the run's first reply, unwrapped.
    std::int64_t count_ = 0;
    // The program time the region's times are counted from.
    std::int64_t reference_ = 0;
    region region_;
    std::vector<double> nominal_periods_;
    std::optional<double> nominal_;
    int contradictions_ = 0;
    int restarts_ = 0;
    int dropped_ = 0;
    double last_spread_ = 0.0;
};
