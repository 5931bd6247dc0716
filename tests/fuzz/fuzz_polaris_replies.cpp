// The Polaris's tracking replies, decoded one after another by one tracker as polling does.
// The first bytes choose the command set (TX or GX), alerts, and the ports of the probe,
// reference and pointer; then come the replies, an alert query taking the next one too. No
// sample may be given as seen unless its pose is within the camera's reach: 3 m, the end of
// the Polaris's largest volume, or twice that for a tool measured against another.
#include <cstdint>

#include <wx/log.h>

#include "published_sample_check.h"
#include "positions/pos_stat.h"
#include "positions/polaris_tracker.h"
#include "tests/fuzz/fuzz_input.h"
#include "tests/fuzz/polaris_reply_script.h"

namespace {

// A port of 0 to 5 or none (-1), with its TX handle.
void choose_port(fuzz_input& in, int& port, int& handle)
{
    port = in.below(7) - 1;
    handle = port < 0 ? -1 : in.byte();
}

constexpr device_range camera_range{"a Polaris", 300.0};
constexpr device_range relative_range{"a Polaris tool against another", 600.0};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    wxLogNull quiet;
    fuzz_input in(data, size);
    polaris_setup setup;
    const int flags = in.byte();
    setup.tx_mode = (flags & 1) != 0;
    setup.alerts = (flags & 2) != 0;
    setup.dedicated_pointer = (flags & 4) != 0;
    choose_port(in, setup.probe_port, setup.probe_handle);
    choose_port(in, setup.reference_port, setup.reference_handle);
    choose_port(in, setup.pointer_port, setup.pointer_handle);
    polaris_tracker tracker(setup, [](const wxString&, int) {});
    polaris_reply_script unit(std::string_view(reinterpret_cast<const char*>(in.rest()), in.rest_size()));
    while (!unit.used_up()) {
        pos_stat_t probe, pointer;
        tracker_samples samples{probe, pointer, true, true};
        const int result = tracker.decode_reply(unit.next(), samples, [&unit] { return unit.next(); });
        check_published(setup.reference_port >= 0 ? relative_range : camera_range, result, samples);
        if (result < 0)
            break;
    }
    return 0;
}
