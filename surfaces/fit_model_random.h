#pragma once
// The random numbers of the landmark registration's restarts: one generator of the program,
// 0 .. 32767, which tests seed to repeat a run.
#include <cstdint>

void seed_fit_model_random(std::uint32_t seed);
int fit_model_random();
