/*
 * Estimates the plane of a phantom and the transform from scaled image coordinates to the tracked
 * sensor by least squares over observed lines. run_plane_solve turns the accepted lines into
 * observations and runs pairs of trials, the second started from the mirror image of the first
 * where that gave a result. In a trial each stage's result is the next one's start or fixed input,
 * and the trial of smallest RMS is chosen. The stages read the scales kept in the object, so a
 * caller that runs a stage directly must set x_scale and y_scale first. Angles are radians inside
 * the stages and degrees in poses and trials.
 */
#include "calibration/plane_solve.h"

#include "calibration/probe_calibration_write.h"
#include "calibration/rotation_zyx.h"
#include "resources/mtx.h"
#include "resources/qv_lmder.h"
#include "resources/resource_record.h"
#include "resources/timestamp.h"

#include <wx/log.h>

#include <cmath>
#include <new>
#include <numbers>

namespace {

constexpr double pi = std::numbers::pi;
// Multiplying by it turns radians into degrees, dividing by it turns degrees into radians; both
// uses occur below.
constexpr double degrees = 180.0 / pi;

mat3 probe_rotation(const line_observation& line)
{
    mat3 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.a[i][j] = line.pose[i][j];
    return r;
}

vec3 probe_position(const line_observation& line)
{
    return {line.pose[0][3], line.pose[1][3], line.pose[2][3]};
}

// Image point (x, y) of a line's frame in the image plane, the sensor and the tracker.
struct tracker_point {
    vec3 q;       // t + Rc (sx x, sy y, 0), sensor coordinates
    vec3 image;   // (sx x, sy y, 0)
    vec3 world;   // p + R q
};

// Follows an image point through the chain scale, Rc and t, then the probe pose. The image plane
// has z = 0 in its own frame. The scaled image point is kept beside the final position because the
// derivatives by the calibration angles act on it alone.
tracker_point locate(const line_observation& line, const mat3& probe, const vec3& t, const mat3& rc, double sx,
                     double sy, double x, double y)
{
    tracker_point p;
    p.image = {sx * x, sy * y, 0.0};
    const vec3 turned = rc * p.image;
    p.q = {t[0] + turned[0], t[1] + turned[1], t[2] + turned[2]};
    const vec3 moved = probe * p.q;
    const vec3 position = probe_position(line);
    p.world = {position[0] + moved[0], position[1] + moved[1], position[2] + moved[2]};
    return p;
}

void report_unusual_iflag(int stage)
{
    wxLogError("Unusual iflag in target function of stage %d optimisation.\n", stage);
}

// The two distance residuals of a line and, for stage 3, their derivatives; stage 2 takes
// only the columns of d and t (0 to 3 of its own layout).
void distance_residuals(const line_observation& line, double d, const plane_normal& normal, const vec3& t,
                        const rotation_zyx& rc, double sx, double sy, int row, double* fvec, double* fjac, int ld,
                        bool all_parameters)
{
    const mat3 probe = probe_rotation(line);
    // Since n . (R v) equals (n^T R) . v, one product per line lets the derivatives by t and by
    // the calibration angles be taken in sensor coordinates.
    const vec3 n_probe = probe.left_multiply(normal.n);  // n^T R
    const double ends[2][2] = {{line.x0, line.y0}, {line.x1, line.y1}};
    for (int e = 0; e < 2; ++e) {
        const int i = row + e;
        const tracker_point p = locate(line, probe, t, rc.r, sx, sy, ends[e][0], ends[e][1]);
        // A null fvec selects the derivatives, so one call fills either residuals or Jacobian
        // rows, not both.
        if (fvec) {
            // Signed distance of the line's end from the plane n . x + d = 0; it is a length
            // because n is a unit vector.
            fvec[i] = d + dot(normal.n, p.world);
            continue;
        }
        if (!all_parameters) {
            // The Jacobian is stored by columns: row i of column c lies at i + c * ld. Here column
            // 0 belongs to d and columns 1 to 3 to t.
            fjac[i] = 1.0;
            for (int j = 0; j < 3; ++j)
                fjac[i + (1 + j) * ld] = n_probe[j];
            continue;
        }
        fjac[i] = 1.0;
        // The plane angles move only the normal, so d adds nothing here and the derivative of n is
        // dotted with the tracker position.
        fjac[i + 1 * ld] = dot(normal.by_t1, p.world);
        fjac[i + 2 * ld] = dot(normal.by_t2, p.world);
        for (int j = 0; j < 3; ++j)
            fjac[i + (3 + j) * ld] = n_probe[j];
        // Only Rc depends on these angles. The translation and the probe position drop out, hence
        // the bare image point rather than q.
        fjac[i + 6 * ld] = dot(n_probe, rc.by_azimuth * p.image);
        fjac[i + 7 * ld] = dot(n_probe, rc.by_elevation * p.image);
        fjac[i + 8 * ld] = dot(n_probe, rc.by_roll * p.image);
    }
}

// Divides by the number of residuals, not by the degrees of freedom: 20 lines in stage 3 give 40
// residuals and a divisor of 40. An empty set gives 0 instead of a division by zero.
double root_mean_square(const std::vector<double>& residuals)
{
    if (residuals.empty())
        return 0.0;
    double sum = 0.0;
    for (double r : residuals)
        sum += r * r;
    return std::sqrt(sum / static_cast<double>(residuals.size()));
}

// Runs the driver on one stage's target function and gives the RMS of its residuals.
void run_driver(lmder_function fcn, plane_stage_data& data, int m, int n, double* x, double& rms, int& info,
                int stage)
{
    std::vector<double> fvec, fjac;
    std::vector<int> ipvt;
    try {
        // A negative count would turn into a huge size in the cast, so it is cut to zero first.
        fvec.assign(static_cast<std::size_t>(std::max(m, 0)), 0.0);
        fjac.assign(static_cast<std::size_t>(std::max(m, 0)) * static_cast<std::size_t>(n), 0.0);
        ipvt.assign(static_cast<std::size_t>(n), 0);
    } catch (const std::bad_alloc&) {
        wxLogError("New operator failed in stage%d of plane solve", stage);
        std::exit(1);
    }
    const int one = 1;
    // The square root of the machine precision, about 1.5e-8 for doubles, is the usual tolerance
    // for this family of drivers.
    const double tolerance = std::sqrt(dpmpar_(&one));
    // The leading dimension stays at least 1 even with no residuals.
    qv_lmder(fcn, &data, m, n, x, fvec.data(), fjac.data(), std::max(m, 1), tolerance, info, ipvt.data());
    rms = root_mean_square(fvec);
}

} // namespace

