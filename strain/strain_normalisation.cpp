/*
 * Divides a strain image by a smooth trend fitted to it, in place, and rescales the quality and
 * shear arrays to match. Both public functions wrap their arrays in a strain_image and call
 * normalise, which picks a model in fit_trend, limits its depth slope and then rewrites the
 * samples in apply_trend. The linear models solve one weighted least-squares problem; the product
 * models solve one factor at a time with the other held fixed. The fit must finish before
 * apply_trend starts, because it reads the strain, and possibly the quality, that apply_trend
 * overwrites.
 */
#include "strain/strain_normalisation.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace {

// A view of the caller's arrays, which it does not own. A const strain_image still lets
// apply_trend write through the pointers. shear, fit_weights and quality may be null; strain may
// not.
struct strain_image {
    float* strain;
    float* shear;
    const float* fit_weights;
    float* quality;
    int frames, lines, samples;
    bool three_d;

    long index(int f, int x, int y) const { return (static_cast<long>(f) * lines + x) * samples + y; }
    float fit_weight(long k) const { return fit_weights ? fit_weights[k] : quality ? quality[k] : 1.0f; }

    // Calls visit(x, y, z, value, weight) for each usable sample below the top sixth.
    template <typename Visit>
    void for_fit_data(Visit visit) const
    {
        // With 100 samples the depth loop starts at y = 16; with fewer than six it starts at 0 and
        // leaves nothing out. The frame index is handed on as z.
        for (int f = 0; f < frames; ++f)
            for (int x = 0; x < lines; ++x)
                for (int y = samples / 6; y < samples; ++y) {
                    const long k = index(f, x, y);
                    const float v = strain[k], e = fit_weight(k);
                    // One NaN or infinity would spread through the sums of the normal equations
                    // and spoil the whole fit, so such samples are passed over.
                    if (std::isfinite(v) && std::isfinite(e))
                        visit(x, y, f, v, e);
                }
    }
};

// A term of a model's factor.
enum class term { y, yy, x, xx, z };

double term_value(term t, double x, double y, double z)
{
    switch (t) {
    case term::y: return y;
    case term::yy: return y * y;
    case term::x: return x;
    case term::xx: return x * x;
    case term::z: return z;
    }
    return 0;
}

using terms = std::vector<term>;

// Weighted least squares over the fit data for value ≈ Σ coefficient·column; false when the
// fit has no weight or its normal equations are singular.
template <typename Columns>
bool least_squares(const strain_image& image, int n, Columns columns, std::array<double, 4>& solution)
{
    // Each row holds the n coefficients of one equation and, in column n, its right-hand side. The
    // arrays have room for n up to 4, which a constant and three terms use up.
    double normal[4][5] = {};
    double total_weight = 0;
    image.for_fit_data([&](int x, int y, int z, float v, float e) {
        std::array<double, 4> c{};
        columns(x, y, z, c);
        for (int r = 0; r < n; ++r) {
            for (int s = 0; s < n; ++s)
                normal[r][s] += e * c[r] * c[s];
            normal[r][n] += e * c[r] * v;
        }
        total_weight += e;
    });
    // Written as a negation so that a NaN total fails as well.
    if (!(total_weight > 0))
        return false;
    // Taken before the elimination changes the diagonal, so that the singularity test below is
    // relative to the scale of the data and weights.
    double largest = 0;
    for (int r = 0; r < n; ++r)
        largest = std::max(largest, std::fabs(normal[r][r]));
    for (int col = 0; col < n; ++col) {
        int pivot = col;
        // The row with the largest entry in this column becomes the pivot row, which keeps the
        // factors f at or below 1 in size and limits rounding error.
        for (int r = col + 1; r < n; ++r)
            if (std::fabs(normal[r][col]) > std::fabs(normal[pivot][col]))
                pivot = r;
        // A column that is zero throughout, such as x in an image of one line, ends here. The
        // strict comparison also rejects an all-zero matrix, where both sides are 0.
        if (!(std::fabs(normal[pivot][col]) > 1e-12 * largest))
            return false;
        std::swap(normal[pivot], normal[col]);
        for (int r = col + 1; r < n; ++r) {
            const double f = normal[r][col] / normal[col][col];
            for (int s = col; s <= n; ++s)
                normal[r][s] -= f * normal[col][s];
        }
    }
    // Back substitution from the last unknown up. solution is written only here, and a false
    // return may leave it partly filled, so callers must not use it then.
    for (int r = n - 1; r >= 0; --r) {
        double sum = normal[r][n];
        for (int s = r + 1; s < n; ++s)
            sum -= normal[r][s] * solution[s];
        solution[r] = sum / normal[r][r];
        if (!std::isfinite(solution[r]))
            return false;
    }
    return true;
}

