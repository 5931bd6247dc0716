// A manual program clock, the resource record and a simulated tracker on a pseudo-terminal:
// what the tracker tests share.
#pragma once

#include "platform/simulated_tracker_line.h"
#include "positions/serial.h"
#include "resources/pose_t.h"
#include "resources/manual_tick_source.h"
#include "looked_at_clock.h"
#include "resources/resource_record.h"
#include "resources/timestamp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>

#include <poll.h>

inline constexpr std::uint64_t clock_start = 1'000'000'000;
inline constexpr std::uint64_t one_ms = 10'000;

// A path every sensor follows, each shifted by its index, moving steadily so that a
// sample taken at the wrong time shows.
inline simulated_pose moving_path(int sensor, std::uint64_t ticks)
{
    const double s = static_cast<double>(ticks - clock_start) / 10'000'000.0;
    simulated_pose p;
    p.x = 5.0 + 10.0 * std::sin(s) + 3.0 * sensor;
    p.y = -8.0 + 20.0 * s - 2.0 * sensor;
    p.z = 12.0 + sensor;
    p.azimuth = 30.0 * std::sin(0.5 * s) + 10.0 * sensor;
    p.elevation = -20.0 + 15.0 * s;
    p.roll = 45.0 - 25.0 * s + 5.0 * sensor;
    return p;
}

// The clock the program and the simulated tracker run on.
enum class line_clock { manual, real };

class tracker_line_test : public testing::Test {
protected:
    // A manual clock makes every time exact, but the line carries a reply only as the clock is
    // moved on. Tests that judge no times and exchange many replies (camera pictures, status
    // reports) run on the real clock, on which the line carries bytes at its speed by itself.
    explicit tracker_line_test(line_clock kind = line_clock::manual) : kind(kind) {}

    void SetUp() override
    {
        if (kind == line_clock::real) {
            program_clock = new timestamp;
        } else {
            auto source = std::make_unique<looked_at_clock>(clock_start);
            clock = &source->manual();
            watched_clock = source.get();
            program_clock = new timestamp(std::move(source));
        }
        res = new resource_record;
    }
    void TearDown() override
    {
        line.reset();
        delete res;
        res = nullptr;
        delete program_clock;
        program_clock = nullptr;
    }

    simulated_tracker_line& start(simulated_tracker_config config, simulated_tracker_path path = moving_path)
    {
        simulated = config;
        if (kind == line_clock::real) {
            // The path starts now, as it starts at the manual clock's start.
            path = [path, origin = now()](int sensor, std::uint64_t ticks) {
                return path(sensor, ticks - origin + clock_start);
            };
        }
        line = std::make_unique<simulated_tracker_line>(make_tracker_simulator(config, std::move(path)),
                                                        [this] { return now(); });
        EXPECT_TRUE(line->ok());
        return *line;
    }

    simulated_tracker_line& start(simulated_tracker_model model)
    {
        simulated_tracker_config config;
        config.model = model;
        return start(config);
    }

    // What the tracker has received, once it has taken in all the program sent on `port`
    // (the device thread takes bytes in its own time).
    std::string received(const serial_t& port) const
    {
        line->wait_until_heard(port.bytes_written, 2000);
        const auto bytes = line->received();
        return {bytes.begin(), bytes.end()};
    }

    // Waits (real time, for the device thread) until input is there on the descriptor.
    static bool input_arrives(int fd)
    {
        pollfd input{fd, POLLIN, 0};
        return ::poll(&input, 1, 2000) > 0;
    }

    // The simulated device and the test read the manual clock itself: only the program's own
    // threads count as looking at it.
    std::uint64_t now() const
    {
        if (clock)
            return clock->now();
        std::uint64_t ticks = 0;
        program_clock->hundred_ns_time(ticks);
        return ticks;
    }
    // When the simulated tracker measured the frame it answers a request arriving at `request` with.
    std::uint64_t measured_for(std::uint64_t request) const { return simulated_frame_time(simulated, request); }

    simulated_tracker_config simulated;

    line_clock kind;
    // The manual clock; null on the real clock.
    manual_tick_source* clock = nullptr;
    // The program clock over it, which counts the program's threads' looks; null on the real clock.
    looked_at_clock* watched_clock = nullptr;
    std::unique_ptr<simulated_tracker_line> line;
};

// The rotation of azimuth, elevation and roll (degrees): turns about z, then y, then x.
inline std::array<std::array<double, 3>, 3> rotation_of(double azimuth, double elevation, double roll)
{
    const double to_radians = std::acos(-1.0) / 180.0;
    const double ca = std::cos(azimuth * to_radians), sa = std::sin(azimuth * to_radians);
    const double ce = std::cos(elevation * to_radians), se = std::sin(elevation * to_radians);
    const double cr = std::cos(roll * to_radians), sr = std::sin(roll * to_radians);
    return {{{ca * ce, ca * se * sr - sa * cr, ca * se * cr + sa * sr},
             {sa * ce, sa * se * sr + ca * cr, sa * se * cr - ca * sr},
             {-se, ce * sr, ce * cr}}};
}

// The angle (degrees) of the rotation that takes one orientation to the other. Angles are judged
// so, not one by one: near 90 degrees of elevation azimuth and roll trade off, and (a, e, r) and
// (a + 180, 180 - e, r + 180) name the same orientation.
inline double rotation_between(double azimuth1, double elevation1, double roll1, double azimuth2, double elevation2,
                               double roll2)
{
    const auto a = rotation_of(azimuth1, elevation1, roll1);
    const auto b = rotation_of(azimuth2, elevation2, roll2);
    // The turn a^T b: its cosine from the trace, its sine from the skew part (precise near 0).
    std::array<std::array<double, 3>, 3> turn{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                turn[i][j] += a[k][i] * b[k][j];
    const double cosine = (turn[0][0] + turn[1][1] + turn[2][2] - 1.0) / 2.0;
    const double sine = std::hypot(turn[2][1] - turn[1][2], turn[0][2] - turn[2][0], turn[1][0] - turn[0][1]) / 2.0;
    return std::atan2(sine, cosine) * 180.0 / std::acos(-1.0);
}

inline void expect_pose_near(const pose_t& got, const simulated_pose& want, double cm, double degrees)
{
    EXPECT_NEAR(got.x, want.x, cm);
    EXPECT_NEAR(got.y, want.y, cm);
    EXPECT_NEAR(got.z, want.z, cm);
    EXPECT_LE(rotation_between(got.azimuth, got.elevation, got.roll, want.azimuth, want.elevation, want.roll), degrees)
        << "orientation " << got.azimuth << ", " << got.elevation << ", " << got.roll << " against " << want.azimuth
        << ", " << want.elevation << ", " << want.roll;
}
