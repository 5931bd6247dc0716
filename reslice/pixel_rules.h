#pragma once
// The per-pixel rules of reslice building: sampling a frame, keeping the nearest sample by
// depth, blending the samples in front of and behind the plane, and replicating computed
// pixels of a subsampled image. Inline: they run once per reslice pixel.
#include <algorithm>
#include <cmath>
#include <cstdint>

inline constexpr float no_sample_in_front = 10000.0f;
inline constexpr float no_sample_behind = -10000.0f;

struct frame_pixels {
    const std::uint8_t* data = nullptr;
    int width = 0;
    int height = 0;
};

// Fixed-point fraction (out of 256) of a coordinate. Within half a pixel of the left or top
// edge the accurate mode's coordinate is negative and truncation gives a negative fraction:
// the weight is kept within 0..256 so the edge pixel's value is taken.
inline int fraction_256(double x, int whole)
{
    return std::clamp(static_cast<int>((x - whole) * 256), 0, 256);
}

// Bilinear sample at (x, y) in frame pixels (pixel values at whole coordinates). When zero
// means no data and one of the four neighbours is 0, the nearest of the four is taken.
inline int sample_bilinear(const frame_pixels& frame, double x, double y, bool zero_is_no_data)
{
    const int ix = static_cast<int>(x);
    const int iy = static_cast<int>(y);
    if (iy >= frame.height - 1 || ix >= frame.width - 1)
        return frame.data[std::size_t(iy) * frame.width + ix];
    int fx = fraction_256(x, ix);
    int fy = fraction_256(y, iy);
    const std::uint8_t* p = frame.data + std::size_t(iy) * frame.width + ix;
    const int a = p[0], b = p[1], c = p[frame.width], d = p[frame.width + 1];
    if (zero_is_no_data && (a == 0 || b == 0 || c == 0 || d == 0)) {
        fx = fx < 128 ? 0 : 256;
        fy = fy < 128 ? 0 : 256;
    }
    return (((256 - fx) * a + fx * b) * (256 - fy) + ((256 - fx) * c + fx * d) * fy) >> 16;
}

inline int sample_nearest(const frame_pixels& frame, double x, double y)
{
    return frame.data[std::size_t(static_cast<int>(y)) * frame.width + static_cast<int>(x)];
}

// Fast mode: the sample nearest to the plane by absolute distance wins.
inline void keep_nearest(float z, int v, float& depth, std::uint8_t& target)
{
    const float distance = std::abs(z);
    if (distance < depth) {
        depth = distance;
        target = static_cast<std::uint8_t>(v);
    }
}

// Accurate mode: the nearest sample in front (z > 0) and the nearest behind (z <= 0).
inline void keep_front_and_behind(float z, int v, float& depth, std::uint8_t& target, float& behind_depth,
                                  std::uint8_t& behind)
{
    if (z > 0) {
        if (z < depth) {
            depth = z;
            target = static_cast<std::uint8_t>(v);
        }
    } else if (z > behind_depth) {
        behind_depth = z;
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

// Replicates the computed pixels (rows and columns that are multiples of sub) over the others.
void fill_subsampled(std::uint8_t* image, int width, int height, int sub);
