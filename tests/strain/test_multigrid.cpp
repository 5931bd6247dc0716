// Multigrid V-cycles against dense solutions; level hierarchy, band widths, transfers,
// direct coarsest solves and starting solutions with NaN.
#include "strain/multigrid_2d.h"
#include "strain/multigrid_3d.h"

#include "regularised_reference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace {

// Strengths per direction: t (first differences) and s (second differences).
struct strengths {
    // Zero by default, so a case names just the directions it couples.
    float t_rows = 0, t_cols = 0, t_slices = 0, s_rows = 0, s_cols = 0, s_slices = 0;
};

// The grid lists columns first while the constructors take rows first: {27, 25, 1} is 25 rows of
// 27 columns. A max_levels of 0 sets no cap on the hierarchy.
std::unique_ptr<multigrid_solver> make_solver(const reference_grid& g, bool three_d, const strengths& k,
                                              const std::vector<float>& w, bool cubic, bool direct,
                                              int max_levels = 0)
{
    if (three_d)
        return std::make_unique<multigrid_3d>(g.rows, g.cols, g.slices, k.t_rows, k.t_cols, k.t_slices, k.s_rows,
                                              k.s_cols, k.s_slices, w.data(), 1.0f, 1.0f, max_levels, cubic, direct);
    return std::make_unique<multigrid_2d>(g.rows, g.cols, k.t_rows, k.t_cols, k.s_rows, k.s_cols, w.data(), 1.0f,
                                          1.0f, max_levels, cubic, direct);
}

// A squared second difference has the coefficients 1, -4, 6, -4, 1. With the sign turned, the
// nearest neighbour gets 4 s and the next one -s, while a first difference adds t to the nearest
// alone. For s = 0.3 and t = 0.6 that is 1.8 and -0.3. Both lists run columns, rows, slices, like
// the grid.
Eigen::MatrixXd level_zero_operator(const reference_grid& g, const strengths& k)
{
    return regularisation_operator(g, {4.0 * k.s_cols + k.t_cols, 4.0 * k.s_rows + k.t_rows, 4.0 * k.s_slices + k.t_slices},
                                   {-k.s_cols, -k.s_rows, -k.s_slices});
}

// The right-hand side of the weighted system: each datum counts by its weight, and a weight of 0
// removes it. The cycles and the dense reference must be given the same product.
std::vector<float> product(const std::vector<float>& w, const std::vector<float>& d)
{
    std::vector<float> b(w.size());
    for (size_t i = 0; i < w.size(); ++i)
        b[i] = w[i] * d[i];
    return b;
}

const float nan_value = std::numeric_limits<float>::quiet_NaN();

}  // namespace

TEST(Multigrid, LevelHierarchy)
{
    struct hierarchy_case {
        const char* name;
        reference_grid grid;
        bool three_d;
        int max_levels;
        std::vector<std::array<int, 3>> sizes;  // rows, cols, slices per level
    };
    // Each step halves all directions and rounds up, so 25 goes to 13, 7 and 4. One direction of 6
    // or fewer points stops the coarsening for the whole grid, however long the others are,
    // whereas 7 still goes to 4. That is why 13 x 14 x 9 ends at 7 x 7 x 5.
    const hierarchy_case cases[] = {
        {"9 rows", {20, 9, 1}, false, 0, {{9, 20, 1}, {5, 10, 1}}},
        {"25 x 27", {27, 25, 1}, false, 0, {{25, 27, 1}, {13, 14, 1}, {7, 7, 1}, {4, 4, 1}}},
        {"capped", {27, 25, 1}, false, 2, {{25, 27, 1}, {13, 14, 1}}},
        {"cap above the count", {27, 25, 1}, false, 9, {{25, 27, 1}, {13, 14, 1}, {7, 7, 1}, {4, 4, 1}}},
        {"6 rows", {1000, 6, 1}, false, 0, {{6, 1000, 1}}},
        {"volume", {14, 13, 9}, true, 0, {{13, 14, 9}, {7, 7, 5}}},
        {"thin volume", {40, 40, 6}, true, 0, {{40, 40, 6}}},
    };
    for (const hierarchy_case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<float> w(c.grid.count(), 1.0f);
        const auto solver = make_solver(c.grid, c.three_d, {.t_rows = 1, .t_cols = 1}, w, false, false, c.max_levels);
        // Must stop the test on a mismatch, because the loop indexes the expected sizes by the
        // solver's level count.
        ASSERT_EQ(solver->level_count(), static_cast<int>(c.sizes.size()));
        for (int k = 0; k < solver->level_count(); ++k) {
            EXPECT_EQ(solver->size(k, along_rows), c.sizes[k][0]) << k;
            EXPECT_EQ(solver->size(k, along_columns), c.sizes[k][1]) << k;
            EXPECT_EQ(solver->size(k, along_slices), c.sizes[k][2]) << k;
        }
    }
}

