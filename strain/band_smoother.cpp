/*
 * Smooths a grid field in place by solving small banded systems along columns, rows and slices in
 * turn, each direction working on the previous one's result. The constructor prepares the raised
 * weights and one matrix template per active direction; solving adds each line's weights to a copy
 * of the template, factorises it and substitutes.
 */
#include "strain/band_smoother.h"

#include "strain/band_cholesky.h"
#include "strain/grid_lines.h"

#include <wx/log.h>

namespace {

// Band rows of one line: couplings c1 = 4 s + t at distance 1 and c2 = -s at distance 2,
// each diagonal the sum of the couplings of the neighbours the sample has, so every row
// sums to zero whatever the line's length.
std::vector<float> line_template(int n, float t, float s)
{
    const float c1 = 4 * s + t, c2 = -s;
    std::vector<float> band(3 * static_cast<size_t>(n), 0.0f);
    for (int j = 0; j < n; ++j) {
        // With s = 1 and t = 0 an inner sample gets 2 * 4 - 2 = 6 beside couplings of -4 and 1,
        // which sum to zero; a single-sample line gets 0.
        band[3 * j] = c1 * ((j >= 1) + (j + 1 < n)) + c2 * ((j >= 2) + (j + 2 < n));
        if (j >= 1)
            band[3 * j + 1] = -c1;
        if (j >= 2)
            band[3 * j + 2] = -c2;
    }
    return band;
}

}  // namespace

band_smoother_3d::band_smoother_3d(int rows, int cols, int slices, float first_rows, float first_cols,
                                   float first_slices, float second_rows, float second_cols,
                                   float second_slices, const float* weights, float weight_floor)
{
    if (rows < 1 || cols < 1 || slices < 1) {
        wxLogError("Band smoother: grid of %d x %d x %d samples is not usable.", rows, cols, slices);
        // The templates stay empty, so solving then leaves the field untouched.
        return;
    }
    // Directions are numbered columns, rows, slices from here on, unlike the parameter order; t
    // and s below must follow suit.
    n_ = {cols, rows, slices};
    const float t[3] = {first_cols, first_rows, first_slices};
    const float s[3] = {second_cols, second_rows, second_slices};
    const long count = static_cast<long>(rows) * cols * slices;
    raised_.resize(count);
    // The template's rows sum to zero, so it is singular alone; positive weights on the diagonal
    // make it factorisable, and the factorisation tests no pivot.
    for (long i = 0; i < count; ++i)
        raised_[i] = weights[i] < weight_floor ? weight_floor : weights[i];
    for (int d = 0; d < 3; ++d) {
        if (t[d] == 0 && s[d] == 0)
            continue;
        template_[d] = line_template(n_[d], t[d], s[d]);
        factor_[d].resize(template_[d].size());
    }
}

void band_smoother_3d::solve(float* field)
{
    for (int d = 0; d < 3; ++d) {
        if (template_[d].empty())
            continue;
        // The right-hand side is weighted anew for each direction, as the field now holds the
        // previous solution.
        for (size_t i = 0; i < raised_.size(); ++i)
            field[i] *= raised_[i];
        const int n = n_[d];
        for_each_grid_line(n_, d, [&](long first, long stride) {
            std::vector<float>& band = factor_[d];
            // Factorising overwrites the band and the weights differ from line to line, so every
            // line starts from a fresh copy. The buffer is shared by all lines of a direction,
            // which therefore have to run one after another.
            std::copy(template_[d].begin(), template_[d].end(), band.begin());
            for (int j = 0; j < n; ++j)
                band[3 * j] += raised_[first + j * stride];
            factorise_band(band.data(), n, 3);
            solve_band(band.data(), n, 3, field + first, stride);
        });
    }
}
