#include "acquisition/dsi_pixel_converters.h"

#include "platform/capture_device.h"

#include <algorithm>

bool dsi_frame_layout::crop_fits() const
{
    // Summed in 64 bits: a corner near the int limit must not wrap into the frame.
    return crop_width > 0 && crop_height > 0 && crop_x >= 0 && crop_y >= 0 &&
           std::int64_t{crop_x} + crop_width <= source_width && std::int64_t{crop_y} + crop_height <= source_height;
}

namespace {

// Where a packed 4:2:2 format keeps its bytes. Chroma offsets are relative to the luma byte of
// the pixel that makes the colour decision, for each way a crop can meet the source's groups.
struct chroma_offsets {
    int u;
    int v;
};
struct packed_offsets {
    int luma0;                  // luma of the group's first pixel, from the group start
    chroma_offsets own;         // the group's own chroma, from the group start
    chroma_offsets pair;        // both pixels of a group
    chroma_offsets lone_first;  // a crop starting at the second pixel of a group
    chroma_offsets lone_last;   // a row ending at the first pixel of a group
};
// Y0 U Y1 V
constexpr packed_offsets yuy2_offsets{0, {1, 3}, {1, 3}, {-1, 1}, {1, -1}};
// U Y0 V Y1
constexpr packed_offsets uyvy_offsets{1, {0, 2}, {3, 1}, {1, -1}, {-1, 1}};

const std::uint8_t* source_row(const std::uint8_t* src, const dsi_frame_layout& layout, int r, int bytes_per_pixel)
{
    return src + static_cast<std::size_t>(bytes_per_pixel) * layout.source_width * (layout.crop_y + r);
}

void convert_packed_grey(std::uint8_t* dest, const std::uint8_t* src, const dsi_frame_layout& layout,
                         const packed_offsets& offsets)
{
    for (int r = 0; r < layout.crop_height; ++r) {
        const std::uint8_t* luma = source_row(src, layout, r, 2) + 2 * layout.crop_x + offsets.luma0;
        for (int c = 0; c < layout.crop_width; ++c)
            *dest++ = luma[2 * c];
    }
}

// One colour decision for the pixels of a group, made with the first pixel's luma; the
// grey threshold is passed only when the luma exceeds it.
enum class flow { none, blue, red };
flow packed_decision(int luma, int u, int v, int tg, int tc)
{
    if (luma <= tg)
        return flow::none;
    if (u > v)
        return u - v > tc ? flow::blue : flow::none;
    return v - u > tc ? flow::red : flow::none;
}

std::uint8_t flow_byte(flow decision, int intensity)
{
    switch (decision) {
    case flow::blue:
        return blue_flow_byte(intensity);
    case flow::red:
        return red_flow_byte(intensity);
    default:
        return grey_byte(intensity);
    }
}

// A chroma byte at `offset` from the luma byte at `luma`; a byte that would lie outside the
// source row (the next group of the row's last group, the previous group of its first) is
// taken from the pixel's own group instead, so no byte outside the sample is read.
int chroma_byte(const std::uint8_t* row, std::ptrdiff_t row_bytes, std::ptrdiff_t luma, int offset,
                std::ptrdiff_t group, int own_offset)
{
    const std::ptrdiff_t at = luma + offset;
    return row[at >= 0 && at < row_bytes ? at : group + own_offset];
}

// Pixels are taken in the source's two-pixel groups; a crop edge that splits a group leaves a
// lone pixel, which decides with its own luma.
void convert_packed_doppler(std::uint8_t* dest, const std::uint8_t* src, const dsi_frame_layout& layout,
                            const packed_offsets& offsets, int tg, int tc)
{
    const std::ptrdiff_t row_bytes = 2 * static_cast<std::ptrdiff_t>(layout.source_width);
    const int end = layout.crop_x + layout.crop_width;
    for (int r = 0; r < layout.crop_height; ++r) {
        const std::uint8_t* row = source_row(src, layout, r, 2);
        int x = layout.crop_x;
        while (x < end) {
            const std::ptrdiff_t group = 2 * static_cast<std::ptrdiff_t>(x & ~1);
            const std::ptrdiff_t luma = 2 * static_cast<std::ptrdiff_t>(x) + offsets.luma0;
            const bool second_of_group = x % 2 != 0;
            const bool pair = !second_of_group && x + 1 < end;
            const chroma_offsets& at = pair ? offsets.pair : second_of_group ? offsets.lone_first : offsets.lone_last;
            const int u = chroma_byte(row, row_bytes, luma, at.u, group, offsets.own.u);
            const int v = chroma_byte(row, row_bytes, luma, at.v, group, offsets.own.v);
            const flow decision = packed_decision(row[luma], u, v, tg, tc);
            *dest++ = flow_byte(decision, row[luma]);
            if (pair)
                *dest++ = flow_byte(decision, row[luma + 2]);
            x += pair ? 2 : 1;
        }
    }
}

// Grey threshold passed when the intensity equals it. I420 tests the blue difference first,
// RGB24 the red one: the two differ only for a negative chroma threshold.
enum class first_test { blue, red };
std::uint8_t planar_flow_byte(int intensity, int blue_minus_red, int tg, int tc, first_test order)
{
    if (intensity < tg)
        return grey_byte(intensity);
    const bool blue = blue_minus_red > tc, red = -blue_minus_red > tc;
    if (blue && (order == first_test::blue || !red))
        return blue_flow_byte(intensity);
    if (red)
        return red_flow_byte(intensity);
    return grey_byte(intensity);
}

}  // namespace

