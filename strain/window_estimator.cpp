/*
 * Measures how far one window of the current frame has moved in the reference frame, by repeatedly
 * correcting an axial displacement from the phase difference at it. measure() splits the start
 * offsets into whole and fractional parts, sets the sample ranges, and iterates one of three
 * steppers chosen by the algorithm number. The settled displacement then gives the window's
 * position, its quality and, where wanted, better lateral and elevational offsets. The ranges,
 * cached correlations and last sums are members that the helpers share, so measure() must set them
 * first and one estimator can work on one window at a time.
 */
#include "strain/window_estimator.h"

#include "strain/analytic_signal.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr float pi_f = std::numbers::pi_v<float>;
constexpr float two_pi_f = 2 * pi_f;
// A window that has not settled after this many steps keeps its last estimate.
constexpr int max_iterations = 10;
constexpr float converged = 0.001f;
// A per-window lateral start at least this far from a whole vector takes the reference
// between the two vectors at its fraction.
constexpr float confident_fraction = 0.25f;

// Brings a phase into [-π, π] by steps of 2π.
float wrap_phase(float x)
{
    // Stepping leaves a phase already in range untouched, including exactly π and -π.
    while (x > pi_f)
        x -= two_pi_f;
    while (x < -pi_f)
        x += two_pi_f;
    return x;
}

// Moves `second` by 2π so that it lies within π of `first`.
float unwrap_against(float first, float second)
{
    // One step of 2π is enough for two phases in [-π, π]. Against 3, a phase of -3 becomes 3.28,
    // so halfway between them lies 3.14 and not 0.
    if (second > first + pi_f)
        return second - two_pi_f;
    if (second < first - pi_f)
        return second + two_pi_f;
    return second;
}

}  // namespace

// The kernel holds two phase differences per sample of the largest possible window: half sizes of
// 2 samples, 1 vector and 0 frames need 2 x 5 x 3 = 30. It is not resized later, so the ranges
// must stay within the half sizes.
window_estimator::window_estimator(const window_geometry& geometry, const estimator_settings& settings,
                                   frame_signal current, frame_signal reference)
    : g_(geometry), s_(settings), cur_(current), ref_(reference),
      kernel_(static_cast<std::size_t>(2 * (2 * std::max(0, geometry.elevational_half_window) + 1) *
                                       (2 * std::max(0, geometry.lateral_half_window) + 1) *
                                       (2 * std::max(0, geometry.half_window) + 1)))
{
}

// The answer depends on the lateral fraction and on whether the neighbours agreed, so measure()
// stores both before it sets any range. Fractions from 0.25 to 0.75 count as lying between two
// vectors.
bool window_estimator::interpolated_reference() const
{
    if (s_.algorithm < 2)
        return false;
    if (s_.lateral_smooth)
        return s_.lateral || s_.elevational;
    // Tracked per window, a start whose fraction lies well between two vectors, agreed by the
    // neighbours it comes from, is a slide the nearest vector would miss by up to half a
    // vector, decorrelating every window a little. Near a whole vector, or where neighbours
    // disagree (decorrelated windows, whose lateral estimates scatter), the fraction is mostly
    // noise, and the nearest vector keeps the speckle unblurred.
    return s_.lateral && g_.frames == 1 && lateral_agreed_ && std::fabs(g_frac_ - 0.5f) <= confident_fraction;
}

bool window_estimator::upper_frame_needed() const
{
    // From a fraction of 0.5 on, the nearest frame is the one above; interpolation within a volume
    // reads both frames.
    return ge_frac_ >= 0.5f || (interpolated_reference() && g_.frames > 1);
}

std::size_t window_estimator::at(int n, int j, int k) const
{
    // Samples run fastest, then vectors, then frames. Widening before the multiplication keeps
    // large volumes from overflowing an int.
    const std::size_t line = static_cast<std::size_t>(j) + static_cast<std::size_t>(g_.vectors) * k;
    return static_cast<std::size_t>(n) + static_cast<std::size_t>(g_.n_sub) * line;
}

