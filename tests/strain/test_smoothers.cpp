// Line and band smoothers against dense solutions of their line systems: one direction,
// several directions, the weight floor, short lines and constant data.
#include "strain/band_smoother.h"
#include "strain/line_smoother.h"

#include "regularised_reference.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Per-direction strengths (columns, rows, slices).
using per_direction = std::array<float, 3>;

// Floors the weights in a copy, so a test keeps the caller's w next to the raised w' (0 with floor
// 0.25 gives 0.25). The smoothers are handed the unraised w together with the floor.
std::vector<float> raised(const std::vector<float>& w, float floor)
{
    std::vector<float> r = w;
    for (float& v : r)
        v = v < floor ? floor : v;
    return r;
}

// Right side W d of a line system, sample by sample. The length comes from w, so d must hold at
// least as many values.
std::vector<float> product(const std::vector<float>& w, const std::vector<float>& d)
{
    std::vector<float> b(w.size());
    for (size_t i = 0; i < w.size(); ++i)
        b[i] = w[i] * d[i];
    return b;
}

// The line operator of one direction: first differences λ (line smoother) or the band
// template's couplings 4 s + t and -s.
Eigen::MatrixXd line_operator(const reference_grid& g, int direction, double c1, double c2)
{
    // Both arrays start at zero, so only the chosen direction couples samples and the matrix
    // splits into independent line systems.
    std::array<double, 3> first{}, second{};
    first[direction] = c1;
    second[direction] = c2;
    return regularisation_operator(g, first, second);
}

// The field comes in by value because solve() overwrites its buffer: the caller's data stays
// intact for the expected solution, and the smoothed copy is returned.
std::vector<float> run_line_smoother(const reference_grid& g, const per_direction& lambda, const std::vector<float>& w,
                                     float floor, std::vector<float> field)
{
    // The constructor takes the row strength before the column strength, while per_direction holds
    // columns first, hence index 1 ahead of 0. All are plain floats, so a swap would smooth the
    // wrong axis without a compile error.
    line_smoother_3d smoother(g.rows, g.cols, g.slices, lambda[1], lambda[0], lambda[2], w.data(), floor);
    smoother.solve(field.data());
    return field;
}

std::vector<float> run_band_smoother(const reference_grid& g, const per_direction& t, const per_direction& s,
                                     const std::vector<float>& w, float floor, std::vector<float> field)
{
    // Same reordering as for the line smoother, once for t and once for s.
    band_smoother_3d smoother(g.rows, g.cols, g.slices, t[1], t[0], t[2], s[1], s[0], s[2], w.data(), floor);
    smoother.solve(field.data());
    return field;
}

// The three extents differ, so mixed-up directions or strides change the result instead of passing
// by symmetry.
const reference_grid grid{6, 5, 4};

}  // namespace

TEST(LineSmoother, OneActiveDirectionSolvesItsLineSystems)
{
    for (int direction = 0; direction < 3; ++direction) {
        SCOPED_TRACE(direction);
        std::vector<float> w, d;
        random_weights_and_data(grid.count(), 31 + direction, w, d);
        const float floor = 0.05f;
        // Value-initialised: strength 0 leaves the other two directions inactive.
        per_direction lambda{};
        lambda[direction] = 1.5f;
        // With a single direction the expected right side uses the raised weights, (W' + L) u = W'
        // d. The chain test below starts from W d instead, so the two cannot share one formula.
        const std::vector<float> wr = raised(w, floor);
        const std::vector<float> expected = dense_solution(line_operator(grid, direction, 1.5, 0), wr, product(wr, d));
        EXPECT_LT(max_abs_difference(run_line_smoother(grid, lambda, w, floor, d), expected), 1e-5);
    }
}

TEST(LineSmoother, SeveralDirectionsChainTheirSolvesStartingFromTheCallersWeights)
{
    std::vector<float> w, d;
    random_weights_and_data(grid.count(), 41, w, d);
    const float floor = 0.1f;
    const std::vector<float> wr = raised(w, floor);
    const per_direction lambda{0.7f, 1.2f, 0.4f};
    struct chain_case {
        const char* name;
        per_direction strengths;
    };
    const chain_case cases[] = {{"columns then rows", {0.7f, 1.2f, 0}}, {"all three", lambda}, {"rows then slices", {0, 1.2f, 0.4f}}};
    for (const chain_case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> expected = product(w, d);  // the caller's weights first
        bool first = true;
        for (int direction = 0; direction < 3; ++direction) {
            // An inactive direction is skipped before first is cleared. In "rows then slices" the
            // columns are passed over, and the rows still count as the first solve.
            if (c.strengths[direction] == 0)
                continue;
            // Before the first solve expected holds w d, which is already a right side. Afterwards
            // it holds a solution, which has to be weighted by w' before the next solve. Weighting
            // the first one as well would apply the weights twice.
            const std::vector<float> rhs = first ? expected : product(wr, expected);
            expected = dense_solution(line_operator(grid, direction, c.strengths[direction], 0), wr, rhs);
            first = false;
        }
        EXPECT_LT(max_abs_difference(run_line_smoother(grid, c.strengths, w, floor, d), expected), 1e-5);
    }
}

