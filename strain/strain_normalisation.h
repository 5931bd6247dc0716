// Normalisation of a strain image by a fitted model of its large-scale trend. The model
// numbers are those of the strain normalisation choice; any other number acts as 0:
//   0 "a"                          6 "a(1 + by)(1 + cx + dx^2)"
//   1 "a(1 + by)"                  7 "a + by + cx + dz"
//   2 "a + by + cx"                8 "a(1 + by)(1 + cx + dz)"
//   3 "a(1 + by)(1 + cx)"          9 "a(1 + by + dy^2)(1 + cx)"
//   4 "a(1 + cx)"                 10 "Disabled"
//   5 "a(1 + cx + dx^2)"
// x is the line, y the sample (depth) and z the frame index. The fit leaves out the top
// sixth of every line and weighs samples by fit_weights, else quality, else 1. The strain is
// divided by the model, the quality multiplied by its square and strain_scale squared, and
// the shear turned into the angle atan2 of model and shear. A fit without weight, or a
// singular one, leaves the strain as it is; where the divisor is 0 or not finite the sample
// becomes 0 (the null value) with quality 0. "Disabled" fits nothing: the strain is shown in
// percent (divided by 0.01 / strain_scale) with the sign the tracking gave it.
#pragma once

// Line i, sample y at i * samples + y.
void normalise_strain_2d(float* strain, float* shear, int lines, int samples, float strain_scale,
                         const float* fit_weights, float* quality, int model);

// Frame f, line i, sample y at (f * lines + i) * samples + y.
void normalise_strain_3d(float* strain, float* shear, int frames, int lines, int samples,
                         float strain_scale, const float* fit_weights, float* quality, int model);
