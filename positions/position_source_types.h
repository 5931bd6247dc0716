#pragma once
// Enumerations of the position-source settings, each held by its resource as a 32-bit
// integer: the tracker found (RES_POSITION_SOURCE, RES_POINTER_SOURCE), the kind to probe
// for (RES_POS_DETECT) and the Polaris tool ports (RES_POLARIS_PORT, RES_POLARIS_POINTER).
#include <cstdint>

enum sensor_t : std::int32_t {
    sensor_none = 0,
    sensor_fastrak = 1,
    sensor_bird = 2,          // Bird family or Star
    sensor_polaris = 3,
    sensor_liberty = 4,       // Liberty or Patriot
    sensor_pointer_only = 5,
    sensor_optitrack = 6,
};

// Written to templates as the keywords AUTO, FASTRAK, PATRIOT, FLOCK, MINI, LASER,
// POLARIS, OPTITRACK and STAR, in this order.
enum pos_detect_t : std::int32_t {
    pos_detect_auto = 0,
    pos_detect_fastrak = 1,
    pos_detect_patriot = 2,
    pos_detect_flock = 3,
    pos_detect_mini = 4,
    pos_detect_laser = 5,
    pos_detect_polaris = 6,
    pos_detect_optitrack = 7,
    pos_detect_star = 8,
};

// The tool choice of every tracker with several sensors or bodies: 0 automatic, 1 to 3
// tools 1 to 3, 4 to 9 one of the first three tools relative to another, 10 to 16 tools 4
// to 10.
enum polaris_port_t : std::int32_t {
    polaris_port_auto = 0,
    polaris_port_tool_1 = 1,
    polaris_port_tool_2 = 2,
    polaris_port_tool_3 = 3,
    polaris_port_1_relative_to_2 = 4,
    polaris_port_1_relative_to_3 = 5,
    polaris_port_2_relative_to_1 = 6,
    polaris_port_2_relative_to_3 = 7,
    polaris_port_3_relative_to_1 = 8,
    polaris_port_3_relative_to_2 = 9,
    polaris_port_tool_4 = 10,
    polaris_port_tool_10 = 16,
};
