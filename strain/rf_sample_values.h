// The per-sample arithmetic the RF conversions share: the settings they read, the demodulation
// of one sample into an in-phase and quadrature pair, and the B-scan log compression.
#pragma once

#include "strain/probe_definition.h"

#include <cstdint>

namespace rf_utility {

// The resources a conversion reads, taken once per call.
struct rf_conversion_settings {
    long display = 1;
    long samples = 1000, vectors = 127;
    long width = 768, height = 576;
    long rate_index = 0, filter = 1;
    long persist = 1;
    long log_mult = 60, log_offset = 20;
    double log_gamma = 1;
    double rf_scale = 0.01;
    long x_pos = 0, y_pos = 0;
    long sample_offset = 0, vector_offset = 0;
    long focus = 0, focii = 1;
    long frames = 0, frames_in_volume = 1;
    std::int32_t stamp = 0;  // the RES_RF_REDRAW count
};
rf_conversion_settings current_rf_conversion_settings();

// cm per RF sample along the beam at this rate (MHz): sound at 154,000 cm/s, there and back.
inline double sample_spacing_cm(double sample_rate) { return 154000.0 / (sample_rate * 2'000'000.0); }

// The sample index that display row `row` (counted from the probe face) reads, `k` samples a row;
// -1 when it lies beyond any vector.
long sample_of_row(long row, double k, long sample_offset);

// The first image column at or right of x, limited to 0 .. width (no column when width).
long first_column_from(double x, long width);

// One filter pair of a block (or the stored pairs when the block has none) over vectors of
// `samples` values.
class rf_demodulator {
public:
    rf_demodulator(const probe_rate_block& block, int filter, long samples);
    // Whether sample s may be demodulated: its window, or its stored pair, lies inside the vector.
    bool usable(long s) const { return s >= first_ && s <= last_; }
    void demodulate(const std::int16_t* vector, long s, std::int32_t& i, std::int32_t& q) const;

private:
    const int* real_ = nullptr;
    const int* imaginary_ = nullptr;
    int half_ = 0;
    bool pairs_ = false;
    long first_ = 0, last_ = -1;
};

// The B-scan grey level 1..255 of an echo power I² + Q².
class log_compressor {
public:
    explicit log_compressor(const rf_conversion_settings& s);
    std::uint8_t operator()(std::int64_t power) const;

private:
    double offset_, mult_;
    float gamma_;
};

// The filters a conversion runs: RES_RF_FILTER, or the compounding set when it names the
// filter count. Empty when the index names no filter of the probe.
struct filter_set {
    int first = 0, end = 0;
    bool compounding = false;
    int count() const { return end - first; }
};
filter_set filters_to_run(const probe_definition& probe, const probe_rate_block& block, long filter);

// Whether the probe, its block and the display scale make a geometry at all (finite,
// positive rate, vector spacing and scale).
bool usable_geometry(const probe_definition& probe, const probe_rate_block& block, double rf_scale);

void fill_checkerboard(std::uint8_t* image, long width, long height);

}  // namespace rf_utility
