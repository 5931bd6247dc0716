#include "tools/rf_phantom.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

namespace {

constexpr double pulse_sigma_cycles = 0.6;   // envelope of the pulse, in carrier periods
constexpr double beam_sigma_vectors = 0.8;
constexpr double scale = 700;                // amplitude units to RF counts
constexpr int filter_half = 12;

double chord_above(const rf_phantom& p, double x, double y)
{
    if (p.disc_radius <= 0)
        return 0;
    const double dx = x - p.disc_x;
    if (std::abs(dx) >= p.disc_radius)
        return 0;
    const double h = std::sqrt(p.disc_radius * p.disc_radius - dx * dx);
    return std::clamp(y - (p.disc_y - h), 0.0, 2 * h);
}

// The echo of a unit scatterer at delay tau (samples) at positions first .. last, `step`
// samples apart, by recurrences: the Gaussian's ratio between neighbouring positions falls by
// a constant factor and the carrier turns by a constant angle, so one exponential serves all.
void pulse_echo(std::vector<double>& echo, int first, int last, int step, double tau, double sigma, double omega,
                bool iq)
{
    echo.resize(static_cast<std::size_t>((iq ? 2 : 1) * (last - first + 1)));
    double* out = echo.data();
    const double t0 = first * step - tau;
    double a = std::exp(-0.5 * t0 * t0 / (sigma * sigma));
    double ratio = std::exp(-(2 * t0 * step + step * step) / (2 * sigma * sigma));
    const double ratio_factor = std::exp(-static_cast<double>(step * step) / (sigma * sigma));
    if (iq) {
        // Already demodulated: the carrier phase of the echo's delay is what remains.
        const double re = std::cos(omega * tau), im = std::sin(omega * tau);
        for (int m = first; m <= last; ++m, a *= ratio, ratio *= ratio_factor) {
            *out++ = a * re;
            *out++ = -a * im;
        }
        return;
    }
    double c = std::cos(omega * t0), s = std::sin(omega * t0);
    const double turn_c = std::cos(omega * step), turn_s = std::sin(omega * step);
    for (int m = first; m <= last; ++m, a *= ratio, ratio *= ratio_factor) {
        *out++ = a * c;
        const double next_c = c * turn_c - s * turn_s;
        s = s * turn_c + c * turn_s;
        c = next_c;
    }
}

}  // namespace

double rf_phantom::depth_cm() const
{
    return samples * cm_per_sample();
}

bool inside_disc(const rf_phantom& p, double x, double y)
{
    return p.disc_radius > 0 && std::hypot(x - p.disc_x, y - p.disc_y) < p.disc_radius;
}

double phantom_depth_in_frame(const rf_phantom& p, double x, double y0, int k)
{
    // The material above y0 shortens by k ε, the disc's part of it by k ε / stiffness.
    const double compressible = y0 - (1 - 1 / p.stiffness) * chord_above(p, x, y0);
    return y0 - k * p.strain * compressible;
}

double phantom_depth_before(const rf_phantom& p, double x, double y, int k)
{
    // y0 = y + k ε (y0 - shortened part of the disc's chord): a contraction, since k ε < 1.
    double y0 = y;
    for (int i = 0; i < 100; ++i) {
        const double next = y + (y0 - phantom_depth_in_frame(p, x, y0, k));
        if (std::abs(next - y0) < 1e-12)
            return next;
        y0 = next;
    }
    return y0;
}

std::vector<phantom_scatterer> phantom_scatterers(const rf_phantom& p)
{
    const double wavelength = 154000.0 / (p.centre_freq * 1e6);
    const double cell = 2 * pulse_sigma_cycles * wavelength / 2 * 2 * beam_sigma_vectors * p.pitch;
    const double width = (p.vectors + 6) * p.pitch, depth = p.depth_cm() * 1.1 + 0.1;
    const int count = static_cast<int>(p.per_cell * width * depth / cell);
    std::mt19937 random(p.seed);
    std::uniform_real_distribution<double> across(-3 * p.pitch, (p.vectors + 3) * p.pitch);
    std::uniform_real_distribution<double> down(-0.05, depth);
    std::normal_distribution<double> amplitude(0.0, 1.0);
    std::vector<phantom_scatterer> result(static_cast<std::size_t>(count));
    for (phantom_scatterer& s : result)
        s = {across(random), down(random), amplitude(random)};
    return result;
}

