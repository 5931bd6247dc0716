#include "app/idle_pacer.h"

#include <glib.h>

#include <utility>

namespace {

// The main loop's source of the passes: due when its ready time has come, which the clock sets
// after each pass and a wake-up sets to now.
struct pacer_source {
    GSource base;
    idle_pacer* pacer;
};

gint64 next_tick_time()
{
    return g_get_monotonic_time() + idle_pacer::pass_ms * G_TIME_SPAN_MILLISECOND;
}

} // namespace

idle_pacer::idle_pacer(std::function<void()> pass) : pass_(std::move(pass)) {}

idle_pacer::~idle_pacer()
{
    run(false);
}

bool idle_pacer::running() const
{
    const std::lock_guard<std::mutex> lock(source_lock_);
    return source_ != nullptr;
}

void idle_pacer::run(bool running)
{
    const std::lock_guard<std::mutex> lock(source_lock_);
    if (running == (source_ != nullptr))
        return;
    if (!running) {
        g_source_destroy(source_);
        g_source_unref(source_);
        source_ = nullptr;
        return;
    }
    static GSourceFuncs funcs = {nullptr, nullptr, &idle_pacer::dispatch, nullptr, nullptr, nullptr};
    source_ = g_source_new(&funcs, sizeof(pacer_source));
    reinterpret_cast<pacer_source*>(source_)->pacer = this;
    g_source_set_name(source_, "idle pass");
    g_source_set_ready_time(source_, next_tick_time());
    g_source_attach(source_, nullptr);
}

void idle_pacer::wake()
{
    const std::lock_guard<std::mutex> lock(source_lock_);
    if (source_)
        g_source_set_ready_time(source_, 0);
}

int idle_pacer::dispatch(GSource* source, int (*)(void*), void*)
{
    // The clock's next tick is set before the pass, so that a wake-up during the pass brings
    // another at once.
    g_source_set_ready_time(source, next_tick_time());
    reinterpret_cast<pacer_source*>(source)->pacer->pass_();
    return G_SOURCE_CONTINUE;
}
