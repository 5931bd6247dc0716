/*
 * Recolours the thickness-carrying object surfaces through a pair of replaceable functions. The
 * loop reads each shown surface from its resource, colours it in place and writes the same pointer
 * back.
 */
#include "view_pages/thickness_map_colouring.h"

#include "resources/resource_record.h"
#include "surfaces/surface_interp.h"

#include <algorithm>

thickness_map_colouring& installed_thickness_map_colouring()
{
    // One shared instance, returned by reference, so functions assigned to it stay in use for
    // later calls.
    static thickness_map_colouring colouring{
        [](const surface_interp& surface) { return surface.has_thickness(); },
        [](surface_interp& surface, int map) { surface.colour_thickness_map(map); },
    };
    return colouring;
}

int recolour_thickness_surfaces(int map)
{
    const thickness_map_colouring& colouring = installed_thickness_map_colouring();
    // Object surfaces only: RES_SURFACE200 holds the fitted model.
    const long shown = std::clamp<long>(res->current_max_objects->read(), 0, surface_resource_count - 1);
    int recoloured = 0;
    for (int i = 0; i < shown; ++i) {
        surface_interp* surface = res->surface(i)->read();
        // The null test must come first, as the check takes a reference.
        if (surface == nullptr || !colouring.has_thickness(*surface))
            continue;
        colouring.colour(*surface, map);
        res->surface(i)->write_no_changeprocs(surface);
        ++recoloured;
    }
    return recoloured;
}
