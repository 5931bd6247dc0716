#pragma once
// The outline view's frame and reslice textures as plain RGBA buffers: their power-of-two
// sizes, the colour-mapped fill and the one reduction made when the GL refuses a size.
#include <array>
#include <cstdint>
#include <memory>

using texel = std::array<std::uint8_t, 4>;

// Pad texels right of and below the image: dark red for frames, dark green for reslices.
inline constexpr texel frame_pad_texel{51, 25, 25, 255};
inline constexpr texel reslice_pad_texel{25, 51, 25, 255};

// The smallest power of two not below `pixels`; 1 below 2.
int texture_side(int pixels);

struct texture_buffer {
    std::unique_ptr<std::uint8_t[]> texels;  // width x height RGBA, image row 0 first
    int width = 0, height = 0;
};

// A buffer for an image of that size, or an empty one when the memory cannot be had.
texture_buffer allocate_texture(int image_width, int image_height);

// The image through the global colour map into the buffer's lower-left corner, pad elsewhere;
// zero pixels and the pad are transparent when `zero_transparent`. False without a colour map.
bool fill_texture(texture_buffer& buffer, const std::uint8_t* image, int image_width, int image_height,
                  const texel& pad, bool zero_transparent);

// Halves the longer side once, keeping the image's first rows and columns; the new edge texels
// take the pad (the last texel of every row but the first, or the new last row). A buffer
// twice as high as wide after a width halving is halved in height too.
void reduce_texture(texture_buffer& buffer, const texel& pad);