bool window_estimator::set_axial_range(int K)
{
    // The displacement is shared between both frames, so the measurement belongs to the requested
    // centre: at centre 100 and K = 6 the current window lies around 97 and the reference window
    // around 103.
    const int a_c = centre_ - K / 2;
    a0_ = std::max({0, a_c - g_.half_window, -K});
    // The steppers read the reference at n + K and n + K + 1, so the last n must leave one more
    // sample above it. An empty range returns false, and the window then cannot be measured at
    // this K.
    a1_ = std::min({a_c + g_.half_window, g_.n_sub - 2, g_.n_sub - K - 2});
    return a1_ >= a0_;
}

bool window_estimator::set_lateral_range(int c)
{
    const int V = g_.vectors;
    j_lo_ = std::max({0, c * g_.lat - g_.lateral_half_window, -M_});
    // The range ends one vector earlier when the reference reads vector j + M + 1. With 8 vectors
    // and M = 2 the last j is 4 instead of 5, so that 4 + 2 + 1 = 7 still exists.
    if (g_frac_ >= 0.5f || interpolated_reference())
        j_hi_ = std::min({c * g_.lat + g_.lateral_half_window, V - 2, V - M_ - 2});
    else
        j_hi_ = std::min({c * g_.lat + g_.lateral_half_window, V - 1, V - M_ - 1});
    return j_hi_ >= j_lo_;
}

bool window_estimator::set_elevational_range(int plane)
{
    const int F = g_.frames;
    const int centre = plane * g_.el_step, half = g_.elevational_half_window;
    // The lower limit keeps frame k + Me from falling below 0, and the upper one leaves room for
    // the frame above where that is read.
    k_lo_ = std::max({0, centre - half, -Me_});
    if (upper_frame_needed())
        k_hi_ = std::min({centre + half, F - 2, F - Me_ - 2});
    else
        k_hi_ = std::min({centre + half, F - 1, F - Me_ - 1});
    return k_hi_ >= k_lo_;
}

// The reference between vectors j + M and j + M + 1 at the lateral fraction.
window_estimator::reference_sample window_estimator::lateral_blend(int n, int j, int frame) const
{
    const std::size_t i0 = at(n, j + M_, frame);
    // One line further on in memory is the same sample of the next vector.
    const std::size_t i1 = i0 + static_cast<std::size_t>(g_.n_sub);
    const float gf = g_frac_;
    const float phase0 = ref_.phase[i0];
    // The complex value too: the match that tells a window a whole period off is taken from it.
    return {(1 - gf) * ref_.complex[2 * i0] + gf * ref_.complex[2 * i1],
            (1 - gf) * ref_.complex[2 * i0 + 1] + gf * ref_.complex[2 * i1 + 1],
            (1 - gf) * ref_.envelope[i0] + gf * ref_.envelope[i1],
            (1 - gf) * phase0 + gf * unwrap_against(phase0, ref_.phase[i1])};
}

// The reference between vectors j + M and j + M + 1 at the lateral fraction, interpolated as
// the analytic signal it is, so that its envelope and phase are those of the echo there.
window_estimator::reference_sample window_estimator::analytic_blend(int n, int j, int frame) const
{
    const std::size_t i0 = at(n, j + M_, frame);
    const std::size_t i1 = i0 + static_cast<std::size_t>(g_.n_sub);
    const float gf = g_frac_;
    const float re = (1 - gf) * ref_.complex[2 * i0] + gf * ref_.complex[2 * i1];
    const float im = (1 - gf) * ref_.complex[2 * i0 + 1] + gf * ref_.complex[2 * i1 + 1];
    // A zero envelope makes the steppers give this sample no weight.
    if (re == 0 && im == 0)
        return {0, 0, 0, 0};
    // The real part goes in as the sine and the imaginary part as the cosine, matching the way
    // reference_at() rebuilds them from envelope and phase.
    return {re, im, std::hypot(re, im), std::atan2(re, im)};
}

