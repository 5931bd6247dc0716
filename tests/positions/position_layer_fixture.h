// The position-sensor layer through the real serial port against simulated trackers (and the
// simulated Motive API), on a manual program clock, with listeners of its capture events: what
// the tests of the layer and of pairing its samples share.
#pragma once

#include "platform/simulated_motive.h"
#include "positions/pose_queue.h"
#include "positions/posinfo.h"

#include "capture_listeners.h"
#include "tracker_line_fixture.h"
#include "tests/support/sanitizer_build.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include <unistd.h>

struct layer_setup {
    simulated_tracker_config tracker;
    int kind = pos_detect_auto;
    int probe_tool = 0;
    int pointer_tool = 0;
    long temporal_calibration = 0;
    // Fast, so that a reply's time on the line stays far below a step of the clock.
    long speed = 921600;
    simulated_tracker_path path = moving_path;
};

// A tracker of `model`, found as `kind` at `speed`, with its probe on tool 1.
inline layer_setup probe_on_tool_1(simulated_tracker_model model, int kind, long speed, int polaris_frame_rate)
{
    layer_setup setup;
    setup.tracker.model = model;
    setup.tracker.polaris_frame_rate = polaris_frame_rate;
    setup.kind = kind;
    setup.probe_tool = 1;
    setup.speed = speed;
    return setup;
}

// Ticks a reply of `bytes` takes on the line at `baud`, ten bits a byte.
inline std::uint64_t on_the_line(unsigned bytes, long baud)
{
    return static_cast<std::uint64_t>(bytes) * 10 * 10'000'000 / static_cast<std::uint64_t>(baud);
}

inline std::size_t polaris_requests(const std::string& sent)
{
    std::size_t count = 0;
    for (std::size_t at = sent.find("TX 0801"); at != std::string::npos; at = sent.find("TX 0801", at + 1))
        ++count;
    return count;
}

// A magnetic tracker answers with its latest frame, measured up to one of its periods before it
// had the request; the program stamps half a period before. The pose must be one the path
// takes within `slack` of its stamp, and the nearest such moment within `slack`: compared with
// the path there.
inline void expect_pose_near_its_time(const pose_t& pose, std::uint64_t stamp, std::uint64_t slack,
                                      const simulated_tracker_path& path, int sensor, double cm, double degrees)
{
    std::uint64_t nearest = stamp;
    double least = 1e300;
    for (std::uint64_t t = stamp - slack; t <= stamp + slack; t += std::max<std::uint64_t>(slack / 200, 1)) {
        const simulated_pose p = path(sensor, t);
        const double d = std::hypot(pose.x - p.x, pose.y - p.y, pose.z - p.z);
        if (d < least) {
            least = d;
            nearest = t;
        }
    }
    expect_pose_near(pose, path(sensor, nearest), cm, degrees);
}

// Half the frame period of a device measuring `rate` times a second, and a little for the
// search's step; a millisecond for a device without a period.
inline std::uint64_t half_frame_at(double rate)
{
    return rate > 0 ? static_cast<std::uint64_t>(10'000'000.0 / rate / 2) + 2 * 10'000 : 10'000;
}

// Half the documented frame period of a simulated tracker, and a little for the search's step.
inline std::uint64_t half_frame(simulated_tracker_model model, int stations = 1)
{
    return half_frame_at(documented_measurement_rate(model, stations));
}

// A polled tracker of each family, at a speed it is often run at: the families whose polls the
// tests hold back or leave unanswered.
struct polled_tracker_case {
    const char* name;
    simulated_tracker_model model;
    int kind;
    long speed;
};

inline const polled_tracker_case polled_trackers[] = {
    {"fastrak_at_9600_baud", simulated_tracker_model::fastrak, pos_detect_auto, 9600},
    {"liberty", simulated_tracker_model::liberty, pos_detect_patriot, 115200},
    {"flock_at_9600_baud", simulated_tracker_model::flock, pos_detect_auto, 9600},
    {"trakstar", simulated_tracker_model::trakstar, pos_detect_star, 115200},
    {"polaris", simulated_tracker_model::polaris, pos_detect_polaris, 115200},
};

