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

void republish_surface(surface_interp& surface, bool run)
{
    surface.colour_thickness_map(int(res->thickness_disp_map->read()));
    const int object = surface.object_index();
    if (object < 0 || object >= surface_resource_count)
        return;
    res->surface(object)->write(&surface);
    if (run)
        base_res_t::make_pending_writes_happen();
}
