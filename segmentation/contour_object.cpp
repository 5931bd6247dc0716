#include "segmentation/contour_object.h"

void contour_object::reset_to_empty()
{
    frames.clear();
    frames.shrink_to_fit();
    opacity = 1.0;
    visible = true;
}
