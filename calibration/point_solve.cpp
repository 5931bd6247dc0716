#include "calibration/point_solve.h"

#include "calibration/finite_pose.h"
#include "calibration/probe_calibration_write.h"
#include "calibration/rotation_zyx.h"
#include "resources/qv_lmder.h"
#include "resources/resource_record.h"

#include <wx/log.h>
#include <wx/string.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// The square root of the machine epsilon: the fit goes on to what exact data allow.
constexpr double tolerance = 1.4901161193847656e-08;
// The tip's offset (cm) from the track's brightest point, along the track of the line angle.
constexpr double tip_offset = 0.07;

void fill_residuals(const point_fit_data& data, int m, const double* x, double sx, double sy, double* fvec)
{
    const mtx calibration = mtx_from_pose(x[0], x[1], x[2], x[3], x[4], x[5]);
    const int count = std::min<int>(m / 3, static_cast<int>(data.points.size()));
    for (int i = 0; i < count; ++i) {
        const point_observation& p = data.points[i];
        const mtx image_to_tracker = mtx_multiply(p.probe, calibration);
        const point3 normal{image_to_tracker.m[2][0], image_to_tracker.m[2][1], image_to_tracker.m[2][2]};
        const point3 in_plane = mtx_intersect_plane(p.tip, normal, image_to_tracker);
        const double ex = sx * p.x - tip_offset * std::sin(p.angle_radians);
        const double ey = sy * p.y + tip_offset * (1.0 - std::cos(p.angle_radians));
        // The differences themselves: the driver squares them, so the fit is plain least squares.
        fvec[3 * i] = in_plane.x - ex;
        fvec[3 * i + 1] = in_plane.y - ey;
        fvec[3 * i + 2] = in_plane.z;
    }
}

wxString rms_text(double rms, double rms_x, double rms_y, double rms_z, const char* verdict)
{
    return wxString::Format("RMS error %.2fmm (%.2f, %.2f, %.2f)\n%s", 10.0 * rms, 10.0 * rms_x, 10.0 * rms_y,
                            10.0 * rms_z, verdict);
}

// The first stage may end in the mirror image of the answer: one scale negative and the pose
// turned half round to match. The same placement with that scale positive has that image
// axis and the image's normal turned round together, from which the fit starts again.
// (Both scales negative is a half turn in the image's plane, not a mirror image: it stays.)
bool turn_mirrored_axis(double x[8])
{
    const bool columns = x[6] < 0.0, rows = x[7] < 0.0;
    if (columns == rows)
        return false;
    mtx calibration = mtx_from_pose(x[0], x[1], x[2], x[3], x[4], x[5]);
    for (int axis : {columns ? 0 : 1, 2})
        for (int j = 0; j < 3; ++j)
            calibration.m[axis][j] = -calibration.m[axis][j];
    mtx_to_pose(calibration, x[0], x[1], x[2], x[3], x[4], x[5]);
    x[6] = std::fabs(x[6]);
    x[7] = std::fabs(x[7]);
    return true;
}

} // namespace

std::vector<point_observation> observe_points(const std::vector<calib_point>& points)
{
    std::vector<point_observation> out;
    out.reserve(points.size());
    for (const calib_point& p : points) {
        const pose_t* pose = p.pose.pose();
        if (!pose || !finite_pose(*pose)) {
            wxLogWarning("A calibration point without a usable probe pose is left out of the fit.");
            continue;
        }
        out.push_back({p.x, p.y, p.angle * std::numbers::pi / 180.0, point3{p.tip[0], p.tip[1], p.tip[2]},
                       mtx_from_pose_f(*pose)});
    }
    return out;
}

int point_solve_fcn6(void* data, int m, int, const double* x, double* fvec, int)
{
    const auto& fit = *static_cast<const point_fit_data*>(data);
    fill_residuals(fit, m, x, fit.x_scale, fit.y_scale, fvec);
    return 0;
}

int point_solve_fcn8(void* data, int m, int, const double* x, double* fvec, int)
{
    fill_residuals(*static_cast<const point_fit_data*>(data), m, x, x[6], x[7], fvec);
    return 0;
}

point_fit_verdict judge_point_fit(const double* fvec, int n, int info)
{
    point_fit_verdict verdict{false, "No new calibration.", "Points failed to converge"};
    if (info < 1 || info > 4 || n < 1)
        return verdict;
    double sums[3] = {0.0, 0.0, 0.0};
    for (int i = 0; i < 3 * n; ++i)
        sums[i % 3] += fvec[i] * fvec[i];
    const double rms = std::sqrt((sums[0] + sums[1] + sums[2]) / (3 * n));
    const double rms_x = std::sqrt(sums[0] / n), rms_y = std::sqrt(sums[1] / n), rms_z = std::sqrt(sums[2] / n);
    if (rms < point_solve::rms_limit) {
        verdict.valid = true;
        verdict.message_3 = rms_text(rms, rms_x, rms_y, rms_z, info == 4 ? "Weak convergence" : "Good convergence");
        verdict.message_1 = wxString::Format("Calibrated with %i points.", n);
    } else {
        verdict.message_3 = rms_text(rms, rms_x, rms_y, rms_z, "Larger than allowable range");
    }
    return verdict;
}

bool point_solve::run_point_solve(const std::vector<calib_point>& points, double image_scale)
{
    valid = false;
    const double k = water_sound_speed(res->cal_temperature->read()) / 1540.0;
    point_fit_data data;
    data.x_scale = image_scale;
    data.y_scale = k * image_scale;
    data.points = observe_points(points);

    const int n = static_cast<int>(data.points.size());
    const int m = 3 * n;
    std::vector<double> fvec(std::max(m, 1), 0.0);
    double x[8] = {0, 0, 0, 0, 0, 0, 1.0, 1.0};
    int info = 0;
    if (image_scale == 0.0) {
        qv_lmdif(point_solve_fcn8, &data, m, 8, x, fvec.data(), tolerance, info, nullptr);
        if (turn_mirrored_axis(x))
            qv_lmdif(point_solve_fcn8, &data, m, 8, x, fvec.data(), tolerance, info, nullptr);
        data.x_scale = std::fabs(x[6]);
        data.y_scale = std::fabs(x[7]);
    }
    qv_lmdif(point_solve_fcn6, &data, m, 6, x, fvec.data(), tolerance, info, nullptr);

    const point_fit_verdict verdict = judge_point_fit(fvec.data(), n, info);
    if (verdict.valid) {
        x_scale = data.x_scale;
        y_scale = data.y_scale / k;
        x_trans = x[0];
        y_trans = x[1];
        z_trans = x[2];
        // The fit may wander by whole turns: the angles are kept within -180 to 180 degrees.
        azimuth = std::remainder(x[3], 360.0);
        elevation = std::remainder(x[4], 360.0);
        roll = std::remainder(x[5], 360.0);
        valid = true;
    }
    res->cal_message_1->write_no_changeprocs(verdict.message_1);
    res->cal_message_3->write_no_changeprocs(verdict.message_3);
    base_res_t::make_pending_writes_happen();
    return valid;
}

void point_solve::apply_point_solution() const
{
    if (!valid)
        return;
    const double pose[6] = {x_trans, y_trans, z_trans, azimuth, elevation, roll};
    queue_probe_calibration(x_scale, y_scale, pose);
    base_res_t::make_pending_writes_happen();
}
