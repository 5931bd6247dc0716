#pragma once
// The per-pixel rules of reslice building (sampling itself is in span_sampler.h): keeping the
// nearest sample by depth, blending the samples in front of and behind the plane, and replicating computed
// pixels of a subsampled image. Inline: they run once per reslice pixel.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

inline constexpr float no_sample_in_front = 10000.0f;
inline constexpr float no_sample_behind = -10000.0f;

// Accurate mode's depths at one pixel, side by side: the sampler and the blend read both of a
// pixel, so one cache line serves them.
struct depth_pair {
    float front = no_sample_in_front;  // the nearest sample in front (z > 0)
    float behind = no_sample_behind;   // the nearest behind (z <= 0)
    bool operator==(const depth_pair&) const = default;
};

// Every entry of a depth buffer set to `value`: a first block filled, then copied on. A plain
// fill of a non-zero float stores one element at a time; the copies store whole vector registers.
template <typename T>
void fill_by_copies(T* data, std::size_t count, const T& value)
{
    constexpr std::size_t block = 1024;
    const std::size_t first = std::min(count, block);
    std::fill(data, data + first, value);
    for (std::size_t done = first; done < count; done += block)
        std::memcpy(data + done, data, std::min(block, count - done) * sizeof(T));
}

struct frame_pixels {
    const std::uint8_t* data = nullptr;
    int width = 0;
    int height = 0;
};

// Fast mode: the sample nearest to the plane by absolute distance wins. Selected without a
// branch: where slabs overlap, which one is nearer is not predictable.
inline void keep_nearest(float z, int v, float& depth, std::uint8_t& target)
{
    const float distance = std::abs(z);
    const bool nearer = distance < depth;
    depth = nearer ? distance : depth;
    target = nearer ? static_cast<std::uint8_t>(v) : target;
}

// Accurate mode: the nearest sample in front (z > 0) and the nearest behind (z <= 0).
inline void keep_front_and_behind(float z, int v, depth_pair& depths, std::uint8_t& target, std::uint8_t& behind)
{
    if (z > 0) {
        if (z < depths.front) {
            depths.front = z;
            target = static_cast<std::uint8_t>(v);
        }
    } else if (z > depths.behind) {
        depths.behind = z;
        behind = static_cast<std::uint8_t>(v);
    }
}

// Weight (out of 256) of the behind sample: the nearer sample weighs more.
inline int behind_weight(float front_depth, float behind_depth)
{
    return static_cast<int>(front_depth * 256 / (front_depth - behind_depth));
}

// Grey blend of the front value (distance a > 0) and the behind value (distance b <= 0).
inline std::uint8_t blend_grey(int front, int behind, float a, float b)
{
    return static_cast<std::uint8_t>(static_cast<int>((behind * a - front * b) / (a - b)));
}

// Accurate mode's grey pixel from its front and behind samples: the blend of both, or the one
// there is.
inline std::uint8_t blended_grey_pixel(std::uint8_t front, std::uint8_t behind, depth_pair depths)
{
    const float a = depths.front, b = depths.behind;
    if (a == b || (a != no_sample_in_front && b == no_sample_behind))
        return front;
    if (a == no_sample_in_front)
        return behind;
    return blend_grey(front, behind, a, b);
}

// blended_grey_pixel over every step-th pixel of a row, in place of the front samples.
void blend_grey_row(std::uint8_t* image, const std::uint8_t* behind, const depth_pair* depths, int count, int step);

// Replicates the computed pixels (rows and columns that are multiples of sub) over the others.
void fill_subsampled(std::uint8_t* image, int width, int height, int sub);
