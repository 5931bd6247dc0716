// Position replies of the magnetic trackers, decoded as polling decodes them: Fastrak and
// Liberty/Patriot replies of whole station records, and the replies of a Flock of Birds and
// of a trakSTAR group of three sensors. The first byte chooses the tracker; the rest is the
// reply as it stands in the port's buffer. No sample may be given as seen unless its pose is
// within the tracker's range.
//
// The trackers are found once per run on simulated trackers, as the program finds them on its
// serial port; only their decoding sees the inputs. How many inputs each tracker decoded is
// printed when the run ends.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <wx/log.h>

#include "published_sample_check.h"
#include "platform/simulated_tracker.h"
#include "platform/simulated_tracker_line.h"
#include "positions/ascension_trackers.h"
#include "positions/polhemus_trackers.h"
#include "positions/serial.h"
#include "positions/serial_tracker.h"
#include "resources/manual_tick_source.h"
#include "resources/timestamp.h"

namespace {

// A tracker found on its simulated line, kept open for the run.
struct found_tracker {
    using finder = std::unique_ptr<serial_tracker> (*)(serial_t&);

    found_tracker(manual_tick_source& clock, simulated_tracker_model model, finder find)
        : line(make_tracker_simulator(config_of(model), [](int, std::uint64_t) { return simulated_pose{}; }),
               [&clock] { return clock.now(); })
    {
        if (!line.ok() || !port.open_port(line.port_path()) || !port.set_params(38400, 8, 0, false, false))
            std::abort();
        port.fill = 0;
        port.record_length = serial_t::buffer_size;
        // On a busy machine the simulated tracker's thread may answer later than a probe
        // waits: asked again, it is found, as the device it stands for answers in the end.
        for (int attempt = 0; attempt < start_attempts && !tracker; ++attempt)
            tracker = find(port);
        if (!tracker)
            std::abort();
    }

    static constexpr int start_attempts = 30;

    static simulated_tracker_config config_of(simulated_tracker_model model)
    {
        simulated_tracker_config config;
        config.model = model;
        return config;
    }

    simulated_tracker_line line;
    serial_t port;
    std::unique_ptr<serial_tracker> tracker;
};

struct magnetic_trackers {
    magnetic_trackers()
    {
        auto source = std::make_unique<manual_tick_source>(1'000'000'000);
        clock = source.get();
        program_clock = new timestamp(std::move(source));
        fastrak = std::make_unique<found_tracker>(*clock, simulated_tracker_model::fastrak, detect_fastrak);
        liberty = std::make_unique<found_tracker>(*clock, simulated_tracker_model::liberty, detect_liberty);
        // One sensor, and a group of probe 1 relative to 0 with the pointer on 2.
        flock = std::make_unique<found_tracker>(*clock, simulated_tracker_model::flock, [](serial_t& port) {
            return probe_for_bird(port, pos_detect_flock, 5, 3);
        });
        star = std::make_unique<found_tracker>(*clock, simulated_tracker_model::trakstar, [](serial_t& port) {
            return probe_for_bird(port, pos_detect_star, 6, 3);
        });
    }

    manual_tick_source* clock = nullptr;
    std::unique_ptr<found_tracker> fastrak, liberty, flock, star;
};

// Ten feet from the source: the farthest a Polhemus tracker measures.
constexpr device_range polhemus_range{"a Polhemus tracker", 304.8};
// A word's full scale on every axis at the largest range, 144 inches, and twice that for a
// sensor measured against another.
constexpr double bird_corner_cm = 1.7320508 * 144 * 2.54 * 32768 / 32767 + 0.01;
constexpr device_range flock_range{"a Flock of Birds", bird_corner_cm};
constexpr device_range star_range{"a trakSTAR group", 2 * bird_corner_cm};

// Inputs each tracker decoded, said when the run ends.
std::uint64_t decoded[4] = {};

void say_counts()
{
    std::fprintf(stderr, "magnetic_replies: inputs decoded: Fastrak %llu, Liberty %llu, Flock %llu, trakSTAR %llu\n",
                 static_cast<unsigned long long>(decoded[0]), static_cast<unsigned long long>(decoded[1]),
                 static_cast<unsigned long long>(decoded[2]), static_cast<unsigned long long>(decoded[3]));
}

void decode_reply(found_tracker& found, const device_range& range, const std::uint8_t* reply, unsigned length)
{
    std::memcpy(found.port.buffer, reply, length);
    found.port.fill = 0;
    pos_stat_t probe, pointer;
    tracker_samples samples{probe, pointer, true, true};
    const int result = found.tracker->decode(found.port, length, samples);
    check_published(range, result, samples);
    // Each input is a reply of its own: nothing waits for the rest of this one.
    found.port.fill = 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static magnetic_trackers trackers;
    static const int said = std::atexit(say_counts);
    (void)said;
    if (size < 1)
        return 0;
    wxLogNull quiet;
    const auto length = static_cast<unsigned>(std::min<std::size_t>(size - 1, serial_t::buffer_size));
    const int chosen = data[0] % 4;
    ++decoded[chosen];
    switch (chosen) {
    case 0: decode_reply(*trackers.fastrak, polhemus_range, data + 1, length); break;
    case 1: decode_reply(*trackers.liberty, polhemus_range, data + 1, length); break;
    case 2: decode_reply(*trackers.flock, flock_range, data + 1, length); break;
    default: decode_reply(*trackers.star, star_range, data + 1, length); break;
    }
    return 0;
}