// A tracker whose replies the host hands over past the reader's half-second wait.
struct late_past_the_wait_case {
    const char* name;
    simulated_tracker_model model;
    int kind;
    long speed;
    int polaris_frame_rate = 0;
    // Replies in a row later than the wait: the request asked again is answered past its wait too.
    int past_the_wait = 1;
    // Polhemus: sensors answering each request, a record each.
    int stations = 1;
};

class position_layer : public tracker_line_test {
protected:
    void TearDown() override
    {
        probe_listener.reset();
        pointer_listener.reset();
        layer.reset();
        published_pose_queue().close();
        tracker_line_test::TearDown();
    }

    posinfo& make_layer(const layer_setup& setup, posinfo_hooks hooks = {})
    {
        start(setup.tracker, setup.path);
        res->serial_port->write(wxString(line->port_path()));
        res->pos_detect->write(static_cast<pos_detect_t>(setup.kind));
        res->polaris_port->write(static_cast<polaris_port_t>(setup.probe_tool));
        res->polaris_pointer->write(static_cast<polaris_port_t>(setup.pointer_tool));
        res->temp_calib->write(setup.temporal_calibration);
        res->serial_speed->write(setup.speed);
        hooks.wake = [this] { ++readings; };
        layer = std::make_unique<posinfo>(std::move(hooks));
        // The line carries the last bytes of the set-up.
        run_for(one_ms);
        // A Polhemus tracker's detection asks for a record itself; nobody listens yet.
        if (!probe_listener && !pointer_listener)
            detection_bytes = received(layer->port()).size();
        return *layer;
    }

    posinfo& make_layer(simulated_tracker_model model)
    {
        layer_setup setup;
        setup.tracker.model = model;
        return make_layer(setup);
    }

    void listen_to_probe() { probe_listener = std::make_unique<sample_listener>(res->position_capture_event); }
    void listen_to_pointer() { pointer_listener = std::make_unique<sample_listener>(res->pointer_capture_event); }

    // Point requests the tracker has had since it was found, once it has taken in all the
    // layer sent.
    std::size_t requests() const
    {
        const char request = layer->found() == sensor_bird ? 'B' : 'P';
        std::string sent = received(layer->port());
        if (layer->found() == sensor_polaris)
            return polaris_requests(sent);
        sent.erase(0, std::min(detection_bytes, sent.size()));
        return static_cast<std::size_t>(std::count(sent.begin(), sent.end(), request));
    }

    // What the test sees of the reader's and the device's work at the present time, once the
    // device has taken in all the reader wrote.
    struct line_activity {
        long readings = 0;
        std::uint64_t written = 0;
        // Answers still to leave the device, or bytes the reader has not taken yet: work still to
        // be done however quiet the line looks otherwise.
        bool busy = false;
        bool operator==(const line_activity&) const = default;
    };

    line_activity activity() const
    {
        line_activity seen{readings.load(), layer->port().bytes_written, false};
        if (line)
            line->wait_until_heard(seen.written - written_before_line, 2000);
        pollfd input{layer->port().descriptor(), POLLIN, 0};
        // A line hung up (the device pulled out) has nothing more to read.
        const bool unread = layer->port().is_open() && ::poll(&input, 1, 0) > 0 &&
                            (input.revents & (POLLHUP | POLLERR)) == 0;
        seen.busy = (line && line->answers_due()) || unread;
        return seen;
    }

    std::uint64_t clock_looks() const { return watched_clock ? watched_clock->looks() : 0; }

