/*
 * Forwards the program clock's reads and waits to the tick source it owns, the monotonic one by
 * default; without a source each call logs an error and returns at once.
 */
#include "resources/timestamp.h"

#include "resources/monotonic_tick_source.h"

#include <wx/log.h>

timestamp* program_clock = nullptr;

namespace {

void report_missing_clock()
{
    wxLogError("Trying to use NULL system clock");
}

} // namespace

timestamp::timestamp() : source_(std::make_unique<monotonic_tick_source>()) {}

timestamp::timestamp(std::unique_ptr<tick_source> source) : source_(std::move(source)) {}

void timestamp::hundred_ns_time(std::uint64_t& out) const
{
    if (!source_) {
        report_missing_clock();
        return;
    }
    out = source_->now();
}

void timestamp::sleep_until(std::uint64_t ticks) const
{
    if (!source_) {
        report_missing_clock();
        return;
    }
    source_->sleep_until(ticks);
}

void timestamp::sleep_for(std::uint64_t ticks) const
{
    if (!source_) {
        report_missing_clock();
        return;
    }
    // A relative wait becomes an absolute one on the source's own scale: at 5,000, a wait of
    // 10,000 ticks ends at 15,000.
    source_->sleep_until(source_->now() + ticks);
}
