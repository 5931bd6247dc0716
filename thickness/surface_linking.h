#pragma once
// Comparing a surface with a second one: for every vertex the distance to its partner on the
// other surface (a corresponding vertex, or where its normal line crosses that surface) and
// the mean image density along the segment between them become the surface's thickness map.
class surface_interp;

// Links `surface` to the surface of object `alternate` (its own object when that has none).
// Nothing happens without recorded positions or when a frame lacks its pose or image.
void link_surface_points(surface_interp& surface, int alternate);
