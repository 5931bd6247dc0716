// Times the stages of one strain image and reports how many images per second are made.
#pragma once

#include <wx/string.h>

#include <cstdint>
#include <functional>

namespace elastography {

// The program clock's time in 100-ns ticks; 0 without a clock.
std::uint64_t program_time();

class strain_rate_timer {
public:
    enum mode { lap_mode = 0, start_mode = 1, stop_mode = 2 };

    // `clock` gives 100-ns ticks.
    explicit strain_rate_timer(std::function<std::uint64_t()> clock);

    // Start, stage boundary or stop; the label names the stage. A stop returns the status text
    // "Strain images calculated at %.2f Hz", or an empty text when no time has passed.
    wxString lap(const char* label, int mode);

private:
    std::function<std::uint64_t()> clock_;
    std::uint64_t start_ = 0;
};

}  // namespace elastography
