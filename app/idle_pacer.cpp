#include "app/idle_pacer.h"

#include <wx/app.h>

idle_pacer::idle_pacer()
{
    Bind(wxEVT_TIMER, &idle_pacer::on_tick, this);
}

idle_pacer::~idle_pacer()
{
    if (timer_)
        timer_->Stop();
}

void idle_pacer::run(bool running)
{
    if (running == this->running())
        return;
    if (!running) {
        timer_->Stop();
        return;
    }
    if (!timer_)
        timer_ = std::make_unique<wxTimer>(this);
    timer_->Start(pass_ms);
    wxWakeUpIdle();
}

// The toolkit sends idle events once the queue is empty after an event: the tick is the event.
void idle_pacer::on_tick(wxTimerEvent&)
{
    wxWakeUpIdle();
}
