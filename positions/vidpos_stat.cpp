/*
 * Flattens a paired capture record into one reading for the views, with the time taken from its
 * frame, or 0 when it has none.
 */
#include "positions/vidpos_stat.h"

#include "acquisition/vid_stat.h"
#include "positions/paired_frame_access.h"

paired_frame read_paired_frame(const vidpos_stat_t* pair)
{
    paired_frame reading;
    if (pair == nullptr)
        return reading;
    reading.frame = pair->frame;
    reading.probe_pose = pair->probe_pose;
    reading.pointer_pose = pair->pointer_pose;
    reading.pointer_status = pair->pointer_status;
    reading.time = pair->frame != nullptr ? pair->frame->time : 0;
    return reading;
}
