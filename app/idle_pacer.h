#pragma once
// Paces the idle pump. Asking for the next idle event at the end of every pass keeps the GUI
// thread running flat out while anything listens to the idle event, taking a core from the
// tracker's reader and the grabber's threads on a busy machine. Instead the thread rests
// between passes: a clock brings the next pass within a few milliseconds, in time for every
// frame an image source has due (their frames fall due with time, not with an event), and a
// device's reader thread wakes the loop as soon as a reading is ready.
//
// The passes are run by one source of the main loop, not by the toolkit's idle event: each
// toolkit idle event walks the whole window tree (every window's idle work and interface
// updates), and that walk, hundreds of times a second, cost more of the GUI thread than painting
// the live frames did. The clock and the wake-ups share that source, so wake-ups that come
// before its pass runs (a reader has a reading every few milliseconds) bring one pass.
#include <functional>
#include <mutex>

typedef struct _GSource GSource;

class idle_pacer {
public:
    // Time between passes while nothing wakes the loop sooner: several passes to a frame of
    // the fastest image source.
    static constexpr int pass_ms = 4;

    // `pass` is called on the GUI thread at each tick or wake-up while the pacer runs.
    explicit idle_pacer(std::function<void()> pass);
    ~idle_pacer();
    idle_pacer(const idle_pacer&) = delete;
    idle_pacer& operator=(const idle_pacer&) = delete;

    // The pump runs (something listens to the idle event) or stops.
    void run(bool running);
    bool running() const;

    // From any thread: the next pass comes at once rather than at the clock's tick. Does
    // nothing while the pump is stopped.
    void wake();

private:
    static int dispatch(GSource* source, int (*)(void*), void*);

    std::function<void()> pass_;
    mutable std::mutex source_lock_;  // a reader thread may wake while the GUI thread stops
    GSource* source_ = nullptr;       // the main loop's source of the passes while running
};