// A line lying in the plane has a direction at right angles to the normal, so the residual is n .
// (R Rc direction), one per line. A direction is a difference of two points, which cancels d and
// both translations and leaves five angles to fit. Directions are not normalised, so a longer line
// weighs more.
int fcnp1(void* context, int m, int, const double* x, double* fvec, double* fjac, int ld, int iflag)
{
    // The driver asks for residuals with 1 and for the Jacobian with 2; other values are logged
    // and leave both arrays as they were.
    if (iflag != 1 && iflag != 2) {
        report_unusual_iflag(1);
        return 0;
    }
    const auto& data = *static_cast<const plane_stage_data*>(context);
    const plane_normal normal(x[0], x[1]);
    const rotation_zyx rc(x[2], x[3], x[4]);
    for (int k = 0; k < m; ++k) {
        const line_observation& line = data.lines[k];
        const mat3 probe = probe_rotation(line);
        const vec3 direction{line.dx, line.dy, 0.0};
        const vec3 w = probe * (rc.r * direction);
        if (iflag == 1) {
            fvec[k] = dot(normal.n, w);
            continue;
        }
        const vec3 n_probe = probe.left_multiply(normal.n);
        // Columns follow the parameter order t1, t2, azimuth, elevation, roll.
        fjac[k] = dot(normal.by_t1, w);
        fjac[k + ld] = dot(normal.by_t2, w);
        fjac[k + 2 * ld] = dot(n_probe, rc.by_azimuth * direction);
        fjac[k + 3 * ld] = dot(n_probe, rc.by_elevation * direction);
        fjac[k + 4 * ld] = dot(n_probe, rc.by_roll * direction);
    }
    return 0;
}

