#include "acquisition/dsi_pixel_converters.h"

#include "platform/capture_device.h"

bool dsi_frame_layout::crop_fits() const
{
    return crop_width > 0 && crop_height > 0 && crop_x >= 0 && crop_y >= 0 &&
           crop_x + crop_width <= source_width && crop_y + crop_height <= source_height;
}

namespace {

// Offsets of one packed 4:2:2 format: where a pixel's luma lies in its two-pixel group and
// where the group's chroma bytes lie relative to the group start.
struct packed_offsets {
    int luma0;  // luma of the group's first pixel
    int u;
    int v;
};
constexpr packed_offsets yuy2_offsets{0, 1, 3};  // Y0 U Y1 V
constexpr packed_offsets uyvy_offsets{1, 0, 2};  // U Y0 V Y1

const std::uint8_t* source_row(const std::uint8_t* src, const dsi_frame_layout& layout, int r, int bytes_per_pixel)
{
    return src + static_cast<std::size_t>(bytes_per_pixel) * layout.source_width * (layout.crop_y + r);
}

void convert_packed_grey(std::uint8_t* dest, const std::uint8_t* src, const dsi_frame_layout& layout,
                         packed_offsets offsets)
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

// Pixels are taken in the source's two-pixel groups; a crop edge that splits a group leaves a
// lone pixel, which decides with its own luma. Chroma always comes from the pixel's own group,
// so no byte outside the sample is read.
void convert_packed_doppler(std::uint8_t* dest, const std::uint8_t* src, const dsi_frame_layout& layout,
                            packed_offsets offsets, int tg, int tc)
{
    const int first = layout.crop_x;
    const int end = layout.crop_x + layout.crop_width;
    for (int r = 0; r < layout.crop_height; ++r) {
        const std::uint8_t* row = source_row(src, layout, r, 2);
        int x = first;
        while (x < end) {
            const std::uint8_t* group = row + 2 * (x & ~1);
            const int u = group[offsets.u];
            const int v = group[offsets.v];
            const int luma_a = row[2 * x + offsets.luma0];
            const flow decision = packed_decision(luma_a, u, v, tg, tc);
            *dest++ = flow_byte(decision, luma_a);
            const bool pair = (x % 2 == 0) && x + 1 < end;
            if (pair) {
                *dest++ = flow_byte(decision, row[2 * (x + 1) + offsets.luma0]);
                x += 2;
            } else {
                x += 1;
            }
        }
    }
}

// Grey threshold passed when the intensity equals it; chroma as signed differences.
std::uint8_t planar_flow_byte(int intensity, int blue_minus_red, int tg, int tc)
{
    if (intensity < tg)
        return grey_byte(intensity);
    if (-blue_minus_red > tc)
        return red_flow_byte(intensity);
    if (blue_minus_red > tc)
        return blue_flow_byte(intensity);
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
    const int w = layout.source_width;
    const std::size_t luma_bytes = static_cast<std::size_t>(w) * layout.source_height;
    const std::size_t chroma_bytes = static_cast<std::size_t>(w / 2) * (layout.source_height / 2);
    const std::uint8_t* u_plane = src + luma_bytes;
    const std::uint8_t* v_plane = u_plane + chroma_bytes;
    for (int r = 0; r < layout.crop_height; ++r) {
        const int y = layout.crop_y + r;
        const std::uint8_t* luma = src + static_cast<std::size_t>(y) * w + layout.crop_x;
        if (!flow.doppler) {
            for (int c = 0; c < layout.crop_width; ++c)
                *dest++ = luma[c];
            continue;
        }
        const std::size_t chroma_row = static_cast<std::size_t>(y / 2) * (w / 2);
        for (int c = 0; c < layout.crop_width; ++c) {
            const std::size_t k = chroma_row + (layout.crop_x + c) / 2;
            *dest++ = planar_flow_byte(luma[c], u_plane[k] - v_plane[k], flow.grey_threshold, flow.chroma_threshold);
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
                          ? planar_flow_byte(intensity, b - red, flow.grey_threshold, flow.chroma_threshold)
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
