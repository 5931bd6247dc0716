// A simulated serial device: a thread on the device side of a pseudo-terminal pair that
// hands every byte the program sends to `receive` and lets it answer with `send`.
#pragma once

#include "pty_serial_pair.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

class simulated_serial_device {
public:
    simulated_serial_device() = default;
    virtual ~simulated_serial_device();

    const std::string& port_path() const { return line.port_path(); }
    pty_serial_pair& pair() { return line; }

    // Starts the device thread; a subclass calls stop() first thing in its destructor.
    void start();
    void stop();

protected:
    // Runs on the device thread with the bytes that just came from the program.
    virtual void receive(const std::vector<std::uint8_t>& bytes) = 0;
    void send(const std::vector<std::uint8_t>& bytes) { line.device_send(bytes); }

private:
    void run();

    pty_serial_pair line;
    std::thread worker;
    std::atomic<bool> running{false};
};
