/*
 * Grows a sweep partition so that its end frames keep rising.
 */
#include "files/segmentation_filing.h"

namespace segmentation_filing {

void add_sweep(multi_sweeps& sweeps, std::int32_t frame)
{
    // After a sweep ending at 20, frame 20 is dropped and 21 appended.
    if (frame < 0 || (!sweeps.sweeps.empty() && frame <= sweeps.sweeps.back().last_frame))
        return;
    sweep_record record;
    record.last_frame = frame;
    sweeps.sweeps.push_back(record);
}

} // namespace segmentation_filing