void convert_yuy2_grey(std::uint8_t* dest, const std::uint8_t* src, const dsi_frame_layout& layout)
{
    convert_packed_grey(dest, src, layout, yuy2_offsets);
}

void convert_yuy2_doppler(std::uint8_t* dest, const std::uint8_t* src, const dsi_frame_layout& layout,
                          int grey_threshold, int chroma_threshold)
{
    convert_packed_doppler(dest, src, layout, yuy2_offsets, grey_threshold, chroma_threshold);
}

void convert_uyvy_grey(std::uint8_t* dest, const std::uint8_t* src, const dsi_frame_layout& layout)
{
    convert_packed_grey(dest, src, layout, uyvy_offsets);
}

void convert_uyvy_doppler(std::uint8_t* dest, const std::uint8_t* src, const dsi_frame_layout& layout,
                          int grey_threshold, int chroma_threshold)
{
    convert_packed_doppler(dest, src, layout, uyvy_offsets, grey_threshold, chroma_threshold);
}

void convert_i420(std::uint8_t* dest, const std::uint8_t* src, const dsi_frame_layout& layout,
                  const dsi_flow_settings& flow)
{
    const std::size_t w = static_cast<std::size_t>(layout.source_width);
    const std::size_t chroma_w = w / 2;
    const std::size_t chroma_h = static_cast<std::size_t>(layout.source_height / 2);
    const std::uint8_t* u_plane = src + w * static_cast<std::size_t>(layout.source_height);
    const std::uint8_t* v_plane = u_plane + chroma_w * chroma_h;
    // The chroma planes hold the integer halves: at an odd size the last row or column of
    // pixels shares the last chroma row or column. A frame one pixel wide or high has none.
    const bool has_chroma = chroma_w > 0 && chroma_h > 0;
    for (int r = 0; r < layout.crop_height; ++r) {
        const std::size_t y = static_cast<std::size_t>(layout.crop_y + r);
        const std::uint8_t* luma = src + y * w + layout.crop_x;
        if (!flow.doppler || !has_chroma) {
            for (int c = 0; c < layout.crop_width; ++c)
                *dest++ = flow.doppler ? grey_byte(luma[c]) : luma[c];
            continue;
        }
        const std::size_t chroma_row = std::min(y / 2, chroma_h - 1) * chroma_w;
        for (int c = 0; c < layout.crop_width; ++c) {
            const std::size_t k = chroma_row + std::min(static_cast<std::size_t>(layout.crop_x + c) / 2, chroma_w - 1);
            *dest++ = planar_flow_byte(luma[c], u_plane[k] - v_plane[k], flow.grey_threshold, flow.chroma_threshold,
                                       first_test::blue);
        }
    }
}

void convert_rgb24(std::uint8_t* dest, const std::uint8_t* src, const dsi_frame_layout& layout,
                   const dsi_flow_settings& flow)
{
    const std::size_t stride = static_cast<std::size_t>(3) * layout.source_width;
    for (int r = 0; r < layout.crop_height; ++r) {
        // Bitmap rows are stored bottom row first.
        const std::uint8_t* bgr =
            src + stride * (layout.source_height - 1 - layout.crop_y - r) + 3 * static_cast<std::size_t>(layout.crop_x);
        for (int c = 0; c < layout.crop_width; ++c, bgr += 3) {
            const int b = bgr[0], g = bgr[1], red = bgr[2];
            const int intensity = (b + g + red) / 3;
            *dest++ = flow.doppler
                          ? planar_flow_byte(intensity, b - red, flow.grey_threshold, flow.chroma_threshold,
                                             first_test::red)
                          : static_cast<std::uint8_t>(intensity);
        }
    }
}

void convert_frame(int format, std::uint8_t* dest, const std::uint8_t* src, const dsi_frame_layout& layout,
                   const dsi_flow_settings& flow)
{
    switch (format) {
    case capture_format_yuy2:
    case capture_format_yuyv:
        if (flow.doppler)
            convert_yuy2_doppler(dest, src, layout, flow.grey_threshold, flow.chroma_threshold);
        else
            convert_yuy2_grey(dest, src, layout);
        break;
    case capture_format_uyvy:
        if (flow.doppler)
            convert_uyvy_doppler(dest, src, layout, flow.grey_threshold, flow.chroma_threshold);
        else
            convert_uyvy_grey(dest, src, layout);
        break;
    case capture_format_i420:
        convert_i420(dest, src, layout, flow);
        break;
    case capture_format_rgb24:
        convert_rgb24(dest, src, layout, flow);
        break;
    default:
        break;
    }
}
