/*
 * Replaces samples by the slope of a line fitted in a window around them, for images and for
 * volumes. Each sample is first turned into a set of moments, and these are accumulated into a
 * table from which a window's total follows by a few subtractions. The slope and the fit's weight
 * are then computed from that total alone. Because the table is complete before the first result
 * is stored, the data and weights can be overwritten in place. Both functions also return one
 * overall slope from the same table.
 */
#include "strain/least_squares_gradient.h"

#include <wx/log.h>

#include <algorithm>
#include <new>
#include <vector>

namespace {

// The eight running moments of a weighted straight-line fit at positions u.
struct fit_moments {
    double w = 0, wu = 0, wuu = 0;    // Σv, Σv·u, Σv·u²
    double uu_t = 0, u_t = 0, one_t = 0;  // Σu²/t, Σu/t, Σ1/t where t ≠ 0
    double wx = 0, wux = 0;           // Σv·x, Σv·u·x

    // Moments are plain sums, so sets of samples can be joined and removed field by field. The
    // window differences rely on this, and a new field must be added to both operators.
    fit_moments& operator+=(const fit_moments& o)
    {
        w += o.w; wu += o.wu; wuu += o.wuu; uu_t += o.uu_t;
        u_t += o.u_t; one_t += o.one_t; wx += o.wx; wux += o.wux;
        return *this;
    }
    fit_moments& operator-=(const fit_moments& o)
    {
        w -= o.w; wu -= o.wu; wuu -= o.wuu; uu_t -= o.uu_t;
        u_t -= o.u_t; one_t -= o.one_t; wx -= o.wx; wux -= o.wux;
        return *this;
    }
    friend fit_moments operator-(fit_moments a, const fit_moments& b) { return a -= b; }
    friend fit_moments operator+(fit_moments a, const fit_moments& b) { return a += b; }
};

// One sample's contribution: t is its weight, v its weight in the fit.
struct sample_weighting {
    const float* weights;
    bool weighted;
    float null_value;

    fit_moments moments(long index, float x, double u) const
    {
        fit_moments m;
        double t = 1, v = 1;
        if (weights) {
            t = weights[index];
            // With `weighted` set the fit uses the weight itself; otherwise a nonzero weight
            // counts as 1 and zero still excludes the sample. A weight of 4 without `weighted`
            // gives v = 1, while the 1/t sums still receive 0.25.
            v = (weighted || t == 0) ? t : 1.0;
        } else if (x == null_value) {
            return m;  // a missing sample without weights contributes nothing at all
        }
        m.w = v;
        m.wu = v * u;
        m.wuu = v * u * u;
        // A zero weight would divide by zero here. Such a sample has v = 0 as well, so it adds
        // nothing to any of the moments.
        if (t != 0) {
            m.uu_t = u * u / t;
            m.u_t = u / t;
            m.one_t = 1 / t;
        }
        m.wx = v * x;
        m.wux = v * u * x;
        return m;
    }

    // Whether the fitted slope replaces the sample: always with weights, else only data.
    bool writes(float x) const { return weights || x != null_value; }
};

// Spread of the positions in the fit; the slope's denominator.
double position_spread(const fit_moments& s)
{
    // This is Σv(u − mean)². Positions 0, 1, 2 with weight 1 give 5 − 3·3/3 = 2. An empty window
    // gives 0, and a single position gives 0 apart from rounding, which callers take as no
    // possible fit.
    return s.w > 0 ? s.wuu - s.wu * s.wu / s.w : 0.0;
}

double fitted_slope(const fit_moments& s, double spread)
{
    // Divides by both s.w and the spread, so callers first check that the spread is above 0, which
    // also implies s.w > 0. Values 1, 3, 5 at positions 0, 1, 2 give (13 − 9·3/3) / 2 = 2.
    return (s.wux - s.wx * s.wu / s.w) / spread;
}

// The fit's weight when it is not the spread itself: spread over the variance factor Z.
// Returns false when Z is 0 (the weight is then kept).
bool unweighted_fit_weight(const fit_moments& s, double spread, double& weight)
{
    const double mean_u = s.wu / s.w;
    // Expands the sum of (u − mean_u)²/t into the three 1/t moments, so the window need not be
    // walked again once its mean is known.
    const double z = s.uu_t - 2 * mean_u * s.u_t + mean_u * mean_u * s.one_t;
    if (z == 0)
        return false;
    weight = spread / z;
    return true;
}

// `scale` is the number of samples per unit of position, and dividing by it turns the slope into
// one per sample. Without any spread the result is 0.
float global_slope(const fit_moments& s, double scale)
{
    const double spread = position_spread(s);
    return spread > 0 ? static_cast<float>(fitted_slope(s, spread) / scale) : 0.0f;
}

template <typename T>
bool allocate_table(std::vector<T>& table, size_t size, const char* routine)
{
    try {
        // The zero fill matters: the leading entries of the tables are never written and stand for
        // empty sums. On failure the callers return 0 before touching the data.
        table.assign(size, T{});
        return true;
    } catch (const std::bad_alloc&) {
        wxLogError("%s: not enough memory for the table of moments; the image is left unchanged.", routine);
        return false;
    }
}

}  // namespace

