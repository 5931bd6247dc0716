/*
 * Builds and shrinks the RGBA buffers behind the textures. A buffer is allocated at power-of-two
 * sides, filled through the global colour map, and halved in place if the upload is refused. Rows
 * are always packed at the buffer's current width, so changing the width means moving the rows as
 * well.
 */
#include "outline/texture_layout.h"

#include "views/globcmap.h"

#include <algorithm>
#include <new>

namespace {

texel* texel_at(texture_buffer& buffer, int x, int y)
{
    // Uses the current width as the row stride, so the width must be updated before this is called
    // on repacked rows.
    return reinterpret_cast<texel*>(buffer.texels.get()) + static_cast<std::size_t>(y) * buffer.width + x;
}

void pad_last_row(texture_buffer& buffer, const texel& pad)
{
    std::fill_n(texel_at(buffer, 0, buffer.height - 1), buffer.width, pad);
}

} // namespace

int texture_side(int pixels)
{
    int side = 1;
    // Doubles until the image fits: 640 gives 1024, while 512 stays 512.
    while (side < pixels)
        side *= 2;
    return side;
}

texture_buffer allocate_texture(int image_width, int image_height)
{
    texture_buffer buffer;
    buffer.width = texture_side(image_width);
    buffer.height = texture_side(image_height);
    buffer.texels.reset(new (std::nothrow) std::uint8_t[static_cast<std::size_t>(buffer.width) * buffer.height * 4]);
    // The non-throwing new returns null on failure; zero sizes then match the missing texels,
    // which callers test for.
    if (!buffer.texels)
        buffer.width = buffer.height = 0;
    return buffer;
}

bool fill_texture(texture_buffer& buffer, const std::uint8_t* image, int image_width, int image_height,
                  const texel& pad, bool zero_transparent)
{
    if (!global_cmap)
        return false;
    // The added half keeps each pad byte intact if the float is later scaled by 255 and truncated:
    // 51 becomes 51.5 / 255 and comes back as 51, not 50.
    global_cmap->map_image_rgba(image, image_width, image_height, buffer.texels.get(), buffer.width, buffer.height,
                                (pad[0] + 0.5f) / 255.0f, (pad[1] + 0.5f) / 255.0f, (pad[2] + 0.5f) / 255.0f,
                                (pad[3] + 0.5f) / 255.0f, false,
                                zero_transparent);
    return true;
}

void reduce_texture(texture_buffer& buffer, const texel& pad)
{
    // Dropping the lower half of the rows leaves the stride unchanged, so no texels have to move.
    if (buffer.height > buffer.width) {
        buffer.height /= 2;
        pad_last_row(buffer, pad);
        return;
    }
    // The old stride is needed to find each source row. When 8 texels shrink to 4, row 1 moves
    // from texel 8 to texel 4.
    const int old_width = buffer.width;
    buffer.width /= 2;
    for (int y = 0; y < buffer.height; ++y) {
        const texel* from = reinterpret_cast<const texel*>(buffer.texels.get()) + static_cast<std::size_t>(y) * old_width;
        std::copy_n(from, buffer.width, texel_at(buffer, 0, y));  // rows move down, never over unread ones
        if (y > 0)
            *texel_at(buffer, buffer.width - 1, y) = pad;
    }
    // True for a buffer that was square: 1024 x 1024 becomes 512 x 1024 above and 512 x 512 here,
    // while 1024 x 512 stops at 512 x 512.
    if (buffer.height == 2 * buffer.width) {
        buffer.height /= 2;
        pad_last_row(buffer, pad);
    }
}
