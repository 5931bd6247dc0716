#include "app/idle_pacer.h"

#include <glib.h>

#include <utility>

idle_pacer::idle_pacer(std::function<void()> pass) : pass_(std::move(pass)) {}

idle_pacer::~idle_pacer()
{
    run(false);
}

void idle_pacer::run(bool running)
{
    if (running == this->running())
        return;
    if (!running) {
        g_source_remove(source_);
        source_ = 0;
        return;
    }
    source_ = g_timeout_add(pass_ms, reinterpret_cast<GSourceFunc>(&idle_pacer::on_tick), this);
}

int idle_pacer::on_tick(void* pacer)
{
    static_cast<idle_pacer*>(pacer)->pass_();
    return G_SOURCE_CONTINUE;
}
