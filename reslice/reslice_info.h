#pragma once
// One reslice-plane description. The resource record owns the array of five held by
// RES_RESLICE, one per reslice view: 0 Reslice page, 1 and 2 the Ortho page's right and
// left planes, 3 Isocentre page, 4 Pressure and Spine pages.
#include <array>
#include <cstdint>

class reslice_internals;  // the reslice engine, defined by the reslice library

inline constexpr int reslice_view_count = 5;

struct reslice_info {
    reslice_info() = default;
    // Destroys an engine still attached (through late_bound_delete<reslice_internals>).
    ~reslice_info();
    reslice_info(const reslice_info&) = delete;
    reslice_info& operator=(const reslice_info&) = delete;

    std::array<double, 3> normal{};    // unit normal n of the plane
    std::array<double, 3> centre{};    // world point at the centre of the reslice image
    std::array<double, 3> up_point{};  // centre plus the in-plane up direction
    double plane_constant = 0.0;       // d of n.x + d = 0
    double extent_min = 0.0;
    double extent_max = 0.0;
    std::int32_t width = 512;          // pixels
    std::int32_t height = 512;
    double thickness = 0.0;            // half-thickness of a thick reslice; 0 = thin
    double frame_thickness = 0.0;
    std::int32_t compounding = 0;      // 0 maximum, 1 minimum, 2 average
    bool keep_slices = true;
    bool interpolate = true;
    std::int32_t crop_surface = -1;    // -1 none, -2 all surfaces, k the surface of object k
    bool placed = false;
    reslice_internals* owner = nullptr;  // the engine showing this plane, or null
};