window_estimator::reference_sample window_estimator::reference_at(int n, int j, int k) const
{
    if (!interpolated_reference()) {
        // Without interpolation the nearest vector and frame are read. The range functions apply
        // the same 0.5 limits, so the line above exists whenever it is chosen here.
        const int jr = g_frac_ < 0.5f ? j + M_ : j + M_ + 1;
        const int kr = ge_frac_ < 0.5f ? k + Me_ : k + Me_ + 1;
        const std::size_t i = at(n, jr, kr);
        return {ref_.complex[2 * i], ref_.complex[2 * i + 1], ref_.envelope[i], ref_.phase[i]};
    }
    // This way of interpolating is chosen for single frames alone, so no blend between frames is
    // needed.
    if (!s_.lateral_smooth)
        return analytic_blend(n, j, k + Me_);
    reference_sample r = lateral_blend(n, j, k + Me_);
    if (g_.frames > 1) {
        const reference_sample upper = lateral_blend(n, j, k + Me_ + 1);
        const float ge = ge_frac_;
        r.envelope = (1 - ge) * r.envelope + ge * upper.envelope;
        r.phase = (1 - ge) * r.phase + ge * unwrap_against(r.phase, upper.phase);
    }
    // The correlation reads re and im, so for these algorithms they must agree with the blended
    // envelope and phase. Algorithm 5 takes its quality from the phase variance and needs re and
    // im for the match alone, so it keeps the complex blend.
    if (s_.algorithm < 5) {
        r.re = r.envelope * std::sin(r.phase);
        r.im = r.envelope * std::cos(r.phase);
    }
    return r;
}

// Correlates the window at K and at K + 1 separately, so that a caller can blend the two for
// another f without visiting the samples again. The reference energy, in contrast, belongs to the
// f passed in.
window_estimator::correlation window_estimator::correlate(int K, float f) const
{
    correlation c;
    for (int k = k_lo_; k <= k_hi_; ++k)
        for (int j = j_lo_; j <= j_hi_; ++j)
            for (int n = a0_; n <= a1_; ++n) {
                const std::size_t i = at(n, j, k);
                const double cr = cur_.complex[2 * i], ci = cur_.complex[2 * i + 1];
                const reference_sample p0 = reference_at(n + K, j, k);
                const reference_sample p1 = reference_at(n + K + 1, j, k);
                // This is the current sample times the conjugate of the reference. As the real
                // part is the sine, its angle is the reference phase minus the current one, the
                // same sign as in the phase steppers.
                c.r0_re += cr * p0.re + ci * p0.im;
                c.r0_im += ci * p0.re - cr * p0.im;
                c.r1_re += cr * p1.re + ci * p1.im;
                c.r1_im += ci * p1.re - cr * p1.im;
                const double pr = (1 - f) * p0.re + f * p1.re, pi = (1 - f) * p0.im + f * p1.im;
                c.e_current += cr * cr + ci * ci;
                c.e_reference += pr * pr + pi * pi;
            }
    return c;
}

float window_estimator::next_epzs(float k_old, int K, float f, bool K_changed)
{
    // While K stays the same, a step merely blends the stored correlations anew, which makes it
    // cheap.
    if (K_changed) {
        const correlation c = correlate(K, f);
        r0_re_ = c.r0_re;
        r0_im_ = c.r0_im;
        r1_re_ = c.r1_re;
        r1_im_ = c.r1_im;
    }
    r_re_ = (1 - f) * r0_re_ + f * r1_re_;
    r_im_ = (1 - f) * r0_im_ + f * r1_im_;
    // A step of 0 means no estimate: measure() gives a window that ends on exactly 0 neither a
    // position nor a quality.
    if (r_re_ == 0 || r_im_ == 0)
        return 0;
    float phase = static_cast<float>(std::atan2(r_im_, r_re_));
    // The angle is known only up to whole turns, so the turn nearest the present estimate is
    // taken. With omega 0.5 and k_old 10 the expected phase is 5; an angle of -1 becomes 5.28 and
    // the new displacement 10.57. A start more than half a period off therefore settles on a wrong
    // period.
    const float expected = g_.omega * k_old;
    while (phase > expected + pi_f)
        phase -= two_pi_f;
    while (phase < expected - pi_f)
        phase += two_pi_f;
    return phase / g_.omega;
}

