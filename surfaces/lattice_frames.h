#pragma once
// The body-centred cubic lattice between the planes of one sweep: a frame set up on the first
// plane and carried from plane to plane, tilted onto each pair's mean normal, the bounds in
// lattice pixels, the number of layers between two planes and the line where two planes cross.
#include "resources/mtx.h"

#include <cstdint>
#include <vector>

struct surface_plane;

struct lattice_scale {
    int resolution = 1;  // lattice step in pixels
    double x_scale = 1, y_scale = 1;  // cm per pixel
};

// Each returns false when the plane's bounds do not fit the lattice's 16-bit pixels.
bool first_lattice_frame(surface_plane& plane, const lattice_scale& scale);
bool next_lattice_frame(const surface_plane& previous, surface_plane& plane, const lattice_scale& scale);
// Fills the crossing line of `previous` with `plane`, in `plane`'s lattice pixels.
void find_crossing_line(surface_plane& previous, const surface_plane& plane, const lattice_scale& scale);
// Whether lattice point (x, y) lies within about a step of the plane's crossing line; then
// `foot` gets the foot of the perpendicular.
bool near_crossing_line(const surface_plane& plane, int resolution, double x, double y, double foot[2]);
// A lattice pixel in the world through a plane pair's lattice frame.
point3 lattice_to_world(const mtx& lattice_frame, double x, double y, const lattice_scale& scale);
