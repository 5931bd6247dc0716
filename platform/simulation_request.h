#pragma once
// Simulated devices are offered only when the QUORVANE_SIMULATE environment
// variable names them, so users never meet one by accident.
#include <string_view>

// True when QUORVANE_SIMULATE (a comma-separated list, blanks ignored) holds device.
bool simulation_requested(std::string_view device);