float window_estimator::next_wps(float k_old, int K, float f)
{
    // Settings 1 to 4 pick the tables 0 to 3, larger ones the last table, and 0 leaves the phase
    // unweighted.
    const float* table = s_.phase_weighting >= 1
                             ? phase_weighting_table(static_cast<phase_weighting>(std::min(s_.phase_weighting, 4) - 1))
                             : nullptr;
    sums s;
    for (int k = k_lo_; k <= k_hi_; ++k)
        for (int j = j_lo_; j <= j_hi_; ++j)
            for (int n = a0_; n <= a1_; ++n) {
                const std::size_t i = at(n, j, k);
                const reference_sample p0 = reference_at(n + K, j, k);
                const reference_sample p1 = reference_at(n + K + 1, j, k);
                const float psi = (1 - f) * p0.phase + f * unwrap_against(p0.phase, p1.phase);
                // The phase difference left over at k_old is turned into a table index, and the
                // value behind that index is what gets averaged. Index 2048 is a difference of 0
                // and 3072 one of about 1.57.
                const int index = phase_table_index(psi - cur_.phase[i] - g_.omega * k_old);
                const float quantised = static_cast<float>((index - 2048) * 0.0015339807878856412);
                const float e = cur_.envelope[i];
                float w = 0;
                // A sample without an echo in either frame has no meaningful phase and gets no
                // weight.
                if (e != 0 && p0.envelope != 0) {
                    switch (s_.envelope_weighting) {
                    case 1: w = e + (1 - f) * p0.envelope + f * p1.envelope; break;
                    case 2: w = e * (f * p1.envelope + (1 - f) * p0.envelope); break;
                    default: w = 1; break;
                    }
                    if (table)
                        w *= table[index];
                }
                s.w += w;
                s.d += w * quantised;
                s.n += w * n;
                s.j += w * j;
                s.k += w * k;
            }
    // Kept because locate() takes the window's centre of weight from the sums of the last step.
    last_ = s;
    // The mean leftover phase, divided by omega, is the correction to k_old. Without any weight
    // the step reports 0, no estimate.
    return s.w != 0 ? k_old + static_cast<float>(s.d / s.w) / g_.omega : 0.0f;
}

void window_estimator::store_fresh_differences(float k_old, int K)
{
    // Wrapping the expected phase first keeps the sums small, so that wrapping each difference
    // takes few steps.
    const float X = wrap_phase(g_.omega * k_old);
    std::size_t stored = 0;
    for (int k = k_lo_; k <= k_hi_; ++k)
        for (int j = j_lo_; j <= j_hi_; ++j)
            for (int n = a0_; n <= a1_; ++n, stored += 2) {
                const float current = X + cur_.phase[at(n, j, k)];
                kernel_[stored] = wrap_phase(reference_at(n + K, j, k).phase - current);
                kernel_[stored + 1] = wrap_phase(reference_at(n + K + 1, j, k).phase - current);
            }
    // Records the displacement the stored differences are relative to; next_ewps() needs it to
    // shift them or to read sums it has not renewed.
    hZ_ = k_old;
}

