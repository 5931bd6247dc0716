#pragma once
// Probe calibration from a plane phantom: every accepted line lies in one plane of the bath.
// Three least-squares stages fit the line directions (five angles), then the plane's distance
// and the calibration translation, then all nine together; fifty trials (twenty-five random
// starts and their left-right mirrored starts) keep the one of smallest RMS residual.
#include "calibration/calib_internals.h"
#include "calibration/calibration_random.h"

#include <vector>

// One accepted line: its end points in pixels (rows times the speed-of-sound factor), its
// direction, and the probe pose [R | p] of its frame, row by row.
struct line_observation {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0, dx = 0, dy = 0;
    double pose[3][4] = {};
};

struct plane_trial {
    double plane_a = 0, plane_b = 0, plane_c = 0, plane_d = 0;
    double x_trans = 0, y_trans = 0, z_trans = 0;
    double azimuth = 0, elevation = 0, roll = 0;  // degrees
    double rms = -1.0;                            // cm; -1 when the trial gave no result
    int info = 0;
};

class plane_solve {
public:
    static constexpr int trial_count = 50;

    // Solves from the accepted lines; writes RES_CAL_MESSAGE_1 and RES_CAL_MESSAGE_3 and
    // returns whether a trial was accepted.
    bool run_plane_solve(const std::vector<calib_line_status>& lines, double x_scale, double y_scale);
    // Writes the chosen trial and the scales into the probe calibration in one commit; nothing
    // when no solve succeeded.
    void apply_plane_solution() const;

    static double wrap_angle(double radians);
    // Plane a, b, c, d of distance d and angles t1, t2: the unit normal and d.
    static void plane_coefficients(double d, double t1, double t2, double out[4]);
    // Wraps all three and folds the elevation into -pi/2 .. pi/2.
    static void canonical_angles(double& azimuth, double& elevation, double& roll);

    // The stages; m is the number of residuals. Parameters in radians and centimetres.
    void stage1(int m, const line_observation* lines, double params[5], double& rms, int& info) const;
    void stage2(int m, const line_observation* lines, const double angles[5], double out[4], double& rms,
                int& info);
    void stage3(int m, const line_observation* lines, const double in[9], double out[9], double& rms,
                int& info) const;

    double x_scale = 0.0;
    double y_scale = 0.0;
    bool valid = false;
    plane_trial trials[trial_count];
    int chosen = 0;

private:
    // Stages 1 to 3 from a start (t1, t2, az, el, roll); `plane_angles` receives stage 1's plane angles.
    plane_trial run_trial(const std::vector<line_observation>& lines, const double start[5], double plane_angles[2]);
    void random_start(double start[5]);
    // The start of the left-right mirror image of an accepted trial.
    void mirrored_start(const plane_trial& trial, const double plane_angles[2], double start[5]) const;

    calibration_random random;
};

// The target functions of the stages, for the least-squares driver and for tests.
struct plane_stage_data {
    const line_observation* lines = nullptr;
    double x_scale = 0.0;
    double y_scale = 0.0;
    const double* held_angles = nullptr;  // stage 2: t1, t2, az, el, roll
};
int fcnp1(void* data, int m, int n, const double* x, double* fvec, double* fjac, int ldfjac, int iflag);
int fcnp2(void* data, int m, int n, const double* x, double* fvec, double* fjac, int ldfjac, int iflag);
int fcnp3(void* data, int m, int n, const double* x, double* fvec, double* fjac, int ldfjac, int iflag);

// The line observations of accepted lines: rows scaled by `sound_speed_factor`; lines without a pose are left out.
std::vector<line_observation> observe_lines(const std::vector<calib_line_status>& lines, double sound_speed_factor);
