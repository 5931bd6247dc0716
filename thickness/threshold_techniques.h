#pragma once
// The two threshold techniques of the profile analysis: edges where the profile crosses the
// half-way levels between its plateaus, and, with several lines, where the share of lines above
// half-way crosses one half. Both return 1, or 10 when the edges cannot be placed.
#include "thickness/profile_model.h"
#include "thickness/thickness.h"

#include <cstdint>

std::int32_t half_maximum_threshold(thickness& t, const profile_model& s);
std::int32_t line_fraction_threshold(thickness& t, const profile_model& s);