TEST(Multigrid, BandWidthOfTheCoarsestFactor)
{
    struct band_case {
        const char* name;
        reference_grid grid;
        bool three_d;
        strengths k;
        int width;
    };
    // The farthest coupled neighbour plus one for the diagonal, with columns numbered fastest. On
    // 5 columns and 4 rows, a second difference between rows reaches 2 x 5 = 10 entries, width 11;
    // between slices of 20 points it reaches 40, width 41. The width is 2 even without coupling,
    // and 0 means there is no factor.
    const band_case cases[] = {
        {"second differences along rows", {5, 4, 1}, false, {.t_cols = 1, .s_rows = 1}, 11},
        {"first differences along rows", {5, 4, 1}, false, {.t_rows = 1, .s_cols = 1}, 6},
        {"second differences along columns", {5, 4, 1}, false, {.s_cols = 1}, 3},
        {"first differences along columns", {5, 4, 1}, false, {.t_cols = 1}, 2},
        {"no coupling", {5, 4, 1}, false, {}, 2},
        {"second differences along slices", {5, 4, 3}, true, {.t_rows = 1, .s_slices = 1}, 41},
        {"first differences along slices", {5, 4, 3}, true, {.t_slices = 1, .s_rows = 1}, 21},
        {"rows of a volume", {5, 4, 3}, true, {.s_rows = 1}, 11},
        {"6 x 1000 is swept: 12,006,000 entries", {1000, 6, 1}, false, {.s_rows = 1}, 0},
    };
    // Each of these grids has a direction under 7 points and hence a single level, so the coarsest
    // factor is that of the grid itself. In the last case 2 x 1000 + 1 = 2001 entries for 6000
    // unknowns make the 12,006,000, and the solver sweeps although a direct solve was asked for.
    for (const band_case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<float> w(c.grid.count(), 1.0f);
        EXPECT_EQ(make_solver(c.grid, c.three_d, c.k, w, false, true)->band_width(), c.width);
        EXPECT_EQ(make_solver(c.grid, c.three_d, c.k, w, false, false)->band_width(), 0);
    }
}

// Coarse point (r, c) sits on fine point (2r, 2c). The weights are 4 for the centre, 2 for a side
// and 1 for a corner; neighbours outside the grid drop out and the sum is divided by the weights
// that remain: 9 at a grid corner, 12 on an edge, 16 inside.
TEST(Multigrid, FullWeightingOfSevenBySevenIntoFourByFour)
{
    const std::vector<float> w(49, 1.0f);
    multigrid_2d solver(7, 7, 1, 1, 0, 0, w.data(), 1, 1, 0, false, false);
    ASSERT_EQ(solver.size(1, along_rows), 4);
    std::vector<float> f(49), coarse(16);
    // Uneven values of both signs, so that a weight on the wrong neighbour changes the result.
    for (int i = 0; i < 49; ++i)
        f[i] = static_cast<float>((i * 37) % 11) - 3.5f;
    const auto at = [&](int r, int c) { return f[c + 7 * r]; };
    solver.restrict_to_coarse(0, f.data(), coarse.data());
    EXPECT_FLOAT_EQ(coarse[0], (4 * at(0, 0) + 2 * at(0, 1) + 2 * at(1, 0) + at(1, 1)) / 9);
    EXPECT_FLOAT_EQ(coarse[3], (4 * at(0, 6) + 2 * at(0, 5) + 2 * at(1, 6) + at(1, 5)) / 9);
    EXPECT_FLOAT_EQ(coarse[1], (4 * at(0, 2) + 2 * (at(0, 1) + at(0, 3) + at(1, 2)) + at(1, 1) + at(1, 3)) / 12);
    EXPECT_FLOAT_EQ(coarse[5], (4 * at(2, 2) + 2 * (at(1, 2) + at(3, 2) + at(2, 1) + at(2, 3)) + at(1, 1) +
                                at(1, 3) + at(3, 1) + at(3, 3)) / 16);
}

