/*
 * Limits a requested sub-sampling factor to what the probe's bandwidth allows, taking the
 * bandwidth from the sampling block first.
 */
#include "strain/band_limited_subsample.h"

#include <algorithm>
#include <cmath>

int band_limited_subsample(int requested, double sample_rate, double bandwidth)
{
    if (!(std::isfinite(bandwidth) && bandwidth > 0 && std::isfinite(sample_rate) && sample_rate > 0))
        return requested;
    // At 40 MHz with a 6 MHz band, floor(40 / 12) = 3 replaces a requested 5.
    const double widest = std::floor(sample_rate / (2 * bandwidth));
    return widest >= requested ? requested : std::max(1, static_cast<int>(widest));
}

double probe_band(const probe_definition& probe, const probe_rate_block& block)
{
    return block.bandwidth > 0 ? block.bandwidth : probe.bandwidth;
}
