#pragma once
// Probe calibration from point targets: the pose of the image and its two pixel scales that
// carry every accepted image point onto the pointer tip seen at the same moment. A first stage
// fits the pose with both scales, a second the pose alone at the scales found; the fit is judged
// by its RMS error.
#include "calibration/calib_point.h"
#include "resources/mtx.h"

#include <wx/string.h>

#include <vector>

class point_solve {
public:
    // The RMS error (cm) from which a fit is refused.
    static constexpr double rms_limit = 0.2;

    // Fits `points`. `image_scale` is the known scale in cm per pixel, or 0 to fit both scales.
    // Writes RES_CAL_MESSAGE_1 and RES_CAL_MESSAGE_3 in one commit; returns `valid`.
    bool run_point_solve(const std::vector<calib_point>& points, double image_scale);
    // Writes a valid result into the probe calibration in one commit; nothing otherwise.
    void apply_point_solution() const;

    double x_scale = 0.0;
    double y_scale = 0.0;  // referred to 1540 m/s
    double x_trans = 0.0, y_trans = 0.0, z_trans = 0.0;  // cm
    double azimuth = 0.0, elevation = 0.0, roll = 0.0;   // degrees
    bool valid = false;
};

// One point as the residual functions see it: its probe transform built once per fit.
struct point_observation {
    double x = 0.0, y = 0.0, angle_radians = 0.0;
    point3 tip;
    mtx probe;
};

// What the residual functions read: the points and the scales in use.
struct point_fit_data {
    std::vector<point_observation> points;
    double x_scale = 0.0;
    double y_scale = 0.0;
};

// Points whose pose is missing or not finite are left out.
std::vector<point_observation> observe_points(const std::vector<calib_point>& points);

// Residuals for the least-squares driver: three per point, the in-plane errors along the
// image's x and y axes and the signed distance from the image plane. fcn6 fits the pose
// (cm, degrees) at the data's scales; fcn8 also the two scales, x[6] and x[7].
int point_solve_fcn6(void* data, int m, int n, const double* x, double* fvec, int iflag);
int point_solve_fcn8(void* data, int m, int n, const double* x, double* fvec, int iflag);

// The outcome of a fit from its final residuals (three per point, n points) and the driver's
// code: accepted below the RMS limit after convergence, with the two message texts.
struct point_fit_verdict {
    bool valid = false;
    wxString message_1, message_3;
};
point_fit_verdict judge_point_fit(const double* fvec, int n, int info);