// Fit of value ≈ α·1 + Σ βk·tk (a factor times nothing): the linear models.
bool fit_linear(const strain_image& image, const terms& t, std::array<double, 4>& solution)
{
    // With no terms only the constant is left and the fit is the weighted mean: values 2 and 4
    // with weights 1 and 3 give 14 / 4 = 3.5.
    const int n = static_cast<int>(t.size()) + 1;
    return least_squares(image, n, [&](int x, int y, int z, std::array<double, 4>& c) {
        c[0] = 1;
        for (size_t i = 0; i < t.size(); ++i)
            c[i + 1] = term_value(t[i], x, y, z);
    }, solution);
}

// The fitted trend. Additive models use a + B·y + C·x + D·z; product models
// a·(1 + Σ first)(1 + Σ second) with the coefficients of each factor's terms.
struct trend {
    // A default trend has divisor 1 everywhere and is what a failed fit returns. The strain then
    // stays as it is, but the quality is still multiplied by strain_scale squared and the shear
    // still becomes an angle.
    enum class form { additive, product_xz, product_quadratic_x, product_quadratic_y } shape = form::additive;
    // In the product shapes b belongs to y and c to x, while d belongs to z, x² or y² depending on
    // the shape.
    float a = 1, b = 0, c = 0, d = 0;  // additive: B, C, D in b, c, d
};

float factor_value(const terms& t, const float* coefficients, double x, double y, double z)
{
    float f = 1;
    for (size_t i = 0; i < t.size(); ++i)
        f += coefficients[i] * static_cast<float>(term_value(t[i], x, y, z));
    return f;
}

// Alternating fit of a(1 + first)(1 + second), 100 rounds, the second factor starting at 1.
bool fit_alternating(const strain_image& image, const terms& first, const terms& second,
                     float& a, std::array<float, 2>& first_coef, std::array<float, 2>& second_coef)
{
    first_coef = {0, 0};
    second_coef = {0, 0};
    // With one factor known, the product is linear in a and a times each unknown coefficient. Each
    // column is therefore multiplied by the known factor f, and dividing the solution by its
    // constant gives the coefficients back: 2 and 6 mean a = 2 and a coefficient of 3.
    const auto solve_factor = [&](const terms& known, const std::array<float, 2>& known_coef,
                                  const terms& unknown, std::array<float, 2>& unknown_coef) {
        std::array<double, 4> s{};
        const int n = static_cast<int>(unknown.size()) + 1;
        const bool ok = least_squares(image, n, [&](int x, int y, int z, std::array<double, 4>& c) {
            const double f = factor_value(known, known_coef.data(), x, y, z);
            c[0] = f;
            for (size_t i = 0; i < unknown.size(); ++i)
                c[i + 1] = f * term_value(unknown[i], x, y, z);
        }, s);
        // A zero constant cannot be divided out, so the product form has no coefficients for this
        // solution.
        if (!ok || s[0] == 0)
            return false;
        for (size_t i = 0; i < unknown.size(); ++i)
            unknown_coef[i] = static_cast<float>(s[i + 1] / s[0]);
        // Replaced by each solve, not accumulated, since the solution carries the full amplitude
        // every time.
        a = static_cast<float>(s[0]);
        return true;
    };
    // The first solve sees a second factor of 1 and so is a plain linear fit in the first factor's
    // terms. There is no early exit on convergence: a successful fit walks the data 200 times.
    for (int round = 0; round < 100; ++round)
        if (!solve_factor(second, second_coef, first, first_coef) ||
            !solve_factor(first, first_coef, second, second_coef))
            return false;
    return true;
}

