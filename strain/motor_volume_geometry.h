// The geometry of three-dimensional strain between consecutive motor volumes: which volumes
// are compared, the sub-sampled volumes, and the tracking grid of rows, columns and planes,
// with its windows, gradient offsets and filter extents along each axis.
#pragma once

#include "strain/probe_definition.h"
#include "strain/strain_settings.h"

#include <cstdint>
#include <optional>

// What the frame buffer and the display give besides the settings.
struct motor_recording {
    long frames = 0;             // N, frames in the buffer
    long frames_in_volume = 1;   // F
    int width = 0, height = 0;   // display image in pixels
    // Distance in cm between the image centres of frames F/2 and F/2 + 1; none without poses.
    std::optional<double> frame_spacing;
};

struct motor_volume_geometry {
    long frames = 0, frames_in_volume = 1;
    int samples = 0, vectors = 0, width = 0, height = 0;
    double pixel = 0;                  // p, cm per display pixel
    double sample_rate = 0;            // fs, MHz
    double radius = 0;                 // R, 0 for a linear probe
    int probe_vectors = 0;             // n_p
    double vector_spacing = 0;         // vs, cm
    double centre_freq = 0;            // f0, MHz
    bool filter_pair = true;           // false: the RF holds in-phase and quadrature pairs
    int ds = 1;                        // sub-sampling factor
    int scanned_height = 0;            // Hs
    float spp = 0, fsd = 0, omega = 0;
    int sub_samples = 0;               // Sd
    long volumes = 0, count = 0, first = 0;
    int skip = 1;                      // K, display rows between grid rows
    int heights = 0, cols = 0, planes = 0;
    float a_v = 0, q_v = 0, a_e = 0, q_e = 0;
    double frame_spacing = 0;          // e, cm; 0 when the elevational axis is off
    bool elevational_axis = true;      // false when the frames give no usable spacing
    int hm = 0, lat_half = 0, el_half = 0;
    int g_lat = 0, g_el = 0;
    int lat_step = 1, el_step = 1;
    float axial_extent = 0, lateral_extent = 0, elevational_extent = 0;
    int axial_extent_rounded = 0, lateral_extent_rounded = 0, elevational_extent_rounded = 0;
    int passes = 2, seed_row = 0;

    std::int64_t grid_points() const { return std::int64_t(heights) * cols * planes; }
    // Items of the progress window: frames analysed, rows tracked per pass, interpolation,
    // gradient and normalisation per pair, and frames displayed.
    long progress_maximum() const;
};

// Nothing, after one warning, when the probe, the rates or the scale cannot give a geometry.
// An unusable frame spacing switches the elevational axis off, with one warning.
std::optional<motor_volume_geometry> derive_motor_volume_geometry(const motor_recording& recording,
                                                                  const strain_settings& s,
                                                                  const probe_definition& probe);

// Bytes of the work arrays of one call with these settings, counted in 64 bits.
std::uint64_t motor_work_bytes(const motor_volume_geometry& g, const strain_settings& s);
// False, with a warning, when the work arrays would pass a quarter of the physical memory: the
// system promises more memory than it has, so an allocation would not fail in time.
bool motor_work_fits(const motor_volume_geometry& g, const strain_settings& s, std::uint64_t physical_memory);
// The physical memory of the machine in bytes.
std::uint64_t physical_memory_bytes();

// The frames' spacing from their poses and the probe calibration; none when frame F/2 or
// F/2 + 1 has no pose.
std::optional<double> motor_frame_spacing(long frames_in_volume, int width, int height, double pixel);
