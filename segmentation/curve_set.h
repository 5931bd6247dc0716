#pragma once
// The curves drawn on object surfaces (RES_CURVE), owned by the resource record.
#include <wx/string.h>

#include <array>
#include <cstdint>
#include <vector>

struct surface_curve {
    std::vector<std::array<double, 3>> vertices;  // world centimetres
    bool closed = false;
    wxString name;
    std::int32_t object = 0;
};

struct curve_set {
    std::vector<surface_curve> curves;  // in insertion order
};