TEST(Multigrid, CubicRestrictionAlongALine)
{
    // Rows all equal: the filter along the rows keeps them, leaving the 1-D filter of a row.
    const std::vector<float> w(49, 1.0f);
    // The filter is -1, 0, 9, 16, 9, 0, -1 over 32. Unlike the linear one it does not drop samples
    // beyond the edge but gives their weight to the edge sample: at coarse 0 the centre gets 16 +
    // 9 - 1 = 24. Here that makes (72 - 9 - 1) / 32 = 1.9375.
    multigrid_2d solver(7, 7, 1, 1, 0, 0, w.data(), 1, 1, 0, true, false);
    const float g[7] = {3, -1, 4, 1, -5, 9, 2};
    std::vector<float> f(49), coarse(16);
    for (int i = 0; i < 49; ++i)
        f[i] = g[i % 7];
    solver.restrict_to_coarse(0, f.data(), coarse.data());
    for (int r = 0; r < 4; ++r) {
        EXPECT_FLOAT_EQ(coarse[4 * r + 0], (24 * g[0] + 9 * g[1] - g[3]) / 32);
        // Centred on fine 2, the filter reaches one sample past the start, and that weight of -1
        // falls on g[0].
        EXPECT_FLOAT_EQ(coarse[4 * r + 1], (16 * g[2] + 9 * (g[1] + g[3]) - (g[0] + g[5])) / 32);
        EXPECT_FLOAT_EQ(coarse[4 * r + 3], (24 * g[6] + 9 * g[5] - g[3]) / 32);
    }
}

TEST(Multigrid, EvenFineSizeAtTheLastSample)
{
    // 8 x 8 into 4 x 4: coarse 3 sits on fine 6 and fine 7 lies beyond it.
    const std::vector<float> w(64, 1.0f);
    for (bool cubic : {false, true}) {
        SCOPED_TRACE(cubic ? "cubic" : "linear");
        multigrid_2d solver(8, 8, 1, 1, 0, 0, w.data(), 1, 1, 0, cubic, false);
        std::vector<float> f(64, 0.0f), coarse(16);
        // The linear restriction must take nothing from fine 7, so a NaN there has to leave 0. The
        // cubic one does use it: 9 for the sample itself and -1 for the one past the edge, 8 / 32
        // in all.
        for (int r = 0; r < 8; ++r)
            f[7 + 8 * r] = cubic ? 1.0f : nan_value;  // the last column
        solver.restrict_to_coarse(0, f.data(), coarse.data());
        for (int r = 0; r < 4; ++r)
            EXPECT_FLOAT_EQ(coarse[3 + 4 * r], cubic ? 8.0f / 32 : 0.0f) << r;

        // Doubling values do not lie on a line, so linear and cubic interpolation differ between
        // the points: fine 3 is 3 in one and (54 - 9) / 16 = 2.8125 in the other.
        const float c[4] = {1, 2, 4, 8};
        // The fine field starts as NaN, so a point that prolongation fails to write cannot pass
        // the comparisons.
        std::vector<float> coarse_field(16), fine(64, nan_value);
        for (int i = 0; i < 16; ++i)
            coarse_field[i] = c[i % 4];
        solver.prolong_to_fine(0, coarse_field.data(), fine.data());
        for (int r = 0; r < 8; ++r) {
            // Fine 7 has no coarse point to its right. Linear repeats c[3]; cubic puts c[3] in
            // both missing places, 9 + 9 - 1 = 17 times, which gives (136 - 4) / 16 = 8.25.
            EXPECT_FLOAT_EQ(fine[7 + 8 * r], cubic ? (17 * c[3] - c[2]) / 16 : c[3]) << r;
            EXPECT_FLOAT_EQ(fine[6 + 8 * r], c[3]) << r;
            EXPECT_FLOAT_EQ(fine[3 + 8 * r], cubic ? (9 * (c[1] + c[2]) - (c[0] + c[3])) / 16 : (c[1] + c[2]) / 2);
            EXPECT_FLOAT_EQ(fine[1 + 8 * r], cubic ? (9 * (c[0] + c[1]) - (c[0] + c[2])) / 16 : (c[0] + c[1]) / 2);
        }
    }
}

