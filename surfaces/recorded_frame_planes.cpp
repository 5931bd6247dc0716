/*
 * Builds the plane of each recorded frame as a pair of rigid transforms, image to world and back,
 * from the frame's pose and the calibration in the resources. project_onto_plane then uses the
 * inverse to express a world point in a frame's image coordinates.
 */
#include "surfaces/recorded_frame_planes.h"

#include "resources/dynabuf.h"
#include "resources/resource_record.h"


mtx recorded_image_to_world(const pose_t& pose)
{
    const mtx calibration = mtx_from_pose(res->xtrans->read(), res->ytrans->read(), res->ztrans->read(),
                                          res->azimuth->read(), res->elevation->read(), res->roll->read());
    return mtx_multiply(mtx_from_pose_f(pose), calibration);
}

std::optional<std::vector<recorded_frame_plane>> recorded_frame_planes()
{
    if (!frame_buffer || !res->pos_rec->read())
        return std::nullopt;
    const long frames = res->buf_frames->read();
    std::vector<recorded_frame_plane> planes;
    for (long f = 0; f < frames; ++f) {
        const pose_handle pose = frame_buffer->positioncp(std::int32_t(f));
        const image_handle image = frame_buffer->imagecp(std::int32_t(f));
        // One frame without a pose or image voids the whole result, so entry f of a returned list
        // is frame f.
        if (!pose || !image)
            return std::nullopt;
        const mtx m = recorded_image_to_world(*pose.pose());
        planes.push_back({m, mtx_rigid_inverse(m)});
    }
    return planes;
}

plane_projection project_onto_plane(const recorded_frame_plane& plane, const point3& p)
{
    // The transform is rigid, so the image coordinates are the foot of the perpendicular and
    // the signed distance from the plane.
    const point3 q = mtx_transform_point(plane.world_to_image, p);
    return {q.x, q.y, q.z};
}
