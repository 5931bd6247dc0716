/*
 * Builds the calibration matrix from six resources and multiplies a frame's recorded pose by it,
 * reading the current values at every call.
 */
#include "segmentation/frame_geometry.h"

#include "resources/dynabuf.h"
#include "resources/resource_record.h"

mtx probe_calibration()
{
    return mtx_from_pose(res->xtrans->current_value(), res->ytrans->current_value(), res->ztrans->current_value(),
                         res->azimuth->current_value(), res->elevation->current_value(), res->roll->current_value());
}

std::optional<mtx> frame_image_to_world(std::int32_t frame)
{
    // frame_buffer is tested first because the upper bound itself is read through it.
    if (frame_buffer == nullptr || frame < 0 || frame >= static_cast<std::int32_t>(frame_buffer->positions.size()))
        return std::nullopt;
    const pose_handle pose = frame_buffer->positioncp(frame);
    if (!pose || pose.pose() == nullptr)
        return std::nullopt;
    return mtx_multiply(mtx_from_pose_f(*pose.pose()), probe_calibration());
}
