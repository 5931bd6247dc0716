// The last step of strain between motor volumes: the strain and quality volumes of the last
// volume as colour-scale pictures in its frames' display images, stamped as current.
#pragma once

#include "strain/motor_volume_geometry.h"
#include "strain/strain_settings.h"

#include <functional>

// The divisor of displayed displacement (gradient length 0): millimetres with the "Disabled"
// model, else the scanned height times the mean gradient, in the component's units; 0 when
// it is 0 or not finite, and then nothing is shown as displacement.
double motor_displacement_divisor(const motor_volume_geometry& g, const strain_settings& s, float mean_gradient);

// `strain` and `quality` hold scanned rows x vectors x frames of one volume (rows fastest).
// Frame f goes into buffer frame N - F + f when it exists and `displaying(f)` (the progress
// window's update) is true; a frame skipped keeps its image and stamp.
void display_motor_strain(const motor_volume_geometry& g, const strain_settings& s, const float* strain,
                          const float* quality, float mean_gradient, const std::function<bool(int frame)>& displaying);
