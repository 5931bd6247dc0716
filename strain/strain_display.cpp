#include "strain/strain_display.h"

#include "strain/band_smoother.h"
#include "strain/cubic_spline.h"
#include "strain/line_smoother.h"
#include "strain/multigrid_2d.h"
#include "strain/post_filter_reach.h"
#include "strain/smoothing_filters_1d.h"
#include "views/globcmap.h"

#include <wx/log.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace elastography {

namespace {

void smooth_quality(float* quality, int lines, int samples, bool wrap)
{
    for (int i = 0; i < lines; ++i)
        mean_filter_1d(quality + static_cast<std::ptrdiff_t>(i) * samples, samples, 1, 3, 0.0f, nullptr, false);
    for (int j = 0; j < samples; ++j)
        mean_filter_1d(quality + j, lines, samples, 3, 0.0f, nullptr, wrap);
    for (int k = 0; k < lines * samples; ++k)
        quality[k] *= 20;
}

std::int64_t mark_windows_held_by_neighbours(int lines, int samples, const float* weights,
                                             const regularisation_settings& s, char* held);

}  // namespace

bool lines_close_into_ring(double radius, double effective_vector_scale, int vectors)
{
    if (radius <= 0)
        return false;
    const float half_angle = static_cast<float>(effective_vector_scale / (2 * radius)) * vectors * 0.5f;
    return half_angle > 2.945243112740431;
}

std::int64_t filter_strain(int lines, int samples, int half_across, int half_along, float sigma_across,
                           float sigma_along, const float* strain_in, const float* quality_in, float* strain_out,
                           float* quality_out, bool filter, const post_filter_settings& s)
{
    const int count = lines * samples;
    std::copy(strain_in, strain_in + count, strain_out);
    std::copy(quality_in, quality_in + count, quality_out);
    if (!filter)
        return 0;
    std::vector<char> no_estimate(static_cast<std::size_t>(count));
    for (int k = 0; k < count; ++k)
        no_estimate[static_cast<std::size_t>(k)] = !(quality_out[k] > 0);
    const bool wrap = s.wrap_lines;
    auto along = [&](auto&& pass) {
        for (int i = 0; i < lines; ++i)
            pass(strain_out + static_cast<std::ptrdiff_t>(i) * samples, quality_out + static_cast<std::ptrdiff_t>(i) * samples);
    };
    switch (s.algorithm) {
    case 1:
        if (half_along != 0)
            along([&](float* v, float* w) { mean_filter_1d(v, samples, 1, half_along, 0.0f, w, false); });
        if (half_across != 0)
            for (int j = 0; j < samples; ++j)
                mean_filter_1d(strain_out + j, lines, samples, half_across, 0.0f, quality_out + j, wrap);
        break;
    case 2:
        if (half_along != 0)
            along([&](float* v, float* w) { median_filter_1d(v, samples, 1, half_along, 0.0f, w); });
        if (half_across != 0)
            for (int j = 0; j < samples; ++j)
                median_filter_1d(strain_out + j, lines, samples, half_across, 0.0f, quality_out + j);
        break;
    case 3:
        if (half_along != 0)
            along([&](float* v, float* w) { gaussian_filter_1d(v, samples, 1, sigma_along, 0.0f, w, false); });
        if (half_across != 0)
            for (int j = 0; j < samples; ++j)
                gaussian_filter_1d(strain_out + j, lines, samples, sigma_across, 0.0f, quality_out + j, wrap);
        break;
    case 4:
        if (s.regularisation.reg_type == 2)
            regularise_strain(lines, samples, strain_out, quality_out, s.regularisation);
        break;
    default:
        break;
    }
    // The Mean and Gaussian filters weigh a window against its neighbours as the
    // regularisation's continuity term does, and give a faint window their strain; the Median
    // takes no weights.
    const bool weighs = s.algorithm == 4 ? s.regularisation.reg_type == 2
                                         : (s.algorithm == 1 || s.algorithm == 3) && (half_along != 0 || half_across != 0);
    std::int64_t beyond_reach = 0;
    if (weighs && s.algorithm == 4)
        beyond_reach = mark_windows_held_by_neighbours(lines, samples, quality_in, s.regularisation, no_estimate.data());
    else if (weighs)
        beyond_reach = mark_faint_windows(quality_in, count, no_estimate.data());
    if (s.algorithm == 2 || s.algorithm == 4)
        smooth_quality(quality_out, lines, samples, wrap);
    // The filters smooth estimates; they do not make them where the tracking gave none, as in
    // windows masked for slipping by a period, whose neighbours' strain need not be theirs.
    for (int k = 0; k < count; ++k)
        if (no_estimate[static_cast<std::size_t>(k)])
            quality_out[k] = 0;
    return beyond_reach;
}