    // The reader thread and the device work in their own time: waits (real time) until both
    // have done all they can at the clock's present time. The reader looks at the clock each
    // time round its waits, and between one thing it does at a time and the next (taking a
    // reply's bytes, posting a reading, writing a request) it looks at most five times (seven
    // seen, with the test's own delay in seeing it): once it has looked `reader_looks` times
    // since the test last saw it or the device do anything, it is waiting for the clock.
    // Counted in looks, not in real time, a reader the machine holds off its core is waited
    // for. A line whose clock nobody looks at (no reader, or one that stopped) is quiet after a
    // while of real time.
    void settle()
    {
        constexpr std::uint64_t reader_looks = 10;
        // A thread woken by the clock may take a few milliseconds to run on a loaded machine, and
        // many more under the thread sanitizer, which slows every thread several times.
        constexpr auto unlooked = std::chrono::milliseconds(thread_sanitizer_build ? 30 : 15);
        const auto started = std::chrono::steady_clock::now();
        std::optional<line_activity> seen;
        std::uint64_t looks_at_change = 0;
        std::uint64_t last_looks = clock_looks();
        // When the clock was last looked at, or the line last seen to change.
        auto last_stir = started;
        while (std::chrono::steady_clock::now() - started < std::chrono::seconds(5)) {
            const std::uint64_t looks = clock_looks();
            const line_activity now_seen = activity();
            const auto at = std::chrono::steady_clock::now();
            if (looks != last_looks) {
                last_looks = looks;
                last_stir = at;
            }
            if (now_seen.busy || now_seen != seen) {
                seen = now_seen;
                last_stir = at;
                // Counted after the look at the line: every look counted from here on came after
                // what it saw.
                looks_at_change = clock_looks();
            } else if (looks >= looks_at_change + reader_looks || at - last_stir >= unlooked) {
                return;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }

    // Lets the reader and the tracker finish at the present time, then moves the clock on and
    // lets them answer. On the way the clock stops whenever bytes reach the end of the line,
    // so that the reader sees them as they come, as promptly as on a quiet machine.
    void run_for(std::uint64_t ticks)
    {
        settle();
        const std::uint64_t until = now() + ticks;
        const auto next_answer_due = [this] { return line ? line->next_answer_due() : std::nullopt; };
        for (auto due = next_answer_due(); due && *due > now() && *due < until; due = next_answer_due()) {
            clock->sleep_until(*due);
            settle();
        }
        clock->sleep_until(until);
        settle();
    }

    // run_for, then one idle event, which publishes what was read.
    void idle_after(std::uint64_t ticks)
    {
        run_for(ticks);
        res->idle_event->write();
    }

    void start_listening_to_probe() { listen_to_probe(); }

    // The tracker is plugged in again on a new line, which has heard nothing of what the port
    // wrote to the old one.
    void plug_in_again(const simulated_tracker_config& config, simulated_tracker_path path)
    {
        written_before_line = layer->port().bytes_written;
        start(config, std::move(path));
    }

    // Idle passes at the present time until every reading taken is published (one a pass).
    void publish_all()
    {
        settle();
        for (int pass = 0; pass < 50; ++pass)
            res->idle_event->write();
    }

    std::unique_ptr<posinfo> layer;
    // What the layer sent before polling: its detection.
    std::size_t detection_bytes = 0;
    std::unique_ptr<sample_listener> probe_listener;
    std::unique_ptr<sample_listener> pointer_listener;
    std::atomic<long> readings{0};
    std::uint64_t written_before_line = 0;
};

// The simulated Motive API with bodies standing at given places (body k at places[k]); its
// profile lies in the program's folder.
class optitrack_layer : public position_layer {
protected:
    void SetUp() override
    {
        position_layer::SetUp();
        char name[] = "/tmp/qv_optitrack_XXXXXX";
        folder = ::mkdtemp(name);
        res->exec_dir->write(wxString(folder));
        motive = std::make_unique<simulated_motive>(
            simulated_motive_config{},
            [this](int body, std::uint64_t ticks) {
                return path ? path(body, ticks) : places.at(static_cast<std::size_t>(body));
            },
            [this] { return now(); });
        install_motive_library(motive.get());
    }
    void TearDown() override
    {
        position_layer::TearDown();
        install_motive_library(nullptr);
        std::filesystem::remove_all(folder);
    }

    posinfo& make_optitrack(const std::string& profile, int probe_tool, int pointer_tool, long temporal_calibration = 10)
    {
        std::ofstream(std::filesystem::path(folder) / "quorvane.motive") << profile;
        layer_setup setup;
        setup.kind = pos_detect_optitrack;
        setup.probe_tool = probe_tool;
        setup.pointer_tool = pointer_tool;
        setup.temporal_calibration = temporal_calibration;
        return make_layer(setup);
    }

    std::string folder;
    // Body k stands at places[k], or follows `path` when it is set.
    std::vector<simulated_pose> places;
    simulated_tracker_path path;
    std::unique_ptr<simulated_motive> motive;
};

