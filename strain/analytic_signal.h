// The analytic signal of RF data: demodulation tables, removal of the carrier, envelope and
// phase per complex sample, and the phase-weighting tables of the displacement tracking.
// Complex samples are float pairs (real, imaginary); sample k of vector v at k + n_sub v.
#pragma once

#include <cstddef>
#include <cstdint>

// Demodulation angle per sub-sampled sample: 2π (f0 - fb) / fs_sub for baseband data (the
// RF data given as in-phase and quadrature pairs), else 2π f0 / fs_sub.
double demodulation_angle(bool baseband, double centre_freq, double baseband_freq, double sub_sample_rate);

// Baseband data at the centre frequency already have their carrier removed.
bool needs_demodulation(bool baseband, double centre_freq, double baseband_freq);

// cosine[k] = cos(θ k), sine[k] = sin(θ k) for k = 0 .. n_sub - 1, in double, stored as float.
void make_demodulation_tables(double theta, int n_sub, float* sine, float* cosine);

// Filtered int16 pairs to float pairs, element by element (2 x pairs values).
void rf_pairs_to_float(const std::int16_t* filtered, float* signal, std::size_t pairs);

// Each sample z at index k of each vector becomes conj(z e^(iθk)).
void demodulate(float* signal, int n_sub, int vectors, const float* sine, const float* cosine);

// Envelope and phase of `count` complex samples. Phases atan2(re, im) only for the
// phase-separation algorithms (2 and above), else 0. `compress` applies to algorithms 0 and
// 1 only: envelope c = 1000 ln(10 |z| + 1), the sample rescaled to |z| = c. A sample (0, 0)
// has envelope and phase 0.
void envelope_and_phase(float* signal, float* envelope, float* phase, std::size_t count, int algorithm,
                        bool compress);

// The four phase-weighting tables over phase differences x_i = (i - 2048) π / 2048,
// i = 0 .. 4095, with t = 1 - |x| / π: linear t, quadratic t², cubic t³, sinc sin(x) / x
// (1 at x = 0). Built on first use, kept until exit.
enum class phase_weighting { linear = 0, quadratic = 1, cubic = 2, sinc = 3 };
constexpr int phase_table_size = 4096;
const float* phase_weighting_table(phase_weighting kind);

// Table index of a phase difference d: int(d 2048 / π + 2048) in its low 12 bits.
int phase_table_index(float difference);
