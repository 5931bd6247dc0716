// The engine under multigrid_2d and multigrid_3d: a weighted, regularised least-squares
// problem (W + R) u = b on a regular grid, solved by V-cycles of red-black Gauss-Seidel
// sweeps over a hierarchy of halved grids with an optional banded Cholesky solve on the
// coarsest one. R couples each sample to its neighbours at distance 1 (c1 = 4 s + t) and 2
// (c2 = -s) along every direction, with zero row sums. Fields are stored column fastest,
// then row, then slice; a 2-D grid is one slice that is never halved.
#pragma once

#include <array>
#include <vector>

// Storage directions: columns (stride 1), rows (stride cols), slices (stride rows * cols).
enum grid_direction { along_columns = 0, along_rows = 1, along_slices = 2 };

struct multigrid_settings {
    int dimensions = 2;                    // 2: slices stay 1 and never limit the levels
    std::array<int, 3> sizes{};            // cols, rows, slices
    std::array<float, 3> first{};          // first-difference strength t per direction
    std::array<float, 3> second{};         // second-difference strength s per direction
    float first_scale = 1;                 // T: level k scales t by T 0.26^k
    float second_scale = 1;                // S: level k scales s by S 0.14^k
    int max_levels = 0;                    // 0: no cap
    bool cubic = false;                    // cubic transfers instead of linear / full weighting
    bool direct = false;                   // banded Cholesky solve on the coarsest level
};

class multigrid_solver {
public:
    multigrid_solver(const multigrid_settings& settings, const float* weights);

    // One V-cycle on `level` (callers pass 0 and their own arrays); afterwards, on level 0,
    // residual_rms() holds sqrt(Σ r² / Σ w²). A NaN in the solution on level 0 changes nothing.
    void cycle(float* solution, const float* rhs, int level, int sweeps);
    float residual_rms() const { return residual_rms_; }

    int level_count() const { return static_cast<int>(levels_.size()); }
    // Size of `level` along a direction.
    int size(int level, grid_direction d) const { return levels_[level].n[d]; }
    // Entries per row of the coarsest band factor; 0 when the coarsest level is swept.
    int band_width() const { return band_rows_ ? band_width_ : 0; }

    // The stages of a cycle.
    void smooth(int level, float* solution, const float* rhs, int sweeps);
    void residual(int level, const float* solution, const float* rhs, float* out) const;
    void restrict_to_coarse(int level, const float* fine, float* coarse) const;
    void prolong_to_fine(int level, const float* coarse, float* fine) const;

private:
    struct level_arrays {
        std::array<int, 3> n{};
        std::array<long, 3> stride{};
        std::array<float, 3> c1{}, c2{};
        std::vector<float> diagonal, inverse_diagonal, work, rhs, correction;
        long count() const { return static_cast<long>(n[0]) * n[1] * n[2]; }
    };

    void make_levels(const multigrid_settings& settings);
    void complete_diagonals();
    void factorise_coarsest();
    void solve_coarsest(float* solution, const float* rhs) const;
    void red_black_sweeps(int level, float* solution, const float* rhs, int sweeps) const;
    float neighbour_sum(const level_arrays& l, const float* u, long index, int col, int row, int slice) const;
    void full_weighting(int level, const float* fine, float* coarse) const;
    void cubic_restriction(int level, const float* fine, float* coarse) const;

    std::vector<level_arrays> levels_;
    bool cubic_ = false;
    float weight_square_sum_ = 0;
    float residual_rms_ = 0;
    long band_rows_ = 0;
    int band_width_ = 0;
    std::vector<float> band_;
};

// Cycles the solver on level 0 from the start in `solution` until the residual falls below
// `tolerance` or stops falling, at most ten times; with second differences the sweeps, from 2,
// grow by 4 (up to 20) while the residual falls slowly, else 4 sweeps a cycle.
void cycle_until_settled(multigrid_solver& solver, float* solution, const float* rhs, float tolerance,
                         bool second_differences);
