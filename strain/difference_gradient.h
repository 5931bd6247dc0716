// Finite-difference gradients along the samples of each line, with weights that carry
// inverse variances: a difference of two samples has the sum of their variances, and
// halving it divides that sum by four.
#pragma once

// Lines of `samples` values (line i at i * samples), weights required. A sample whose two
// neighbours (or, at an end, whose end pair) do not both have positive weight gets gradient 0
// and weight 0. Returns Σ weight·gradient / Σ weight over the image (0 without weight).
float difference_gradient_2d(float* values, int samples, int lines, float* weights);

// The same for every line of every frame of a samples x lines x frames volume.
float difference_gradient_3d(float* values, int samples, int lines, int frames, float* weights);
