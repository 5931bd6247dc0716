#pragma once
// One point-target observation: where the pointer's tip shows in the image, the probe pose of
// that frame and the tip in tracker coordinates at the same moment.
#include "resources/pose_handle.h"

struct calib_point {
    double x = 0.0, y = 0.0;  // pixel column and row, row 0 the first row of the frame image
    pose_handle pose;         // probe pose of the analysed frame
    double tip[3] = {0.0, 0.0, 0.0};  // cm, tracker coordinates
    double angle = 0.0;               // track orientation, whole degrees from -45 to 45
};
