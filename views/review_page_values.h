#pragma once
// What the review view's tools and overlays read of the Spine and Fit shape model task pages:
// the pages write these as their controls change. One set for the program.
#include <wx/string.h>

struct review_page_values {
    wxString undefined_landmarks = "none";  // beside "Undefined landmarks:"; "none" when none waits
    int spine_pick_part = -1;               // 0 .. 2, -1 none
    int spine_pick_vertebra = -1;           // 0 .. 21 (C3 .. L5), or -1
    int display_compounding = 0;            // the "Display compounding:" slider, 0 .. 50
    int search_range = 0;                   // the "Search range (x0.1 mm):" slider
};

inline review_page_values page_values;
