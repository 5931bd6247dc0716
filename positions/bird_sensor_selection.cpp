/*
 * Turns tool setting numbers into zero-based sensor indices, by offsets and a pair table; a number
 * no branch takes leaves the index at its default.
 */
#include "positions/bird_sensor_selection.h"

namespace {

// Probe tools 4 to 9: one of the first three sensors relative to another.
constexpr int relative_pairs[6][2] = {{0, 1}, {0, 2}, {1, 0}, {1, 2}, {2, 0}, {2, 1}};

}  // namespace

tracker_tools bird_probe_sensors(int probe_tool)
{
    tracker_tools tools;
    if (probe_tool == 0 || probe_tool == 1)
        tools.probe = 0;
    else if (probe_tool == 2 || probe_tool == 3)
        tools.probe = probe_tool - 1;
    else if (probe_tool >= 4 && probe_tool <= 9) {
        // Tool 7 picks row 3, {1, 2}: sensor 1 measured against sensor 2.
        tools.probe = relative_pairs[probe_tool - 4][0];
        tools.reference = relative_pairs[probe_tool - 4][1];
    } else if (probe_tool >= 10 && probe_tool <= 16)
        tools.probe = probe_tool - 7;
    return tools;
}

tracker_tools bird_pointer_sensor(int pointer_tool)
{
    tracker_tools tools;
    if (pointer_tool >= 1 && pointer_tool <= 3)
        tools.pointer = pointer_tool - 1;
    else if (pointer_tool >= 10 && pointer_tool <= 16)
        tools.pointer = pointer_tool - 7;
    // Tool 3 names sensor 2 and is also the dedicated pointer; tools 10 to 16 give sensors 3 to 9.
    tools.dedicated_pointer = pointer_tool == 3;
    return tools;
}