float ls_gradient_2d(float* image, int samples, int lines, int half_along, int half_across,
                     bool rows_contiguous, bool weighted, float null_value, float* weights)
{
    if (samples <= 0 || lines <= 0)
        return 0;
    // Positions are divided by b below, so it must not be 0.
    const int b = std::max(half_along, 1);
    const int across = std::max(half_across, 0);
    const auto index = [&](int line, int j) -> long {
        return rows_contiguous ? static_cast<long>(line) * samples + j
                               : line + static_cast<long>(j) * lines;
    };
    // Each line has one extra leading entry that stays zero, so samples first to last are entry
    // last + 1 minus entry first, even when first is 0.
    const size_t row = static_cast<size_t>(samples) + 1;
    std::vector<fit_moments> prefix;
    if (!allocate_table(prefix, row * lines, "Least-squares gradient"))
        return 0;

    const sample_weighting weighting{weights, weighted, null_value};
    fit_moments global;
    // For 600 samples the overall fit starts at sample 101. A one-sample line starts past its end
    // and is skipped by the test below.
    const int global_first = samples / 6 + 1;
    for (int line = 0; line < lines; ++line) {
        fit_moments* p = &prefix[line * row];
        for (int j = 0; j < samples; ++j) {
            const long k = index(line, j);
            p[j + 1] = p[j] + weighting.moments(k, image[k], static_cast<double>(j) / b);
        }
        // Has to be taken before the lines are accumulated into each other, while p still holds
        // the sums of this line alone.
        if (global_first < samples)
            global += p[samples] - p[global_first];
    }
    // Prefix sums summed over lines: box sums across lines become two differences.
    if (across >= 1)
        for (int line = 1; line < lines; ++line)
            for (size_t j = 0; j < row; ++j)
                prefix[line * row + j] += prefix[(line - 1) * row + j];

    const auto window_sums = [&](int line, int first, int last) {
        if (across == 0)
            return prefix[line * row + last + 1] - prefix[line * row + first];
        const int top = std::min(line + across, lines - 1);
        const int below = line - across - 1;
        fit_moments s = prefix[top * row + last + 1] - prefix[top * row + first];
        if (below >= 0)
            s -= prefix[below * row + last + 1] - prefix[below * row + first];
        return s;
    };

    for (int line = 0; line < lines; ++line) {
        for (int j = 0; j < samples; ++j) {
            const long k = index(line, j);
            const fit_moments s = window_sums(line, std::max(j - b, 0), std::min(j + b, samples - 1));
            const double spread = position_spread(s);
            // Written as a negation so that a NaN spread also lands here. The sample becomes null
            // and its weight 0.
            if (!(spread > 0)) {
                image[k] = null_value;
                if (weights)
                    weights[k] = 0;
                continue;
            }
            // image[k] still holds its input value, as each sample is visited once. Without
            // weights a null sample therefore stays null even where its neighbours allow a fit.
            // Dividing by b undoes the scaling of the positions.
            if (weighting.writes(image[k]))
                image[k] = static_cast<float>(fitted_slope(s, spread) / b);
            if (!weights)
                continue;
            double weight = spread;
            if (weighted)
                weights[k] = static_cast<float>(weight);
            else if (unweighted_fit_weight(s, spread, weight))
                weights[k] = static_cast<float>(weight * b * b);
        }
    }
    return global_slope(global, b);
}

