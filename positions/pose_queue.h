#pragma once
// The samples the position-sensor layer publishes, queued for the pairer's pose histories.
//
// A capture event holds one record, and its listeners run after the procedure that wrote it:
// written twice in one pass, it shows them only the second sample. The histories must have
// every sample, however many a pass brings after a busy spell, so the layer queues each one
// here as it takes it from the tracker, and the pairer takes them all in the pass of the event
// that follows. The queue keeps samples only while it is open, that is while the pairer
// listens. GUI thread only.
#include "positions/pos_stat.h"

#include <cstdint>
#include <vector>

enum class pose_sensor { probe, pointer };

class pose_queue {
public:
    // The most samples of a sensor kept untaken: a history's worth.
    static constexpr std::size_t most_samples = 4096;

    void open() { open_ = true; }
    // Closing forgets what was queued, and the source's spacing.
    void close();
    bool is_open() const { return open_; }

    // Queues a sample (taking its own reference to the pose); nothing while closed.
    void push(pose_sensor sensor, const pos_stat_t& sample);
    // The samples of `sensor` queued since the last take, oldest first.
    std::vector<pos_stat_t> take(pose_sensor sensor);

    // The source's usual time between samples, when nothing holds it back: its measurement
    // period or its exchange's time on the line, whichever is longer. 0 while unknown.
    void set_nominal_spacing(std::uint64_t ticks) { nominal_spacing_ = ticks; }
    std::uint64_t nominal_spacing() const { return nominal_spacing_; }

private:
    std::vector<pos_stat_t>& samples_of(pose_sensor sensor) { return sensor == pose_sensor::probe ? probe_ : pointer_; }

    bool open_ = false;
    std::vector<pos_stat_t> probe_;
    std::vector<pos_stat_t> pointer_;
    std::uint64_t nominal_spacing_ = 0;
};

// The program's one queue from the position-sensor layer to the pairer.
pose_queue& published_pose_queue();
