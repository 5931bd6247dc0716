#pragma once
// Pixel converters of the frame grabber: crop one captured sample and turn it into the
// program's 8-bit image, grey or grey with colour-flow marks.
//
// Colour-flow byte: 0-127 grey (intensity >> 1), 128-191 blue flow (0x80 | intensity >> 2),
// 192-255 red flow (0xC0 | intensity >> 2).
#include <cstddef>
#include <cstdint>

// Where the stored image lies in the captured frame.
struct dsi_frame_layout {
    int source_width = 0;
    int source_height = 0;
    int crop_width = 0;
    int crop_height = 0;
    int crop_x = 0;
    int crop_y = 0;

    std::size_t crop_bytes() const { return static_cast<std::size_t>(crop_width) * crop_height; }
    // The crop lies inside the source frame and is not empty.
    bool crop_fits() const;
};

// Colour-flow settings, read at every frame.
struct dsi_flow_settings {
    bool doppler = false;
    int grey_threshold = 24;
    int chroma_threshold = 20;
};

inline std::uint8_t grey_byte(int intensity) { return static_cast<std::uint8_t>(intensity >> 1); }
inline std::uint8_t blue_flow_byte(int intensity) { return static_cast<std::uint8_t>(0x80 | (intensity >> 2)); }
inline std::uint8_t red_flow_byte(int intensity) { return static_cast<std::uint8_t>(0xC0 | (intensity >> 2)); }

// Each writes crop_width x crop_height bytes, top row first. Sources have no row padding.
void convert_yuy2_grey(std::uint8_t* dest, const std::uint8_t* src, const dsi_frame_layout& layout);
void convert_yuy2_doppler(std::uint8_t* dest, const std::uint8_t* src, const dsi_frame_layout& layout,
                          int grey_threshold, int chroma_threshold);
void convert_uyvy_grey(std::uint8_t* dest, const std::uint8_t* src, const dsi_frame_layout& layout);
void convert_uyvy_doppler(std::uint8_t* dest, const std::uint8_t* src, const dsi_frame_layout& layout,
                          int grey_threshold, int chroma_threshold);
void convert_i420(std::uint8_t* dest, const std::uint8_t* src, const dsi_frame_layout& layout,
                  const dsi_flow_settings& flow);
void convert_rgb24(std::uint8_t* dest, const std::uint8_t* src, const dsi_frame_layout& layout,
                   const dsi_flow_settings& flow);

// Dispatches on the pixel format code (0 YUY2, 1 YUYV, 2 UYVY, 3 I420, 4 RGB24); a negative
// code (no format negotiated) converts nothing.
void convert_frame(int format, std::uint8_t* dest, const std::uint8_t* src, const dsi_frame_layout& layout,
                   const dsi_flow_settings& flow);
