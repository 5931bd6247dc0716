#pragma once
// The program clock's present time in 100-ns ticks; 0 while there is no clock.
#include <cstdint>

std::uint64_t program_clock_now();
