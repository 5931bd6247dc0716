#pragma once
// Synthetic recordings for tests, benchmarks and a first run without a scanner: a phantom
// of spheres and a plane in water, swept by a simulated probe along a smooth path. The
// recording is put into the frame buffer and the data-set resources exactly as the Record
// page leaves one, so the program's own writer saves it. Every image is drawn through its
// frame's pose and the probe calibration the recording stores (the image's middle column on
// the probe's axis), so the spheres lie where a reslice or a contour of the data set puts them.
#include <array>
#include <cstdint>
#include <vector>

#include <wx/string.h>

struct synthetic_recording_options {
    std::int32_t frames = 50;
    std::int32_t width = 320;       // 8-bit frames: image size in pixels
    std::int32_t height = 240;
    bool rf = false;                // RF frames instead of 8-bit images
    std::int32_t rf_vectors = 128;
    std::int32_t rf_samples = 1000;
    bool with_poses = true;
    double pixel_size_cm = 0.02;    // RES_XSCALE and RES_YSCALE
    double sweep_length_cm = 6.0;   // probe travel across the phantom
    std::int32_t distinct_images = 0;  // when positive, frames share this many images (quick large recordings)
    double straight_spacing_mm = 0;    // when positive, a straight elevational sweep with frames this far apart
};

// Replaces the current data set by a synthetic recording and commits it with saving on,
// so that it counts as unsaved (its image file is due) as after recording.
void make_synthetic_recording(const synthetic_recording_options& options);

// Makes a synthetic recording named after data_file_path (image file beside it, "i"
// appended to the name) and writes both files through the program's writer.
bool write_synthetic_recording(const wxString& data_file_path, const synthetic_recording_options& options);

// Writes the recording in the frame buffer and the data-set resources as data_file_path and
// its image file, through the program's writer.
bool write_current_recording(const wxString& data_file_path);

// The phantom's spheres in world centimetres, for tools that draw them.
struct phantom_sphere {
    std::array<double, 3> centre;
    double radius;
};
std::vector<phantom_sphere> synthetic_phantom_spheres();
