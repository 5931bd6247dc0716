#include "positions/pose_queue.h"

#include <utility>

void pose_queue::close()
{
    open_ = false;
    probe_.clear();
    pointer_.clear();
    nominal_spacing_ = 0;
}

void pose_queue::push(pose_sensor sensor, const pos_stat_t& sample)
{
    if (!open_)
        return;
    std::vector<pos_stat_t>& samples = samples_of(sensor);
    // A taker that never comes must not make the queue grow without end: the oldest go.
    if (samples.size() >= most_samples)
        samples.erase(samples.begin());
    samples.push_back(sample);
}

std::vector<pos_stat_t> pose_queue::take(pose_sensor sensor)
{
    return std::exchange(samples_of(sensor), {});
}

pose_queue& published_pose_queue()
{
    static pose_queue queue;
    return queue;
}
