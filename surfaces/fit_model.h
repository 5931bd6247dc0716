#pragma once
// The statistical shape model and its registration to the target points (RES_FIT_MODEL);
// the resource record creates it empty and owns it.
#include <wx/string.h>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

// One point set of the fit: the model's vertices or the target points.
struct fit_model_part {
    std::vector<std::array<double, 3>> points;  // millimetres
    std::int32_t count = 0;
};

// A named vertex of the model.
struct model_landmark {
    wxString name;
    std::int32_t vertex = 0;
};

// For one model point: its nearest target point and the squared distance to it.
struct model_correspondence {
    std::int32_t target = 0;
    double squared_distance = 0.0;
};

struct fit_model {
    fit_model_part model;
    fit_model_part target;
    std::vector<std::array<double, 3>> target_normals;  // parallel to the target points
    std::vector<model_correspondence> correspondences;  // one per model point once fitted
    double largest_correspondence = 0.0;                // above 0 once correspondences exist
    double search_range = 10.0;
    std::vector<model_landmark> model_landmarks;
    std::int32_t mode_count = 0;        // shape modes loaded; 0 without a shape model
    double lad_radius_hint = 1.0;       // scale of the neighbourhood radius
    double search_steps_per_mm = 10.0;  // search-range slider steps per millimetre
    bool shape_from_modes = true;

    // Appends a target point with its normal.
    void add_target(const std::array<double, 3>& position, const std::array<double, 3>& normal);
    // Removes target point i with its normal; false when i is not a current target.
    bool remove_target(std::int32_t i);
    // After the targets changed: the fit starts again from them.
    void target_points_changed(int flags);
};

// The refit after a change of the targets (bounding box, search grid, registration and the
// published model surface) belongs to the surfaces library, which installs it; without it a
// change only drops the correspondences, which no longer hold.
void install_target_refit(std::function<void(fit_model&, int)> refit);
