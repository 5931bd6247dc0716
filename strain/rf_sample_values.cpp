/*
 * Turns RF samples into grey levels in small steps: a display row is mapped to a sample index, the
 * sample is demodulated into an in-phase and quadrature pair, and the power of that pair is log
 * compressed. filters_to_run has to vet the filter index and tap arrays before an rf_demodulator
 * is built, because the constructor and demodulate index them unchecked. Each sample must then
 * pass usable before demodulate reads around it. No state is kept between calls.
 */
#include "strain/rf_sample_values.h"

#include "resources/resource_record.h"

#include <algorithm>
#include <cmath>

namespace rf_utility {

// Values are copied as they stand, without range checks; the functions that use them do the
// limiting, such as log_compressor for the multiplier and filters_to_run for the filter index.
rf_conversion_settings current_rf_conversion_settings()
{
    rf_conversion_settings s;
    s.display = res->rf_display->read();
    s.samples = res->rf_samples->read();
    s.vectors = res->rf_vectors->read();
    s.width = res->buf_width->read();
    s.height = res->buf_height->read();
    s.rate_index = res->rf_freq->read();
    s.filter = res->rf_filter->read();
    s.persist = res->rf_persist->read();
    s.log_mult = res->rf_log_mult->read();
    s.log_offset = res->rf_log_offset->read();
    s.log_gamma = res->rf_log_gamma->read();
    s.rf_scale = res->rf_scale->read();
    s.x_pos = res->vid_xpos->read();
    s.y_pos = res->vid_ypos->read();
    s.sample_offset = res->rf_sample_offset->read();
    s.vector_offset = res->rf_vector_offset->read();
    s.focus = res->rf_focus->read();
    s.focii = res->rf_focii->read();
    s.frames = res->buf_frames->read();
    s.frames_in_volume = res->frames_in_vol->read();
    s.stamp = static_cast<std::int32_t>(res->rf_redraw->raise_count_value());
    return s;
}

// Rounds half up, then takes off the offset: row 3 at 2.5 samples a row gives 7.5, rounded to 8,
// and an offset of 2 leaves sample 6. An offset larger than the rounded value gives a negative
// index, which rf_demodulator::usable rejects.
long sample_of_row(long row, double k, long sample_offset)
{
    const float product = static_cast<float>(row) * static_cast<float>(k);
    const double sample = std::floor(static_cast<double>(product) + 0.5) - static_cast<double>(sample_offset);
    // Far outside any vector (or not a number): no sample, and no overflowing conversion.
    return std::fabs(sample) < 1e15 ? static_cast<long>(sample) : -1;
}

// Rounds up, so 2.1 gives column 3. The negated test also sends a NaN to column 0, and comparing
// with width before the cast keeps a huge x from overflowing long.
long first_column_from(double x, long width)
{
    if (!(x > 0))
        return 0;
    return x >= static_cast<double>(width) ? width : static_cast<long>(std::ceil(x));
}

// Keeps plain pointers into the block's tap arrays, so the block must outlive the demodulator and
// its filters must not be resized meanwhile.
rf_demodulator::rf_demodulator(const probe_rate_block& block, int filter, long samples)
    : half_(block.filter_half), pairs_(block.filter_length == 0)
{
    // With 1000 samples and a half width of 16 the usable range is 17 to 983, whose windows span
    // samples 1 to 999.
    first_ = half_ + 1;
    last_ = samples - half_ - 1;
    if (pairs_) {
        // The pair holding s starts at its even index; its second value must be in the vector too.
        last_ = std::min(last_, samples - 1 - (samples % 2 == 0 ? 0 : 1));
        return;
    }
    const probe_rate_block::filter_pair& pair = block.filter_pairs[static_cast<std::size_t>(filter)];
    real_ = pair.real.data();
    imaginary_ = pair.imaginary.data();
}

void rf_demodulator::demodulate(const std::int16_t* vector, long s, std::int32_t& i, std::int32_t& q) const
{
    if (pairs_) {
        // Both members of a pair lead to the same values: samples 6 and 7 each read indices 6 and
        // 7.
        const long even = s - s % 2;
        i = vector[even];
        q = vector[even + 1];
        return;
    }
    // Sums wrap as 32-bit integers would; taken in 64 bits so that no overflow is undefined.
    std::int64_t re = 0, im = 0;
    const std::int16_t* x = vector + s - half_;
    for (int j = 0; j <= 2 * half_; ++j) {
        re += static_cast<std::int64_t>(x[j]) * real_[j];
        im += static_cast<std::int64_t>(x[j]) * imaginary_[j];
    }
    // Only the low 32 bits of the sum are kept, then the shift divides by 65536, so a sum of
    // 196608 gives 3.
    i = static_cast<std::int32_t>(static_cast<std::uint32_t>(re)) >> 16;
    q = static_cast<std::int32_t>(static_cast<std::uint32_t>(im)) >> 16;
}

// The multiplier is raised to at least 1 because the level is divided by it.
log_compressor::log_compressor(const rf_conversion_settings& s)
    : offset_(static_cast<double>(s.log_offset)),
      mult_(static_cast<double>(std::max(1L, s.log_mult))),
      gamma_(static_cast<float>(s.log_gamma))
{
}

std::uint8_t log_compressor::operator()(std::int64_t power) const
{
    if (power <= 0)
        return 1;
    // With offset 20, multiplier 60 and gamma 1, a power of 100000 is 50 dB, level 0.5 and 127.5,
    // cut to grey 127.
    const double level = (10.0 * std::log10(static_cast<double>(power)) - offset_) / mult_;
    // Written as a negation so that a NaN level also ends at 1; the test on value below works the
    // same way.
    if (!(level >= 0))
        return 1;
    const float value = std::pow(static_cast<float>(level), gamma_) * 255.0f;
    if (!(value >= 1.0f))
        return 1;
    return value > 255.0f ? 255 : static_cast<std::uint8_t>(value);
}

namespace {

// Every filter of the set has both tap arrays over the centred window.
bool complete(const probe_rate_block& block, filter_set set)
{
    // The half width is limited to zero before the unsigned conversion, as a negative one would
    // wrap to a huge window; the next test then rejects it.
    const std::size_t window = 2 * static_cast<std::size_t>(std::max(0, block.filter_half)) + 1;
    if (block.filter_half < 0 || set.end > static_cast<int>(block.filter_pairs.size()))
        return false;
    for (int f = set.first; f < set.end; ++f) {
        const probe_rate_block::filter_pair& pair = block.filter_pairs[static_cast<std::size_t>(f)];
        if (pair.real.size() < window || pair.imaginary.size() < window)
            return false;
    }
    return true;
}

}  // namespace

// With 4 filters and compounding filter 1, index 2 runs filter 2 alone, index 4 runs filters 1 to
// 3 compounded, and index 5 gives the empty set. One incomplete filter empties the whole set.
filter_set filters_to_run(const probe_definition& probe, const probe_rate_block& block, long filter)
{
    if (block.filter_length == 0)
        return block.filter_half >= 0 ? filter_set{0, 1, false} : filter_set{};  // stored pairs: no filter
    filter_set set;
    if (filter >= 0 && filter < probe.filters)
        set = {static_cast<int>(filter), static_cast<int>(filter) + 1, false};
    else if (filter == probe.filters && probe.compounding_filter >= 0 && probe.compounding_filter < probe.filters)
        set = {probe.compounding_filter, probe.filters, true};
    return set.count() > 0 && complete(block, set) ? set : filter_set{};
}

// A radius of zero is accepted, unlike the other quantities, which must be above zero.
bool usable_geometry(const probe_definition& probe, const probe_rate_block& block, double rf_scale)
{
    const auto positive = [](double v) { return std::isfinite(v) && v > 0; };
    return block.valid && positive(block.sample_rate) && positive(probe.vector_scale) && positive(rf_scale) &&
           std::isfinite(probe.radius) && probe.radius >= 0;
}

// Rows are packed without padding, so the image must hold width times height bytes.
void fill_checkerboard(std::uint8_t* image, long width, long height)
{
    for (long y = 0; y < height; ++y)
        for (long x = 0; x < width; ++x)
            image[y * width + x] = (x + y) % 2 ? 255 : 0;
}

}  // namespace rf_utility
