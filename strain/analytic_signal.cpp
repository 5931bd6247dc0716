/*
 * Turns interleaved complex echo samples into carrier-free samples with envelope and phase, and
 * supplies weights for phase differences. The sine and cosine tables are made once for a vector
 * length and then applied to every vector in place. Envelope and phase are read from the samples
 * as they stand, so any demodulation has to come first. The weighting tables are looked up by an
 * index that wraps round the circle.
 */
#include "strain/analytic_signal.h"

#include <array>
#include <cmath>
#include <numbers>

namespace {

// Table steps per radian: 2048 / π.
constexpr double table_steps_per_radian = 651.8986469044033;

using phase_tables = std::array<std::array<float, phase_table_size>, 4>;

phase_tables make_phase_tables()
{
    phase_tables tables{};
    for (int i = 0; i < phase_table_size; ++i) {
        // Entry 0 is -π, entry 2048 is 0 and the last entry is one step short of π. Entry 1024 is
        // -π/2, where t is 0.5, its square 0.25 and its cube 0.125.
        const float x = static_cast<float>((i - 2048) / table_steps_per_radian);
        const float magnitude = static_cast<float>(std::fabs(static_cast<double>(x)));
        const float t = static_cast<float>(1.0 - magnitude / std::numbers::pi);
        tables[0][i] = t;
        tables[1][i] = t * t;
        tables[2][i] = t * t * t;
        tables[3][i] = x == 0 ? 1.0f : std::sin(x) / x;
    }
    return tables;
}

}  // namespace

double demodulation_angle(bool baseband, double centre_freq, double baseband_freq, double sub_sample_rate)
{
    // Baseband data have already been shifted by baseband_freq, so only the remaining offset is
    // left to remove.
    const double f = baseband ? centre_freq - baseband_freq : centre_freq;
    return 2 * std::numbers::pi * f / sub_sample_rate;
}

bool needs_demodulation(bool baseband, double centre_freq, double baseband_freq)
{
    return !(baseband && centre_freq == baseband_freq);
}

void make_demodulation_tables(double theta, int n_sub, float* sine, float* cosine)
{
    for (int k = 0; k < n_sub; ++k) {
        const double angle = theta * static_cast<float>(k);
        cosine[k] = static_cast<float>(std::cos(angle));
        sine[k] = static_cast<float>(std::sin(angle));
    }
}

void rf_pairs_to_float(const std::int16_t* filtered, float* signal, std::size_t pairs)
{
    for (std::size_t i = 0; i < 2 * pairs; ++i)
        signal[i] = filtered[i];
}

void demodulate(float* signal, int n_sub, int vectors, const float* sine, const float* cosine)
{
    for (long v = 0; v < vectors; ++v)
        for (int k = 0; k < n_sub; ++k) {
            float* z = signal + 2 * (k + n_sub * v);
            // Both parts are copied first, since z[0] is overwritten before the second line needs
            // it.
            const float re = z[0], im = z[1];
            z[0] = re * cosine[k] - im * sine[k];
            z[1] = -(im * cosine[k]) - re * sine[k];
        }
}

void envelope_and_phase(float* signal, float* envelope, float* phase, std::size_t count, int algorithm,
                        bool compress)
{
    const bool phases = algorithm >= 2;
    const bool compressing = compress && !phases;
    for (std::size_t i = 0; i < count; ++i) {
        float* z = signal + 2 * i;
        const float re = z[0], im = z[1];
        envelope[i] = 0;
        phase[i] = 0;
        // Zero samples leave here, as rescaling them would divide by a zero magnitude.
        if (re == 0 && im == 0)
            continue;
        const float power = re * re + im * im;
        const float magnitude = std::sqrt(power);
        envelope[i] = magnitude;
        if (phases)
            phase[i] = std::atan2(re, im);
        if (!compressing)
            continue;
        if (!(power > 0)) {  // underflow: too small to rescale
            z[0] = z[1] = 0;
            envelope[i] = 0;
            continue;
        }
        // Adding 1 keeps the logarithm from going negative for small samples; a magnitude of 10
        // gives 1000 ln 101, about 4615. Both parts are scaled alike, so the sample keeps its
        // angle.
        const float c = static_cast<float>(std::log(static_cast<double>(10 * magnitude) + 1) * 1000);
        z[0] = c * re / magnitude;
        z[1] = c * im / magnitude;
        envelope[i] = c;
    }
}

const float* phase_weighting_table(phase_weighting kind)
{
    // Built by the first call; later calls return pointers into the same tables, which callers
    // must not free.
    static const phase_tables tables = make_phase_tables();
    return tables[static_cast<int>(kind)].data();
}

int phase_table_index(float difference)
{
    // The mask wraps differences outside -π to π, which works because the table size is a power of
    // two: 3π/2 gives 3072 + 2048 = 5120, wrapped to 1024, the entry of -π/2.
    return static_cast<int>(difference * table_steps_per_radian + 2048) & (phase_table_size - 1);
}
