#pragma once
// The real program clock: the system's monotonic clock in 100-ns ticks.
#include "resources/tick_source.h"

class monotonic_tick_source final : public tick_source {
public:
    std::uint64_t now() const override;
    void sleep_until(std::uint64_t ticks) override;
};