float ls_gradient_3d(float* volume, int nx, int ny, int nz, int half_x, int half_y, int half_z,
                     int axis, float null_value, bool weighted, float* weights)
{
    if (nx <= 0 || ny <= 0 || nz <= 0)
        return 0;
    if (axis < 0 || axis > 2) {
        wxLogWarning("Least-squares gradient: axis %d is not 0, 1 or 2; the volume is left unchanged.", axis);
        return 0;
    }
    // A half-width of n − 1 already reaches the whole axis from either end, so larger values
    // change nothing, and the window bounds below stay small.
    const int hx = std::clamp(half_x, 0, nx - 1);
    const int hy = std::clamp(half_y, 0, ny - 1);
    const int hz = std::clamp(half_z, 0, nz - 1);
    const size_t sx = static_cast<size_t>(nx) + 1, sy = static_cast<size_t>(ny) + 1;
    const size_t plane = sx * sy;
    std::vector<fit_moments> table;
    // An entry is eight doubles, usually 64 bytes, so a volume of 100 x 100 x 100 needs 101³
    // entries, about 66 MB.
    if (!allocate_table(table, plane * (static_cast<size_t>(nz) + 1), "Least-squares gradient"))
        return 0;
    const auto cell = [&](int x, int y, int z) -> fit_moments& { return table[z * plane + y * sx + x]; };

    const sample_weighting weighting{weights, weighted, null_value};
    long k = 0;
    for (int z = 0; z < nz; ++z)
        for (int y = 0; y < ny; ++y)
            for (int x = 0; x < nx; ++x, ++k) {
                // Counting from 1 instead of 0 does not affect the slope, since the fit subtracts
                // the mean position.
                const int position = (axis == 0 ? x : axis == 1 ? y : z) + 1;
                cell(x + 1, y + 1, z + 1) = weighting.moments(k, volume[k], position);
            }
    // Summed-volume table: cumulate along x, then y, then z.
    for (int z = 1; z <= nz; ++z)
        for (int y = 1; y <= ny; ++y)
            for (int x = 1; x <= nx; ++x) {
                // Each pass must finish along its axis before the next begins. After all three,
                // cell(x, y, z) holds the sum of all samples with smaller indices on every axis,
                // and the zero faces serve as the empty start.
                cell(x, y, z) += cell(x - 1, y, z);
            }
    for (int z = 1; z <= nz; ++z)
        for (int y = 1; y <= ny; ++y)
            for (int x = 1; x <= nx; ++x)
                cell(x, y, z) += cell(x, y - 1, z);
    for (int z = 1; z <= nz; ++z)
        for (int y = 1; y <= ny; ++y)
            for (int x = 1; x <= nx; ++x)
                cell(x, y, z) += cell(x, y, z - 1);

    // Sum over x0 <= x < x1, y0 <= y < y1, z0 <= z < z1.
    const auto box = [&](int x0, int x1, int y0, int y1, int z0, int z1) {
        // Inclusion and exclusion over eight corners: the first row is the x-y rectangle summed up
        // to z1, the second the same rectangle up to z0.
        return (cell(x1, y1, z1) - cell(x0, y1, z1) - cell(x1, y0, z1) + cell(x0, y0, z1))
             - (cell(x1, y1, z0) - cell(x0, y1, z0) - cell(x1, y0, z0) + cell(x0, y0, z0));
    };
    // With ny = 60 the overall fit starts at y = 10; with ny below 6 it includes every y.
    const fit_moments global = box(0, nx, ny / 6, ny, 0, nz);

    k = 0;
    for (int z = 0; z < nz; ++z)
        for (int y = 0; y < ny; ++y)
            for (int x = 0; x < nx; ++x, ++k) {
                // Bounds are half-open and cut at the volume's faces: for nx = 10 and hx = 2, x =
                // 5 uses 3 to 7 and x = 0 uses 0 to 2.
                const fit_moments s = box(std::max(x - hx, 0), std::min(x + hx + 1, nx),
                                          std::max(y - hy, 0), std::min(y + hy + 1, ny),
                                          std::max(z - hz, 0), std::min(z + hz + 1, nz));
                const double spread = position_spread(s);
                if (!(spread > 0) || !weighting.writes(volume[k])) {
                    volume[k] = null_value;
                    if (weights)
                        weights[k] = 0;
                    continue;
                }
                volume[k] = static_cast<float>(fitted_slope(s, spread));
                if (!weights)
                    continue;
                double weight = spread;
                if (weighted || unweighted_fit_weight(s, spread, weight))
                    weights[k] = static_cast<float>(weight);
            }
    return global_slope(global, 1);
}
