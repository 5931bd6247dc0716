// Start-up of the Polaris against a unit that answers each command with the input's next
// reply. The first four bytes choose the tracker kind, the line speed and the probe and
// pointer tools; then come the replies, and after them the bytes of the .rom tool file
// every port letter has.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <wx/log.h>

#include "positions/polaris_startup.h"
#include "positions/polaris_tracker.h"
#include "tests/fuzz/fuzz_input.h"
#include "tests/fuzz/polaris_reply_script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    wxLogNull quiet;
    fuzz_input in(data, size);
    const int kind = in.below(8);
    const int speed = polaris_line_speeds[in.below(8)];
    const int probe_tool = in.below(8);
    const int pointer_tool = in.below(8);
    const auto files = fuzz_files(in.rest(), in.rest_size(), 2);
    polaris_reply_script unit(files[0]);
    const std::vector<unsigned char> rom(files[1].begin(), files[1].end());

    polaris_link link;
    link.exchange = [&unit](const std::string&, std::uint64_t) { return unit.next(); };
    link.read_reply = [&unit](std::uint64_t) { return unit.next(); };
    link.next_reply = [&unit](std::uint64_t) { return unit.next(); };
    link.reset = [] {};
    link.set_speed = [](int) {};
    link.pause = [](std::uint64_t) {};
    link.tool_file = [&rom](char) -> std::optional<std::vector<unsigned char>> {
        if (rom.empty())
            return std::nullopt;
        return rom;
    };
    link.warning_box = [](const wxString&) {};
    link.status_line = [](const wxString&, int) {};
    const polaris_startup started = probe_for_polaris(link, kind, speed, probe_tool, pointer_tool);
    if (started.tracker)
        started.tracker->tools();
    return 0;
}
