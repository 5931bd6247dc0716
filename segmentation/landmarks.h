#pragma once
// The landmark and fiducial list (RES_LANDMARKS), owned by the resource record.
#include <wx/string.h>

#include <array>
#include <cstdint>
#include <vector>

struct landmark {
    // Centimetres; a landmark in one frame keeps its x and y and, as third value, its frame.
    std::array<double, 3> position{};
    wxString name;
    // 0 three-dimensional, 1 fiducial, 2 in one frame, 3 on a surface, 4 spine landmark.
    std::int32_t type = 0;
    std::array<double, 3> surface_point{};  // unit surface normal of a surface landmark
    std::int32_t surface = 0;               // object whose surface carries it
};

struct landmarks {
    std::vector<landmark> entries;  // in insertion order; landmarks and fiducials share it
};
