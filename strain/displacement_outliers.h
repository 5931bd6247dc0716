// A window can measure a displacement off by a good part of a period with a fair weight, where
// its echoes hold little but noise or its samples straddle tissues that move apart. Along its
// column it stands out from the line through its neighbours, which stand out the other way
// by half as much, and the strains taken on either side of it come out one high and one low:
// where the tissue strains little, as in a stiff inclusion, several times the strain around
// them. A change of strain between tissues bends the column at one window only, its
// neighbours on the line, and is kept.
#pragma once

#include "strain/strain_volume.h"

// Takes the weight from every such window among windows weighted above `floor`: standing out
// by more than six robust standard deviations of the grid's own departures from the line, the
// deviation raised by a degree of the carrier's phase, as the normalised median test of
// particle image velocimetry (Westerweel and Scarano) adds its noise level: in a still region
// the departures are all but 0, and a window off by a millionth of a sample would stand out.
// `half_period` is half a carrier period in the displacement's units.
void mask_displacement_outliers(const volume_grid& g, const float* displacement, float* weight, float floor,
                                float half_period);
