#pragma once
// Reports a run of unusable tracker replies once: the first of a run as a warning, the
// rest at debug level, so a misbehaving tracker never piles up warnings. A good reply
// ends the run.
class bad_reply_log {
public:
    // "Wrong data length - %i instead of %i" with the reply's and the expected length.
    void wrong_length(int got, int expected);
    void good_reply() { in_run = false; }

private:
    bool in_run = false;
};
