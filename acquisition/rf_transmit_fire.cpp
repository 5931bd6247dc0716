/*
 * Finds pulse edges by comparing neighbouring samples with the signed threshold, and reduces lists
 * of measured widths and start positions to one typical width or smallest spacing. The searches
 * scan linearly with the two edge tests and return a sample index.
 */
#include "acquisition/rf_transmit_fire.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

bool transmit_fire_signal::leading_edge(std::int64_t i) const
{
    if (i < 1 || i >= count)
        return false;
    const int before = samples[i - 1];
    const int at = samples[i];
    // Both comparisons are strict: with threshold 100, the pair 90, 110 is a rising edge and -90,
    // -110 its negative counterpart.
    return positive ? before < threshold && threshold < at : before > -threshold && -threshold > at;
}

bool transmit_fire_signal::trailing_edge(std::int64_t i) const
{
    if (i < 1 || i >= count)
        return false;
    const int before = samples[i - 1];
    const int at = samples[i];
    return positive ? before > threshold && threshold > at : before < -threshold && -threshold < at;
}

std::int64_t transmit_fire_signal::next_leading_edge(std::int64_t from, std::int64_t end) const
{
    // Starts at 1 because an edge test reads the sample before; an end beyond count is cut to
    // count.
    for (std::int64_t i = std::max<std::int64_t>(from, 1); i < std::min(end, count); ++i)
        if (leading_edge(i))
            return i;
    return -1;
}

std::int64_t transmit_fire_signal::next_trailing_edge(std::int64_t from, std::int64_t end) const
{
    for (std::int64_t i = std::max<std::int64_t>(from, 1); i < std::min(end, count); ++i)
        if (trailing_edge(i))
            return i;
    return -1;
}

std::int64_t transmit_fire_signal::previous_trailing_edge(std::int64_t from) const
{
    for (std::int64_t i = std::min(from, count - 1); i >= 1; --i)
        if (trailing_edge(i))
            return i;
    return -1;
}

namespace {

int mean_of_nonzero(const std::vector<int>& widths)
{
    long long sum = 0;
    long long n = 0;
    for (int w : widths) {
        sum += w;
        n += w != 0 ? 1 : 0;
    }
    return n == 0 ? 0 : static_cast<int>(sum / n);
}

}  // namespace

// Works on its own copy, since dropped widths are set to 0. For {100, 102, 101, 160} the truncated
// mean is 115, so 160 goes; the mean becomes 101 with distances of at most 1, and 101 is returned.
// Every further pass removes one nonzero width, so the loop ends.
int typical_pulse_width(std::vector<int> widths)
{
    int mean = mean_of_nonzero(widths);
    for (;;) {
        auto farthest = widths.end();
        int distance = -1;
        for (auto it = widths.begin(); it != widths.end(); ++it) {
            if (*it != 0 && std::abs(*it - mean) > distance) {
                distance = std::abs(*it - mean);
                farthest = it;
            }
        }
        if (farthest == widths.end() || distance <= 1)
            return mean;
        *farthest = 0;
        mean = mean_of_nonzero(widths);
    }
}

int smallest_spacing(const std::vector<int>& starts, std::size_t count)
{
    if (starts.size() < 2 || count == 0)
        return 0;
    // count is the number of gaps to look at, limited to those present: starts {0, 500, 980, 1500}
    // with count 2 compare 500 and 480 and give 480.
    const std::size_t last = std::min(count, starts.size() - 1);
    int smallest = std::numeric_limits<int>::max();
    for (std::size_t k = 0; k < last; ++k)
        smallest = std::min(smallest, starts[k + 1] - starts[k]);
    return smallest;
}
