/*
 * Hands a rows x cols field to the general solver as a grid of one slice.
 */
#include "strain/multigrid_2d.h"

// Columns come first because they are the fastest storage direction; swapping sizes or strengths
// would couple the wrong neighbours. The zero slice strengths keep the coarsest level's band
// narrow.
multigrid_2d::multigrid_2d(int rows, int cols, float first_rows, float first_cols, float second_rows,
                           float second_cols, const float* weights, float first_scale, float second_scale,
                           int max_levels, bool cubic, bool direct)
    : multigrid_solver({.dimensions = 2,
                        .sizes = {cols, rows, 1},
                        .first = {first_cols, first_rows, 0},
                        .second = {second_cols, second_rows, 0},
                        .first_scale = first_scale,
                        .second_scale = second_scale,
                        .max_levels = max_levels,
                        .cubic = cubic,
                        .direct = direct},
                       weights)
{
}