TEST(Multigrid, CyclesReachTheDenseSolution)
{
    struct convergence_case {
        const char* name;
        reference_grid grid;
        bool three_d, cubic, direct;
    };
    const convergence_case cases[] = {
        {"13 x 14 linear", {14, 13, 1}, false, false, true},
        {"13 x 14 cubic", {14, 13, 1}, false, true, true},
        {"25 x 27 linear", {27, 25, 1}, false, false, true},
        {"25 x 27 cubic, coarsest swept", {27, 25, 1}, false, true, false},
        {"13 x 14 x 9 linear", {14, 13, 9}, true, false, true},
        {"13 x 14 x 9 cubic", {14, 13, 9}, true, true, true},
    };
    // All six differ, so strengths swapped between directions would miss the dense solution.
    const strengths k{.t_rows = 0.6f, .t_cols = 0.4f, .t_slices = 0.5f, .s_rows = 0.3f, .s_cols = 0.2f, .s_slices = 0.25f};
    for (const convergence_case& c : cases) {
        SCOPED_TRACE(c.name);
        strengths used = k;
        // The 2-D solver takes no slice strengths, so the reference operator must not have them
        // either.
        if (!c.three_d)
            used.t_slices = used.s_slices = 0;
        std::vector<float> w, d;
        random_weights_and_data(c.grid.count(), 17, w, d);
        const std::vector<float> b = product(w, d);
        const std::vector<float> expected = dense_solution(level_zero_operator(c.grid, used), w, b);

        const auto solver = make_solver(c.grid, c.three_d, used, w, c.cubic, c.direct);
        // Guards the purpose of the test: on a single level no transfer between grids would be
        // exercised.
        ASSERT_GT(solver->level_count(), 1);
        std::vector<float> u(c.grid.count(), 0.0f);
        float previous = std::numeric_limits<float>::infinity();
        for (int cycle = 0; cycle < 60; ++cycle) {
            solver->cycle(u.data(), b.data(), 0, 2);
            const float rms = solver->residual_rms();
            // The residual must fall with each cycle until it reaches 1e-5; below that,
            // single-precision rounding may make it wander. Starting from infinity lets the first
            // cycle pass with any finite residual.
            if (previous > 1e-5f) {
                EXPECT_LT(rms, previous) << "cycle " << cycle;
            }
            previous = rms;
        }
        EXPECT_LT(previous, 1e-5f);
        EXPECT_LT(max_abs_difference(u, expected), 1e-4 * max_abs(expected));
    }
}

// With 5 columns and 6 rows nothing is coarsened, so the grid is its own coarsest level and the
// direct solve gives the answer in one go.
TEST(Multigrid, SingleLevelWithDirectSolveIsSolvedByOneCycle)
{
    const reference_grid grid{5, 6, 1};
    const strengths k{.t_rows = 0.5f, .t_cols = 0.3f, .s_rows = 0.2f, .s_cols = 0.1f};
    std::vector<float> w, d;
    random_weights_and_data(grid.count(), 23, w, d);
    const std::vector<float> b = product(w, d);
    const std::vector<float> expected = dense_solution(level_zero_operator(grid, k), w, b);
    multigrid_2d solver(6, 5, k.t_rows, k.t_cols, k.s_rows, k.s_cols, w.data(), 1, 1, 0, false, true);
    ASSERT_EQ(solver.level_count(), 1);
    std::vector<float> u(grid.count(), 123.0f);  // the start plays no part
    solver.cycle(u.data(), b.data(), 0, 1);
    EXPECT_LT(max_abs_difference(u, expected), 1e-5 * std::max(1.0, max_abs(expected)));
    EXPECT_LT(solver.residual_rms(), 1e-5f);
}