// Handles only y, x and z: any other term would land in d, which divisor multiplies by z for this
// shape.
trend additive_trend(const strain_image& image, const terms& t)
{
    std::array<double, 4> s{};
    trend result;
    if (!fit_linear(image, t, s))
        return result;
    result.a = static_cast<float>(s[0]);
    for (size_t i = 0; i < t.size(); ++i) {
        const float v = static_cast<float>(s[i + 1]);
        if (t[i] == term::y) result.b = v;
        else if (t[i] == term::x) result.c = v;
        else result.d = v;
    }
    return result;
}

trend alternating_trend(const strain_image& image, trend::form shape, const terms& first, const terms& second)
{
    float a = 1;
    std::array<float, 2> p{}, q{};
    // p, q and a may hold results of earlier rounds after a failure, so a fresh default trend is
    // returned instead.
    if (!fit_alternating(image, first, second, a, p, q))
        return trend{};
    trend result;
    result.shape = shape;
    result.a = a;
    // The order of the terms passed by fit_trend decides which coefficient lands where. A second
    // factor with one term leaves q[1] at 0, so d drops out.
    if (shape == trend::form::product_quadratic_y) {  // first x, second y and y²
        result.c = p[0];
        result.b = q[0];
        result.d = q[1];
    } else {  // first y, second x and x² or z
        result.b = p[0];
        result.c = q[0];
        result.d = q[1];
    }
    return result;
}

trend fit_trend(const strain_image& image, int model, float strain_scale)
{
    using form = trend::form;
    switch (model) {
    case 1: return additive_trend(image, {term::y});
    case 2: return additive_trend(image, {term::y, term::x});
    case 3: return alternating_trend(image, form::product_xz, {term::y}, {term::x});
    case 4: return additive_trend(image, {term::x});
    case 5: {
        std::array<double, 4> s{};
        trend result;
        // The fitted polynomial is divided by its constant to suit the product shape, since the
        // additive one has no x² term: 2 + 4x + 6x² becomes a = 2, c = 2, d = 3, with b left at 0.
        if (!fit_linear(image, {term::x, term::xx}, s) || s[0] == 0)
            return result;
        result.shape = form::product_quadratic_x;
        result.a = static_cast<float>(s[0]);
        result.c = static_cast<float>(s[1] / s[0]);
        result.d = static_cast<float>(s[2] / s[0]);
        return result;
    }
    case 6: return alternating_trend(image, form::product_quadratic_x, {term::y}, {term::x, term::xx});
    // z is 0 throughout a 2D image, and a column of zeros would make the equations singular, so
    // the z term is used only for 3D.
    case 7:
        return image.three_d ? additive_trend(image, {term::y, term::x, term::z})
                             : additive_trend(image, {term::y, term::x});
    case 8:
        return image.three_d ? alternating_trend(image, form::product_xz, {term::y}, {term::x, term::z})
                             : alternating_trend(image, form::product_xz, {term::y}, {term::x});
    case 9:
        return image.three_d ? alternating_trend(image, form::product_quadratic_x, {term::y}, {term::x, term::xx})
                             : alternating_trend(image, form::product_quadratic_y, {term::x}, {term::y, term::yy});
    case 10: {
        // Signed strain in percent. The sign is the tracking's own: a mean over the image
        // would turn a decompression, or a frame whose minority of windows slipped, into
        // compression.
        trend result;
        // With strain_scale 1 a strain of 0.02 becomes 2. The quality factor comes to 0.0001
        // whatever the scale, because strain_scale cancels in apply_trend.
        result.a = 0.01f / strain_scale;
        return result;
    }
    default: {
        std::array<double, 4> s{};
        trend result;
        if (fit_linear(image, {}, s))
            result.a = static_cast<float>(s[0]);
        return result;
    }
    }
}