// With the five angles held at stage 1's values the distances are linear in d and t, so the
// Jacobian is the same for whatever x the driver tries.
int fcnp2(void* context, int m, int, const double* x, double* fvec, double* fjac, int ld, int iflag)
{
    if (iflag != 1 && iflag != 2) {
        report_unusual_iflag(2);
        return 0;
    }
    const auto& data = *static_cast<const plane_stage_data*>(context);
    const double* held = data.held_angles;
    const plane_normal normal(held[0], held[1]);
    const rotation_zyx rc(held[2], held[3], held[4]);
    const vec3 t{x[1], x[2], x[3]};
    for (int k = 0; 2 * k + 1 < m; ++k)
        distance_residuals(data.lines[k], x[0], normal, t, rc, data.x_scale, data.y_scale, 2 * k,
                           iflag == 1 ? fvec : nullptr, fjac, ld, false);
    return 0;
}

// Parameters are d, t1, t2, the three translations, then azimuth, elevation and roll. The order
// has to match the Jacobian columns in distance_residuals and the array that run_trial builds.
int fcnp3(void* context, int m, int, const double* x, double* fvec, double* fjac, int ld, int iflag)
{
    if (iflag != 1 && iflag != 2) {
        report_unusual_iflag(3);
        return 0;
    }
    const auto& data = *static_cast<const plane_stage_data*>(context);
    const plane_normal normal(x[1], x[2]);
    const rotation_zyx rc(x[6], x[7], x[8]);
    const vec3 t{x[3], x[4], x[5]};
    for (int k = 0; 2 * k + 1 < m; ++k)
        distance_residuals(data.lines[k], x[0], normal, t, rc, data.x_scale, data.y_scale, 2 * k,
                           iflag == 1 ? fvec : nullptr, fjac, ld, true);
    return 0;
}

// fmod keeps the sign and leaves less than a full turn, so at most one correction follows: 7 pi /
// 2 becomes 3 pi / 2, then -pi / 2. Both pi and -pi are left as they are.
double plane_solve::wrap_angle(double a)
{
    double r = std::fmod(a, 2.0 * pi);
    while (r > pi)
        r -= 2.0 * pi;
    while (r < -pi)
        r += 2.0 * pi;
    return r;
}

// The squares of the first three coefficients sum to 1, so the last equals d apart from rounding.
// Zero angles give the normal (0, 0, 1).
void plane_solve::plane_coefficients(double d, double t1, double t2, double out[4])
{
    out[0] = -std::sin(t1);
    out[1] = std::cos(t1) * std::sin(t2);
    out[2] = std::cos(t1) * std::cos(t2);
    out[3] = d * (out[0] * out[0] + out[1] * out[1] + out[2] * out[2]);
}

// Azimuth + pi, pi - elevation and roll + pi describe the same rotation, so folding changes the
// numbers and not the orientation. In degrees, (10, 120, 20) becomes (-170, 60, -160). An
// elevation already in range leaves the other two merely wrapped.
void plane_solve::canonical_angles(double& azimuth, double& elevation, double& roll)
{
    azimuth = wrap_angle(azimuth);
    elevation = wrap_angle(elevation);
    roll = wrap_angle(roll);
    if (elevation > pi / 2)
        elevation = pi - elevation;
    else if (elevation < -pi / 2)
        elevation = -pi - elevation;
    else
        return;
    azimuth = wrap_angle(azimuth + pi);
    roll = wrap_angle(roll + pi);
}

// params is both start and result. Here m equals the number of lines, whereas stages 2 and 3 take
// twice that.
void plane_solve::stage1(int m, const line_observation* lines, double params[5], double& rms, int& info) const
{
    plane_stage_data data{lines, x_scale, y_scale, nullptr};
    run_driver(fcnp1, data, m, 5, params, rms, info, 1);
}

void plane_solve::stage2(int m, const line_observation* lines, const double angles[5], double out[4], double& rms,
                         int& info)
{
    // The caller's values in out are overwritten: d and the translation start at random, a draw of
    // 0.5 giving 0. Drawing advances the generator, which is why this stage is not const.
    for (int i = 0; i < 4; ++i)
        out[i] = random.unit() * 30.0 - 15.0;
    plane_stage_data data{lines, x_scale, y_scale, angles};
    run_driver(fcnp2, data, m, 4, out, rms, info, 2);
}

