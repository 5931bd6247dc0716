// Weighted, regularised least-squares field on a rows x cols grid (sample (row, col) at
// col + cols * row), solved by multigrid V-cycles. Construct once per field, call cycle()
// on level 0 until the caller's stopping rule holds, reading residual_rms() after each.
#pragma once

#include "strain/multigrid_solver.h"

class multigrid_2d : public multigrid_solver {
public:
    // Strengths t (first differences) and s (second differences) per direction; weights
    // (rows x cols, copied); level k scales t by first_scale 0.26^k and s by
    // second_scale 0.14^k; max_levels 0 means no cap; `direct` factorises the coarsest level.
    multigrid_2d(int rows, int cols, float first_rows, float first_cols, float second_rows,
                 float second_cols, const float* weights, float first_scale, float second_scale,
                 int max_levels, bool cubic, bool direct);
};
