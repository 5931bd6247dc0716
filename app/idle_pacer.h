#pragma once
// Paces the idle pump. Asking for the next idle event at the end of every pass keeps the GUI
// thread running flat out while anything listens to the idle event, taking a core from the
// tracker's reader and the grabber's threads on a busy machine. Instead the thread rests
// between passes: a timer brings the next pass within a few milliseconds, in time for every
// frame an image source has due (their frames fall due with time, not with an event), and the
// tracker's reader thread wakes the loop as soon as a reading is ready.
#include <wx/event.h>
#include <wx/timer.h>

#include <memory>

class idle_pacer : public wxEvtHandler {
public:
    // Time between passes while nothing wakes the loop sooner: several passes to a frame of
    // the fastest image source.
    static constexpr int pass_ms = 4;

    idle_pacer();
    ~idle_pacer() override;
    idle_pacer(const idle_pacer&) = delete;
    idle_pacer& operator=(const idle_pacer&) = delete;

    // The pump runs (something listens to the idle event) or stops.
    void run(bool running);
    bool running() const { return timer_ && timer_->IsRunning(); }

private:
    void on_tick(wxTimerEvent& event);

    // Made with the first run: the pacer may be built before the toolkit is.
    std::unique_ptr<wxTimer> timer_;
};
