// The frame-to-frame step of the correction job: measured against predicted in-plane motion.
#include "reslice/frame_shift_search.h"
#include "reslice/image_correlation.h"
#include "reslice/plane_mapping.h"
#include "resources/resource_record.h"

#include <wx/log.h>

#include <cmath>

namespace {

// correlate takes the middle of the image at band 10, half of this count, so the two must change
// together.
constexpr int band_count = 20;

// In-plane motion that the recorded transforms predict between two frames.
struct predicted_motion {
    double u = 0, v = 0;  // cm: where the previous frame's pixel (0, 0) lies in the current plane
    double theta = 0;     // radians
};

// The plane mapping gives the offset in pixels, which the scales turn into cm. The angle is the
// mean of two estimates, one from the row direction and one from the column direction.
predicted_motion predict_motion(const mtx& previous, const mtx& current, double x_scale, double y_scale)
{
    const plane_mapping map = map_between_planes(previous, current, x_scale, y_scale);
    return {map.u0 * x_scale, map.v0 * y_scale,
            0.5 * (std::atan(-map.du_row / map.dv_row) + std::atan(map.dv_col / map.du_col))};
}

} // namespace

// Returns the position of the highest score with a fraction of a step, or 0 for failure. Position
// 0 is free for that, because a peak at either end is refused.
float image_correlation::find_peak(const float* values, int n)
{
    if (n < 1 || values[0] == 0)
        return 0;
    int best = 0;
    for (int i = 0; i < n; ++i) {
        // A zero comes from a candidate with no counted pairs, as real scores are -1 or lower. One
        // such gap makes the whole search unusable.
        if (values[i] == 0)
            return 0;
        if (values[i] > values[best])
            best = i;
    }
    if (best == 0 || best == n - 1)
        return 0;
    // The peak is refined from its two neighbours. Scores -10, -4, -6 give 4 / (2 * 6), a third of
    // a step to the right. best is the first of equal maxima, so left lies below it and the
    // divisor stays above zero.
    const double left = values[best - 1], right = values[best + 1];
    if (left == right)
        return static_cast<float>(best);
    return static_cast<float>(best + (right - left) / (2 * (double(values[best]) - std::min(left, right))));
}

// Measures the shift between the records at previous and current, compares it with the recorded
// motion, and writes the difference as a correction into the current record and the running total.
// Both indexes must be valid.
void image_correlation::correlate()
{
    correction_record& P = work_records[previous];
    correction_record& C = work_records[current];
    const int width = static_cast<int>(res->buf_width->read());
    const int height = static_cast<int>(res->buf_height->read());
    const frame_pair pair{P.image.image(), C.image.image(), width, height, res->masked_data->read() != 0};

    const predicted_motion predicted = predict_motion(P.recorded_transform, C.recorded_transform, x_scale, y_scale);
    const double half_width = width * x_scale / 2, half_height = height * y_scale / 2;
    const double c = std::cos(predicted.theta), s = std::sin(predicted.theta);

    float band_positions[band_count];
    // A height of 490 gives bands of 24 rows; the 10 rows left at the bottom take no part.
    const int band_rows = height / band_count;
    for (int k = 0; k < band_count; ++k) {
        const shift_scores scores = lateral_shift_scores(pair, k * band_rows, k * band_rows + band_rows - 1);
        band_positions[k] = find_peak(scores.data(), shift_count);
    }
    const band_line line = fit_band_line(band_positions, band_count);
    // The line's value at band 10 is the shift at mid-height: slope 0.1 and intercept 24.5 give
    // 25.5, half a pixel from unshifted. The half-size terms allow for the rotation between image
    // centre and pixel (0, 0), where the prediction is made. With no usable line tx stays 0 and
    // only the earlier corrections apply.
    double tx = 0;
    if (line.inliers < 2)
        wxLogDebug("Bad x- and roll-correlation for frame %li to %li.", long(previous), long(current));
    else
        tx = predicted.u - ((10 * line.slope + line.intercept) - unshifted) * x_scale - half_width * (c - 1) -
             half_height * s;

    const shift_scores depth_scores = depth_shift_scores(pair);
    const float j = find_peak(depth_scores.data(), shift_count);
    double ty = 0;
    if (j == 0)
        wxLogDebug("Bad y-correlation for frame %li to %li.", long(previous), long(current));
    else
        ty = predicted.v - (j - unshifted) * y_scale + half_width * s - half_height * (c - 1);

    const mtx& T = C.recorded_transform;
    const mtx T_inverse = mtx_rigid_inverse(T);
    // A is a reference, so the accumulated matrix must not be assigned until the corrections built
    // on it are finished.
    const mtx& A = correct_pressure ? accumulated_lateral_correction : accumulated_correction;
    // Carried into the world: T^-1, then the in-plane move, then T, then the earlier corrections.
    const auto world_correction = [&](double dx, double dy) {
        return mtx_multiply(A, mtx_multiply(T, mtx_multiply(mtx_translation(dx, dy, 0), T_inverse)));
    };
    const mtx corrected = world_correction(tx, ty);
    // T cancels its own inverse here, so the result is the in-plane move, then T, then the earlier
    // corrections.
    C.corrected_transform = mtx_multiply(corrected, T);
    double pose[6];
    // The recorded transform is pose times calibration, so the calibration is taken off again to
    // get a pose.
    mtx_to_pose(mtx_multiply(C.corrected_transform, inverse_calibration), pose[0], pose[1], pose[2], pose[3],
                pose[4], pose[5]);
    C.corrected_pose = {float(pose[0]), float(pose[1]), float(pose[2]), float(pose[3]), float(pose[4]), float(pose[5])};
    if (!correct_pressure) {
        accumulated_correction = corrected;
        return;
    }
    // Depth motion is probe pressure: it stays with this frame and is not carried on.
    C.depth_shift = static_cast<float>(ty / y_scale);
    accumulated_lateral_correction = world_correction(tx, 0);
}
