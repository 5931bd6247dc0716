// The correction job's probe-pressure steps: each pair's row shifts, their reference to one
// frame at the end of a sweep, and the poses moved back by the depth motion taken as pressure.
#include "reslice/image_correlation.h"
#include "reslice/row_deformation.h"
#include "resources/resource_record.h"

#include <algorithm>
#include <new>

// The pose moves back along the frame's depth axis by `rows` pixels; its transform follows.
void image_correlation::move_along_depth(correction_record& record, double rows) const
{
    // Row 1 of the transform is the depth direction in world axes. Rebuilding the transform from
    // the moved pose keeps the two in agreement.
    const double distance = rows * y_scale;
    record.corrected_pose.x -= static_cast<float>(distance * record.corrected_transform.m[1][0]);
    record.corrected_pose.y -= static_cast<float>(distance * record.corrected_transform.m[1][1]);
    record.corrected_pose.z -= static_cast<float>(distance * record.corrected_transform.m[1][2]);
    record.corrected_transform = mtx_multiply(mtx_from_pose_f(record.corrected_pose), calibration);
}

// Draws the previous frame on the current frame's plane and stores the depth map that
// estimate_deformation reads, so it has to run first for a pair. If the buffer cannot be had it
// returns null and leaves the current record as it was.
std::unique_ptr<std::uint8_t[]> image_correlation::resample_previous()
{
    const correction_record& P = work_records[previous];
    correction_record& C = work_records[current];
    const int width = static_cast<int>(res->buf_width->read());
    const int height = static_cast<int>(res->buf_height->read());
    const plane_mapping map = map_between_planes(C.corrected_transform, P.corrected_transform, x_scale, y_scale);
    std::unique_ptr<std::uint8_t[]> redrawn(new (std::nothrow) std::uint8_t[std::size_t(width) * height]);
    if (!redrawn)
        return redrawn;
    redraw_frame(P.image.image(), width, height, map, res->buf_doppler->read(), redrawn.get());
    // The previous frame's row that meets row 0 at the middle column: v0 = 2, dv_col = 0.01 and a
    // width of 640 give 5.2.
    C.depth_map_start = static_cast<float>(map.v0 + width * map.dv_col / 2);
    C.depth_map_step = static_cast<float>(map.dv_row);
    // The map and the redrawn image belong to the pose before this move.
    move_along_depth(C, C.depth_shift);
    return redrawn;
}

void image_correlation::estimate_deformation(const std::uint8_t* resampled)
{
    correction_record& P = work_records[previous];
    correction_record& C = work_records[current];
    const int width = static_cast<int>(res->buf_width->read());
    const int height = static_cast<int>(res->buf_height->read());
    std::vector<deformation_run> runs;
    try {
        const row_similarity_band S(resampled, C.image.image(), width, height, res->masked_data->read() != 0);
        const std::vector<float> peaks = diagonal_peaks(S, height);
        runs = monotone_runs(find_runs(peaks, consistency_weights(peaks)));
    } catch (const std::bad_alloc&) {
        return;  // the pair keeps row shifts of 0
    }
    row_map(runs, deformation.data(), height);
    // resample_previous has already put depth_shift into the pose: a mapped shift of 5 rows with a
    // depth_shift of 3 leaves 2 as deformation.
    for (float& shift : deformation)
        shift -= C.depth_shift;
    // Builds on the previous record's shifts, so pairs have to be handled in sweep order.
    transfer_row_shifts(P.row_shifts.get(), C.row_shifts.get(), C.depth_map_start, C.depth_map_step, false);
}

void image_correlation::transfer_row_shifts(const float* source, float* target, float start, float step,
                                            bool subtract) const
{
    transfer_shifts(source, target, deformation.data(), static_cast<int>(deformation.size()), start, step, subtract);
}

void image_correlation::normalise_pressure()
{
    // Rows height - 21 and 10 are read below; with fewer than 21 rows the first index would be
    // negative.
    const int height = static_cast<int>(deformation.size());
    if (work_records.empty() || height < 21)
        return;
    const auto compression = [&](const correction_record& r) { return r.row_shifts[height - 21] - r.row_shifts[10]; };
    std::size_t reference = 0;
    for (std::size_t i = 1; i < work_records.size(); ++i)
        if (compression(work_records[i]) > compression(work_records[reference]))
            reference = i;
    const float* reference_shifts = work_records[reference].row_shifts.get();
    // Copied now because the reference's shifts are set to 0 before the final move.
    const double b = reference_shifts[10];
    float start = 0;
    for (std::size_t i = reference + 1; i < work_records.size(); ++i) {
        // Row offsets add up away from the reference: starts of 2 and 3 give 2 for the next frame
        // and 5 for the one after.
        start += work_records[i].depth_map_start;
        transfer_row_shifts(reference_shifts, work_records[i].row_shifts.get(), start, work_records[i].depth_map_step,
                            true);
    }
    start = 0;
    for (std::size_t i = reference; i-- > 0;) {
        const correction_record& next = work_records[i + 1];
        // Going back, the map between the two frames is stored in the later one, hence the minus
        // sign.
        start -= next.depth_map_start;
        transfer_row_shifts(reference_shifts, work_records[i].row_shifts.get(), start, next.depth_map_step, true);
    }
    // Both loops read this buffer through reference_shifts, so it can be cleared only after them.
    // The reference then moves by exactly b below.
    std::fill(work_records[reference].row_shifts.get(), work_records[reference].row_shifts.get() + height, 0.0f);
    for (correction_record& record : work_records)
        move_along_depth(record, record.row_shifts[10] + b);
}
