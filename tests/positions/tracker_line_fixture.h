// A manual program clock, the resource record and a simulated tracker on a pseudo-terminal:
// what the tracker tests share.
#pragma once

#include "platform/simulated_tracker_line.h"
#include "positions/serial.h"
#include "resources/pose_t.h"
#include "resources/manual_tick_source.h"
#include "resources/resource_record.h"
#include "resources/timestamp.h"

#include <gtest/gtest.h>

#include <algorithm>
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
            auto source = std::make_unique<manual_tick_source>(clock_start);
            clock = source.get();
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

    std::uint64_t now() const
    {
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
    std::unique_ptr<simulated_tracker_line> line;
};

// An angle's difference from another, wrapped into -180..180 degrees.
inline double angle_difference(double a, double b)
{
    return std::remainder(a - b, 360.0);
}

// Azimuth, elevation and roll name one orientation twice: (a, e, r) and (a + 180, 180 - e, r + 180).
// Near 90 degrees of elevation the device may report either, so the form nearer the truth is compared.
inline void expect_pose_near(const pose_t& got, const simulated_pose& want, double cm, double degrees)
{
    EXPECT_NEAR(got.x, want.x, cm);
    EXPECT_NEAR(got.y, want.y, cm);
    EXPECT_NEAR(got.z, want.z, cm);
    const double same[3] = {got.azimuth, got.elevation, got.roll};
    const double other[3] = {got.azimuth + 180.0, 180.0 - got.elevation, got.roll + 180.0};
    const double truth[3] = {want.azimuth, want.elevation, want.roll};
    const auto distance = [&](const double* form) {
        double largest = 0;
        for (int k = 0; k < 3; ++k)
            largest = std::max(largest, std::abs(angle_difference(form[k], truth[k])));
        return largest;
    };
    const double* form = distance(other) < distance(same) ? other : same;
    EXPECT_LE(std::abs(angle_difference(form[0], truth[0])), degrees) << "azimuth " << got.azimuth << " vs " << want.azimuth;
    EXPECT_LE(std::abs(angle_difference(form[1], truth[1])), degrees) << "elevation " << got.elevation << " vs " << want.elevation;
    EXPECT_LE(std::abs(angle_difference(form[2], truth[2])), degrees) << "roll " << got.roll << " vs " << want.roll;
}
