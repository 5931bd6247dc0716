#pragma once
// The arithmetic of the voxel export: the resolution choices with their approximate sizes, the
// step and spacing of a choice, and the output grid. Sizes are 64-bit so that large reslices
// neither overflow the labels nor the slice buffers.
#include <wx/string.h>

#include <cstdint>
#include <vector>

inline constexpr int voxel_pixel_choices = 8;   // 1 to 8 pixel widths
inline constexpr int voxel_spacing_choices = 20; // 1 to 20 mm at full resolution

struct voxel_step {
    int pixel_step = 1;    // f: every f-th pixel of every f-th row
    double spacing = 0.0;  // s: between slices, in cm
};

struct voxel_grid {
    std::int64_t width = 0;   // (reslice width - 1)/f + 1
    std::int64_t height = 0;
    std::int64_t slices = 0;  // floor(extent / s) + 1; 0 when the extent gives none
};

// The 28 texts of the resolution choice for a width x height reslice whose data span `extent`
// cm along its normal, at `pixel_cm` per reslice pixel.
std::vector<wxString> voxel_choice_labels(std::int64_t width, std::int64_t height, double extent, double pixel_cm);

// The step and spacing of choice c (0-based).
voxel_step voxel_step_of_choice(int choice, double pixel_cm);

// The grid of slices; no slices when the extent is negative or not finite, or the spacing is
// not positive.
voxel_grid voxel_grid_of(std::int64_t width, std::int64_t height, double extent, const voxel_step& step);
