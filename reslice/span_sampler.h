#pragma once
// The innermost loop of a reslice build: one span of a polygon row sampled from one frame.
// The frame position advances in 16.16 fixed point, so the loop is integer adds, table
// loads and the depth rule; the mode is a template parameter so that no test of it is left
// in the loop.
#include "reslice/pixel_rules.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

// Where the samples go: pixel i of the span is entry start + i * stride of each buffer.
struct span_target {
    std::uint8_t* image = nullptr;
    float* depth = nullptr;                // fast mode only
    depth_pair* depths = nullptr;          // accurate mode only
    std::uint8_t* behind = nullptr;        // accurate mode only
    std::size_t start = 0;
    int stride = 1;
};

// A span's first sample point (frame pixels, world distance) and its step per pixel.
struct span_walk {
    double x = 0, y = 0, z = 0;
    double dx = 0, dy = 0, dz = 0;
    int count = 0;
};

// Rounded to the nearest 1/65536 (without a library call: this runs once per span).
inline std::int64_t to_fixed(double v)
{
    const double scaled = v * 65536.0;
    return static_cast<std::int64_t>(scaled + std::copysign(0.5, scaled));
}

// A span being sampled, possibly in pieces: the fixed-point position, depth and target entry
// of its next sample. A span sampled piece by piece gets the very values it gets in one go.
struct span_cursor {
    std::int64_t x = 0, y = 0, dx = 0, dy = 0;
    double z = 0, dz = 0;
    std::size_t index = 0;
    int stride = 1;
    int remaining = 0;
    bool on_grid = true;   // every position lies on the frame's pixel grid: nothing to clamp
    bool interior = true;  // on the grid and short of the last column and row: every bilinear
                           // neighbour lies in the frame
};

// The cursor at a span's first sample, with its steps in fixed point already (to_fixed of the
// walk's). Positions move linearly along a span, so when its two ends lie on the frame's pixel
// grid every sample does and none needs clamping.
inline span_cursor start_span(const frame_pixels& frame, const span_walk& walk, std::int64_t dx, std::int64_t dy,
                              std::size_t start, int stride)
{
    span_cursor c;
    c.x = to_fixed(walk.x);
    c.y = to_fixed(walk.y);
    c.dx = dx;
    c.dy = dy;
    c.z = walk.z;
    c.dz = walk.dz;
    c.index = start;
    c.stride = stride;
    c.remaining = std::max(0, walk.count);
    const std::int64_t last_x = c.x + c.dx * (c.remaining - 1);
    const std::int64_t last_y = c.y + c.dy * (c.remaining - 1);
    const std::int64_t x_max = std::int64_t(frame.width - 1) << 16;
    const std::int64_t y_max = std::int64_t(frame.height - 1) << 16;
    const std::int64_t high_x = std::max(c.x, last_x), high_y = std::max(c.y, last_y);
    // Bitwise, not short-circuit: a column's set-up has no branch that could be mispredicted.
    c.on_grid = (int{std::min(c.x, last_x) >= 0} & int{high_x <= x_max} & int{std::min(c.y, last_y) >= 0} &
                 int{high_y <= y_max}) != 0;
    c.interior = (int{c.on_grid} & int{high_x < x_max} & int{high_y < y_max}) != 0;
    return c;
}

// The cursor at a span's first sample.
inline span_cursor start_span(const frame_pixels& frame, const span_walk& walk, std::size_t start, int stride)
{
    return start_span(frame, walk, to_fixed(walk.dx), to_fixed(walk.dy), start, stride);
}

// The steps the columns of a polygon share.
struct column_steps {
    std::int64_t dx = 0, dy = 0;
    double dz = 0;
    int stride = 1;
};

// A span down a column of the output: its cursor without the shared steps (a polygon has
// hundreds of columns, set up before any is sampled), and the output row of its next sample.
struct column_span {
    std::int64_t x = 0, y = 0;
    double z = 0;
    std::size_t index = 0;
    int remaining = 0;
    int next_row = 0;
    bool on_grid = true;
    bool interior = true;
};

inline column_span to_column(const span_cursor& c, int first_row)
{
    return {c.x, c.y, c.z, c.index, c.remaining, first_row, c.on_grid, c.interior};
}

inline span_cursor to_cursor(const column_span& c, const column_steps& steps)
{
    return {c.x, c.y, steps.dx, steps.dy, c.z, steps.dz, c.index, steps.stride, c.remaining, c.on_grid, c.interior};
}

// Whether a sample at depth z would be kept at entry i: one that would not is not even read.
template <bool Accurate>
[[gnu::always_inline]] inline bool kept_at(float z, std::size_t i, const span_target& t)
{
    if constexpr (Accurate)
        return z > 0 ? z < t.depths[i].front : z > t.depths[i].behind;
    else
        return std::abs(z) < t.depth[i];
}

