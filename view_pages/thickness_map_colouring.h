#pragma once
// What the Thickness page needs of the object surfaces: whether a surface carries thickness
// values, and colouring it by one of the eight thickness maps with the current scale,
// smoothing and fill settings. Both are the surfaces' own, replaced in tests.
#include <functional>

class surface_interp;

struct thickness_map_colouring {
    std::function<bool(const surface_interp& surface)> has_thickness;
    // Map 0 to 7 of the "Colour with: " choice.
    std::function<void(surface_interp& surface, int map)> colour;
};

thickness_map_colouring& installed_thickness_map_colouring();

// Colours every shown object's surface that carries thickness with `map` and marks its
// resource changed (rewritten with its own pointer); the caller commits. The number recoloured.
int recolour_thickness_surfaces(int map);
