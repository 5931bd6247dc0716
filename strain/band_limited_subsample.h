// The sub-sampling of the demodulated echo signal that a probe's band allows. The complex
// signal is kept at one sample in `sub` RF samples; below twice the probe's -6 dB band its
// spectrum's skirts fold onto the band, the echoes of two frames then match poorly and the
// phases slip at compressions well inside the windows' quoted reach (a 20 MHz probe with the
// default sub-sampling of 5). A coarser setting than the band allows is narrowed to it.
#pragma once

#include "strain/probe_definition.h"

// `requested` when the band allows it or the probe gives no band, else the largest
// sub-sampling that keeps the complex rate at twice the band (at least 1).
int band_limited_subsample(int requested, double sample_rate, double bandwidth);

// The band of the sampling block, else the probe's.
double probe_band(const probe_definition& probe, const probe_rate_block& block);
