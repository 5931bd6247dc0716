#pragma once
// The CT bone phantom: a tube of cortex (1600 HU) round a marrow cavity (100 HU) in tissue
// (0 HU) along z, its cortex 1 mm thick at angle 0 rising to 4 mm opposite, imaged with 0.5 mm
// pixels and 1 mm slices, a Gaussian blur of FWHM 1.0 mm in-plane (the tube does not change
// along z, so the 1.5 mm across slices leaves it as it is) and 20 HU of noise. Written as a
// DICOM series (explicit VR little endian, 16-bit, rescale intercept -1024) and its outer
// surface as a PLY in millimetres for the Draw page's Import.
#include <string>

struct ct_bone_phantom {
    static constexpr int size = 64;            // pixels a side
    static constexpr int slices = 40;
    static constexpr double pixel_mm = 0.5, slice_mm = 1.0;
    static constexpr double outer_radius_mm = 10;
    // The tube's axis, on a pixel centre, in the series' patient coordinates.
    static constexpr double axis_mm = (size / 2) * pixel_mm;

    // Cortical thickness (mm) at `angle` round the axis (0 along +x).
    static double cortex_mm(double angle);
    // The noise-free HU at patient point (x, y) mm.
    static double hounsfield(double x_mm, double y_mm);
};

// Writes slice_000.dcm .. into `folder`; false when a file could not be written.
bool write_ct_bone_phantom_series(const std::string& folder);
// Writes the tube's outer surface between the second and the last but one slice.
bool write_ct_bone_phantom_surface(const std::string& path);
