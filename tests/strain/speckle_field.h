// Speckle-like float images and volumes from random Gaussian blobs, so that moving the blobs
// moves the image exactly: a whole-sample shift of every blob is a whole-sample shift of the
// picture, a scaled position a compression.
#pragma once

#include <functional>
#include <vector>

struct speckle_blob {
    double p[3];
    double amplitude;
};

// Blobs over a box `margin` samples wider than the image on every side (none along an axis of
// size 1), about `density` per sample.
std::vector<speckle_blob> make_blobs(const int size[3], double density, unsigned seed, int margin = 12);

using blob_move = std::function<void(double p[3])>;

// The blobs, each moved by `move` (null: where they are), seen through a Gaussian of 1.2
// samples, x fastest.
std::vector<float> render_speckle(const std::vector<speckle_blob>& blobs, const int size[3],
                                  const blob_move& move = nullptr);

// Independent Gaussian noise of the given standard deviation added to every sample.
void add_noise(std::vector<float>& image, double sigma, unsigned seed);
double standard_deviation(const std::vector<float>& image);
