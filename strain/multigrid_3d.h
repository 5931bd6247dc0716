// The three-dimensional multigrid field: rows x cols x slices samples, sample
// (slice, row, col) at col + cols * (row + rows * slice). Levels are added while all three
// sizes exceed 6.
#pragma once

#include "strain/multigrid_solver.h"

class multigrid_3d : public multigrid_solver {
public:
    multigrid_3d(int rows, int cols, int slices, float first_rows, float first_cols,
                 float first_slices, float second_rows, float second_cols, float second_slices,
                 const float* weights, float first_scale, float second_scale, int max_levels,
                 bool cubic, bool direct);
};
