/*
 * Gives a circling probe pose computed from the tick count alone, two ways to hold the calling
 * thread until a steady-clock deadline, and a nearest-rank percentile.
 */
#include "busy_gui_thread.h"

#include "resources/resource_record.h"

#include <algorithm>
#include <chrono>
#include <cmath>

simulated_pose circle_path(std::int64_t ticks)
{
    constexpr double radius_cm = 5.0;
    constexpr double speed_cm_per_s = 30.0;
    // Ticks are 100 ns: 10,000,000 of them give 1 s * 30 / 5 = 6 rad, just under one lap.
    const double angle = static_cast<double>(ticks) / 1e7 * speed_cm_per_s / radius_cm;
    simulated_pose p;
    p.x = radius_cm * std::cos(angle);
    p.y = radius_cm * std::sin(angle);
    p.z = 10.0 + std::sin(0.5 * angle);
    p.azimuth = 20.0 * std::sin(0.3 * angle);
    p.elevation = 10.0;
    p.roll = 5.0;
    return p;
}

void paint_for(double ms)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(static_cast<long>(ms * 1000));
    // Volatile, so the optimizer cannot drop the square roots.
    volatile double sink = 0;
    while (std::chrono::steady_clock::now() < until)
        for (int i = 0; i < 1000; ++i)
            sink = sink + std::sqrt(static_cast<double>(i));
}

void idle_between_paints()
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(2);
    while (std::chrono::steady_clock::now() < until)
        res->idle_event->write();
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    // A rank from 1 turned into an index: 5 values at 0.5 give ceil(2.5) - 1 = 2, the middle one.
    const auto at = static_cast<std::size_t>(std::ceil(p * static_cast<double>(values.size()))) - 1;
    return values[std::min(at, values.size() - 1)];
}
