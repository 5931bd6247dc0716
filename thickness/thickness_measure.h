#pragma once
// The one measurement call the views make before the thickness subsystem is linked: a
// measurement on frame -1 clears what the object holds. Header only.
#include "thickness/thickness.h"

inline void clear_thickness_measurement(thickness& measurement)
{
    measurement.valid = false;
    measurement.fit_ok = false;
    measurement.n_lines = 0;
    measurement.n_samples = 0;
    measurement.frame = -1;
    measurement.profile.clear();
    measurement.model.clear();
    measurement.weights.clear();
    measurement.residual.clear();
}
