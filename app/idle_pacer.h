#pragma once
// Paces the idle pump. Asking for the next idle event at the end of every pass keeps the GUI
// thread running flat out while anything listens to the idle event, taking a core from the
// tracker's reader and the grabber's threads on a busy machine. Instead the thread rests
// between passes: a clock brings the next pass within a few milliseconds, in time for every
// frame an image source has due (their frames fall due with time, not with an event), and the
// tracker's reader thread wakes the loop as soon as a reading is ready.
//
// The clock's pass is run by the main loop's own timeout, not by the toolkit's idle event: each
// toolkit idle event walks the whole window tree (every window's idle work and interface
// updates), and that walk, hundreds of times a second, cost more of the GUI thread than painting
// the live frames did.
#include <functional>

class idle_pacer {
public:
    // Time between passes while nothing wakes the loop sooner: several passes to a frame of
    // the fastest image source.
    static constexpr int pass_ms = 4;

    // `pass` is called on the GUI thread at each tick while the pacer runs.
    explicit idle_pacer(std::function<void()> pass);
    ~idle_pacer();
    idle_pacer(const idle_pacer&) = delete;
    idle_pacer& operator=(const idle_pacer&) = delete;

    // The pump runs (something listens to the idle event) or stops.
    void run(bool running);
    bool running() const { return source_ != 0; }

private:
    static int on_tick(void* pacer);

    std::function<void()> pass_;
    unsigned source_ = 0;  // the main loop's timeout source while running
};
