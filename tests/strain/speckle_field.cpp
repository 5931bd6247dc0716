/*
 * Builds synthetic speckle in two steps: a seeded generator scatters blobs of random amplitude,
 * then each blob is drawn as a small Gaussian and summed into the image. Motion is applied to blob
 * positions while drawing, so one blob list can give both a reference and a displaced image
 * without resampling.
 */
#include "tests/strain/speckle_field.h"

#include <algorithm>
#include <cmath>
#include <random>

std::vector<speckle_blob> make_blobs(const int size[3], double density, unsigned seed, int margin)
{
    std::mt19937 random(seed);
    std::normal_distribution<double> amplitude(0.0, 1.0);
    double lo[3], hi[3], cells = 1;
    for (int a = 0; a < 3; ++a) {
        // An axis of one sample gets no margin and counts as one cell: size {64, 32, 1} with
        // margin 12 gives 88 * 56 * 1 = 4928 cells.
        const int m = size[a] > 1 ? margin : 0;
        lo[a] = -m;
        hi[a] = size[a] + m;
        cells *= hi[a] - lo[a];
    }
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<speckle_blob> blobs(static_cast<std::size_t>(cells * density));
    for (speckle_blob& b : blobs) {
        for (int a = 0; a < 3; ++a)
            b.p[a] = size[a] > 1 ? lo[a] + unit(random) * (hi[a] - lo[a]) : 0.0;
        b.amplitude = amplitude(random);
    }
    return blobs;
}

std::vector<float> render_speckle(const std::vector<speckle_blob>& blobs, const int size[3], const blob_move& move)
{
    constexpr double sigma = 1.2;
    // At 4 samples the Gaussian has fallen to exp(-16 / 2.88), about 0.4 %, so the cut-off tail is
    // negligible.
    constexpr int reach = 4;
    std::vector<float> image(static_cast<std::size_t>(size[0]) * size[1] * size[2], 0.0f);
    for (const speckle_blob& b : blobs) {
        double p[3] = {b.p[0], b.p[1], b.p[2]};
        if (move)
            move(p);
        int lo[3], hi[3];
        for (int a = 0; a < 3; ++a) {
            // A blob too far outside leaves lo above hi, so its loops draw nothing.
            lo[a] = std::max(0, static_cast<int>(std::floor(p[a])) - reach);
            hi[a] = std::min(size[a] - 1, static_cast<int>(std::floor(p[a])) + reach);
        }
        for (int z = lo[2]; z <= hi[2]; ++z)
            for (int y = lo[1]; y <= hi[1]; ++y)
                for (int x = lo[0]; x <= hi[0]; ++x) {
                    const double r2 = (x - p[0]) * (x - p[0]) + (y - p[1]) * (y - p[1]) + (z - p[2]) * (z - p[2]);
                    image[(static_cast<std::size_t>(z) * size[1] + y) * size[0] + x] +=
                        static_cast<float>(b.amplitude * std::exp(-r2 / (2 * sigma * sigma)));
                }
    }
    return image;
}

void add_noise(std::vector<float>& image, double sigma, unsigned seed)
{
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0.0, sigma);
    for (float& v : image)
        v += static_cast<float>(noise(random));
}

double standard_deviation(const std::vector<float>& image)
{
    double sum = 0, squares = 0;
    for (float v : image) {
        sum += v;
        squares += static_cast<double>(v) * v;
    }
    const double n = static_cast<double>(image.size()), mean = sum / n;
    // Rounding can take a flat image's variance just below zero, hence the clamp before the root.
    return std::sqrt(std::max(0.0, squares / n - mean * mean));
}