TEST(Multigrid, NanInTheStartChangesNothing)
{
    const reference_grid grid{14, 13, 1};
    std::vector<float> w, d;
    random_weights_and_data(grid.count(), 5, w, d);
    const std::vector<float> b = product(w, d);
    multigrid_2d solver(13, 14, 1, 1, 0.1f, 0.1f, w.data(), 1, 1, 0, false, true);
    std::vector<float> u(grid.count(), 0.0f);
    solver.cycle(u.data(), b.data(), 0, 2);
    const float rms = solver.residual_rms();
    // One NaN must make the cycle leave the field as it is. The copy is taken after the NaN is
    // planted, so it shows the exact state the cycle was handed.
    u[40] = nan_value;
    const std::vector<float> before = u;
    solver.cycle(u.data(), b.data(), 0, 2);
    // Exact equality is meant: the residual is still the one of the cycle before.
    EXPECT_EQ(solver.residual_rms(), rms);
    // Entry 40 is left out because NaN compares unequal even to itself; it is checked separately
    // below.
    for (size_t i = 0; i < u.size(); ++i)
        if (i != 40) {
            ASSERT_EQ(u[i], before[i]);
        }
    EXPECT_TRUE(std::isnan(u[40]));
}

// Differences of a constant vanish, so the regularisation contributes nothing and w u = 2.5 w
// holds for u = 2.5 whatever the weights and strengths. A coupling that did not cancel, at an edge
// for instance, would pull the field away from it.
TEST(Multigrid, ConstantDataIsTheSolution)
{
    const reference_grid grid{9, 11, 8};
    std::vector<float> w, d;
    random_weights_and_data(grid.count(), 8, w, d);
    // More weight ties each point more firmly to its own datum, so the cycles rely less on
    // carrying the value across the grid.
    for (float& v : w)
        v += 0.5f;
    const std::vector<float> b = product(w, std::vector<float>(grid.count(), 2.5f));
    multigrid_3d solver(11, 9, 8, 1, 1, 1, 0.5f, 0.5f, 0.5f, w.data(), 1, 1, 0, false, true);
    std::vector<float> u(grid.count(), 0.0f);
    for (int cycle = 0; cycle < 30; ++cycle)
        solver.cycle(u.data(), b.data(), 0, 2);
    for (float v : u)
        ASSERT_NEAR(v, 2.5f, 1e-4f);
}

TEST(Multigrid, TinyGridsAndSingleLines)
{
    struct tiny_case {
        reference_grid grid;
        bool three_d;
    };
    // Lines and single points leave some directions without neighbours. Only 9 x 8 x 7 has at
    // least 7 points each way and so a second level; the others rest on the direct solve.
    const tiny_case cases[] = {
        {{1, 1, 1}, false}, {{2, 1, 1}, false}, {{3, 2, 1}, false}, {{1, 50, 1}, false}, {{50, 1, 1}, false},
        {{1, 1, 1}, true},  {{2, 3, 1}, true},  {{1, 1, 40}, true}, {{9, 8, 7}, true},
    };
    const strengths k{.t_rows = 0.5f, .t_cols = 0.5f, .t_slices = 0.5f, .s_rows = 0.2f, .s_cols = 0.2f, .s_slices = 0.2f};
    for (const tiny_case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.grid.rows << " x " << c.grid.cols << " x " << c.grid.slices);
        strengths used = k;
        if (!c.three_d)
            used.t_slices = used.s_slices = 0;
        std::vector<float> w, d;
        random_weights_and_data(c.grid.count(), 2, w, d);
        // A lone point is held by its weight alone, and a weight of 0 would make its system
        // singular.
        for (float& v : w)
            v += 0.1f;
        const std::vector<float> b = product(w, d);
        const std::vector<float> expected = dense_solution(level_zero_operator(c.grid, used), w, b);
        for (bool cubic : {false, true}) {
            const auto solver = make_solver(c.grid, c.three_d, used, w, cubic, true);
            std::vector<float> u(c.grid.count(), 0.0f);
            for (int cycle = 0; cycle < 40; ++cycle)
                solver->cycle(u.data(), b.data(), 0, 2);
            // The floor of 1 keeps the tolerance from shrinking towards nothing when the solution
            // itself is small.
            EXPECT_LT(max_abs_difference(u, expected), 1e-4 * std::max(1.0, max_abs(expected)));
        }
    }
}
