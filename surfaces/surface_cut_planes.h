#pragma once
// The planes that cut surfaces: a recorded frame's image plane and a reslice plane, and the
// services the views, reslicing and the voxel export call, which the program installs.
#include "surfaces/surface_interp.h"

#include <optional>

// The image plane of recorded frame `frame` (pixels); none when the frame is out of range or
// its pose is missing or not finite.
std::optional<surface_cut_plane> frame_cut_plane(int frame);
// Reslice entry `entry` with plane constant `constant` (its pixels); none when the entry is
// not placed or has no engine.
std::optional<surface_cut_plane> reslice_cut_plane(int entry, double constant);

// Installs the cuts for the views, reslicing and the voxel export, the 3-D view's editing
// operations, and the display lists' colouring.
void install_surface_services();
