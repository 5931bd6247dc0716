#pragma once
// What the centre and corner views ask of the reslice engines and the panorama, which sit in a
// library above the views: the program installs these, tests install doubles. An empty hook
// answers "nothing there".
#include "resources/image_handle.h"
#include "resources/point3.h"
#include "views/reslice_view_rules.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>

struct reslice_view_hooks {
    // The entry's image (`slice` -1), or slice `slice` of its thick stack; null when not built.
    std::function<const std::uint8_t*(int entry, int slice)> image;
    // Where frame `frame` cuts the entry's plane, in reslice pixels.
    std::function<bool(int entry, int frame, std::array<point3, 2>& ends)> frame_intersection;
    // World points (cm) to the entry's pixels x, y and the signed distance from its plane (cm).
    std::function<bool(int entry, const point3* points, point3* out, std::size_t count)> world_to_pixel;
    // The entry's pixel x, y at `offset` cm from its plane, as a world point (cm).
    std::function<bool(int entry, double x, double y, double offset, point3& world)> pixel_to_world;
    // Moves the pixel x, y onto the nearest line where a frame cuts the entry's plane and gives
    // that frame, or -1 (nothing moved) when no frame cuts it.
    std::function<int(int entry, double& x, double& y)> snap_to_frame;
    // Moves the entry's plane and raises its redisplay flag.
    std::function<void(int entry, const plane_pose& plane)> set_plane;
    // Whether the panorama exists, judges itself panoramic, its image and size, and the corners
    // of a frame in it (false when the frame was not part of it).
    std::function<bool()> panorama_present;
    std::function<bool()> panorama_is_panoramic;
    std::function<const std::uint8_t*()> panorama_image;
    std::function<std::array<int, 2>()> panorama_size;
    std::function<bool(int frame, std::array<point3, 4>& corners)> panorama_frame_corners;
    // The RF oscilloscope the centre view draws on its view page when it shows no image: the
    // client width and height, and the frame it keeps shown between paints.
    std::function<void(int width, int height, image_handle& held_frame)> draw_rf_scope;
};

inline reslice_view_hooks& installed_reslice_view_hooks()
{
    static reslice_view_hooks hooks;
    return hooks;
}
