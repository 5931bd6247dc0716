#pragma once
// The default graphics power of the views (RES_CPU_GRAPHICS_POWER): lower on a machine
// that the operating system reports as slow. It needs no colour map, so the resource
// record asks for it before any view exists.
#include <cstdint>

inline constexpr std::int32_t slow_machine_graphics_power = 10000;
inline constexpr std::int32_t normal_graphics_power = 49999;

// The power for a machine that is, or is not, reported slow.
std::int32_t graphics_power_for(bool slow_machine);
// Whether the operating system reports a slow machine; no system but Windows does.
bool system_reports_slow_machine();
// graphics_power_for(system_reports_slow_machine()).
std::int32_t default_graphics_power();
