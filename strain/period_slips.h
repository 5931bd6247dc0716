// Along a column of tracked windows the displacement changes by the strain times the row
// spacing from one window to the next, far less than half a carrier period within the
// tracking's reach. A jump of about a period or more means the phase estimate slipped by a
// whole period on one side of it: a strain taken across the jump would be wildly wrong. Where
// such jumps crowd, as in an inclusion that moves unlike its surroundings, the tracking lost
// the region, and the strain filled in from around it is uncertain.
#pragma once

#include "strain/strain_volume.h"

#include <cstdint>

struct period_slips {
    std::int64_t beside_jumps = 0;  // windows that lost their weight
    std::int64_t lost = 0;          // windows with jumps crowding their neighbourhood
};

// Takes the weight from both windows of every such jump between windows weighted above
// `floor` (the others measured nothing trustworthy), so that no strain is taken across it, and
// counts the windows where jumps crowd; `expected_step` is the displacement's usual change
// from one row to the next.
period_slips mask_period_slips(const volume_grid& g, const float* displacement, float* weight, float floor,
                               float expected_step, float half_period);