float window_estimator::ewps_phase_weight(float d0) const
{
    // Falls from 1 at no difference to 0 at π, and the higher settings fall faster: at half of π
    // the weights are 0.5, 0.25 and 0.125.
    const float t = 1 - std::fabs(d0) / pi_f;
    switch (s_.phase_weighting) {
    case 1: return t;
    case 2: return t * t;
    case 3: return t * t * t;
    case 4: return phase_weighting_table(phase_weighting::sinc)[phase_table_index(d0)];
    default: return 1;
    }
}

window_estimator::sums window_estimator::ewps_sums(int K) const
{
    sums s;
    // The loops must run in the same order as in store_fresh_differences(), since the stored pairs
    // are matched to their samples by position alone.
    std::size_t stored = 0;
    for (int k = k_lo_; k <= k_hi_; ++k)
        for (int j = j_lo_; j <= j_hi_; ++j)
            for (int n = a0_; n <= a1_; ++n, stored += 2) {
                const float e = cur_.envelope[at(n, j, k)];
                const float ep = reference_at(n + K, j, k).envelope;
                const double d0 = kernel_[stored], d1 = kernel_[stored + 1];
                double w = 0;
                if (e != 0 && ep != 0) {
                    w = s_.envelope_weighting == 1 ? ep + e : s_.envelope_weighting == 2 ? ep * e : 1.0f;
                    // The weight comes from the difference at K and serves the one at K + 1 too,
                    // so both means share the weight sum.
                    w *= ewps_phase_weight(static_cast<float>(d0));
                }
                s.w += w;
                s.d += w * d0;
                s.d1 += w * d1;
                s.n += w * n;
                s.j += w * j;
                s.k += w * k;
                // The second moments are needed for the phase variance and depth trend of
                // algorithm 5.
                s.d00 += w * d0 * d0;
                s.d11 += w * d1 * d1;
                s.d01 += w * d0 * d1;
                s.nn += w * n * n;
                s.nd0 += w * n * d0;
                s.nd1 += w * n * d1;
            }
    return s;
}

// Steps like next_wps(), but keeps the phase differences between steps and sums them again just
// when some of them change. A new K needs other reference samples, so everything is then read
// afresh.
float window_estimator::next_ewps(float k_old, int K, float f, bool K_changed, bool initial)
{
    bool reused = false;
    if (K_changed) {
        store_fresh_differences(k_old, K);
        // With phases this scattered, the differences are left as they are instead of being moved
        // to other periods. An initial window is exempt. The variance is that of the previous
        // step, and measure() clears it for each window.
        last_ = ewps_sums(K);
    } else if (s_.algorithm == 5 && !initial && variance_ >= 0.6666667) {
        reused = true;
    } else {
        // The phase by which the estimate has moved since the differences were stored. Any
        // difference now more than π from it belongs to the neighbouring period: with a = 0.5, a
        // stored -3 lies below -2.64 and becomes 3.28.
        const float a = (k_old - hZ_) * g_.omega;
        const std::size_t count =
            static_cast<std::size_t>(2 * (a1_ - a0_ + 1) * (j_hi_ - j_lo_ + 1) * (k_hi_ - k_lo_ + 1));
        bool changed = false;
        for (std::size_t i = 0; i < count; ++i) {
            float& d = kernel_[i];
            if (k_old > hZ_ && d < a - pi_f) {
                d += two_pi_f;
                changed = true;
            } else if (k_old <= hZ_ && d > a + pi_f) {
                d -= two_pi_f;
                changed = true;
            }
        }
        // Once one difference has changed period, all are made relative to the new estimate and
        // summed again, so the 3.28 above is stored as 2.78. If none has, the old sums still hold
        // for the old reference displacement.
        if (changed) {
            for (std::size_t i = 0; i < count; ++i)
                kernel_[i] -= a;
            hZ_ = k_old;
            last_ = ewps_sums(K);
        } else {
            reused = true;
        }
    }
    if (last_.w == 0) {
        // Clears the reference displacement along with reporting no estimate.
        hZ_ = 0;
        return 0;
    }
    // The mean of the differences interpolated between K and K + 1. The fraction is applied to the
    // sums, so a new f needs no new pass over the samples.
    const double m = ((1 - f) * last_.d + f * last_.d1) / last_.w;
    if (s_.algorithm == 5) {
        // The mean square of the interpolated difference, expanded so that the stored moments
        // suffice, minus the squared mean.
        variance_ = (f * f * last_.d11 + (1 - f) * (1 - f) * last_.d00 + 2 * f * (1 - f) * last_.d01) / last_.w - m * m;
        strain_variance_ = phase_trend_variance(f, m);
    }
    // Sums that were not renewed are relative to the displacement they were stored for, so the
    // correction is added to that one and not to k_old.
    return (reused ? hZ_ : k_old) + static_cast<float>(m) / g_.omega;
}

