#pragma once
// The Spine page's measurement: from the spine landmarks, the trunk's frame of reference,
// each vertebra's rotations and offsets, and the Cobb angle with its end vertebrae.
#include "app/spine_reference.h"

#include <wx/string.h>

#include <array>
#include <optional>
#include <utility>

struct landmarks;

// Positions in cm. References by part: 0 left lower, 1 central upper, 2 right lower.
// Vertebra parts: 0 left lamina, 1 spinous process, 2 right lamina.
struct spine_landmark_set {
    std::array<std::optional<point3>, 3> references;
    std::array<std::array<std::optional<point3>, 3>, spine_vertebra_count> vertebrae;

    bool complete(int vertebra) const;
};
spine_landmark_set gather_spine_landmarks(landmarks& list);

struct spine_texts {
    wxString lateral;
    wxString axial;
    std::optional<wxString> cobb;  // none: the Cobb text is left as it was
};

// Recomputes `reference` and `table` from the landmarks. `selected_rows` are the two whole
// table rows selected, in the order the table reports them, when exactly two are. While no
// frame of reference can be found the table turns to zeros and the Cobb angle is left alone.
spine_texts measure_spine(const spine_landmark_set& marks, std::optional<std::pair<int, int>> selected_rows,
                          spine_reference& reference, vertebra_measures& table);
