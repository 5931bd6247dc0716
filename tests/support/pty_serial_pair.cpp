/*
 * Owns a pseudo-terminal for the life of the object and moves bytes over its device end. Sending
 * copes with partial writes and waits for room, while receiving drains what is there. The timed
 * receive repeats that drain until enough bytes have come or the real-time deadline passes.
 */
#include "pty_serial_pair.h"

#include <chrono>

#include <poll.h>
#include <unistd.h>

pty_serial_pair::pty_serial_pair()
{
    open_pseudo_terminal(terminal);
}

pty_serial_pair::~pty_serial_pair()
{
    close_pseudo_terminal(terminal);
}

void pty_serial_pair::device_send(const std::vector<std::uint8_t>& bytes)
{
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::write(terminal.device_fd, bytes.data() + sent, bytes.size() - sent);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        // When nothing could be written, waits up to one second for room; if none comes, the
        // remaining bytes are dropped without a report.
        pollfd room{terminal.device_fd, POLLOUT, 0};
        if (::poll(&room, 1, 1000) <= 0)
            return;
    }
}

void pty_serial_pair::device_send(const std::string& text)
{
    device_send(std::vector<std::uint8_t>(text.begin(), text.end()));
}

std::vector<std::uint8_t> pty_serial_pair::device_receive()
{
    std::vector<std::uint8_t> bytes;
    std::uint8_t chunk[512];
    ssize_t n = 0;
    // Stops at the first read that brings nothing or fails, so the descriptor must be non-blocking
    // for this to return at once.
    while ((n = ::read(terminal.device_fd, chunk, sizeof chunk)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + n);
    return bytes;
}

std::vector<std::uint8_t> pty_serial_pair::device_receive(std::size_t count, int real_ms)
{
    using namespace std::chrono;
    const auto deadline = steady_clock::now() + milliseconds(real_ms);
    std::vector<std::uint8_t> bytes = device_receive();
    while (bytes.size() < count && steady_clock::now() < deadline) {
        pollfd input{terminal.device_fd, POLLIN, 0};
        ::poll(&input, 1, 10);
        const auto more = device_receive();
        bytes.insert(bytes.end(), more.begin(), more.end());
    }
    // May hold more than `count` bytes, or fewer after the deadline.
    return bytes;
}
