#pragma once
// How a surface is shown: its display lists coloured by the thickness map shown, by the compounded
// intensities in the object's colour, or not at all (the colour current when the list is
// called). The surfaces library installs the reading of the object and the settings.
#include <cstdint>
#include <functional>

class surface_interp;

struct surface_display_colouring {
    bool thickness_map = false;
    bool compounded = false;
    long map = 0;        // thickness colour map
    long value_map = 0;  // the map whose values display_value holds (RES_THICKNESS_DISP_MAP)
    std::uint8_t red = 255, green = 255, blue = 255, alpha = 255;
};

inline std::function<surface_display_colouring(const surface_interp&)>& installed_surface_display_colouring()
{
    static std::function<surface_display_colouring(const surface_interp&)> colouring;
    return colouring;
}