TEST(LineSmoother, NoActiveDirectionSingleSampleLinesAndConstants)
{
    std::vector<float> w, d;
    random_weights_and_data(grid.count(), 43, w, d);
    // Exact equality: with no direction active the field must come back bit for bit, not merely
    // close.
    EXPECT_EQ(run_line_smoother(grid, {0, 0, 0}, w, 0.1f, d), d);

    // Rows of one sample along an active row direction: w' d / (w' + λ).
    const reference_grid one_row{7, 1, 1};
    const std::vector<float> row_w = {1, 0, 2, 0.5f, 3, 0, 1}, row_d = {1, 2, 3, 4, 5, 6, 7};
    // Without neighbours λ stays alone on the diagonal and pulls the value toward 0. Sample 1 has
    // weight 0, raised to 0.25, and gives 0.25 * 2 / 2.25 = 0.222.
    const std::vector<float> single = run_line_smoother(one_row, {0, 2.0f, 0}, row_w, 0.25f, row_d);
    for (int i = 0; i < 7; ++i) {
        const float wr = row_w[i] < 0.25f ? 0.25f : row_w[i];
        EXPECT_FLOAT_EQ(single[i], wr * row_d[i] / (wr + 2.0f)) << i;
    }

    // Constant data, weights at or above the floor.
    std::vector<float> constant(grid.count(), 3.25f), heavy(grid.count(), 1.0f);
    for (float v : run_line_smoother(grid, {1, 1, 1}, heavy, 0.5f, constant))
        ASSERT_NEAR(v, 3.25f, 1e-5f);
}

TEST(BandSmoother, OneActiveDirectionSolvesItsLineSystems)
{
    for (int direction = 0; direction < 3; ++direction) {
        SCOPED_TRACE(direction);
        std::vector<float> w, d;
        random_weights_and_data(grid.count(), 51 + direction, w, d);
        const float floor = 0.05f, t = 0.8f, s = 0.3f;
        per_direction first{}, second{};
        first[direction] = t;
        second[direction] = s;
        const std::vector<float> wr = raised(w, floor);
        // Here the couplings are 4 * 0.3 + 0.8 = 2.0 to the next sample and -0.3 to the one after
        // it.
        const std::vector<float> expected =
            dense_solution(line_operator(grid, direction, 4.0 * s + t, -s), wr, product(wr, d));
        EXPECT_LT(max_abs_difference(run_band_smoother(grid, first, second, w, floor, d), expected), 1e-5);
    }
}

TEST(BandSmoother, SeveralDirectionsChainWithRaisedWeights)
{
    std::vector<float> w, d;
    random_weights_and_data(grid.count(), 61, w, d);
    const float floor = 0.1f;
    const std::vector<float> wr = raised(w, floor);
    // Columns have both strengths, rows only s and slices only t, so every direction is active and
    // the loop below needs no skip. The first couplings are 0.9, 1.6 and 0.2.
    const per_direction t{0.5f, 0, 0.2f}, s{0.1f, 0.4f, 0};
    // The chain starts from the data itself because each pass multiplies by w' before it solves.
    // The line smoother's chain starts from w d.
    std::vector<float> expected = d;
    for (int direction = 0; direction < 3; ++direction)
        expected = dense_solution(line_operator(grid, direction, 4.0 * s[direction] + t[direction], -s[direction]),
                                  wr, product(wr, expected));
    EXPECT_LT(max_abs_difference(run_band_smoother(grid, t, s, w, floor, d), expected), 1e-5);
    EXPECT_EQ(run_band_smoother(grid, {0, 0, 0}, {0, 0, 0}, w, floor, d), d);
}

TEST(BandSmoother, LinesShorterThanFourSamplesKeepZeroRowSums)
{
    // Two samples: diagonals 4 s + t; three: 3 s + t, 8 s + 2 t, 3 s + t; one: no coupling.
    for (int length : {1, 2, 3, 4}) {
        SCOPED_TRACE(length);
        const reference_grid lines{3, length, 2};
        std::vector<float> w, d;
        random_weights_and_data(lines.count(), 71 + length, w, d);
        const float floor = 0.2f, t = 0.6f, s = 0.5f;
        const std::vector<float> wr = raised(w, floor);
        const std::vector<float> expected =
            dense_solution(line_operator(lines, 1, 4.0 * s + t, -s), wr, product(wr, d));
        const std::vector<float> u = run_band_smoother(lines, {0, t, 0}, {0, s, 0}, w, floor, d);
        EXPECT_LT(max_abs_difference(u, expected), 1e-5);
        // With no coupling the system is w' u = w' d, so a lone sample returns its data. The line
        // smoother differs here: it divides by w' + λ.
        if (length == 1) {
            EXPECT_LT(max_abs_difference(u, d), 1e-6);
        }

        // Zero row sums let a constant through unchanged, also where a short line cuts the
        // template. The unit weights lie above the floor of 0.2.
        std::vector<float> constant(lines.count(), -1.5f);
        for (float v : run_band_smoother(lines, {0, t, 0}, {0, s, 0}, std::vector<float>(lines.count(), 1.0f), floor,
                                         constant))
            ASSERT_NEAR(v, -1.5f, 1e-5f);
    }
}

TEST(Smoothers, TwoDimensionalFormsAreOneSlice)
{
    const reference_grid plane{7, 4, 1};
    std::vector<float> w, d;
    random_weights_and_data(plane.count(), 81, w, d);
    std::vector<float> line_field = d, band_field = d;
    // The two-dimensional constructor takes 4 rows, 7 columns and the row strength first; the grid
    // and per_direction list columns first, so 0.9 and 0.3 change places in the comparison.
    line_smoother_2d(4, 7, 0.9f, 0.3f, w.data(), 0.1f).solve(line_field.data());
    EXPECT_EQ(line_field, run_line_smoother(plane, {0.3f, 0.9f, 0}, w, 0.1f, d));
    // The pairs follow in the order t, then s, each with rows first. Exact equality requires the
    // same arithmetic as the three-dimensional form with one slice.
    band_smoother_2d(4, 7, 0.9f, 0.3f, 0.2f, 0.1f, w.data(), 0.1f).solve(band_field.data());
    EXPECT_EQ(band_field, run_band_smoother(plane, {0.3f, 0.9f, 0}, {0.1f, 0.2f, 0}, w, 0.1f, d));
}
