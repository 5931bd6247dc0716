#pragma once
// Ridge points of a plane's distance field (centres of the largest discs inside, middles of the
// gaps outside), matched between consecutive planes so that the interpolation can follow a
// shape that moves from one plane to the next.
#include "surfaces/lattice_frames.h"

struct surface_plane;

// Bits of the connect flags.
inline constexpr int connect_objects = 1;
inline constexpr int connect_holes = 2;

// The plane's kept peaks, thinned so that no peak lies within the disc of a stronger one.
void extract_peaks(surface_plane& plane);
// Matches the peaks of consecutive planes whose discs overlap; each peak gets the weighted
// mean shift to its matches, in image pixels.
void peak_overlap(surface_plane& previous, surface_plane& plane, const lattice_scale& scale);
// The shift at image pixel (x, y) of the plane whose distance there is `value` (1/192 pixel),
// weighted over the matched peaks; false, with (0, 0), when no peak contributes.
bool peak_displacement(const surface_plane& plane, int connect_flags, double x, double y, double value, double& dx,
                       double& dy);
