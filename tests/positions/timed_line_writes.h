// Hands the program's writes to a simulated tracker's line as they are made, with their time,
// so that the device takes each request when it was written and not when a loaded machine's
// pseudo-terminal passes it on. It works in executables linked with -Wl,--wrap=write (the
// real-time recording kit's link option), whose write calls come through it first.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <random>
#include <utility>
#include <vector>

#include <sys/types.h>

class simulated_tracker_line;

class timed_line_writes {
public:
    // Writes to the line's terminal are handed over from here on; one line at a time.
    timed_line_writes(simulated_tracker_line& line, std::function<std::uint64_t()> clock);
    ~timed_line_writes();
    timed_line_writes(const timed_line_writes&) = delete;
    timed_line_writes& operator=(const timed_line_writes&) = delete;

    bool goes_to_line(int fd) const;
    std::uint64_t now() const { return clock_(); }
    // Bytes written to the line from `time` on.
    void hand_over(std::uint64_t time, const void* bytes, std::size_t count) const;
    // From here on each write call is held up to `longest` ticks of real time at random, drawn
    // from `seed`: a random part of the hold before its bytes leave, the rest after, as when
    // the machine takes the writing thread off its core.
    void hold_writes(std::uint64_t longest, unsigned seed);
    // A hold's two parts, in ticks: before the bytes leave and after.
    struct hold { std::uint64_t before = 0, after = 0; };
    hold next_hold() const;
    // Notes a write call that began at `began` and whose bytes were handed over at `handed`.
    void note_call(std::uint64_t began, std::uint64_t handed) const;
    // When the last write call whose bytes were handed over by `handed` began: the program
    // knows its exchange from then on, whatever part of a hold came before its bytes left.
    std::uint64_t call_began(std::uint64_t handed) const;

private:
    simulated_tracker_line& line_;
    std::function<std::uint64_t()> clock_;
    dev_t terminal_ = 0;
    std::uint64_t longest_hold_ = 0;
    mutable std::mutex hold_lock_;
    mutable std::minstd_rand holds_;
    // (handed over, call began) of each write call, in order.
    mutable std::vector<std::pair<std::uint64_t, std::uint64_t>> calls_;
};
