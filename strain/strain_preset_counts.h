#pragma once
// The sub-sample and skip counts of the Strain page's presets ("Fast", "Default", "Fine"),
// derived from the probe's sampling rate, centre frequency and bandwidth and the pixel size,
// and the position of the page's gamma slider.
#include <cstdint>

struct strain_preset_counts {
    std::int64_t sub15 = 1, sub25 = 1, skip50 = 1, skip80 = 1, skip90 = 1;
};

// Nothing is expected (all zero) when a rate, frequency, bandwidth or scale is not finite
// and positive.
strain_preset_counts expected_preset_counts(double sample_rate, double centre_freq, double bandwidth,
                                            double rf_scale);

// Position 0-100 of the B-scan gamma slider: 50 log10(gamma) + 50, rounded and limited.
int gamma_slider_position(double gamma);
