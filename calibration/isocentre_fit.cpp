/*
 * Finds a six-number pose by least squares: each attempt starts the driver from a random pose,
 * fcn_isocentre supplies the residuals, and isocentre_sides_hold decides whether the attempt
 * counts. That check is needed because the residuals hardly weigh position along an axis, so a
 * frame turned the wrong way can fit almost as well. The accepted pose then gives the RMS and the
 * isocentre's world position. Lengths stay in centimetres until the text functions multiply by
 * ten.
 */
#include "calibration/isocentre_fit.h"

#include "resources/qv_lmder.h"
#include "resources/resource_record.h"

#include <cmath>
#include <vector>

namespace {

constexpr double tolerance = 0.0001;

// Per direction: the axis it lies on (0 x, 1 y, 2 z) and its nominal place along it (cm).
struct direction_rule {
    int axis;
    double nominal;
};
// Indexed by direction number, so the order must match the buttons and labels. The side check
// reads the sign of each nominal place as well.
constexpr direction_rule rules[isocentre_directions] = {{2, -15.0}, {0, -20.0}, {1, 15.0}, {0, 20.0}, {2, 15.0}};

double coordinate(const point3& p, int axis)
{
    return axis == 0 ? p.x : axis == 1 ? p.y : p.z;
}

mtx pose_transform(const double* x)
{
    return mtx_from_pose(x[0], x[1], x[2], x[3], x[4], x[5]);
}

// The first two residuals in the order of the remaining axes, then the weighted third.
void direction_residuals(int direction, const point3& q, double* out)
{
    const direction_rule& rule = rules[direction];
    int k = 0;
    for (int axis = 0; axis < 3; ++axis)
        if (axis != rule.axis)
            out[k++] = coordinate(q, axis);
    // The division makes this a weak pull: a point 5 cm from its nominal place adds 0.005, no more
    // than 0.005 cm off the axis would.
    out[2] = (coordinate(q, rule.axis) - rule.nominal) / 1000.0;
}

} // namespace

int isocentre_points::count() const
{
    int n = 0;
    for (bool u : used)
        n += u ? 1 : 0;
    return n;
}

int fcn_isocentre(void* data, int m, int, const double* x, double* fvec, int)
{
    const auto& points = *static_cast<const isocentre_points*>(data);
    const mtx t = pose_transform(x);
    int k = 0;
    // Residuals are packed by used direction, not by number: with only direction 1 unused,
    // direction 2 fills slots 3 to 5. The test against m keeps the writes inside fvec.
    for (int d = 0; d < isocentre_directions && 3 * k + 2 < m; ++d) {
        if (!points.used[static_cast<std::size_t>(d)])
            continue;
        direction_residuals(d, mtx_transform_point(t, points.points[static_cast<std::size_t>(d)]), fvec + 3 * k);
        ++k;
    }
    return 0;
}

bool isocentre_sides_hold(const isocentre_points& points, const mtx& world_to_isocentre)
{
    for (int d = 0; d < isocentre_directions; ++d) {
        if (!points.used[static_cast<std::size_t>(d)])
            continue;
        const point3 q = mtx_transform_point(world_to_isocentre, points.points[static_cast<std::size_t>(d)]);
        const double along = coordinate(q, rules[d].axis);
        // A point at exactly zero passes for either sign.
        if (rules[d].nominal < 0.0 ? along > 0.0 : along < 0.0)
            return false;
    }
    return true;
}

isocentre_fit fit_isocentre(const isocentre_points& points, calibration_random& random)
{
    isocentre_fit fit;
    const int m = 3 * points.count();
    std::vector<double> fvec(static_cast<std::size_t>(std::max(m, 1)));
    double x[6] = {};
    // Each attempt overwrites x and the status, so after the loop both belong to the last attempt,
    // which is the accepted one if sides_found is set.
    for (int attempt = 0; attempt < isocentre_fit::attempts && !fit.sides_found; ++attempt) {
        for (int i = 0; i < 3; ++i)
            x[i] = random.unit() * 400.0 - 200.0;
        x[3] = random.unit() * 360.0 - 180.0;
        x[4] = random.unit() * 180.0 - 90.0;
        x[5] = random.unit() * 360.0 - 180.0;
        qv_lmdif(fcn_isocentre, const_cast<isocentre_points*>(&points), m, 6, x, fvec.data(), tolerance, fit.status,
                 nullptr);
        fit.sides_found = isocentre_sides_hold(points, pose_transform(x));
    }
    // On failure the pose, RMS and origin keep their zero defaults, so callers must test
    // converged() before using them.
    if (!fit.converged())
        return fit;
    std::copy(x, x + 6, fit.pose);
    fcn_isocentre(const_cast<isocentre_points*>(&points), m, 6, x, fvec.data(), 1);
    double off_axis = 0.0;
    for (int k = 0; k < m / 3; ++k)
        off_axis += fvec[3 * k] * fvec[3 * k] + fvec[3 * k + 1] * fvec[3 * k + 1];
    // Only the two off-axis residuals of each point count: five points 0.1 cm off in both give
    // sqrt(0.1 / 10) = 0.1 cm.
    fit.rms = std::sqrt(off_axis / (2.0 * points.count()));
    // The pose carries world into isocentre, so its inverse applied to zero gives the isocentre in
    // the world.
    fit.origin = mtx_transform_point(mtx_rigid_inverse(pose_transform(x)), point3{0.0, 0.0, 0.0});
    return fit;
}

wxString isocentre_fit_message(const isocentre_fit& fit)
{
    if (!fit.converged())
        return "No new calibration\nPoints failed to converge";
    // The three numbers are the pose's translation, not the world position held in origin.
    return wxString::Format("Calibration: (%7.2lf, %7.2lf, %7.2lf) mm\nRMS Error %.2lf mm\n%s", 10.0 * fit.pose[0],
                            10.0 * fit.pose[1], 10.0 * fit.pose[2], 10.0 * fit.rms,
                            fit.status == 4 ? "Weak convergence" : "Good convergence");
}

point3 isocentre_coordinates(const point3& world)
{
    const mtx frame = mtx_from_pose(res->isocentre_xtrans->read(), res->isocentre_ytrans->read(),
                                    res->isocentre_ztrans->read(), res->isocentre_azimuth->read(),
                                    res->isocentre_elevation->read(), res->isocentre_roll->read());
    return mtx_transform_point(frame, world);
}

wxString location_text(const point3& point)
{
    return wxString::Format("Location: (%7.2lf, %7.2lf, %7.2lf) mm", 10.0 * point.x, 10.0 * point.y, 10.0 * point.z);
}
