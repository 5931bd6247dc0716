/*
 * Smooths a weighted field by solving tridiagonal systems along one grid direction after another.
 * The constructor raises low weights to the floor, remembers by how much, and prepares a diagonal
 * for each direction with a nonzero strength. solve then passes the result of one direction on as
 * the data of the next and finally copies it over the caller's field. An empty diagonal is the
 * shared sign that a direction is skipped.
 */
#include "strain/line_smoother.h"

#include "strain/grid_lines.h"

#include <wx/log.h>

namespace {

bool usable_grid(int rows, int cols, int slices, const char* kind)
{
    if (rows >= 1 && cols >= 1 && slices >= 1)
        return true;
    wxLogError("%s: grid of %d x %d x %d samples is not usable.", kind, rows, cols, slices);
    return false;
}

}  // namespace

line_smoother_3d::line_smoother_3d(int rows, int cols, int slices, float strength_rows, float strength_cols,
                                   float strength_slices, const float* weights, float weight_floor)
    : lambda_{strength_cols, strength_rows, strength_slices}
{
    // Leaves all diagonals empty, so a later solve finds no active direction and returns with the
    // field untouched.
    if (!usable_grid(rows, cols, slices, "Line smoother"))
        return;
    // Directions are numbered columns, rows, slices, unlike the argument order. The strengths in
    // lambda_ are reordered in the same way.
    n_ = {cols, rows, slices};
    const long count = static_cast<long>(rows) * cols * slices;
    raised_.resize(count);
    raise_.resize(count);
    rhs_.resize(count);
    result_.resize(count);
    for (long i = 0; i < count; ++i) {
        const bool low = weights[i] < weight_floor;
        raised_[i] = low ? weight_floor : weights[i];
        // Keeps the added amount so that solve can recover the original: with a floor of 0.1, a
        // weight of 0.02 is stored as 0.1 and 0.08.
        raise_[i] = low ? weight_floor - weights[i] : 0.0f;
    }
    for (int d = 0; d < 3; ++d) {
        if (lambda_[d] == 0)
            continue;
        std::vector<float>& diagonal = line_diagonal_[d];
        diagonal.resize(count);
        for (long i = 0; i < count; ++i) {
            const int p = grid_coordinate(n_, i, d);
            const bool end = p == 0 || p == n_[d] - 1;
            // In a longer line an inner sample is tied to two neighbours and an end sample to one.
            // With weight 1 and strength 2 the diagonal is 5 inside and 3 at the ends.
            diagonal[i] = raised_[i] + (end ? lambda_[d] : 2 * lambda_[d]);
        }
    }
}

// Tridiagonal elimination of every line along the direction, rhs to out.
void line_smoother_3d::solve_lines(int d, const float* rhs, float* out) const
{
    const int n = n_[d];
    const float lambda = lambda_[d];
    const float* diagonal = line_diagonal_[d].data();
    // Scratch space shared by all lines; each line refills it from index 0, so nothing carries
    // over.
    std::vector<float> c(n), y(n);
    for_each_grid_line(n_, d, [&](long first, long stride) {
        const auto at = [&](int j) { return first + j * stride; };
        c[0] = -lambda / diagonal[first];
        y[0] = rhs[first] / diagonal[first];
        for (int j = 1; j < n; ++j) {
            // Two samples with weight 1, strength 1 and right-hand side 1, 0 have diagonals 2, 2.
            // The forward pass gives c[0] = −0.5, y[0] = 0.5 and y[1] = 1/3; going back gives 1/3
            // and then 2/3.
            const float m = 1 / (diagonal[at(j)] + lambda * c[j - 1]);
            c[j] = -lambda * m;
            y[j] = m * (rhs[at(j)] + lambda * y[j - 1]);
        }
        out[at(n - 1)] = y[n - 1];
        for (int j = n - 2; j >= 0; --j)
            out[at(j)] = y[j] - c[j] * out[at(j + 1)];
    });
}

void line_smoother_3d::solve(float* field)
{
    int active = 0;
    for (int d = 0; d < 3; ++d)
        active += !line_diagonal_[d].empty();
    if (active == 0)
        return;
    const long count = static_cast<long>(raised_.size());
    // With several directions the first right-hand side takes the caller's weights.
    for (long i = 0; i < count; ++i)
        rhs_[i] = (active >= 2 ? raised_[i] - raise_[i] : raised_[i]) * field[i];
    bool first = true;
    for (int d = 0; d < 3; ++d) {
        if (line_diagonal_[d].empty())
            continue;
        // Later directions take the previous result as data, now with the raised weights. It must
        // be read before solve_lines overwrites result_.
        if (!first)
            for (long i = 0; i < count; ++i)
                rhs_[i] = raised_[i] * result_[i];
        solve_lines(d, rhs_.data(), result_.data());
        first = false;
    }
    std::copy(result_.begin(), result_.end(), field);
}
