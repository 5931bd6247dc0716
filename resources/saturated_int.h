#pragma once
// Doubles measured or reported from outside become pixel counts and rows: a value past the
// 32-bit range is held at its end instead of converting with undefined behaviour; NaN gives 0.
#include <cmath>
#include <cstdint>
#include <limits>

inline std::int32_t saturated_int32(double value)
{
    if (std::isnan(value))
        return 0;
    constexpr double lowest = std::numeric_limits<std::int32_t>::min();
    constexpr double highest = std::numeric_limits<std::int32_t>::max();
    if (value <= lowest)
        return std::numeric_limits<std::int32_t>::min();
    if (value >= highest)
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(value);
}

// A stored fraction as the nearest whole percentage (halves upwards), as percentage sliders show it.
inline std::int32_t nearest_percent(double fraction)
{
    return saturated_int32(100.0 * fraction + 0.5);
}
