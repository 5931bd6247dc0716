/*
 * Hands a rows x cols x slices field to the general solver, with all three directions coupled.
 */
#include "strain/multigrid_3d.h"

// The solver's direction order is columns, rows, slices, so the arguments are reordered here;
// sizes and strengths must keep the same order, or a strength would act along another direction.
multigrid_3d::multigrid_3d(int rows, int cols, int slices, float first_rows, float first_cols,
                           float first_slices, float second_rows, float second_cols, float second_slices,
                           const float* weights, float first_scale, float second_scale, int max_levels,
                           bool cubic, bool direct)
    : multigrid_solver({.dimensions = 3,
                        .sizes = {cols, rows, slices},
                        .first = {first_cols, first_rows, first_slices},
                        .second = {second_cols, second_rows, second_slices},
                        .first_scale = first_scale,
                        .second_scale = second_scale,
                        .max_levels = max_levels,
                        .cubic = cubic,
                        .direct = direct},
                       weights)
{
}
