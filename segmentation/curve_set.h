#pragma once
// The curves drawn on object surfaces (RES_CURVE), owned by the resource record.
#include <wx/string.h>

#include <cstdint>
#include <vector>

struct curve_vertex {
    double x = 0.0, y = 0.0, z = 0.0;     // the point on the surface, world centimetres
    double nx = 0.0, ny = 0.0, nz = 0.0;  // the unit surface normal there
};

struct surface_curve {
    std::vector<curve_vertex> vertices;
    bool closed = false;
    wxString name;
    std::int32_t object = 0;
};

struct curve_set {
    std::vector<surface_curve> curves;  // in insertion order
};
