#pragma once
// The recording resampled on a regular grid: a reslice plane stepped through the whole data
// at a fixed spacing, each reslice written as one slice, either as the frames of a new data
// set or as one numbered picture per slice. The current data set does not change; the plane
// is moved for the export and put back afterwards. GUI thread only.
#include "reslice/voxel_grid.h"

#include <wx/string.h>

#include <array>
#include <functional>
#include <vector>

class reslice_internals;

// One cut of an object's surface with a slice plane, in reslice pixels.
struct slice_contour {
    bool closed = false;
    std::vector<std::array<double, 2>> vertices;
};

struct voxel_export_services {
    // The contours where the plane of `entry` with constant `plane_constant` cuts the surface
    // of `object`; none unless the centre view currently cuts that surface.
    std::function<std::vector<slice_contour>(int object, int entry, double plane_constant)> slice_contours;
};
voxel_export_services& installed_voxel_export_services();
// Puts the default back: no surface is cut (tests).
void install_default_voxel_export_services();

// The entry the export uses: 3 when it has an engine, else 0, 4 or 2; -1 when none has one.
int voxel_export_entry();

// Refreshes the entry's lowest and highest plane constants over every frame; the isocentre's
// entry keeps the values it holds.
void refresh_voxel_extent(reslice_internals& engine);

struct voxel_export_request {
    voxel_step step;
    wxString chosen_path;  // as the save dialog returned it
    int filter_index = 0;  // 0 a data set, 1 to 4 the picture formats
};

// Writes the slices; every file goes to a temporary file first and replaces its final name
// only when complete. False after a logged failure or refusal; the plane is put back either way.
bool export_voxels(reslice_internals& engine, const voxel_export_request& request);
