/*
 * Gives the process a deadline that the destructor can lift. start() hands a detached thread a
 * share of one watch object; the thread sleeps on it until the destructor sets the flag or the
 * time runs out, and in the second case ends the process.
 */
#include "app/ending_watchdog.h"

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include <unistd.h>

// Owned jointly by the watchdog and its thread, so the mutex and condition stay valid for
// whichever of the two finishes last.
struct ending_watchdog::watch {
    std::mutex mutex;
    std::condition_variable called_off;
    bool off = false;
};

ending_watchdog::~ending_watchdog()
{
    if (!started)
        return;
    // The thread keeps this mutex from its timeout until the exit, so a destructor that comes too
    // late blocks here and the process still ends with the exit code.
    const std::lock_guard<std::mutex> hold(started->mutex);
    started->off = true;
    started->called_off.notify_all();
}

void ending_watchdog::start(std::chrono::seconds wait, const std::string& message, int exit_code)
{
    if (started)
        return;
    started = std::make_shared<watch>();
    // The message is captured by copy because the thread can outlive the caller's string.
    std::thread([state = started, wait, message, exit_code] {
        std::unique_lock<std::mutex> hold(state->mutex);
        // Testing the flag covers spurious wake-ups and a call-off that came before the wait
        // began.
        if (state->called_off.wait_for(hold, wait, [&state] { return state->off; }))
            return;
        // No stdio and no toolkit here: the blocked main thread may hold their locks.
        [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, message.data(), message.size());
        // Ends the process without running atexit handlers or static destructors, which could
        // block in their turn.
        std::_Exit(exit_code);
    }).detach();
}
