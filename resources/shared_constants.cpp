/*
 * Fixed tables of display text, looked up by position, so an entry's place is its meaning and
 * reordering one relabels whatever number points at it. The sizes are fixed by the declarations: a
 * surplus entry does not compile, while a missing one leaves a null pointer at the end.
 */
#include "resources/shared_constants.h"

// Index 11 has to keep its entry although no resource uses it: without it the last name would move
// from 12 to 11.
const std::array<const wchar_t*, parameter_group_count> parameter_group_names = {
    L"Image or position data",
    L"Landmark data",
    L"Object data",
    L"Image parameters",
    L"Position parameters",
    L"Calibration parameters",
    L"RF related parameters",
    L"DICOM or thickness related parameters",
    L"Strain related parameters",
    L"Multiple sweep parameters",
    L"Probe motor parameters",
    L"Zaber gantry parameters",
    L"Miscellaneous parameters",
};

const std::array<const wchar_t*, 3> spine_landmark_names = {L"Left Lamina", L"Spinous Process", L"Right Lamina"};

const std::array<const wchar_t*, 3> spine_side_names = {L"Left Lower", L"Central Upper", L"Right Lower"};

// C3 to C7 are 0 to 4, T1 to T12 are 5 to 16, L1 to L5 are 17 to 21.
const std::array<const wchar_t*, 22> vertebra_labels = {
    L"C3", L"C4", L"C5", L"C6", L"C7", L"T1", L"T2", L"T3", L"T4", L"T5", L"T6",
    L"T7", L"T8", L"T9", L"T10", L"T11", L"T12", L"L1", L"L2", L"L3", L"L4", L"L5",
};

const std::array<const wchar_t*, 7> colour_map_names = {
    L"Pink-yellow-green-blue",
    L"Divergent warm-cool",
    L"Divergent tan-blue",
    L"Diverging red-yellow-blue",
    L"Diverging orange-green",
    L"Cubic yellow-purple",
    L"Cubic red-green-purple",
};

const std::array<const wchar_t*, 7> gl_font_names = {
    L"Fixed 9 x 15", L"Fixed 8 x 13", L"Times Roman 10", L"Times Roman 24",
    L"Helvetica 10", L"Helvetica 12", L"Helvetica 18",
};
