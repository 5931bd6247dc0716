#pragma once
// The isocentre frame from points touched with the pointer on its axes: the rigid transform
// from world coordinates into the frame that puts every point on its axis, on the side its
// direction names. Least squares from random starts; an attempt counts only when every point
// ends on its side.
#include "calibration/calibration_random.h"
#include "resources/mtx.h"

#include <wx/string.h>

#include <array>

// Directions 0 to 4: (0, 0, -z), (-x, 0, 0), (0, +y, 0), (+x, 0, 0), (0, 0, +z).
inline constexpr int isocentre_directions = 5;

struct isocentre_points {
    std::array<point3, isocentre_directions> points{};  // world, cm
    std::array<bool, isocentre_directions> used{};

    int count() const;
};

struct isocentre_fit {
    static constexpr int attempts = 100;

    bool sides_found = false;  // an attempt put every point on its side
    int status = 0;            // the least-squares driver's outcome of that attempt
    double pose[6] = {};       // x, y, z (cm), azimuth, elevation, roll (degrees): world into isocentre
    double rms = 0.0;          // cm, the points' distances from their axes
    point3 origin;             // the isocentre in world coordinates

    bool converged() const { return sides_found && status >= 1 && status <= 4; }
};

// At most `attempts` fits from starts drawn from `random`, which the caller seeds.
isocentre_fit fit_isocentre(const isocentre_points& points, calibration_random& random);

// Three residuals per used direction, in direction order: the point's two coordinates off its
// axis, and a thousandth of its distance from its nominal place along the axis.
int fcn_isocentre(void* points, int m, int n, const double* x, double* fvec, int iflag);

// Every used point, carried into the frame by `world_to_isocentre`, lies on its side.
bool isocentre_sides_hold(const isocentre_points& points, const mtx& world_to_isocentre);

// The result text of a fit.
wxString isocentre_fit_message(const isocentre_fit& fit);

// A world point in the stored isocentre frame (RES_ISOCENTRE_XTRANS ... RES_ISOCENTRE_ROLL;
// the world itself while none is stored).
point3 isocentre_coordinates(const point3& world);

// "Location: (x, y, z) mm" of a point in cm.
wxString location_text(const point3& point);