void plane_solve::stage3(int m, const line_observation* lines, const double in[9], double out[9], double& rms,
                         int& info) const
{
    // The driver works in place, so the start is copied and the caller's array stays as it was.
    std::copy_n(in, 9, out);
    plane_stage_data data{lines, x_scale, y_scale, nullptr};
    run_driver(fcnp3, data, m, 9, out, rms, info, 3);
}

// The four line values are first column, last column, then the rows at both. Only rows take the
// factor, as depth depends on the speed of sound: at 1480 m/s the factor is about 0.961 and row
// 200 becomes 192.2.
std::vector<line_observation> observe_lines(const std::vector<calib_line_status>& lines, double factor)
{
    std::vector<line_observation> observations;
    observations.reserve(lines.size());
    for (const calib_line_status& line : lines) {
        const pose_t* pose = line.pose.pose();
        // Skipped lines make the result shorter than the input, so its indices do not match those
        // of the accepted lines.
        if (!pose)
            continue;
        line_observation o;
        o.x0 = line.line[0];
        o.y0 = static_cast<double>(line.line[2]) * factor;
        o.x1 = line.line[1];
        o.y1 = static_cast<double>(line.line[3]) * factor;
        o.dx = static_cast<double>(line.line[1]) - static_cast<double>(line.line[0]);
        o.dy = (static_cast<double>(line.line[3]) - static_cast<double>(line.line[2])) * factor;
        const rotation_zyx r(pose->azimuth / degrees, pose->elevation / degrees, pose->roll / degrees);
        const double position[3] = {pose->x, pose->y, pose->z};
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j)
                o.pose[i][j] = r.r.a[i][j];
            o.pose[i][3] = position[i];
        }
        observations.push_back(o);
    }
    return observations;
}

plane_trial plane_solve::run_trial(const std::vector<line_observation>& lines, const double start[5],
                                   double plane_angles[2])
{
    const int count = static_cast<int>(lines.size());
    double p[5];
    std::copy_n(start, 5, p);
    double rms = 0.0;
    int info = 0;
    stage1(count, lines.data(), p, rms, info);
    // The driver does not bound the angles, so they may come back whole turns away. Wrapping and
    // folding bring them into one range before they are held in stage 2.
    for (double& angle : p)
        angle = wrap_angle(angle);
    canonical_angles(p[2], p[3], p[4]);
    // The mirrored start uses these stage 1 plane angles, not the ones refined by stage 3.
    plane_angles[0] = p[0];
    plane_angles[1] = p[1];

    double distance_and_translation[4];
    stage2(2 * count, lines.data(), p, distance_and_translation, rms, info);

    // Rearranges stage 2's d and translation and stage 1's angles into the parameter order of
    // fcnp3.
    const double in[9] = {distance_and_translation[0], p[0], p[1], distance_and_translation[1],
                          distance_and_translation[2], distance_and_translation[3], p[2], p[3], p[4]};
    double w[9];
    stage3(2 * count, lines.data(), in, w, rms, info);
    w[1] = wrap_angle(w[1]);
    w[2] = wrap_angle(w[2]);
    canonical_angles(w[6], w[7], w[8]);

    plane_trial trial;
    trial.info = info;
    // Only 1 to 3 count as converged. Otherwise the trial keeps rms = -1, the mark run_plane_solve
    // tests, and carries info for the message.
    if (info < 1 || info > 3)
        return trial;
    double plane[4];
    plane_coefficients(w[0], w[1], w[2], plane);
    trial.plane_a = plane[0];
    trial.plane_b = plane[1];
    trial.plane_c = plane[2];
    trial.plane_d = plane[3];
    trial.x_trans = w[3];
    trial.y_trans = w[4];
    trial.z_trans = w[5];
    trial.azimuth = w[6] * degrees;
    trial.elevation = w[7] * degrees;
    trial.roll = w[8] * degrees;
    trial.rms = rms;
    return trial;
}

void plane_solve::random_start(double start[5])
{
    start[0] = random.unit() * pi - pi / 2;
    start[1] = 2.0 * (random.unit() * pi) - pi;
    start[2] = 2.0 * (random.unit() * pi) - pi;
    start[3] = random.unit() * pi - pi / 2;
    start[4] = 2.0 * (random.unit() * pi) - pi;
}

