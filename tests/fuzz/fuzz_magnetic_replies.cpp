// Position replies of the magnetic trackers, decoded as polling decodes them: Fastrak and
// Liberty/Patriot replies of whole station records, and the replies of a Flock of Birds and
// of a trakSTAR group of three sensors. The first byte chooses the tracker; the rest is the
// reply as it stands in the port's buffer.
//
// The two Ascension trackers are found once per run on simulated trackers, as the program
// finds them on its serial port; only their decoding sees the inputs.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <wx/log.h>

#include "platform/simulated_tracker.h"
#include "platform/simulated_tracker_line.h"
#include "positions/ascension_trackers.h"
#include "positions/polhemus_trackers.h"
#include "positions/serial.h"
#include "positions/serial_tracker.h"
#include "resources/manual_tick_source.h"
#include "resources/timestamp.h"

namespace {

// A Bird found on its simulated line, kept open for the run.
struct found_bird {
    found_bird(manual_tick_source& clock, simulated_tracker_model model, int kind, int probe_tool, int pointer_tool)
        : line(make_tracker_simulator(config_of(model), [](int, std::uint64_t) { return simulated_pose{}; }),
               [&clock] { return clock.now(); })
    {
        if (!line.ok() || !port.open_port(line.port_path()) || !port.set_params(38400, 8, 0, false, false))
            std::abort();
        port.fill = 0;
        port.record_length = serial_t::buffer_size;
        tracker = probe_for_bird(port, kind, probe_tool, pointer_tool);
        if (!tracker)
            std::abort();
    }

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

struct bird_trackers {
    bird_trackers()
    {
        auto source = std::make_unique<manual_tick_source>(1'000'000'000);
        clock = source.get();
        program_clock = new timestamp(std::move(source));
        // One sensor, and a group of probe 1 relative to 0 with the pointer on 2.
        flock = std::make_unique<found_bird>(*clock, simulated_tracker_model::flock, pos_detect_flock, 5, 3);
        star = std::make_unique<found_bird>(*clock, simulated_tracker_model::trakstar, pos_detect_star, 6, 3);
    }

    manual_tick_source* clock = nullptr;
    std::unique_ptr<found_bird> flock, star;
};

void decode_polhemus(const polhemus_record_layout& layout, const std::uint8_t* reply, unsigned length)
{
    polhemus_reply_continues(layout, reply, length);
    if (const unsigned char* record = polhemus_station_record(layout, reply, length))
        polhemus_pose(record + layout.pose_offset);
}

void decode_bird(found_bird& bird, const std::uint8_t* reply, unsigned length)
{
    std::memcpy(bird.port.buffer, reply, length);
    bird.port.fill = length;
    pos_stat_t probe, pointer;
    tracker_samples samples{probe, pointer, true, true};
    bird.tracker->decode(bird.port, length, samples);
    bird.port.fill = 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bird_trackers birds;
    if (size < 1)
        return 0;
    wxLogNull quiet;
    const auto length = static_cast<unsigned>(std::min<std::size_t>(size - 1, serial_t::buffer_size));
    switch (data[0] % 4) {
    case 0: decode_polhemus(fastrak_layout, data + 1, length); break;
    case 1: decode_polhemus(liberty_layout, data + 1, length); break;
    case 2: decode_bird(*birds.flock, data + 1, length); break;
    default: decode_bird(*birds.star, data + 1, length); break;
    }
    return 0;
}
