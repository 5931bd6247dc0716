/*
 * Scales one spacing by end area over fall, so areas 4 then 12 at spacing 1 give 0.5.
 */
#include "segmentation/end_cap.h"

#include <cmath>

double end_cap_length(double end_area, double next_area, double spacing)
{
    if (!(end_area > 0) || !(spacing > 0) || !std::isfinite(spacing))
        return 0;
    const double fall = next_area - end_area;  // over one spacing, towards the end
    if (!(fall > end_area))
        return spacing;
    return spacing * end_area / fall;
}
