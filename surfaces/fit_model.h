#pragma once
// The statistical shape model and its registration to the target points (RES_FIT_MODEL);
// the resource record creates it empty and owns it.
#include <wx/string.h>

#include <array>
#include <cstdint>
#include <vector>

// One point set of the fit: the model's vertices or the target points.
struct fit_model_part {
    std::vector<std::array<double, 3>> points;
    std::int32_t count = 0;
};

// A named vertex of the model.
struct model_landmark {
    wxString name;
    std::int32_t vertex = 0;
};

struct fit_model {
    fit_model_part model;
    fit_model_part target;
    std::vector<model_landmark> model_landmarks;
    std::int32_t mode_count = 0;        // shape modes loaded; 0 without a shape model
    double lad_radius_hint = 1.0;       // scale of the neighbourhood radius
    double search_steps_per_mm = 10.0;  // search-range slider steps per millimetre
    bool shape_from_modes = true;
};
