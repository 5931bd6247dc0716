// Along a column of tracked windows the displacement changes by the strain times the row
// spacing from one window to the next, far less than half a carrier period within the
// tracking's reach. A change that differs from the expected one by about a period or more
// means the phase estimate slipped by whole periods there: the windows on one side of it lie
// whole periods off their true displacement. Their strain among themselves may look right,
// but any strain taken across the slip, and any displacement blended from both sides as the
// windows are moved onto the grid, is plainly wrong.
#pragma once

#include "strain/strain_volume.h"

#include <cstdint>

struct period_slips {
    std::int64_t slipped = 0;  // windows that lost their weight
};

// Counts, down each column of windows weighted above `floor` (the others measured nothing
// trustworthy), the periods the displacement slipped by from one window to the next against
// `expected_step` a row, and takes the weight from every window that lies a whole number of
// periods off the window nearest the seed row, where the tracking started, among those not
// far fainter than the typical window (a sixteenth of it; any window where all are): so the
// columns keep one displacement among them, as the windows are blended across columns and
// planes, and a faint window's phase, decorrelated, does not set it.
// Then, where the step a row from one kept window to the next changes by more than half a
// period, the window between the two steps loses its weight too: within the tracking's reach
// the strain changes by less than that even across an inclusion's edge, but a tissue
// straining beyond it by more than half a period a row from the frame's compression (a
// softer inclusion with windows far apart) wraps every step, so that no step tells a slip
// from the strain, and its steps jump by about a period from one window to the next. A
// window at the floor weight (its echoes decorrelated) takes no part in judging the others,
// but one lying more than half a period off the line between the kept windows either side
// slipped and loses its weight: faint as it is, the strain taken across it is shown. Last, a
// window below a sixteenth of the typical weight whose nearest weighted window above or below
// lost its weight here loses its own: it lies where the tissue strains beyond the reach and
// its echoes decorrelated, where a step of a whole period reads as none, so its agreeing with
// its column is chance (a soft core's faint windows 16 rows apart read as the background).
period_slips mask_period_slips(const volume_grid& g, const float* displacement, float* weight, float floor,
                               float expected_step, float half_period, int seed_row);
