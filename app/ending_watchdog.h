#pragma once
// Ends the process from a thread of its own when it has not ended in a given time: once the
// main window closes, the main thread may block where no source of the main loop runs (a device
// that does not let go while it is deleted, the teardown after the main loop), and the program
// must still end.
#include <chrono>
#include <memory>
#include <string>

class ending_watchdog {
public:
    ending_watchdog() = default;
    // The program is ending as it should: the watch is called off.
    ~ending_watchdog();
    ending_watchdog(const ending_watchdog&) = delete;
    ending_watchdog& operator=(const ending_watchdog&) = delete;

    // After `wait`, writes `message` to stderr and ends the process with `exit_code`, unless the
    // watchdog is gone by then. Once only.
    void start(std::chrono::seconds wait, const std::string& message, int exit_code);

private:
    struct watch;
    std::shared_ptr<watch> started;
};