namespace {

// The strengths and the unscaled terms along lines (axial) and across them (lateral), and how
// many windows a step across lines spans.
struct regularisation_terms {
    float g, sm, cL, cA, sL, sA;
    double across_step;
};

regularisation_terms terms_of(const regularisation_settings& s)
{
    const float factor = s.reg_type != 0 ? 1.0f : 2000.0f;
    regularisation_terms t;
    t.g = static_cast<float>(std::pow(10.0, (s.continuity - 60) * 0.05) * s.continuity_scale) * factor;
    t.sm = static_cast<float>(std::pow(10.0, (s.smoothness - 60) * 0.1) * s.smoothness_scale) * factor;
    const double r = s.rf_scale / s.vector_scale;
    const double p = s.lateral_spacing ? std::max(1, static_cast<int>(s.skip_pixels * r)) : 1;
    const double k = std::max(1, s.skip_pixels);
    t.cL = s.continuity_across ? static_cast<float>(r * r / (p * p)) : 0.0f;
    t.cA = s.continuity_along ? static_cast<float>(1 / (k * k)) : 0.0f;
    t.sL = s.smoothness_across ? static_cast<float>(std::pow(r / p, 4)) : 0.0f;
    t.sA = s.smoothness_along ? static_cast<float>(1 / std::pow(k, 4)) : 0.0f;
    t.across_step = r > 0 ? p / (k * r) : 1;
    return t;
}

// How many first and second differences along an axis of `n` windows hold window `i`, each
// counted by its coefficient squared: the diagonal those terms add to the regularisation.
int first_difference_count(int i, int n)
{
    return (i > 0) + (i < n - 1);
}

int second_difference_count(int i, int n)
{
    auto centred = [n](int m) { return m >= 1 && m <= n - 2; };
    return 4 * centred(i) + centred(i - 1) + centred(i + 1);
}

// The regularised strain of a window is its own, weighed by its weight, drawn toward its
// neighbours by the terms holding it: its share of what is shown is at least w / (w + d), d the
// terms' diagonal there (the inverse of a positive definite matrix has diagonal at least the
// reciprocal of its own). Where that share may be less than half, the window shows mostly its
// neighbours' strain (a softer inclusion's few windows left after the rest slipped read toward
// the background around them) and is masked. At the bounded strengths d is about a quarter of
// the typical weight; weaker ones hold less.
std::int64_t mark_windows_held_by_neighbours(int lines, int samples, const float* weights,
                                             const regularisation_settings& s, char* held)
{
    const regularisation_terms t = terms_of(s);
    const double across_first = double(t.cL) * t.g, along_first = double(t.cA) * t.g;
    const double across_second = double(t.sL) * t.sm, along_second = double(t.sA) * t.sm;
    std::int64_t marked = 0;
    for (int i = 0; i < lines; ++i)
        for (int j = 0; j < samples; ++j) {
            const std::ptrdiff_t k = static_cast<std::ptrdiff_t>(i) * samples + j;
            const double pull = across_first * first_difference_count(i, lines) +
                                across_second * second_difference_count(i, lines) +
                                along_first * first_difference_count(j, samples) +
                                along_second * second_difference_count(j, samples);
            if (weights[k] > 0 && weights[k] < pull) {
                held[k] = 1;
                ++marked;
            }
        }
    return marked;
}

}  // namespace

regularisation_settings bounded_regularisation(const regularisation_settings& s, const float* weights, int count)
{
    const regularisation_terms t = terms_of(s);
    const regularisation_bound bound = bound_regularisation(
        {{double(t.cA) * t.g, double(t.sA) * t.sm, 1}, {double(t.cL) * t.g, double(t.sL) * t.sm, t.across_step}},
        typical_weight(weights, count));
    regularisation_settings bounded = s;
    bounded.continuity_scale *= bound.continuity;
    bounded.smoothness_scale *= bound.smoothness;
    return bounded;
}

