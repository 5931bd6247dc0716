#pragma once
// The tracked pointer's tip: which readings can be used, where a reading puts the tip, and the
// tip offset found by pivoting the pointer about one point (every reading then puts the tip on
// the same point of the world).
#include "positions/pos_stat.h"
#include "resources/mtx.h"

#include <wx/string.h>

#include <vector>

// A reading is usable when the pointer was seen and its pose is present and finite.
bool usable_pointer_reading(const pos_stat_t& reading);

// The tip offset (cm, pointer sensor's frame) in force: the Tavelin pointer's own calibration
// when it is the pointer source, else the ordinary pointer's.
point3 pointer_tip_offset();

// Where a pose puts a tip offset, in tracker coordinates (cm).
point3 pointer_tip_position(const pose_t& pose, const point3& offset);

struct pointer_tip_fit {
    static constexpr double rms_limit = 0.5;  // cm: fits at or above it are rejected

    int status = 0;    // the least-squares driver's outcome: 1 to 4 converged
    point3 tip;        // cm, pointer sensor's frame
    double rms = 0.0;  // cm: root mean square distance of the tip positions from the fitted pivot
    int readings = 0;

    bool converged() const { return status >= 1 && status <= 4; }
    bool accepted() const { return converged() && rms < rms_limit; }
};

// Fits the tip offset and the pivot jointly to readings pivoted about one point, from a zero
// start; at least four transforms (mtx_from_pose_f of each reading), each built once by the caller.
pointer_tip_fit fit_pointer_tip(const std::vector<mtx>& readings);

// The least-squares residuals over the tip offset x[0..2] and the pivot x[3..5] (cm, tracker
// coordinates): for every reading, its tip position less the pivot, component by component.
int fcn_pointer_tip(void* readings, int m, int n, const double* x, double* fvec, int iflag);

// The Tavelin pointer's tip lies beyond its fitted offset: 2.2 cm along x on a Bird or Star
// tracker, else 1.95 cm along z.
point3 with_tavelin_offset(const point3& tip, std::int32_t position_source);

// What the pages say of the pointer source: "No pointer sensor available" or the tracker found.
wxString pointer_sensor_text(std::int32_t pointer_source);

// The status text after a fit; `shown` is the tip as it will be stored.
wxString pointer_fit_message(const pointer_tip_fit& fit, const point3& shown);
