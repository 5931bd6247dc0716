// Fast approximate solution of the weighted least-squares problem with first- and
// second-difference regularisation, one grid direction at a time: every line along an
// active direction (t or s nonzero) is a five-diagonal system (W' + T) x = W' y solved by a
// banded Cholesky factorisation, W' the weights raised to the floor and T the line template
// (couplings 4 s + t at distance 1 and -s at distance 2, zero row sums, also on lines
// shorter than four samples). In order columns, rows, slices:
//   u = (W' + Ts)^-1 W' (W' + Tr)^-1 W' (W' + Tc)^-1 W' d.
// Layout col + cols * (row + rows * slice). Construct for one field, solve once.
#pragma once

#include <array>
#include <vector>

class band_smoother_3d {
public:
    band_smoother_3d(int rows, int cols, int slices, float first_rows, float first_cols, float first_slices,
                     float second_rows, float second_cols, float second_slices, const float* weights,
                     float weight_floor);

    // The field holds d on entry and u on return; unchanged with no active direction.
    void solve(float* field);

private:
    std::array<int, 3> n_{};  // cols, rows, slices
    std::vector<float> raised_;
    // Per active direction, three floats per line sample: diagonal, coupling to the previous
    // sample and to the one before it; empty for an inactive direction.
    std::array<std::vector<float>, 3> template_, factor_;
};

class band_smoother_2d : public band_smoother_3d {
public:
    band_smoother_2d(int rows, int cols, float first_rows, float first_cols, float second_rows,
                     float second_cols, const float* weights, float weight_floor)
        : band_smoother_3d(rows, cols, 1, first_rows, first_cols, 0, second_rows, second_cols, 0, weights,
                           weight_floor)
    {
    }
};
