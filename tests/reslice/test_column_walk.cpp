// A tall slab polygon sampled column by column, whole columns or band by band, against a
// reference that samples each pixel on its own: the same pixels, positions and kept samples.
#include "reslice/column_walk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

constexpr int out_width = 48, out_height = 170;

// The value at fixed-point frame position (x, y), by the rules of a reslice build; false when
// the value is no data.
bool reference_value(const frame_pixels& frame, std::int64_t x, std::int64_t y, bool smooth, bool zero_is_no_data,
                     int& v)
{
    const std::int64_t cx = std::clamp<std::int64_t>(x, 0, std::int64_t(frame.width - 1) << 16);
    const std::int64_t cy = std::clamp<std::int64_t>(y, 0, std::int64_t(frame.height - 1) << 16);
    const int ix = int(cx >> 16), iy = int(cy >> 16);
    const std::uint8_t* p = frame.data + std::size_t(iy) * frame.width + ix;
    if (smooth && ix < frame.width - 1 && iy < frame.height - 1) {
        int fx = int((cx >> 8) & 255), fy = int((cy >> 8) & 255);
        const int a = p[0], b = p[1], c = p[frame.width], d = p[frame.width + 1];
        if (zero_is_no_data && (a == 0 || b == 0 || c == 0 || d == 0)) {
            fx = fx < 128 ? 0 : 256;
            fy = fy < 128 ? 0 : 256;
        }
        v = (((256 - fx) * a + fx * b) * (256 - fy) + ((256 - fx) * c + fx * d) * fy) >> 16;
    } else {
        v = *p;
    }
    if (v == 0) {
        if (zero_is_no_data)
            return false;
        v = 1;
    }
    return true;
}

struct buffers {
    std::vector<std::uint8_t> image, behind;
    std::vector<float> depth;
    std::vector<depth_pair> depths;

    buffers(std::mt19937& random, std::size_t size) : image(size), behind(size), depth(size), depths(size)
    {
        std::uniform_real_distribution<float> held(0, 4);
        for (std::size_t i = 0; i < size; ++i) {
            image[i] = static_cast<std::uint8_t>(random() % 256);
            depth[i] = i % 3 == 0 ? no_sample_in_front : held(random);
            depths[i].front = i % 5 == 0 ? no_sample_in_front : held(random);
            depths[i].behind = i % 4 == 0 ? no_sample_behind : -held(random);
        }
    }
    span_target target(int sub) { return {image.data(), depth.data(), depths.data(), behind.data(), 0, sub}; }
    bool operator==(const buffers&) const = default;
};

// Each pixel of each column on its own: its position is the column's first, rounded to fixed
// point, plus a whole step per row; its depth the column's first plus a step per row.
template <bool Accurate, bool Smooth>
void sample_pixel_by_pixel(const point3& o, const point3& u, const point3& v, const frame_pixels& frame,
                           const std::vector<plane_vertex>& polygon, int sub, bool zero_is_no_data, buffers& out)
{
    const double shift = Accurate ? 0.5 : 0.0;
    scan_polygon_by_columns(polygon.data(), int(polygon.size()), [&](int c, int first, int last) {
        const std::int64_t x0 = to_fixed(o.x + first * v.x + c * u.x - shift);
        const std::int64_t y0 = to_fixed(o.y + first * v.y + c * u.y - shift);
        double z = o.z + first * v.z + c * u.z;
        for (int r = first; r <= last; ++r, z += v.z) {
            int value = 0;
            const bool has = reference_value(frame, x0 + (r - first) * to_fixed(v.x),
                                             y0 + (r - first) * to_fixed(v.y), Smooth, zero_is_no_data, value);
            const std::size_t i = std::size_t(r) * sub * out_width + std::size_t(c) * sub;
            const auto zf = static_cast<float>(z);
            if (!has)
                continue;
            if constexpr (Accurate)
                keep_front_and_behind(zf, value, out.depths[i], out.image[i], out.behind[i]);
            else
                keep_nearest(zf, value, out.depth[i], out.image[i]);
        }
    });
}

// A slanted strip of the plane, as a slab's cut is: `width` wide along s, from row t0 to t1,
// drifting by `drift` columns a row; it lies within the sample grid of the output.
std::vector<plane_vertex> strip(double s0, double width, double t0, double t1, double drift)
{
    const double s1 = s0 + drift * (t1 - t0);
    return {{s0, t0}, {s0 + width, t0}, {s1 + width, t1}, {s1, t1}};
}

TEST(reslice_column_walk, columns_sample_what_each_pixel_samples_on_its_own)
{
    std::vector<std::uint8_t> pixels(90 * 70);
    for (unsigned seed = 1; seed <= 120; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        std::mt19937 random(seed);
        for (std::uint8_t& p : pixels)
            p = static_cast<std::uint8_t>(random() % 5 == 0 ? 0 : random() % 256);
        const frame_pixels frame{pixels.data(), 90, 70};
        std::uniform_real_distribution<double> unit(0, 1);
        const int sub = 1 + int(seed % 2);
        const int rows = out_height / sub - 2, columns = out_width / sub - 2;
        // Steep strips have short columns, walked whole; upright ones long columns, in bands.
        const double drift = (seed % 3 == 0 ? 0.05 : 0.5) * (unit(random) - 0.5) * 2;
        const double t0 = 0.5 + unit(random) * 10, t1 = t0 + 20 + unit(random) * (rows - 21 - t0);
        const double width = 1 + unit(random) * 5;
        const double reach = std::abs(drift) * (t1 - t0) + width;
        const double s0 = (drift < 0 ? std::min(reach, columns - 1.0) : 0.5) +
                          unit(random) * std::max(0.0, columns - 1.0 - reach);
        const std::vector<plane_vertex> polygon = strip(s0, width, t0, t1, drift);
        // Some positions fall off the frame's grid, where they are clamped.
        const point3 o{-3 + unit(random) * 40, -3 + unit(random) * 10, unit(random) * 2 - 1};
        const point3 u{0.4 + unit(random), (unit(random) - 0.5) * 0.6, (unit(random) - 0.5) * 0.1};
        const point3 v{(unit(random) - 0.5) * 0.6, 0.2 + unit(random) * 0.2, (unit(random) - 0.5) * 0.05};
        const std::size_t size = std::size_t(out_width) * out_height;
        const buffers start(random, size);
        const auto check = [&](auto accurate, auto smooth, bool zero_is_no_data) {
            constexpr bool a = decltype(accurate)::value, s = decltype(smooth)::value;
            buffers walked = start, expected = start;
            std::vector<column_span> room;
            sample_polygon_by_columns<a, s>(o, u, v, frame, polygon.data(), int(polygon.size()), sub, out_width,
                                            zero_is_no_data, walked.target(sub), room);
            sample_pixel_by_pixel<a, s>(o, u, v, frame, polygon, sub, zero_is_no_data, expected);
            EXPECT_TRUE(walked == expected) << "accurate " << a << ", smooth " << s << ", zero is no data "
                                            << zero_is_no_data;
            EXPECT_FALSE(walked == start) << "the strip sampled nothing";
        };
        for (bool zero_is_no_data : {false, true}) {
            check(std::false_type{}, std::false_type{}, zero_is_no_data);
            check(std::true_type{}, std::true_type{}, zero_is_no_data);
            check(std::true_type{}, std::false_type{}, zero_is_no_data);
        }
    }
}

} // namespace
