/*
 * Passes the program's writes to one terminal on to the simulated line, stamped with the clock
 * just before the bytes leave. The constructor finds the terminal's device number and publishes
 * the object through a global pointer, which the wrapped write consults on each call. Hold
 * settings and the call log share one mutex, since writing threads and the test both touch them.
 */
#include "timed_line_writes.h"

#include "platform/simulated_tracker_line.h"

#include <wx/log.h>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

extern "C" ssize_t __real_write(int fd, const void* bytes, size_t count);

namespace {

// Null lets writes pass straight through. The pointer does not keep the object alive, so writing
// threads must be done with it before it is destroyed.
std::atomic<const timed_line_writes*> watching{nullptr};

}  // namespace

timed_line_writes::timed_line_writes(simulated_tracker_line& line, std::function<std::uint64_t()> clock)
    : line_(line), clock_(std::move(clock))
{
    struct stat terminal {};
    if (::stat(line.port_path().c_str(), &terminal) != 0) {
        wxLogError("The simulated line's terminal %s cannot be looked at: %s", line.port_path(), std::strerror(errno));
        return;
    }
    // The device number identifies the terminal itself, whatever path or descriptor it was opened
    // by. If the lookup above fails, the object is never published and no write is timed.
    terminal_ = terminal.st_rdev;
    watching = this;
}

timed_line_writes::~timed_line_writes()
{
    const timed_line_writes* self = this;
    // Clears the pointer only if it still names this object, so one published later stays in
    // place.
    watching.compare_exchange_strong(self, nullptr);
}

bool timed_line_writes::goes_to_line(int fd) const
{
    struct stat target {};
    return ::fstat(fd, &target) == 0 && S_ISCHR(target.st_mode) && target.st_rdev == terminal_;
}

void timed_line_writes::hand_over(std::uint64_t time, const void* bytes, std::size_t count) const
{
    line_.program_writes(time, static_cast<const std::uint8_t*>(bytes), count);
}

void timed_line_writes::hold_writes(std::uint64_t longest, unsigned seed)
{
    std::lock_guard<std::mutex> guard(hold_lock_);
    longest_hold_ = longest;
    holds_.seed(seed);
}

timed_line_writes::hold timed_line_writes::next_hold() const
{
    std::lock_guard<std::mutex> guard(hold_lock_);
    if (longest_hold_ == 0)
        return {};
    // With a longest hold of 1000, a draw of 600 and then 200 gives 200 before and 400 after; the
    // sum never exceeds the longest.
    const std::uint64_t whole = std::uniform_int_distribution<std::uint64_t>(0, longest_hold_)(holds_);
    const std::uint64_t before = std::uniform_int_distribution<std::uint64_t>(0, whole)(holds_);
    return {before, whole - before};
}

void timed_line_writes::note_call(std::uint64_t began, std::uint64_t handed) const
{
    std::lock_guard<std::mutex> guard(hold_lock_);
    calls_.emplace_back(handed, began);
}

std::uint64_t timed_line_writes::call_began(std::uint64_t handed) const
{
    std::lock_guard<std::mutex> guard(hold_lock_);
    // The largest second value makes the search pass entries handed over exactly at the asked
    // time. With (100, 90) and (200, 150), asking for 200 gives 150; asking for 50 finds no entry
    // and gives 50 back.
    const auto after = std::upper_bound(calls_.begin(), calls_.end(), std::make_pair(handed, ~std::uint64_t{0}));
    return after == calls_.begin() ? handed : std::prev(after)->second;
}

namespace {

void sleep_ticks(std::uint64_t ticks)
{
    // Ten ticks of 100 ns make a microsecond; a remainder is dropped, so 25 ticks sleep 2
    // microseconds.
    if (ticks > 0)
        std::this_thread::sleep_for(std::chrono::microseconds(ticks / 10));
}

}  // namespace

// Every write of the executable comes here first (-Wl,--wrap=write). The bytes leave within
// the call: the device has them from its start.
extern "C" ssize_t __wrap_write(int fd, const void* bytes, size_t count)
{
    const timed_line_writes* timer = watching.load();
    if (timer == nullptr || !timer->goes_to_line(fd))
        return __real_write(fd, bytes, count);
    const timed_line_writes::hold hold = timer->next_hold();
    const std::uint64_t began = timer->now();
    sleep_ticks(hold.before);
    const std::uint64_t time = timer->now();
    const ssize_t written = __real_write(fd, bytes, count);
    if (written > 0) {
        // The call is noted before the device gets the bytes, so its start can be looked up by the
        // time a reply is possible. A short write hands over just the accepted part, a failed one
        // nothing.
        timer->note_call(began, time);
        timer->hand_over(time, bytes, static_cast<std::size_t>(written));
    }
    sleep_ticks(hold.after);
    return written;
}
