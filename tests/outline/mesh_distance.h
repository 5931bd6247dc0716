#pragma once
// How far a point lies from a surface's triangles, for checks that picked points are on the mesh.
#include "resources/point3.h"

class surface_interp;

// The distance from p to the nearest triangle whose plane p projects into.
double distance_to_mesh(const surface_interp& surface, const point3& p);