// The share of the phase variance that a straight line through depth explains, which is what
// strain within the window produces. Differences of -0.3, 0 and 0.3 at samples -1, 0 and 1 have
// covariance 0.2 and depth variance 2/3; the result 0.06 is their whole variance.
double window_estimator::phase_trend_variance(float f, double mean_phase) const
{
    const double mean_n = last_.n / last_.w;
    const double n_variance = last_.nn / last_.w - mean_n * mean_n;
    // A window one sample deep has no trend to fit.
    if (!(n_variance > 0))
        return 0;
    const double covariance = ((1 - f) * last_.nd0 + f * last_.nd1) / last_.w - mean_phase * mean_n;
    return covariance * covariance / n_variance;
}

// Scores 1 for equal envelopes and less when shape or brightness differ: a reference twice as
// bright gives 2 x 2 / (1 + 4) = 0.8.
double window_estimator::envelope_match(int K, int vector_offset, int frame_offset) const
{
    double product = 0, energy = 0;
    for (int k = k_lo_; k <= k_hi_; ++k)
        for (int j = j_lo_; j <= j_hi_; ++j)
            for (int n = std::max(a0_, -K); n <= std::min(a1_, g_.n_sub - 1 - K); ++n) {
                const double e = cur_.envelope[at(n, j, k)];
                const double ep = ref_.envelope[at(n + K, j + vector_offset, k + frame_offset)];
                product += e * ep;
                energy += e * e + ep * ep;
            }
    return energy != 0 ? 2 * product / energy : 0;
}

// The best of four candidate offsets from `first` on (a later one must be strictly better),
// refined by the parabola through its neighbours unless it is an outer one.
float window_estimator::parabola_peak(const double (&rho)[4], int first) const
{
    int best = 0;
    for (int c = 1; c < 4; ++c)
        if (rho[c] > rho[best])
            best = c;
    const float offset = static_cast<float>(first + best);
    // A score of 0 marks a candidate that could not be tried, and no parabola is drawn through it.
    if (best == 0 || best == 3 || rho[best - 1] == 0 || rho[best + 1] == 0)
        return offset;
    // The best score is strictly above the one before it, so the divisor is not 0 and the shift
    // stays within half a step. Scores of 0.7, 0.9 and 0.8 shift by -0.1 / -0.6 = 0.17 towards the
    // 0.8.
    return offset + static_cast<float>((rho[best - 1] - rho[best + 1]) /
                                       (2 * (rho[best - 1] + rho[best + 1] - 2 * rho[best])));
}

namespace {

// The whole offset nearest whole + fraction, unless the window's last line `last` would then
// pass the `lines` there are.
int nearest_offset(int whole, float fraction, int last, int lines)
{
    return fraction >= 0.5f && last + whole + 1 < lines ? whole + 1 : whole;
}

}  // namespace

