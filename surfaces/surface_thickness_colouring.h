#pragma once
// The colour indices of thickness maps and compounded images on a surface's vertices
// (surface_interp::colour_thickness_map is the entry point).
#include "surfaces/surface_mesh.h"

class surface_interp;

// Cap vertices carry no thickness values: the mapping, the files and the colouring skip them.
inline bool excluded_from_thickness(const surface_vertex& v)
{
    return v.state == vertex_cap;
}

// Colour index 1-255 of `value` on a scale reaching 255 at `full_scale`; every value, negative
// ones included, gets at least 1 (0 means no value).
int thickness_colour_index(double value, double full_scale);

// Colours each vertex with the grey levels of the recorded images met along its normal over
// the surface's compound depth (maximum, minimum or mean of the non-zero ones).
void compound_onto_surface(surface_interp& surface);
