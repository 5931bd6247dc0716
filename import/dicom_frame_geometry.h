#pragma once
// The geometry of one frame of an enhanced multi-frame file: the Pixel Measures, Plane
// Orientation and Plane Position of its Per-frame Functional Groups item, else of the Shared
// Functional Groups, taken over into the header's Pixel Spacing, Slice Thickness, Image
// Orientation and Image Position (from Plane Position (Volume) where the patient's is
// absent), and its Pixel Value Transformation into the rescale; and the checks that the
// orientations can place frames and that every frame is placed.
#include "import/dicom_header.h"

#include <string>

// Empty when the file has no functional groups or frame `frame_in_file` was placed by them;
// otherwise why the file's geometry is refused.
std::string take_functional_groups(dicom_header& header, int frame_in_file);

// Why the row and column directions of the file (Image Orientation, or the Plane Orientation
// of frame `frame_in_file`, or of every frame when it is negative) cannot place its frames, or
// empty when they can: each must be finite and not zero, and the two square to each other,
// since a frame's pose holds no shear. Six zeros give no orientation at all, as a file
// without one.
std::string orientation_fault(const dicom_header& header, int frame_in_file);

// Why frame `frame_in_file` cannot be placed when the functional groups place the file's other
// frames but not it, or empty.
std::string unplaced_frame_fault(const dicom_header& header, int frame_in_file);
