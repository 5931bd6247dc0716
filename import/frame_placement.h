#pragma once
// Where a volume file puts one of its frames, and the pose that places the frame there.
#include "resources/point3.h"

#include <wx/string.h>

#include <vector>

// The field's files (DICOM, NRRD, MetaImage) give the centre of a frame's first pixel; this
// program's frame pose is the corner of pixel 0, half a pixel before that centre.
struct file_frame_placement {
    point3 row;                // world direction from pixel (0, 0) towards pixel (1, 0)
    point3 column;             // world direction from pixel (0, 0) towards pixel (0, 1)
    point3 first_pixel_centre; // world millimetres
    double x_mm = 0;           // pixel sizes along the row and the column
    double y_mm = 0;
};

// How far from square two axes of a file may be (the cosine of the angle between them), and a
// unit direction's length from 1. Files
// write their directions as decimal text, the coarsest in use with six significant digits
// (printf's %g); rounding two square unit vectors so leaves a cosine of at most about
// 2 x sqrt(3) x 5e-6 = 1.7e-5. A tolerance of 1e-4 takes every such file, and squaring an axis
// that far off moves the last row of a 512-row frame of 1 mm pixels by at most 0.05 mm.
constexpr double square_axes_tolerance = 1e-4;

// Why the axis directions of a file (its rows, columns and, for a volume, slices; in file
// order) cannot place frames, or empty when they can: each must be a finite, non-zero vector,
// no two parallel, and every pair square within `square_axes_tolerance`, since a frame's pose
// holds no shear. The reason is a phrase that goes after `what` ("space directions").
wxString axes_fault(const std::vector<point3>& axes, const wxString& what);

// The frame's pose (cm, degrees): its x axis along `row`, its y axis along `column` squared
// to it (a reader refuses through axes_fault what rounding does not explain) and its normal
// their cross product; the first pixel's centre where the file puts it.
void pose_of_placed_frame(const file_frame_placement& placement, float pose[6]);
