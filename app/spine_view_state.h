#pragma once
// What the Spine view page shows of the spine, kept in the main window by that page's change
// procedure for the 3-D view: its reference vertebrae and its axes. Nothing is valid until
// the page sets it.
#include "resources/point3.h"

struct spine_view_state {
    int first_reference = -1;  // vertebra 0 .. 21, -1 none
    int second_reference = -1;
    bool axes_valid = false;
    point3 origin;
    point3 axial, lateral, dorsal;
    point3 reference_point;
};
