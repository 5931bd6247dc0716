// Fast approximate solution of the weighted, first-difference regularised least-squares
// problem, one grid direction at a time: every line along an active direction (strength
// nonzero) is a tridiagonal system (W' + λ L) x = b, W' the weights raised to the floor.
// In order columns, rows, slices:
//   u = (W' + λs Ls)^-1 W' (W' + λr Lr)^-1 W' (W' + λc Lc)^-1 W d,
// W the caller's weights (W' when only one direction is active). Layout as the multigrid
// fields: col + cols * (row + rows * slice). Construct for one field, solve once.
#pragma once

#include <array>
#include <vector>

class line_smoother_3d {
public:
    line_smoother_3d(int rows, int cols, int slices, float strength_rows, float strength_cols,
                     float strength_slices, const float* weights, float weight_floor);

    // The field holds d on entry and u on return; unchanged with no active direction.
    void solve(float* field);

private:
    void solve_lines(int direction, const float* rhs, float* out) const;

    std::array<int, 3> n_{};          // cols, rows, slices
    std::array<float, 3> lambda_{};
    std::vector<float> raised_, raise_, rhs_, result_;
    std::array<std::vector<float>, 3> line_diagonal_;  // empty for an inactive direction
};

class line_smoother_2d : public line_smoother_3d {
public:
    line_smoother_2d(int rows, int cols, float strength_rows, float strength_cols, const float* weights,
                     float weight_floor)
        : line_smoother_3d(rows, cols, 1, strength_rows, strength_cols, 0, weights, weight_floor)
    {
    }
};
