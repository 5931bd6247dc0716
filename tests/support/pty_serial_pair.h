// A pseudo-terminal pair standing in for a serial device: the program opens the
// terminal end by its path as its "port"; the test (or a simulated device) talks on
// the other end.
#pragma once

#include "platform/pseudo_terminal.h"

#include <cstdint>
#include <string>
#include <vector>

class pty_serial_pair {
public:
    pty_serial_pair();
    ~pty_serial_pair();
    pty_serial_pair(const pty_serial_pair&) = delete;
    pty_serial_pair& operator=(const pty_serial_pair&) = delete;

    bool ok() const { return terminal.device_fd >= 0; }
    // The path the program opens as its serial port.
    const std::string& port_path() const { return terminal.path; }
    // The device side, for polling.
    int device_descriptor() const { return terminal.device_fd; }
    // The terminal side, for reading back line settings.
    int port_descriptor() const { return terminal.port_fd; }

    // Bytes from the device to the program.
    void device_send(const std::vector<std::uint8_t>& bytes);
    void device_send(const std::string& text);
    // Everything the program has written so far, without waiting.
    std::vector<std::uint8_t> device_receive();
    // Waits up to `real_ms` of real time until `count` bytes came from the program.
    std::vector<std::uint8_t> device_receive(std::size_t count, int real_ms);

private:
    pseudo_terminal terminal;
};
