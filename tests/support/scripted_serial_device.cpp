/*
 * Answers requests strictly in script order, matching them against the text gathered from the
 * program so far. A request may therefore arrive in pieces, and one read may complete several
 * steps.
 */
#include "scripted_serial_device.h"

scripted_serial_device::scripted_serial_device(std::vector<exchange> steps) : script(std::move(steps))
{
    start();
}

scripted_serial_device::~scripted_serial_device()
{
    stop();
}

std::string scripted_serial_device::received() const
{
    std::lock_guard<std::mutex> hold(lock);
    return everything;
}

bool scripted_serial_device::finished() const
{
    std::lock_guard<std::mutex> hold(lock);
    return next == script.size();
}

void scripted_serial_device::receive(const std::vector<std::uint8_t>& bytes)
{
    std::lock_guard<std::mutex> hold(lock);
    inbox.append(bytes.begin(), bytes.end());
    everything.append(bytes.begin(), bytes.end());
    while (next < script.size()) {
        const auto at = inbox.find(script[next].request);
        if (at == std::string::npos)
            return;
        // Drops the request and whatever came before it: with request "AB", an inbox of "xABC"
        // leaves "C" for the next step.
        inbox.erase(0, at + script[next].request.size());
        send(std::vector<std::uint8_t>(script[next].reply.begin(), script[next].reply.end()));
        // Still under the lock, so finished() turns true only after the last reply has been passed
        // to send.
        ++next;
    }
}
