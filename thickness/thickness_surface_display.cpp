/*
 * Colours surfaces with the selected thickness map and writes them to their objects' surface
 * resources, which is how other parts learn of the change. Batches queue their notifications and
 * run them once, after the last surface. The switch for the map controls is a callback held here,
 * so that this code needs no knowledge of the page owning them.
 */
#include "thickness/thickness_surface_display.h"

#include "resources/resource_record.h"
#include "segmentation/contour_object.h"
#include "surfaces/surface_interp.h"

#include <algorithm>

std::function<void(bool enabled)>& installed_thickness_map_controls_enabler()
{
    static std::function<void(bool)> enabler;
    return enabler;
}

void enable_thickness_map_controls(bool enabled)
{
    if (installed_thickness_map_controls_enabler())
        installed_thickness_map_controls_enabler()(enabled);
}

namespace {

void publish_surface(surface_interp& surface, bool run)
{
    const int object = surface.object_index();
    // A surface without a resource slot is skipped, and nothing is run for it even when run is
    // set.
    if (object < 0 || object >= surface_resource_count)
        return;
    res->surface(object)->write(&surface);
    if (run)
        base_res_t::make_pending_writes_happen();
}

void publish_each(const std::vector<surface_interp*>& surfaces, bool colour)
{
    for (surface_interp* surface : surfaces) {
        if (colour)
            surface->colour_thickness_map(int(res->thickness_disp_map->read()));
        publish_surface(*surface, false);
    }
    // The repeated write is there to trigger the run; an empty list triggers none.
    if (!surfaces.empty())
        publish_surface(*surfaces.back(), true);
}

} // namespace

void republish_surface(surface_interp& surface)
{
    surface.colour_thickness_map(int(res->thickness_disp_map->read()));
    publish_surface(surface, true);
}

std::vector<surface_interp*> object_surfaces()
{
    std::vector<surface_interp*> surfaces;
    // The count is limited by both the object records and the surface resources, so the index
    // below stays within either table.
    const long objects = std::clamp<long>(res->current_max_objects->read(), 0, std::min(object_record_count - 1, surface_resource_count));
    for (int i = 0; i < objects; ++i)
        if (surface_interp* surface = res->surface(i)->read())
            surfaces.push_back(surface);
    return surfaces;
}

void republish_surfaces(const std::vector<surface_interp*>& surfaces)
{
    publish_each(surfaces, true);
}

void publish_surfaces(const std::vector<surface_interp*>& surfaces)
{
    publish_each(surfaces, false);
}