void regularise_strain(int lines, int samples, float* values, const float* weights, const regularisation_settings& s)
{
    const regularisation_terms t = terms_of(s);
    const float g = t.g, sm = t.sm, cL = t.cL, cA = t.cA, sL = t.sL, sA = t.sA;
    const float o = cL * g, u = cA * g, A = sL * sm, W = sA * sm;
    if (!(std::isfinite(o) && std::isfinite(u) && std::isfinite(A) && std::isfinite(W))) {
        wxLogWarning("The strain regularisation strengths are not finite: the strain is left unregularised.");
        return;
    }
    if (o == 0 && u == 0 && A == 0 && W == 0)
        return;
    const float floor = (W + u) / 100000;
    const int count = lines * samples;
    std::vector<float> rhs(count);
    double rhs_squares = 0, weight_squares = 0;
    for (int i = 0; i < count; ++i) {
        rhs[i] = weights[i] * values[i];
        rhs_squares += static_cast<double>(rhs[i]) * rhs[i];
        weight_squares += static_cast<double>(weights[i]) * weights[i];
    }
    const float tolerance = weight_squares > 0 ? static_cast<float>(std::sqrt(rhs_squares / weight_squares) / 1000) : 0;
    const bool smoothness = W != 0 || A != 0;
    const bool both_directions = smoothness ? (o != 0 || A != 0) && (u != 0 || W != 0) : o != 0 && u != 0;
    if (smoothness)
        band_smoother_2d(lines, samples, o, u, A, W, weights, floor).solve(values);
    else
        line_smoother_2d(lines, samples, o, u, weights, floor).solve(values);
    if (!both_directions)
        return;
    multigrid_2d refine(lines, samples, cL, cA, sL, sA, weights, g, sm, 0, smoothness, true);
    cycle_until_settled(refine, values, rhs.data(), tolerance, smoothness);
}

void upsample_strain(int out_lines, int out_samples, int in_lines, int in_samples, float line_step, int skip_pixels,
                     const float* strain_in, const float* quality_in, float* strain_out, float* quality_out)
{
    if (out_lines <= 0 || out_samples <= 0 || in_lines <= 0 || in_samples <= 0)
        return;
    const std::size_t in_count = static_cast<std::size_t>(in_lines) * in_samples;
    // The outputs may be the inputs.
    const std::vector<float> strain(strain_in, strain_in + in_count), quality(quality_in, quality_in + in_count);
    const spline_axis across(out_lines, in_lines, line_step > 0 ? line_step : 1.0f);
    const spline_axis along(out_samples, in_samples, static_cast<float>(std::max(1, skip_pixels)));
    for (int i = 0; i < out_lines; ++i)
        for (int j = 0; j < out_samples; ++j) {
            spline_blend blend;
            for (int a = 0; a < 4; ++a) {
                const std::size_t line = static_cast<std::size_t>(across.index(i, a)) * in_samples;
                for (int b = 0; b < 4; ++b) {
                    const std::size_t k = line + static_cast<std::size_t>(along.index(j, b));
                    blend.add(across.weight(i, a) * along.weight(j, b), strain[k], quality[k]);
                }
            }
            const std::ptrdiff_t out = static_cast<std::ptrdiff_t>(i) * out_samples + j;
            strain_out[out] = blend.strain();
            quality_out[out] = blend.weight();
        }
}

noise_mask::noise_mask(int noise)
    : all_(noise == 100), gain_(static_cast<float>(std::pow(10.0, (noise - 40) / 10.0)))
{
}

void strain_to_display(int lines, int samples, int image_width, int image_height, int x0, int y0,
                       int gradient_length, const float* strain, const float* quality, std::uint16_t* image,
                       const display_settings& s)
{
    const double h = std::tan((90.0 - s.norm_scale) * std::numbers::pi / 180.0);
    // tan 45° is not exactly 1 in floating point, and the curve's formula divides by h - 1.
    const bool linear = std::fabs(h - 1) < 1e-6;
    if (lines != image_width || samples != image_height)
        std::fill(image, image + static_cast<std::ptrdiff_t>(image_width) * image_height, std::uint16_t{0});
    const noise_mask mask(s.noise);
    const bool usable_range = s.norm_range > 0 && std::isfinite(s.norm_range);
    for (int i = 0; i < lines; ++i) {
        const int x = x0 + i;
        if (x < 0 || x >= image_width)
            continue;
        for (int j = 0; j < samples; ++j) {
            const int y = y0 + j;
            if (y < 0 || y >= image_height)
                continue;
            const std::ptrdiff_t k = static_cast<std::ptrdiff_t>(i) * samples + j;
            float e = strain[k], q = quality[k];
            if (!std::isfinite(e) || !std::isfinite(q))
                e = q = 0;  // no estimate rather than an undefined colour
            q = mask.displayed(q);
            if (s.component == 4) {
                e = 1 - q;
                q = 1;
            } else {
                if (s.component == 1)
                    e += static_cast<float>((s.norm_range - std::numbers::pi) / 2);
                if (usable_range)
                    e /= static_cast<float>(s.norm_range);
                if (gradient_length == 0) {
                    e += 0.5f;
                    if (q > 0)
                        q = 1;
                } else if (s.component != 1 && s.normalise_model == 10) {
                    e = (e + 1) / 2;
                }
                if (e >= 0 && e <= 1 && !linear)
                    e = static_cast<float>(2 * (std::sqrt((h * h - 1) * e + 1) - 1) / (h - 1) - e);
            }
            image[static_cast<std::ptrdiff_t>(y) * image_width + x] = globcmap_t::scale_index(e, q);
        }
    }
}

}  // namespace elastography
