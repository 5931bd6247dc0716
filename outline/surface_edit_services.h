#pragma once
// The surface operations the 3-D view's editing tools call: re-mapping an object's curves onto
// its surface, splitting a surface along a closed curve, detaching the connected part under a
// hit into the imported model, and building an object's surface from that model. The program
// installs what the surfaces library offers; an operation left out does nothing and a split or
// detach reports failure, so the view warns or changes nothing. Header only, since the view
// sits below the surfaces library.
#include "segmentation/curve_set.h"

#include <functional>

class surface_interp;

struct surface_edit_services {
    std::function<void(surface_interp& surface, bool force)> map_curves;
    std::function<bool(surface_interp& surface, surface_curve& curve)> split_along_curve;
    std::function<bool(surface_interp& surface, const curve_vertex& hit)> detach_part;
    // A new surface of `object` from RES_WRL_OBJECT, every setting 0; null when none was built.
    std::function<surface_interp*(int object)> build_from_imported_model;
};

inline surface_edit_services& installed_surface_edit_services()
{
    static surface_edit_services services;
    return services;
}
