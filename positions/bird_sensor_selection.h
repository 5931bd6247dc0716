#pragma once
// Which trakSTAR sensors the tool settings name: the probe, the reference it is measured
// against and the pointer, each by sensor index (-1 none).
#include "positions/serial_tracker.h"

#include <optional>

// The sensors of probe tool and pointer tool (polaris_port_t values). `usable(i)` tells
// whether sensor i is powered; a named sensor that is not makes the selection fail.
template <typename Usable>
std::optional<tracker_tools> select_bird_sensors(int probe_tool, int pointer_tool, Usable usable);

// The probe and reference sensors of a probe tool; probe -1 for a value outside 0 to 16.
tracker_tools bird_probe_sensors(int probe_tool);
// The pointer sensor of a pointer tool (-1 none) and whether it is the dedicated pointer.
tracker_tools bird_pointer_sensor(int pointer_tool);

template <typename Usable>
std::optional<tracker_tools> select_bird_sensors(int probe_tool, int pointer_tool, Usable usable)
{
    tracker_tools tools = bird_probe_sensors(probe_tool);
    const tracker_tools pointer = bird_pointer_sensor(pointer_tool);
    tools.pointer = pointer.pointer;
    tools.dedicated_pointer = pointer.dedicated_pointer;
    for (int sensor : {tools.probe, tools.reference, tools.pointer})
        if (sensor >= 0 && !usable(sensor))
            return std::nullopt;
    if (tools.probe < 0)
        return std::nullopt;
    return tools;
}
