// The complex band-pass filtering of RF vectors into in-phase and quadrature pairs, keeping
// every step-th output; RF data already given as pairs are copied.
#pragma once

#include "strain/probe_definition.h"

#include <cstdint>

namespace rf_utility {

struct rf_frame_layout {
    int samples = 0;        // samples per vector
    int vectors = 0;
    int vector_stride = 0;  // samples between vector starts (several steering angles interleaved)
};

// Writes, for each vector from first_vector and each position first_sample, first_sample +
// step, ..., the pair (Σ x re >> 16, Σ x im >> 16) of the filter pair `filter` centred there,
// shortened at the vector's ends. A count of 0 or one that overruns the data means up to the
// end. False when there is no rate block or filter, or pairs are to be copied with a step
// other than 2.
bool complex_filter_rf(const std::int16_t* rf, std::int16_t* out, int step, int first_vector, int first_sample,
                       int vector_count, int sample_count, const probe_rate_block* block, int filter,
                       const rf_frame_layout& layout);

}  // namespace rf_utility
