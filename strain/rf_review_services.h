#pragma once
// What the review view calls of RF processing and strain imaging: the RF-to-image conversion
// into a buffer of the caller's (forced to a B-scan or in the current RF display mode) and
// the strain signal-to-noise figure of a frame. RF processing installs both at start-up;
// header only, since the review view sits below it.
#include <cstdint>
#include <functional>

struct rf_review_services {
    // RF samples and their count, output buffer and its size in bytes, force B-scan.
    std::function<void(const std::int16_t*, std::int32_t, std::uint8_t*, std::int32_t, bool)> filter_rf;
    // RF samples of a frame, centred-window flag.
    std::function<float(const std::int16_t*, bool)> strain_snr;
};

inline rf_review_services& installed_rf_review_services()
{
    static rf_review_services services;
    return services;
}

// While set, each strain image computed also writes its raw output files.
inline bool strain_raw_output = false;
