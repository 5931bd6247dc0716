#pragma once
// Where a volume file puts one of its frames, and the pose that places the frame there.
#include "resources/point3.h"

// The field's files (DICOM, NRRD, MetaImage) give the centre of a frame's first pixel; this
// program's frame pose is the corner of pixel 0, half a pixel before that centre.
struct file_frame_placement {
    point3 row;                // world direction from pixel (0, 0) towards pixel (1, 0)
    point3 column;             // world direction from pixel (0, 0) towards pixel (0, 1)
    point3 first_pixel_centre; // world millimetres
    double x_mm = 0;           // pixel sizes along the row and the column
    double y_mm = 0;
};

// The frame's pose (cm, degrees): its x axis along `row`, its y axis along `column` made
// square to it and its normal their cross product, so that any pair of directions gives a
// rotation a pose can hold; the first pixel's centre where the file puts it.
void pose_of_placed_frame(const file_frame_placement& placement, float pose[6]);
