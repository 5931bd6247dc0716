// Strain of a recorded freehand sweep of RF frames made consistent in three dimensions: each
// frame's two-dimensional strain is persisted over the frames whose image planes pass close
// to it (found from the frames' poses), or over neighbouring frames in time, and written as
// the frames' display images, from which reslices are built.
#pragma once

#include "reslice/reslice_services.h"
#include "resources/mtx.h"
#include "resources/point3.h"
#include "strain/rf_strain_conversion.h"
#include "strain/strain_settings.h"

#include <array>
#include <functional>
#include <optional>
#include <vector>

namespace elastography {

struct freehand_hooks {
    // The "No spatial persistence" question; true (OK) goes on with the current filter.
    std::function<bool()> continue_without_spatial_persistence;
};

// The hooks in force; without a question installed the computation goes on.
freehand_hooks& installed_freehand_hooks();

// The strain window grid of every frame, and where its points lie in the frame's image plane (cm).
struct freehand_grid {
    strain_region region;
    strain_scan_geometry scan;
    int skip = 8, step = 1, lines = 0, windows = 0;
    double pitch = 0.03, effective_pitch = 0.03, radius = 0, apex_x = 0, apex_y = 0, x0 = 0, y0 = 0;

    int count() const { return lines * windows; }
    point3 point(double line, double window) const;
    // The fractional (line, window) of an image-plane point.
    void grid_position(double x, double y, double& line, double& window) const;
    // The region's bounding rectangle in the image plane, corners in order around it.
    std::array<point3, 4> corners() const;
};

// A grid point of one frame moved along that frame's normal onto another frame's plane: its
// fractional grid position there and the signed distance moved.
struct grid_hit {
    double line, window, distance;
};

// Visits every grid point of a frame; `to_other` takes the frame's image plane into the other
// frame's. Nothing when the frame's normal lies in the other plane.
void for_each_grid_hit(const freehand_grid& g, const mtx& to_other,
                       const std::function<void(int line, int window, const grid_hit& hit)>& visit);

// Nothing when the probe or the RF settings give no grid.
std::optional<freehand_grid> freehand_grid_of(const strain_settings& s);

// How a sweep's strain is persisted over its frames: spatially (Mean, or Gaussian, filter and
// range) or over neighbouring frames in time. The filter the program starts with (Regularise
// over 25 windows) suits single frames: left as it is, the sweep is persisted as the Strain
// page's presets persist freehand data, with the Gaussian filter over one window, and nobody is
// asked about settings they did not choose. Any other filter but Mean and Gaussian asks.
struct freehand_persistence {
    bool spatial = false, gaussian = false, from_start = false, asks = false;
    int range = 0;  // windows
};
freehand_persistence freehand_persistence_of(const strain_settings& s);

// Every frame's strain and weight grid (frame after frame, line after line, windows fastest).
struct freehand_grids {
    std::vector<float> strain, weight, squared;
    float* strain_of(long k, int count) { return strain.data() + k * count; }
    float* weight_of(long k, int count) { return weight.data() + k * count; }
};

// Each frame's two-dimensional strain, persisted over the frames whose planes pass within the
// filter range (Mean or Gaussian filter) or over neighbouring frames in time, then normalised.
// `computing` is false to skip every frame (the question was cancelled); the progress window,
// when given, may cancel. Returns false when cancelled.
bool persist_freehand_strain(const freehand_grid& g, const strain_settings& s, long frames, bool computing,
                             build_progress* progress, freehand_grids& out);

// Brings every recorded frame's strain display image up to date; returns at once when they
// already are. Shows its progress through the reslice services' progress window.
void generate_freehand_3d_elastogram();

// Frames of the last completed computation; -1 before one or after a cancelled one.
long freehand_completed_frames();

}  // namespace elastography