float window_estimator::offset_search(float k, bool elevational) const
{
    const int K = static_cast<int>(std::floor(k));
    const int K_shift = k - K < 0.5f ? K : K + 1;
    const int start = elevational ? Me_ : M_;
    // The other axis stays at the whole offset nearest its start, as the window's reference
    // does: below it, a start just short of 0 would search in the next frame (or vector),
    // whose speckle can be unrelated, and the result would be pure chance.
    const int across = elevational ? nearest_offset(M_, g_frac_, j_hi_, g_.vectors)
                                   : nearest_offset(Me_, ge_frac_, k_hi_, g_.frames);
    double rho[4] = {0, 0, 0, 0};
    for (int c = 0; c < 4; ++c) {
        // The four candidates surround the start on both sides: a start of 1.3 tries 0, 1, 2 and
        // 3.
        const int o = start - 1 + c;
        const int vector_offset = elevational ? across : o, frame_offset = elevational ? o : across;
        // A candidate for which part of the window would leave the data keeps its score of 0.
        if (j_lo_ + vector_offset >= 0 && j_hi_ + vector_offset < g_.vectors && k_lo_ + frame_offset >= 0 &&
            k_hi_ + frame_offset < g_.frames)
            rho[c] = envelope_match(K_shift, vector_offset, frame_offset);
    }
    return parabola_peak(rho, start - 1);
}

void window_estimator::locate(window_result& result, const window_request& request, float k, int K, float f) const
{
    result.row = static_cast<float>(request.row * g_.skip);
    result.vector = static_cast<float>(request.column * g_.lat);
    result.frame = static_cast<float>(request.plane * g_.el_step);
    // Algorithms 0 and 2 report the nominal grid position; the others report where the weight of
    // their samples lies.
    if (s_.algorithm == 0 || s_.algorithm == 2 || k == 0)
        return;
    double w_sum = 0, n_sum = 0, j_sum = 0, k_sum = 0;
    // Algorithm 1 works on correlations and has no sums from its steps, so the product of the
    // envelopes is summed here as its weight.
    if (s_.algorithm == 1) {
        for (int kk = k_lo_; kk <= k_hi_; ++kk)
            for (int j = j_lo_; j <= j_hi_; ++j)
                for (int n = a0_; n <= a1_; ++n) {
                    const double e = cur_.envelope[at(n, j, kk)];
                    const double w = e * ((1 - f) * reference_at(n + K, j, kk).envelope +
                                          f * reference_at(n + K + 1, j, kk).envelope);
                    w_sum += w;
                    n_sum += w * n;
                    j_sum += w * j;
                    k_sum += w * kk;
                }
    } else {
        w_sum = last_.w;
        n_sum = last_.n;
        j_sum = last_.j;
        k_sum = last_.k;
    }
    if (w_sum == 0)
        return;
    const double n_bar = n_sum / w_sum;
    // The mean sub-sampled index is turned back into samples and then into a display row. With sub
    // 5, 10 samples per row, no sample offset and top 20, a mean of 200 is row 80.
    result.row = static_cast<float>((n_bar * g_.sub + g_.sample_offset) / g_.samples_per_row - g_.top);
    // A window one vector wide keeps its nominal vector, as the mean could tell nothing more.
    if (j_hi_ > j_lo_)
        result.vector = static_cast<float>(j_sum / w_sum);
    if (k_hi_ > k_lo_)
        result.frame = static_cast<float>(k_sum / w_sum);
}

double window_estimator::correlation_quality(int K, float f) const
{
    const correlation c = correlate(K, f);
    const bool epzs = s_.algorithm <= 1;
    // The correlation steppers left their blended value from the last step, while the other
    // algorithms blend it here. Twice its size over both energies is 1 for identical windows: a
    // size of 3 with energies of 4 and 4 gives 0.75.
    const double re = epzs ? r_re_ : (1 - f) * c.r0_re + f * c.r1_re;
    const double im = epzs ? r_im_ : (1 - f) * c.r0_im + f * c.r1_im;
    const double energy = c.e_current + c.e_reference;
    return energy != 0 ? 2 * std::hypot(re, im) / energy : 0;
}

