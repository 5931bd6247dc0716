#pragma once
// The curves drawn on object surfaces (RES_CURVE), owned by the resource record.
#include <wx/string.h>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "segmentation/contour_object.h"

struct curve_vertex {
    std::array<double, 3> position{};  // world centimetres
    double nx = 0;                     // unit surface normal at the point
    double ny = 0;
    double nz = 0;
    std::int32_t mesh = 0;    // surface mesh that was hit
    std::int32_t vertex = 0;  // mesh vertex nearest to the hit
};

struct surface_curve {
    std::vector<curve_vertex> vertices;  // in drawing order
    bool closed = false;
    bool locked = false;  // the surface was split along the curve: no more editing
    wxString name;        // unique among the curves of one object
    std::int32_t object = -1;

    // The 2-D contour hit tests over the vertices' positions (tolerances in centimetres).
    static int classify_point(const std::array<double, 3>& p, const std::array<double, 3>& a,
                              const std::optional<std::array<double, 3>>& b, double t);
    std::optional<vertex_pair> find_segment_near(const std::array<double, 3>& p, double t) const;
    // As for a contour, except that a hit in the later half finishes the curve open.
    bool close_if_looped(const std::array<double, 3>& p, double t);
};

struct curve_set {
    std::vector<surface_curve> curves;  // every object's curves, in creation order

    // Appends the curve under the lowest free "Curve %i" name of its object.
    surface_curve& add_curve(surface_curve&& curve);
};
