#pragma once
// The label mask: a NIfTI-1 volume of the data set's voxels (frames of any pixel depth lying
// parallel at one spacing, as an imported volume or a steady straight sweep) in which each voxel
// holds 0, or the number (index + 1) of the object whose surface covers it.
#include <wx/string.h>

#include <array>
#include <cstdint>

inline constexpr std::size_t nifti_header_size = 352;  // header and the empty extension flag

struct label_mask_geometry {
    long width = 0;
    long height = 0;
    long frames = 0;
    double xscale = 0;  // cm per pixel
    double yscale = 0;
    double spacing = 0;  // cm between the first two frames
    double origin[3] = {0, 0, 0};  // world cm of the centre of pixel (0, 0) of frame 0
    // World unit directions of frame 0's columns and rows, and from frame 0 towards frame 1,
    // which need not be square to the frames (a tilted probe on a straight stage).
    double axes[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    int highest_label = 0;
};

// Header bytes of a single-file NIfTI-1 label volume, little-endian. The sform maps voxel
// (i, j, k) exactly to the centre of pixel (i, j) of frame k in RAS millimetres (the world's x
// and y turned round), sheared where the frames step at a slant; the qform, which cannot
// shear, is the rigid placement whose worst miss over the grid is smallest.
std::array<std::uint8_t, nifti_header_size> label_mask_header(const label_mask_geometry& geometry);

// Writes the mask of every object (-1) or one, gzip-compressed when asked, replacing the file
// only once it is complete. False, with a warning or error logged, when the data set is not an
// regular volume, is too large for the format, or the file cannot be written. A mask whose
// qform misses by more than half a voxel is written with a warning saying how far.
bool save_surface_mask(const wxString& path, int object, bool compress);