window_result window_estimator::measure(const window_request& request)
{
    window_result result;
    result.lateral = request.lateral_start;
    result.elevational = request.elevational_start;
    result.row = static_cast<float>(request.row * g_.skip);
    result.vector = static_cast<float>(request.column * g_.lat);
    result.frame = static_cast<float>(request.plane * g_.el_step);
    centre_ = request.centre_sample;
    // Rounding down also for negative starts keeps the fraction in [0, 1): -2.3 is -3 and 0.7.
    M_ = static_cast<int>(std::floor(request.lateral_start));
    g_frac_ = request.lateral_start - static_cast<float>(M_);
    lateral_agreed_ = request.lateral_agreed;
    Me_ = static_cast<int>(std::floor(request.elevational_start));
    ge_frac_ = request.elevational_start - static_cast<float>(Me_);
    variance_ = strain_variance_ = 0;
    last_ = sums{};
    // Both ranges read the offsets and fractions set above. A window that finds no vectors or
    // frames returns its start offsets and nominal position.
    if (!set_lateral_range(request.column) || !set_elevational_range(request.plane))
        return result;

    float k = request.axial_start;
    int K = static_cast<int>(std::floor(k));
    float f = k - static_cast<float>(K);
    int range_K = 0;
    bool have_range = false;
    for (int iteration = 0; iteration < max_iterations; ++iteration) {
        K = static_cast<int>(std::floor(k));
        f = k - static_cast<float>(K);
        // The same flag renews the sample range and tells the stepper to discard what it cached,
        // so the two stay in step.
        const bool K_changed = !have_range || K != range_K;
        if (K_changed && !set_axial_range(K)) {
            result.displacement = 0;
            return result;
        }
        have_range = true;
        range_K = K;
        float k_new = 0;
        if (s_.algorithm <= 1)
            k_new = next_epzs(k, K, f, K_changed);
        else if (s_.algorithm <= 3)
            k_new = next_wps(k, K, f);
        else
            k_new = next_ewps(k, K, f, K_changed, request.initial);
        const bool done = std::fabs(k_new - k) < converged;
        k = k_new;
        if (done)
            break;
    }
    result.displacement = k;
    if (k == 0)
        return result;

    // The last step moved k after its range was set, so range, K and f are brought to the final
    // displacement. Algorithms 0 and 1 keep those of their last step, to which their stored
    // correlation belongs.
    if (s_.algorithm >= 2) {
        K = static_cast<int>(std::floor(k));
        f = k - static_cast<float>(K);
        if (!set_axial_range(K))
            return result;
    }
    locate(result, request, k, K, f);
    // Algorithm 5 is marked down for phase scatter, but not for the part that strain explains:
    // variance 0.5 with 0.1 from the trend gives 0.8.
    result.quality = s_.algorithm == 5 ? static_cast<float>(1 - 0.5 * (variance_ - strain_variance_))
                                       : static_cast<float>(correlation_quality(K, f));
    if (request.match_wanted)
        result.match = s_.algorithm >= 2 ? static_cast<float>(correlation_quality(K, f)) : result.quality;
    if (s_.lateral && !s_.lateral_smooth) {
        result.lateral = offset_search(k, false);
        const int M_result = static_cast<int>(std::floor(result.lateral));
        // Tells whether the search found another offset than the start. From 1.3, a result of
        // 1.305 does not count as moved and 1.32 does; crossing a whole vector counts however
        // small the change.
        result.lateral_moved = !(M_result == M_ && std::fabs(result.lateral - M_result - g_frac_) < 0.01f);
    }
    if (s_.elevational && !s_.lateral_smooth && g_.frames > 1) {
        result.elevational = offset_search(k, true);
        const int Me_result = static_cast<int>(std::floor(result.elevational));
        result.elevational_moved =
            !(Me_result == Me_ && std::fabs(result.elevational - Me_result - ge_frac_) < 0.01f);
    }
    return result;
}
