#pragma once
// The grid manipulators' arithmetic: where the drawn lines fall, and how a drag or an arrow
// key slides a reslice plane within itself or along its normal. Plain functions, no window.
#include "outline/trackball_rotation.h"

#include <optional>
#include <vector>

// The plane as the grids read it: sizes in pixels, x scale in centimetres per pixel.
struct grid_plane {
    point3 normal;
    point3 centre;
    point3 up_point;
    double width = 0, height = 0;
    double x_scale = 0;
};

// Positions in -4..4 that differ from `offset` by a whole number, ascending.
std::vector<double> grid_lines(double offset);

// In-plane drag by (dx, dy) fractions of the widget, dy upwards: the centre slides by dx half
// widths across and dy half heights against the up direction. Nothing when the up vector, or
// its cross product with the normal, has no length.
std::optional<plane_values> slide_in_plane(const grid_plane& plane, double dx, double dy);

// In-plane key step: `across` cm along up x n and `against_up` cm against the unit up vector.
std::optional<plane_values> step_in_plane(const grid_plane& plane, double across, double against_up);

// The normal grid's displacement for a drag across the whole widget: the unit normal times half
// the plane's width plus height; nothing for a normal of no length.
std::optional<point3> normal_drag_step(const grid_plane& plane);

// The plane moved by `displacement`, its up vector kept.
plane_values shift_plane(const grid_plane& plane, const point3& displacement);

// Grid units the drawn grid moves for a plane step of `cm` across an extent of `extent_cm`:
// the grid's 8-unit box stands for half the extent.
double grid_units_for_step(double cm, double extent_cm);
