// Fuzz target of the serial port's record reading: the port is the terminal end of a
// pseudo-terminal pair, and the input's bytes arrive from the device end in pieces, with
// the program clock moved on between them. The first bytes choose a fixed record length
// (up to past the buffer) or a terminator, and the staleness time-out.
#include "fuzz_input.h"
#include "positions/serial.h"
#include "pty_serial_pair.h"
#include "resources/manual_tick_source.h"
#include "resources/timestamp.h"

#include <poll.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// One pair and one open port for the whole run: opening a terminal per input is slow.
struct serial_line {
    serial_line()
    {
        auto source = std::make_unique<manual_tick_source>(1'000'000);
        clock = source.get();
        program_clock = new timestamp(std::move(source));
        if (!pair.ok() || !port.open_port(pair.port_path()) || !port.set_params(9600, 8, 0, false, false))
            std::abort();
    }

    // True when the port has bytes to read within a short real time.
    bool readable(int real_ms)
    {
        pollfd input{port.descriptor(), POLLIN, 0};
        return ::poll(&input, 1, real_ms) > 0;
    }

    // Takes one record and checks what the owner of the port relies on.
    unsigned take(std::uint64_t timeout)
    {
        const unsigned count = port.pread(false, timeout);
        if (count > serial_t::buffer_size || port.fill > serial_t::buffer_size)
            std::abort();
        port.buffer[count] = 0;  // owners terminate the record in place
        return count;
    }

    manual_tick_source* clock = nullptr;
    pty_serial_pair pair;
    serial_t port;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static serial_line line;
    fuzz_input in(data, size);
    const bool terminated = in.below(2) == 1;
    const std::uint8_t terminator = terminated ? in.byte() : 0;
    const int length = terminated ? 0 : in.below(256) * 3;  // up to past the buffer
    const std::uint64_t timeout = (1 + in.below(50)) * timestamp::ticks_per_millisecond;
    line.port.set_record_length(length, terminator);

    // Pieces of up to 255 bytes, each followed by a clock advance of up to twice the time-out.
    while (in.rest_size() > 0) {
        const std::uint8_t wanted = in.byte();
        const std::uint64_t pause = in.below(3) * timeout;
        const std::size_t piece = std::min<std::size_t>(wanted, in.rest_size());
        if (piece > 0) {
            line.pair.device_send(std::vector<std::uint8_t>(in.rest(), in.rest() + piece));
            for (std::size_t i = 0; i < piece; ++i)
                in.byte();
            line.readable(20);
        }
        line.clock->advance(pause);
        while (line.take(timeout) > 0) {
        }
    }
    // Whatever is left arrives and goes stale; nothing stays for the next input.
    while (line.readable(5) || line.port.fill > 0) {
        line.clock->advance(2 * timeout);
        line.take(timeout);
    }
    return 0;
}
