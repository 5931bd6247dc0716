/*
 * Connects the views' hooks to the reslice engines and the panorama held in the resource record.
 * Each hook looks its object up again when it is called, so none keeps a pointer to an engine that
 * may have gone since. When the object is absent the hooks answer with null, false, -1 or a zero
 * size, and a view can call them at any time.
 */
#include "reslice/gui/reslice_view_services.h"

#include "reslice/panorama_internals.h"
#include "reslice/reslice_internals.h"
#include "resources/resource_record.h"
#include "views/reslice_view_hooks.h"

namespace {

// Null in three cases: no resource record yet, an entry outside 0 to reslice_view_count - 1, or an
// entry whose owner is null.
reslice_internals* engine_of(int entry)
{
    if (!res || entry < 0 || entry >= reslice_view_count)
        return nullptr;
    return res->reslice->read()[entry].owner;
}

const panorama_internals* panorama()
{
    return res ? res->panorama->read() : nullptr;
}

} // namespace

void install_reslice_view_hooks()
{
    reslice_view_hooks& hooks = installed_reslice_view_hooks();
    hooks.image = [](int entry, int slice) -> const std::uint8_t* {
        const reslice_internals* engine = engine_of(entry);
        if (!engine)
            return nullptr;
        // A negative slice asks for the engine's main image, 0 and above for one of its slices.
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
        // The result only says whether an engine was there; without one, `out` is left as it was.
        return engine != nullptr;
    };
    hooks.pixel_to_world = [](int entry, double x, double y, double offset, point3& world) {
        const reslice_internals* engine = engine_of(entry);
        if (engine)
            world = engine->pixel_to_world(x, y, offset);
        return engine != nullptr;
    };
    hooks.snap_to_frame = [](int entry, double& x, double& y) {
        const reslice_internals* engine = engine_of(entry);
        if (!engine)
            return -1;
        // The engine works on a point, so the pixel goes in with depth 0 and the x and y the call
        // leaves in it are handed back. Without an engine both stay unchanged.
        point3 p{x, y, 0.0};
        const int frame = engine->snap_to_frame(p);
        x = p.x;
        y = p.y;
        return frame;
    };
    hooks.set_plane = [](int entry, const plane_pose& plane) {
        if (reslice_internals* engine = engine_of(entry))
            engine->set_plane(plane.normal, plane.plane_constant, plane.centre, plane.up_point, true);
        // Made after the plane is set, so that what the move wrote to the resources is delivered
        // before the hook returns.
        base_res_t::make_pending_writes_happen();
    };
    hooks.panorama_present = [] { return panorama() != nullptr; };
    hooks.panorama_is_panoramic = [] { return panorama() && panorama()->is_panoramic(); };
    hooks.panorama_image = []() -> const std::uint8_t* { return panorama() ? panorama()->image() : nullptr; };
    hooks.panorama_size = [] {
        std::array<int, 2> size{0, 0};
        if (panorama())
            panorama()->get_size(size[0], size[1]);
        return size;
    };
    hooks.panorama_frame_corners = [](int frame, std::array<point3, 4>& corners) {
        return panorama() && panorama()->frame_corners(frame, corners);
    };
}
