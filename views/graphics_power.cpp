/*
 * Chooses between the two power constants by a Windows system metric; on other platforms the
 * normal constant is the result.
 */
#include "views/graphics_power.h"

#ifdef _WIN32
#include <windows.h>
#endif

std::int32_t graphics_power_for(bool slow_machine)
{
    return slow_machine ? slow_machine_graphics_power : normal_graphics_power;
}

bool system_reports_slow_machine()
{
#ifdef _WIN32
    return GetSystemMetrics(SM_SLOWMACHINE) != 0;
#else
    return false;
#endif
}

std::int32_t default_graphics_power()
{
    return graphics_power_for(system_reports_slow_machine());
}
