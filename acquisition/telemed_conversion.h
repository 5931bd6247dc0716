#pragma once
// Conversion of the Telemed SDK's scan-converted images (RGB8, RGB555, RGB565, RGB24,
// RGB32) into the program's 8-bit frames: grey, or grey with the colour-flow codes
// (0-127 grey halved, 128-191 blue flow, 192-255 red flow) when colour Doppler is on,
// cropped at an offset into a frame of fixed size.
#include <cstddef>
#include <cstdint>

struct telemed_pixel_coding {
    bool doppler = false;
    std::int32_t grey_thresh = 24;
    std::int32_t chroma_thresh = 20;
};

// The program's byte for one colour pixel.
std::uint8_t telemed_pixel_byte(int red, int green, int blue, const telemed_pixel_coding& coding);

// Red, green and blue of a 16-bit pixel.
void decode_rgb565(std::uint16_t w, int& red, int& green, int& blue);
void decode_rgb555(std::uint16_t w, int& red, int& green, int& blue);

struct telemed_image_layout {
    std::int32_t width = 0;
    std::int32_t height = 0;        // rows, whatever the sign the format gave
    std::int32_t bits = 0;          // 8, 16, 24 or 32
    bool rgb555 = false;            // for 16 bits: RGB555, else RGB565
};

// Bytes of one row, padded to four bytes; taken in 64 bits, so no reported width overflows it.
std::int64_t telemed_row_bytes(std::int32_t width, std::int32_t bits);

// Fills `out` (frame_width x frame_height bytes) from the image, taking the rows and
// columns from (x0, y0) on (negative offsets count as 0) and zeroing what lies outside
// the image. False, with `out` untouched, when the buffer is shorter than the layout says.
bool convert_telemed_image(const std::uint8_t* image, std::size_t length, const telemed_image_layout& layout,
                           std::int32_t x0, std::int32_t y0, std::int32_t frame_width, std::int32_t frame_height,
                           const telemed_pixel_coding& coding, std::uint8_t* out);
