/*
 * Turns a window of RF samples into interleaved in-phase and quadrature values, either by running
 * a pair of tap arrays over each vector or by copying data that already holds pairs. Arguments are
 * checked before the first write, so a false return leaves the output untouched.
 */
#include "strain/rf_complex_filter.h"

#include <wx/log.h>

#include <algorithm>
#include <limits>

namespace rf_utility {

namespace {

// Clips instead of wrapping: 40000 becomes 32767, where a plain cast would give a negative number.
std::int16_t saturated(long long value)
{
    return static_cast<std::int16_t>(std::clamp<long long>(value, std::numeric_limits<std::int16_t>::min(),
                                                           std::numeric_limits<std::int16_t>::max()));
}

// With first 90, count 20 and total 100 the result is 10. A start beyond the end gives 0, and the
// loops then write nothing.
int count_to_end(int first, int count, int total)
{
    return count <= 0 || first + count > total ? std::max(0, total - first) : count;
}

}  // namespace

bool complex_filter_rf(const std::int16_t* rf, std::int16_t* out, int step, int first_vector, int first_sample,
                       int vector_count, int sample_count, const probe_rate_block* block, int filter,
                       const rf_frame_layout& layout)
{
    if (!block) {
        wxLogWarning("No sampling-rate block of the probe is selected: the RF data cannot be filtered.");
        return false;
    }
    if (step < 1 || first_vector < 0 || first_sample < 0) {
        wxLogWarning("RF filtering needs a positive step and a window inside the frame.");
        return false;
    }
    const int vectors = count_to_end(first_vector, vector_count, layout.vectors);
    const int samples = count_to_end(first_sample, sample_count, layout.samples);
    const int stride = layout.vector_stride > 0 ? layout.vector_stride : layout.samples;
    // A filter length of 0 marks data that is already in pairs. Each pair takes two samples, which
    // is why only step 2 fits.
    const bool copy_pairs = block->filter_length == 0;
    if (copy_pairs && step != 2) {
        wxLogWarning("RF data given as in-phase and quadrature pairs can only be taken in pairs (step 2, not %d).",
                     step);
        return false;
    }
    const probe_rate_block::filter_pair* pair = nullptr;
    if (!copy_pairs) {
        if (filter < 0 || filter >= static_cast<int>(block->filter_pairs.size()) ||
            static_cast<int>(block->filter_pairs[filter].real.size()) < block->filter_length ||
            static_cast<int>(block->filter_pairs[filter].imaginary.size()) < block->filter_length) {
            wxLogWarning("The probe has no complete RF filter %d.", filter);
            return false;
        }
        pair = &block->filter_pairs[filter];
    }
    // The caller's buffer must hold two values for each position, that is 2 * vectors * (samples /
    // step rounded up).
    std::int16_t* to = out;
    for (int v = first_vector; v < first_vector + vectors; ++v) {
        const std::int16_t* line = rf + static_cast<std::ptrdiff_t>(v) * stride;
        for (int n = first_sample; n < first_sample + samples; n += step) {
            if (copy_pairs) {
                *to++ = line[n];
                *to++ = n + 1 < layout.samples ? line[n + 1] : std::int16_t{0};
                continue;
            }
            // A 16-bit sample times an int tap can exceed 32 bits, so the sums are 64 bits wide.
            long long re = 0, im = 0;
            // Taps that would reach outside the vector are left out. With half 16, n = 5 starts at
            // tap 11, which reads sample 0.
            const int first_tap = std::max(0, block->filter_half - n);
            const int last_tap = std::min(block->filter_length - 1, layout.samples - 1 - n + block->filter_half);
            for (int t = first_tap; t <= last_tap; ++t) {
                const long long x = line[n + t - block->filter_half];
                re += x * pair->real[t];
                im += x * pair->imaginary[t];
            }
            *to++ = saturated(re >> 16);
            *to++ = saturated(im >> 16);
        }
    }
    return true;
}

}  // namespace rf_utility