std::vector<std::int16_t> phantom_frame(const rf_phantom& p, const std::vector<phantom_scatterer>& scatterers, int k)
{
    const double samples_per_cm = 1.0 / p.cm_per_sample();
    const double omega = 2 * std::numbers::pi * p.centre_freq / p.sample_rate;  // per RF sample
    const double sigma = pulse_sigma_cycles * p.sample_rate / p.centre_freq;     // RF samples
    const int reach = static_cast<int>(std::ceil(4 * sigma));
    const int step = p.iq ? 2 : 1;   // I/Q pairs come at half the rate
    const int positions = p.samples / step;
    std::vector<double> signal(static_cast<std::size_t>(p.vectors) * p.samples, 0.0);
    std::vector<double> echo;  // one scatterer's echo along a line, (I, Q) pairs for I/Q data
    for (const phantom_scatterer& s : scatterers) {
        const double x = s.x + k * p.lateral_shift * p.pitch;
        const double tau = phantom_depth_in_frame(p, s.x, s.y, k) * samples_per_cm;
        const double centre = x / p.pitch;
        const int first = std::max(0, static_cast<int>((tau - reach) / step));
        const int last = std::min(positions - 1, static_cast<int>((tau + reach) / step) + 1);
        if (first > last)
            continue;
        pulse_echo(echo, first, last, step, tau, sigma, omega, p.iq);
        const int values = p.iq ? 2 * (last - first + 1) : last - first + 1;
        const int offset = p.iq ? 2 * first : first;
        for (int j = std::max(0, static_cast<int>(centre) - 3); j <= std::min(p.vectors - 1, static_cast<int>(centre) + 4); ++j) {
            const double beam = s.amplitude * std::exp(-0.5 * std::pow((j - centre) / beam_sigma_vectors, 2));
            double* line = signal.data() + static_cast<std::size_t>(j) * p.samples + offset;
            const double* e = echo.data();
            for (int m = 0; m < values; ++m)
                line[m] += beam * e[m];
        }
    }
    std::vector<std::int16_t> frame(signal.size());
    for (std::size_t i = 0; i < signal.size(); ++i)
        frame[i] = static_cast<std::int16_t>(std::clamp(std::lround(signal[i] * scale), -32767L, 32767L));
    return frame;
}

probe_definition phantom_probe(const rf_phantom& p)
{
    probe_definition probe;
    probe.name = "RF phantom probe";
    probe.vectors = p.vectors;
    probe.vector_scale = p.pitch;
    probe.effective_vector_scale = p.pitch;
    probe.centre_freq = p.centre_freq;
    probe.baseband_freq = p.centre_freq;
    // The pulse's -6 dB band: a Gaussian envelope of σ carrier periods has a Gaussian spectrum
    // of f0 / (2π σ) about the carrier.
    probe.bandwidth =
        p.centre_freq * 2 * std::sqrt(2 * std::numbers::ln2) / (2 * std::numbers::pi * pulse_sigma_cycles);
    probe_rate_block block;
    block.sample_rate = p.sample_rate;
    if (!p.iq) {
        // A Gaussian low-pass shifted to the carrier: Σ taps = 2 keeps the echo's amplitude.
        const double omega = 2 * std::numbers::pi * p.centre_freq / p.sample_rate;
        const double sigma = filter_half / 3.0;
        block.filter_length = 2 * filter_half + 1;
        block.filter_half = filter_half;
        std::vector<double> g(static_cast<std::size_t>(block.filter_length));
        double sum = 0;
        for (int t = -filter_half; t <= filter_half; ++t)
            sum += g[static_cast<std::size_t>(t + filter_half)] = std::exp(-0.5 * t * t / (sigma * sigma));
        probe_rate_block::filter_pair pair;
        for (int t = -filter_half; t <= filter_half; ++t) {
            const double tap = 2 * g[static_cast<std::size_t>(t + filter_half)] / sum * 65536;
            pair.real.push_back(static_cast<int>(std::lround(tap * std::cos(omega * t))));
            pair.imaginary.push_back(static_cast<int>(std::lround(tap * std::sin(omega * t))));
        }
        block.filter_pairs = {pair, pair};
        probe.filters = 2;
        probe.filter_names = {"Low", "High"};
    }
    probe.rate_blocks = {block};
    return probe;
}