void plane_solve::mirrored_start(const plane_trial& trial, const double plane_angles[2], double start[5]) const
{
    mtx m = mtx_from_pose(trial.x_trans, trial.y_trans, trial.z_trans, trial.azimuth, trial.elevation, trial.roll);
    const double across = res->buf_width->read() * x_scale;
    for (int j = 0; j < 3; ++j) {
        // The origin moves to the far side of the image before the x axis is negated, so column x
        // lands where width - x was. In the reverse order the shift would go the wrong way.
        m.m[3][j] += across * m.m[0][j];
        m.m[0][j] = -m.m[0][j];
    }
    double x, y, z, azimuth, elevation, roll;
    mtx_to_pose(m, x, y, z, azimuth, elevation, roll);
    start[0] = plane_angles[0];
    start[1] = plane_angles[1];
    // Only the angles enter the start, since stage 2 draws its own translation.
    start[2] = azimuth / degrees;
    start[3] = elevation / degrees;
    start[4] = roll / degrees;
}

bool plane_solve::run_plane_solve(const std::vector<calib_line_status>& lines, double xs, double ys)
{
    // Cleared first, so that a failed solve leaves apply_plane_solution with nothing to write.
    valid = false;
    x_scale = xs;
    y_scale = ys;
    const double temperature = res->cal_temperature->read();
    const double speed = water_sound_speed(temperature);
    wxLogDebug("Speed of sound %f m/s in water at temperature %f celcius", speed, temperature);
    std::vector<line_observation> observations;
    try {
        observations = observe_lines(lines, speed / 1540.0);
    } catch (const std::bad_alloc&) {
        wxLogError("plane_solve: Failed to malloc data array.");
        return false;
    }
    res->cal_message_1->write(wxString::Format("Calibrated with %li frames.", static_cast<long>(observations.size())));

    for (int pair = 0; pair < trial_count / 2; ++pair) {
        std::uint64_t now = 0;
        if (program_clock)
            program_clock->hundred_ns_time(now);
        // One seed per pair: the same sequence supplies the random start and stage 2's starting
        // values for both trials.
        random.seed(static_cast<std::uint32_t>(now & 0xFFFFu));
        double start[5];
        random_start(start);
        double plane_angles[2];
        trials[2 * pair] = run_trial(observations, start, plane_angles);
        // A first trial without a result has no calibration to mirror: the second starts afresh.
        if (trials[2 * pair].rms != -1.0)
            mirrored_start(trials[2 * pair], plane_angles, start);
        else
            random_start(start);
        trials[2 * pair + 1] = run_trial(observations, start, plane_angles);
    }

    double best = 1e10;
    chosen = 0;
    for (int k = 0; k < trial_count; ++k) {
        // The strict comparison keeps the earlier of two equal trials and passes over a NaN
        // residual.
        if (trials[k].rms != -1.0 && trials[k].rms < best) {
            chosen = k;
            best = trials[k].rms;
        }
    }
    if (best < 1e10) {
        res->cal_message_3->write_no_changeprocs(wxString::Format("RMS error = %f cm", best));
        valid = true;
    } else {
        // With no accepted trial chosen is still 0, so the first trial's info picks the message.
        res->cal_message_3->write_no_changeprocs(trials[chosen].info == 4 ? "Convergence too weak." : "Failed to converge.");
    }
    base_res_t::make_pending_writes_happen();
    return valid;
}

void plane_solve::apply_plane_solution() const
{
    if (!valid)
        return;
    const plane_trial& t = trials[chosen];
    res->cal_plane_a->write_no_changeprocs(t.plane_a);
    res->cal_plane_b->write_no_changeprocs(t.plane_b);
    res->cal_plane_c->write_no_changeprocs(t.plane_c);
    res->cal_plane_d->write_no_changeprocs(t.plane_d);
    res->cal_plane_valid->write_no_changeprocs(true);
    // The scales stored by the solve go with the pose, because the fitted translation and angles
    // hold only for them.
    const double pose[6] = {t.x_trans, t.y_trans, t.z_trans, t.azimuth, t.elevation, t.roll};
    queue_probe_calibration(x_scale, y_scale, pose);
    base_res_t::make_pending_writes_happen();
}
