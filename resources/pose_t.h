#pragma once
// One tracked pose: position in centimetres, orientation in degrees.

struct pose_t {
    float x = 0;
    float y = 0;
    float z = 0;
    float azimuth = 0;
    float elevation = 0;
    float roll = 0;
};