// Keeps the product models' depth factor from changing sign within the line.
trend limited_depth_slope(trend t, int samples)
{
    // At this slope 1 + b·y would reach 0 at y = samples, one past the last sample. With 100
    // samples a slope of -0.02 is raised to -0.01, which leaves 0.01 at y = 99.
    const float lowest = -1.0f / samples;
    if (t.shape == trend::form::product_quadratic_y) {
        if (t.b < lowest - t.d * samples || t.d > -t.b / (2.0f * samples)) {
            t.b = lowest;
            t.d = 0;
        }
    } else if (t.shape != trend::form::additive) {
        t.b = std::max(t.b, lowest);
    }
    return t;
}

float divisor(const trend& t, int samples, float x, float y, float z)
{
    using form = trend::form;
    switch (t.shape) {
    case form::additive: {
        const float n = t.a + t.c * x + t.d * z;
        // The additive limit depends on n, which changes with x and z, so it is applied here and
        // not in limited_depth_slope. With n = 2, b = -0.05 and 100 samples the end value would be
        // -3; the slope becomes -0.02 and the divisor at y = 99 is 0.02.
        const float slope = (n + t.b * samples) * n < 0 ? -n / samples : t.b;
        return n + slope * y;
    }
    case form::product_xz: return t.a * (1 + t.c * x + t.d * z) * (1 + t.b * y);
    case form::product_quadratic_x: return t.a * (1 + t.c * x + t.d * x * x) * (1 + t.b * y);
    case form::product_quadratic_y: return t.a * (1 + t.b * y + t.d * y * y) * (1 + t.c * x);
    }
    return 1;
}

void apply_trend(const strain_image& image, const trend& t, float strain_scale)
{
    for (int f = 0; f < image.frames; ++f)
        for (int x = 0; x < image.lines; ++x)
            for (int y = 0; y < image.samples; ++y) {
                const long k = image.index(f, x, y);
                const float m = divisor(t, image.samples, x, y, f);
                float strain = image.strain[k] / m;
                float quality = image.quality ? m * m * strain_scale * strain_scale * image.quality[k] : 0.0f;
                // A sample is also lost when finite strain or quality overflows in the scaling.
                // Strain that was already NaN does not count as lost and stays NaN.
                const bool lost = !std::isfinite(m) || m == 0 ||
                                  (std::isfinite(image.strain[k]) && !std::isfinite(strain)) ||
                                  (image.quality && std::isfinite(image.quality[k]) && !std::isfinite(quality));
                if (lost) {
                    strain = 0;
                    quality = 0;
                }
                image.strain[k] = strain;
                if (image.quality)
                    image.quality[k] = quality;
                if (image.shear) {
                    const float s = image.shear[k];
                    // Negating both arguments for a negative divisor keeps the first one positive,
                    // so a finite shear gives an angle between 0 and π: m = -1 and s = 1 give
                    // 3π/4.
                    image.shear[k] = lost ? 0.0f : m > 0 ? std::atan2(m, s) : std::atan2(-m, -s);
                }
            }
}

void normalise(const strain_image& image, float strain_scale, int model)
{
    // Keeps the divisions by samples in the depth limits away from 0.
    if (image.frames <= 0 || image.lines <= 0 || image.samples <= 0)
        return;
    const trend t = limited_depth_slope(fit_trend(image, model, strain_scale), image.samples);
    apply_trend(image, t, strain_scale);
}

}  // namespace

// Treats the image as a single frame with the z terms switched off.
void normalise_strain_2d(float* strain, float* shear, int lines, int samples, float strain_scale,
                         const float* fit_weights, float* quality, int model)
{
    normalise({strain, shear, fit_weights, quality, 1, lines, samples, false}, strain_scale, model);
}

// Keeps the z terms even for one frame; models 7 and 8 are then singular and fall back to the
// default trend.
void normalise_strain_3d(float* strain, float* shear, int frames, int lines, int samples,
                         float strain_scale, const float* fit_weights, float* quality, int model)
{
    normalise({strain, shear, fit_weights, quality, frames, lines, samples, true}, strain_scale, model);
}
