/*
 * Keeps the list of sweep end frames in increasing order, which lets a frame's sweep be found by
 * counting the records that end before it.
 */
#include "reslice/multi_sweeps.h"

#include <algorithm>

// With sweeps ending at frames 9 and 19, frame 9 gives 0, frame 10 gives 1 and frame 25 gives 2,
// the unrecorded sweep.
int multi_sweeps::sweeps_before(std::int32_t frame) const
{
    int before = 0;
    for (const sweep_record& sweep : sweeps) {
        if (sweep.last_frame >= frame)
            break;
        ++before;
    }
    return before;
}

int multi_sweeps::count(long buffered_frames) const
{
    if (buffered_frames <= 0)
        return 0;
    return std::max(1, static_cast<int>(sweeps.size()));
}

void multi_sweeps::add_sweep(std::int32_t frame)
{
    if (frame < 0 || (!sweeps.empty() && sweeps.back().last_frame >= frame))
        return;
    sweep_record record;
    record.last_frame = frame;
    sweeps.push_back(std::move(record));
}

void multi_sweeps::invalidate_boundaries()
{
    for (sweep_record& sweep : sweeps) {
        sweep.has_centroid = false;
        sweep.cell.clear();
    }
}

void multi_sweeps::remove_frames_before(std::int32_t n)
{
    // Erased before the shift so that no index turns negative: for n = 10, ends 9 and 19 become
    // the single end 9.
    std::erase_if(sweeps, [n](const sweep_record& sweep) { return sweep.last_frame < n; });
    for (sweep_record& sweep : sweeps)
        sweep.last_frame -= n;
    invalidate_boundaries();
}

void multi_sweeps::clear()
{
    sweeps.clear();
}
