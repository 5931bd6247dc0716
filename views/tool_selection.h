#pragma once
// The mouse tool of the toolbar's radio group (RES_TOOL): the tool's id minus 7722.
#include <cstdint>

enum tool_selection_t : std::int32_t {
    tool_drag = 0,
    tool_select = 1,
    tool_mark = 2,
    tool_draw = 3,
    tool_measure = 4,
    tool_erase = 5,
    tool_drag_zoom = 6,
    // 7 and 8 are valid values without a toolbar button: no tool.
};
