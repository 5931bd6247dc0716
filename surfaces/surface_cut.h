#pragma once
// What the views ask of an object's surface (RES_SURFACE0 .. RES_SURFACE200): its centre of
// gravity and the contours where the plane of the frame the review view shows cuts it. The
// surfaces library installs both when it builds surfaces; until then a surface has no centre
// and no cut. Header only, since the views sit below the surfaces library.
#include "resources/point3.h"
#include "segmentation/contour_object.h"

#include <functional>
#include <memory>
#include <optional>

class surface_interp;

struct surface_cut_services {
    // surface_interp::plane_contour with frame -1 and the entry plane off: the cut through
    // the plane of the review view's frame, in image pixels; null or empty for none.
    std::function<std::unique_ptr<frame_contours>(surface_interp* surface, double tolerance)> plane_contour;
    // World centimetres.
    std::function<std::optional<point3>(surface_interp* surface)> centre_of_gravity;
    // surface_interp::plane_contour with frame -1 and the entry plane on: the cut through the
    // plane of reslice entry `entry` (plane constant in cm), in that entry's reslice pixels;
    // null or empty for none.
    std::function<std::unique_ptr<frame_contours>(surface_interp* surface, int entry, double plane_constant,
                                                  double tolerance)>
        reslice_plane_contour;
};

inline surface_cut_services& installed_surface_cut_services()
{
    static surface_cut_services services;
    return services;
}
