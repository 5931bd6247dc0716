/*
 * Projects one slice into all tilted views of the stack. For each angle, tilted_walk works out
 * which destination pixels the squeezed and shifted slice covers and how fast to step through the
 * source; the two helpers then apply that walk along the columns or the rows and combine with what
 * the slot already holds.
 */
#include "reslice/tilted_projection.h"

#include <algorithm>
#include <cmath>

tilt_walk tilted_walk(int size, float degrees, int k)
{
    const float radians = degrees * 3.14159265358979f / 180.0f;
    const float c = std::cos(radians);
    const float s = std::sin(radians);
    const int half = size / 2;
    // Size 100, 45 degrees and k = 0 give start 15 and end 86: the slice shrinks about its middle,
    // and s * k then shifts it.
    const int start = static_cast<int>(s * k + (1 - c) * half + 0.5f);
    const int end = static_cast<int>(2 * half * c + start + 0.5f);
    tilt_walk walk;
    // A one-pixel axis squeezes to nothing: there is no step to take.
    if (end <= start)
        return walk;
    // Source pixels per destination pixel in 1/256ths: 25600 / 71 = 360, about 1.4.
    walk.step = static_cast<int>(std::int64_t(size) * 256 / (end - start));
    walk.first = std::max(start, 0);
    walk.end = std::min(end, size - 1);
    // Starting at 128, half a pixel, samples pixel centres. With start -3 and step 360 the walk
    // begins at 1208, source pixel 4, as if the three pixels cut off had been walked.
    walk.position = start < 0 ? 128 - start * walk.step : 128;
    return walk;
}

namespace {

// The source index of destination d; the walk never leaves the source, but a bound costs nothing.
int source_index(const tilt_walk& walk, int d, int size)
{
    return std::min((walk.position + (d - walk.first) * walk.step) >> 8, size - 1);
}

void project_about_vertical_axis(const std::uint8_t* work, int width, int height, const tilt_walk& walk,
                                 const slice_combiner& combine, std::uint8_t* slot)
{
    for (int r = 0; r < height; ++r) {
        const std::uint8_t* source = work + std::size_t(r) * width;
        std::uint8_t* destination = slot + std::size_t(r) * width;
        for (int c = walk.first; c < walk.end; ++c)
            destination[c] = combine(destination[c], source[source_index(walk, c, width)]);
    }
}

void project_about_horizontal_axis(const std::uint8_t* work, int width, int height, const tilt_walk& walk,
                                   const slice_combiner& combine, std::uint8_t* slot)
{
    // The source index is the same along a whole row, so rows are combined in one go.
    for (int r = walk.first; r < walk.end; ++r)
        combine.combine_row(slot + std::size_t(r) * width, work + std::size_t(source_index(walk, r, height)) * width,
                            std::size_t(width));
}

} // namespace

void project_slice(const std::uint8_t* work, int width, int height, int k, const slice_combiner& combine,
                   std::uint8_t* stack)
{
    const std::size_t pixels = std::size_t(width) * std::size_t(height);
    for (std::size_t i = 0; i < tilt_degrees.size(); ++i) {
        project_about_vertical_axis(work, width, height, tilted_walk(width, tilt_degrees[i], k), combine,
                                    stack + i * pixels);
        project_about_horizontal_axis(work, width, height, tilted_walk(height, tilt_degrees[i], k), combine,
                                      stack + (i + tilt_degrees.size()) * pixels);
    }
}
