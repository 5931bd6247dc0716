/*
 * Finds where the pointer's tip sits relative to its sensor, from readings taken while the tip
 * rests on one point. Readings that pass the usability test reach fit_pointer_tip as transforms,
 * and it hands them to a least-squares driver with fcn_pointer_tip supplying the residuals. The
 * fitted tip can then be shifted by the Tavelin offset before the message functions word the
 * outcome. Lengths stay in cm throughout and become mm only in the message text.
 */
#include "calibration/pointer_tip.h"

#include "calibration/finite_pose.h"
#include "positions/position_source_types.h"
#include "resources/qv_lmder.h"
#include "resources/resource_record.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double tolerance = 0.0001;

} // namespace

bool usable_pointer_reading(const pos_stat_t& reading)
{
    // The null test has to come before the pose is dereferenced for the finiteness test.
    return reading.status != pos_not_seen && reading.pose.pose() && finite_pose(*reading.pose.pose());
}

point3 pointer_tip_offset()
{
    if (res->pointer_source->read() == sensor_pointer_only)
        return {res->pointcal_xtrans->read(), res->pointcal_ytrans->read(), res->pointcal_ztrans->read()};
    return {res->pointer_xtrans->read(), res->pointer_ytrans->read(), res->pointer_ztrans->read()};
}

point3 pointer_tip_position(const pose_t& pose, const point3& offset)
{
    return mtx_transform_point(mtx_from_pose_f(pose), offset);
}

int fcn_pointer_tip(void* readings, int m, int, const double* x, double* fvec, int)
{
    const auto& transforms = *static_cast<const std::vector<mtx>*>(readings);
    const point3 offset{x[0], x[1], x[2]};
    const point3 pivot{x[3], x[4], x[5]};
    // Keeps the loop inside the vector should m imply more readings than it holds.
    const int count = std::min<int>(m / 3, static_cast<int>(transforms.size()));
    for (int k = 0; k < count; ++k) {
        const point3 w = mtx_transform_point(transforms[static_cast<std::size_t>(k)], offset);
        fvec[3 * k] = w.x - pivot.x;
        fvec[3 * k + 1] = w.y - pivot.y;
        fvec[3 * k + 2] = w.z - pivot.z;
    }
    return 0;
}

pointer_tip_fit fit_pointer_tip(const std::vector<mtx>& readings)
{
    pointer_tip_fit fit;
    fit.readings = static_cast<int>(readings.size());
    // Six unknowns need at least six residuals, and four readings give twelve. With fewer, the fit
    // goes back with status 0, which does not count as converged.
    if (readings.size() < 4)
        return fit;
    const int m = 3 * fit.readings;
    std::vector<double> fvec(static_cast<std::size_t>(m));
    // The tip offset and the pivot together, every reading alike: no reading is the reference.
    double x[6] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
    // The cast only suits the driver's void pointer; the residual function reads the transforms as
    // const.
    qv_lmdif(fcn_pointer_tip, const_cast<std::vector<mtx>*>(&readings), m, 6, x, fvec.data(), tolerance, fit.status,
             nullptr);
    fit.tip = {x[0], x[1], x[2]};
    double sum = 0.0;
    for (double r : fvec)
        sum += r * r;
    // Divides by the readings, not by their 3 x readings components, so the result is a distance:
    // four readings each 0.3 cm from the pivot sum to 0.36, and sqrt(0.36 / 4) is 0.3 cm.
    fit.rms = std::sqrt(sum / fit.readings);
    return fit;
}

point3 with_tavelin_offset(const point3& tip, std::int32_t position_source)
{
    point3 shifted = tip;
    if (position_source == sensor_bird)
        shifted.x += 2.2;
    else
        shifted.z += 1.95;
    return shifted;
}

wxString pointer_fit_message(const pointer_tip_fit& fit, const point3& shown)
{
    if (!fit.converged())
        return "No new calibration\nPoints failed to converge";
    // Written as a negation so that a NaN error is refused too. An error of exactly 0.5 cm is also
    // refused and reads 5.00mm.
    if (!(fit.rms < pointer_tip_fit::rms_limit))
        return wxString::Format("No new calibration\nRMS error %.2fmm is too large", 10.0 * fit.rms);
    return wxString::Format("Calibration: (%7.2lf, %7.2lf, %7.2lf) mm\nRMS error %.2fmm, from %4i values\n%s",
                            10.0 * shown.x, 10.0 * shown.y, 10.0 * shown.z, 10.0 * fit.rms, fit.readings,
                            fit.status == 4 ? "Weak convergence" : "Good convergence");
}

wxString pointer_sensor_text(std::int32_t pointer_source)
{
    switch (pointer_source) {
    case sensor_fastrak: return "Detected Fastrak pointer sensor";
    case sensor_bird: return "Detected Bird or Star pointer sensor";
    case sensor_polaris: return "Detected Polaris pointer sensor";
    case sensor_liberty: return "Detected Liberty/Patriot pointer sensor";
    case sensor_pointer_only: return "Detected Tavelin pointer sensor";
    case sensor_optitrack: return "Detected Optitrack pointer sensor";
    default: return "No pointer sensor available";
    }
}