// The next `count` samples of a span. Edge: some position may fall outside the frame's pixel
// grid, or some bilinear neighbour beyond its last column or row; without it neither is checked.
// Ahead > 0: the frame pixel that many samples further on is fetched into the cache meanwhile.
template <bool Accurate, bool Smooth, bool Edge, int Ahead>
[[gnu::always_inline]] inline void sample_run(const frame_pixels& frame, span_cursor& cursor, int count,
                                              bool zero_is_no_data, const span_target& t)
{
    const int last_column = frame.width - 1, last_row = frame.height - 1;
    const std::int64_t x_max = std::int64_t(last_column) << 16;
    const std::int64_t y_max = std::int64_t(last_row) << 16;
    std::int64_t x = cursor.x, y = cursor.y;
    const std::int64_t dx = cursor.dx, dy = cursor.dy;
    double z = cursor.z;
    const double dz = cursor.dz;
    std::size_t i = cursor.index;
    const int stride = cursor.stride;
    const std::size_t w = static_cast<std::size_t>(frame.width);
    const std::uint8_t* const data = frame.data;
    // Copied, so that the byte stores below (which may alias anything) do not reload them.
    const span_target target = t;
    const std::size_t end = i + std::size_t(count) * std::size_t(stride);
    // Where the pixel that many samples on lies from this one's, to within a row and a column:
    // near enough for a fetch, and one add a sample.
    [[maybe_unused]] const std::int64_t ahead = ((Ahead * dy) >> 16) * std::int64_t(w) + ((Ahead * dx) >> 16);
    for (; i != end; x += dx, y += dy, z += dz, i += stride) {
        // Within half a pixel of the left or top edge the accurate mode's position is negative:
        // clamped, the edge pixel is taken with weights within 0..256, never a wrapped byte.
        const std::int64_t cx = Edge ? std::clamp<std::int64_t>(x, 0, x_max) : x;
        const std::int64_t cy = Edge ? std::clamp<std::int64_t>(y, 0, y_max) : y;
        const int ix = static_cast<int>(cx >> 16);
        const int iy = static_cast<int>(cy >> 16);
        const std::int64_t offset = (cy >> 16) * std::int64_t(w) + (cx >> 16);
        if constexpr (Ahead > 0) {
            // An address, not a pointer: it may lie outside the frame, where a prefetch is ignored.
            __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<std::uintptr_t>(data) + offset + ahead));
        }
        const auto zf = static_cast<float>(z);
        if (!kept_at<Accurate>(zf, i, target))
            continue;
        const std::uint8_t* p = data + offset;
        int v;
        if (Smooth && (!Edge || (ix < last_column && iy < last_row))) {
            int fx = static_cast<int>((cx >> 8) & 255);
            int fy = static_cast<int>((cy >> 8) & 255);
            const int a = p[0], b = p[1], c = p[w], d = p[w + 1];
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
                continue;
            v = 1;
        }
        if constexpr (Accurate)
            keep_front_and_behind(zf, v, target.depths[i], target.image[i], target.behind[i]);
        else
            keep_nearest(zf, v, target.depth[i], target.image[i]);
    }
    cursor.x = x;
    cursor.y = y;
    cursor.z = z;
    cursor.index = i;
    cursor.remaining -= count;
}

// The next `count` (at most the remaining) samples of a span: accurate, bilinear (or nearest
// when Smooth is false) samples kept in front and behind; fast, the nearest sample by
// absolute distance. Always inlined into the row loop: spans are a few pixels long, so a
// call per span costs as much as its samples.
template <bool Accurate, bool Smooth, int Ahead = 0>
[[gnu::always_inline]] inline void sample_piece(const frame_pixels& frame, span_cursor& cursor, int count,
                                                bool zero_is_no_data, const span_target& t)
{
    if (count <= 0)
        return;
    if (Smooth ? cursor.interior : cursor.on_grid)
        sample_run<Accurate, Smooth, false, Ahead>(frame, cursor, count, zero_is_no_data, t);
    else
        sample_run<Accurate, Smooth, true, Ahead>(frame, cursor, count, zero_is_no_data, t);
}

// One whole span's samples.
template <bool Accurate, bool Smooth>
[[gnu::always_inline]] inline void sample_span(const frame_pixels& frame, const span_walk& walk, bool zero_is_no_data,
                                               const span_target& t)
{
    if (walk.count <= 0)
        return;
    span_cursor cursor = start_span(frame, walk, t.start, t.stride);
    sample_piece<Accurate, Smooth>(frame, cursor, cursor.remaining, zero_is_no_data, t);
}
