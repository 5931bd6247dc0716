/*
 * Runs a polling thread that passes incoming bytes to the subclass until the running flag is
 * cleared.
 */
#include "simulated_serial_device.h"

#include <poll.h>

simulated_serial_device::~simulated_serial_device()
{
    stop();
}

void simulated_serial_device::start()
{
    running = true;
    worker = std::thread([this] { run(); });
}

// May be called again, as the destructors do: a joined thread is no longer joinable.
void simulated_serial_device::stop()
{
    running = false;
    if (worker.joinable())
        worker.join();
}

void simulated_serial_device::run()
{
    while (running) {
        pollfd input{line.device_descriptor(), POLLIN, 0};
        // The 5 ms limit lets the loop notice a stop soon even when no bytes come.
        if (::poll(&input, 1, 5) <= 0)
            continue;
        const auto bytes = line.device_receive();
        if (!bytes.empty())
            receive(bytes);
    }
}
