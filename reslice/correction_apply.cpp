// Accepting a correction: the finished records are written into the data set. Poses are
// written into the shared pose records, so every holder of a frame sees them; with pressure
// correction the images are straightened and contour rows follow; landmarks lying on a frame
// move with it; object surfaces, built from the old placement, are dropped.
#include "reslice/image_correlation.h"
#include "resources/dynabuf.h"
#include "resources/object_surface.h"
#include "resources/resource_record.h"
#include "segmentation/contour_object.h"
#include "segmentation/landmarks.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// How far a row moves when a frame is straightened: its shift against row 10's.
double row_shift_at(const float* shifts, int height, double row)
{
    const int r = std::clamp(static_cast<int>(std::floor(row + 0.5)), 0, height - 1);
    return shifts[r] - shifts[std::min(10, height - 1)];
}

} // namespace

void image_correlation::apply_corrections()
{
    if (!valid)
        return;
    const int width = static_cast<int>(res->buf_width->read());
    const int height = static_cast<int>(res->buf_height->read());
    const std::int32_t frames =
        static_cast<std::int32_t>(std::min(frame_buffer->images.size(), frame_buffer->positions.size()));

    std::vector<std::uint8_t> straightened(correct_pressure ? std::size_t(width) * height : 0);
    for (const correction_record& record : finished_records) {
        if (record.frame < 0 || record.frame >= frames)
            continue;
        if (const pose_handle& pose = frame_buffer->positions[record.frame])
            *pose.pose() = record.corrected_pose;
        if (!correct_pressure)
            continue;
        const image_handle& image = frame_buffer->images[record.frame];
        if (image && image.image() != nullptr && std::int64_t(image.image_size()) >= std::int64_t(width) * height) {
            corrected_image(record.frame, straightened.data());
            std::memcpy(image.image(), straightened.data(), straightened.size());
        }
    }

    bool contours_moved = false;
    contour_object* objects = res->object->read();
    const int object_count = static_cast<int>(std::clamp<long>(res->current_max_objects->read(), 0, object_record_count));
    for (int i = 0; i < object_count; ++i) {
        contour_object& object = objects[i];
        if (object.frames.empty())
            continue;
        for (frame_contours& entry : object.frames) {
            const int index = correct_pressure ? finished_index(entry.frame) : -1;
            if (index < 0)
                continue;
            const float* shifts = finished_records[index].row_shifts.get();
            for (contour& c : entry.contours)
                for (point2& p : c.points) {
                    p.y -= row_shift_at(shifts, height, p.y);
                    contours_moved = true;
                }
            entry.area = -1.0;
        }
        object.volume = -1.0;
        drop_object_surface(i);
    }
    if (contours_moved)
        res->cont->write_no_changeprocs();

    bool landmarks_moved = false;
    for (landmark& mark : res->landmarks->read()->entries) {
        if (mark.type != landmark_3d && mark.type != landmark_spine)
            continue;
        const point3 at{mark.position[0], mark.position[1], mark.position[2]};
        int nearest = -1;
        point3 hit;
        for (std::size_t i = 0; i < finished_records.size(); ++i) {
            const mtx& T = finished_records[i].recorded_transform;
            const point3 h = mtx_intersect_plane(at, {T.m[2][0], T.m[2][1], T.m[2][2]}, T);
            if (std::isfinite(h.z) && (nearest < 0 || std::fabs(h.z) < std::fabs(hit.z))) {
                nearest = static_cast<int>(i);
                hit = h;
            }
        }
        if (nearest < 0 || !(std::fabs(hit.z) / x_scale < 0.5))
            continue;
        const correction_record& record = finished_records[nearest];
        double row = hit.y / y_scale;
        if (correct_pressure)
            row -= row_shift_at(record.row_shifts.get(), height, row);
        // The line met the plane at s along the normal: the landmark lies -s off the plane.
        const double off_plane = res->snap_landmarks->read() ? 0.0 : -hit.z;
        const point3 moved = mtx_transform_point(record.corrected_transform, {hit.x, row * y_scale, off_plane});
        mark.position = {moved.x, moved.y, moved.z};
        landmarks_moved = true;
    }
    if (landmarks_moved)
        res->landmark->write_no_changeprocs();

    if (correct_pressure)
        res->corrected_pressure->write_no_changeprocs(true);
    res->corrected_pos->write_no_changeprocs(true);
    base_res_t::make_pending_writes_happen();
}
