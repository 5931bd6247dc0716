#pragma once
// Counts the tracker replies that are not what the device sends and says them in the debug
// log with their counts. The user learns of them from the status line's notice, never from a
// box: a noisy cable gives hundreds a second, and a box would stop the user's work at each run.
// A good reply ends the run.
#include <cstdint>

class bad_reply_log {
public:
    // "Wrong data length - %i instead of %i" with the reply's and the expected length, once a
    // run; the rest of the run with the counts.
    void wrong_length(int got, int expected);
    // A reply of the right length that is not what the device sends, or whose values lie
    // outside the device's range; `why` says which. Said at debug level only, with the
    // counts, so that a noisy line never floods the log.
    void garbled(const char* why);
    void good_reply();

private:
    bool in_run = false;
    // Unusable replies in the present run and since the tracker was found.
    std::uint64_t run_ = 0;
    std::uint64_t count_ = 0;
};
