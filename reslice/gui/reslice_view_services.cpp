#include "reslice/gui/reslice_view_services.h"

#include "reslice/reslice_internals.h"
#include "resources/resource_record.h"
#include "views/reslice_view_hooks.h"

namespace {

reslice_internals* engine_of(int entry)
{
    if (!res || entry < 0 || entry >= reslice_view_count)
        return nullptr;
    return res->reslice->read()[entry].owner;
}

} // namespace

void install_reslice_view_hooks()
{
    reslice_view_hooks& hooks = installed_reslice_view_hooks();
    hooks.image = [](int entry, int slice) -> const std::uint8_t* {
        const reslice_internals* engine = engine_of(entry);
        if (!engine)
            return nullptr;
        return slice < 0 ? engine->image() : engine->slice_image(slice);
    };
    hooks.frame_intersection = [](int entry, int frame, std::array<point3, 2>& ends) {
        const reslice_internals* engine = engine_of(entry);
        return engine && engine->frame_intersection(frame, ends);
    };
    hooks.world_to_pixel = [](int entry, const point3* points, point3* out, std::size_t count) {
        const reslice_internals* engine = engine_of(entry);
        if (engine)
            engine->world_to_pixel(points, out, count);
        return engine != nullptr;
    };
    hooks.set_plane = [](int entry, const plane_pose& plane) {
        if (reslice_internals* engine = engine_of(entry))
            engine->set_plane(plane.normal, plane.plane_constant, plane.centre, plane.up_point, true);
        base_res_t::make_pending_writes_happen();
    };
}
