/*
 * Turns an SDK image into a frame of one byte per pixel. convert_telemed_image checks the layout
 * against the buffer length, works out the part of the image that the frame covers, and hands it
 * row by row to convert_row. That picks the decoder for the pixel depth and codes each colour
 * pixel through telemed_pixel_byte. No state is kept between calls, so threads may convert at the
 * same time into different buffers.
 */
#include "acquisition/telemed_conversion.h"

#include <algorithm>
#include <cstring>

std::uint8_t telemed_pixel_byte(int red, int green, int blue, const telemed_pixel_coding& coding)
{
    const int grey = (red + green + blue) / 3;
    if (!coding.doppler)
        return static_cast<std::uint8_t>(grey);
    // Dark pixels are taken as grey before their colour is looked at, however strong the tint.
    if (grey < coding.grey_thresh)
        return static_cast<std::uint8_t>(grey >> 1);
    // The quartered grey is at most 63 and fits below the two code bits. Red 200, green 40, blue
    // 30 has grey 90, so the byte is 192 + 22 = 214.
    if (red - blue > coding.chroma_thresh)
        return static_cast<std::uint8_t>(0xC0 | (grey >> 2));
    if (blue - red > coding.chroma_thresh)
        return static_cast<std::uint8_t>(0x80 | (grey >> 2));
    return static_cast<std::uint8_t>(grey >> 1);
}

void decode_rgb565(std::uint16_t w, int& red, int& green, int& blue)
{
    // Each component lands in the high bits of its byte and the low bits stay zero, so full white
    // decodes to 248, 252, 248.
    red = (w >> 8) & 0xF8;
    green = (w >> 3) & 0xFC;
    blue = (w << 3) & 0xFF;
}

void decode_rgb555(std::uint16_t w, int& red, int& green, int& blue)
{
    red = (w >> 7) & 0xF8;
    green = (w >> 2) & 0xF8;
    blue = (w << 3) & 0xFF;
}

std::int64_t telemed_row_bytes(std::int32_t width, std::int32_t bits)
{
    // Five pixels of 24 bits are 120 bits, rounded up to 128, so 16 bytes.
    return ((std::int64_t{width} * bits + 31) & ~std::int64_t{31}) / 8;
}

namespace {

void convert_row(const std::uint8_t* src, std::int32_t count, const telemed_image_layout& layout,
                 const telemed_pixel_coding& coding, std::uint8_t* out)
{
    switch (layout.bits) {
    case 8:
        // Eight-bit pixels are copied as they are, without Doppler coding.
        std::memcpy(out, src, static_cast<std::size_t>(count));
        break;
    case 16:
        for (std::int32_t i = 0; i < count; ++i) {
            std::uint16_t w;
            // Copied bytewise, as the source address need not be aligned for a 16-bit read.
            std::memcpy(&w, src + 2 * i, 2);
            int r, g, b;
            if (layout.rgb555)
                decode_rgb555(w, r, g, b);
            else
                decode_rgb565(w, r, g, b);
            out[i] = telemed_pixel_byte(r, g, b, coding);
        }
        break;
    default: {
        const int step = layout.bits / 8;
        for (std::int32_t i = 0; i < count; ++i) {
            const std::uint8_t* p = src + static_cast<std::ptrdiff_t>(step) * i;
            // Bytes are stored blue, green, red; a fourth one is ignored.
            out[i] = telemed_pixel_byte(p[2], p[1], p[0], coding);
        }
        break;
    }
    }
}

} // namespace

bool convert_telemed_image(const std::uint8_t* image, std::size_t length, const telemed_image_layout& layout,
                           std::int32_t x0, std::int32_t y0, std::int32_t frame_width, std::int32_t frame_height,
                           const telemed_pixel_coding& coding, std::uint8_t* out)
{
    if (!image || !out || layout.width < 0 || layout.height < 0 || frame_width < 0 || frame_height < 0)
        return false;
    if (layout.bits != 8 && layout.bits != 16 && layout.bits != 24 && layout.bits != 32)
        return false;
    const std::int64_t row_bytes = telemed_row_bytes(layout.width, layout.bits);
    // Divided rather than multiplied, so that no reported size wraps the comparison.
    if (layout.height > 0 && row_bytes > 0 &&
        static_cast<std::uint64_t>(row_bytes) > length / static_cast<std::uint64_t>(layout.height))
        return false;
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    // An image 640 wide taken from column 600 into a frame 100 wide gives 40 columns, and 60 are
    // zeroed; an offset beyond the image gives none.
    const std::int32_t columns = std::clamp(layout.width - x0, 0, frame_width);
    const std::int32_t rows = std::clamp(layout.height - y0, 0, frame_height);
    const int bytes_per_pixel = layout.bits / 8;
    for (std::int32_t r = 0; r < rows; ++r) {
        const std::uint8_t* src = image + static_cast<std::size_t>(y0 + r) * static_cast<std::size_t>(row_bytes)
                                + static_cast<std::size_t>(x0) * bytes_per_pixel;
        std::uint8_t* dst = out + static_cast<std::size_t>(r) * frame_width;
        convert_row(src, columns, layout, coding, dst);
        std::memset(dst + columns, 0, static_cast<std::size_t>(frame_width - columns));
    }
    std::memset(out + static_cast<std::size_t>(rows) * frame_width, 0,
                static_cast<std::size_t>(frame_height - rows) * frame_width);
    return true;
}
