// The outline view's texture buffers: power-of-two sizes, the colour-mapped fill with its pad
// and transparency, and the one reduction tried when the GL refuses a size.
#include "outline/texture_layout.h"
#include "tests/views/views_test_support.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(texture_side, is_the_smallest_power_of_two_not_below_the_image_side)
{
    // The cases surround the powers of two: 512 stays, 513 doubles to 1024. Zero pixels still give
    // a side of 1.
    const std::pair<int, int> cases[] = {{0, 1}, {1, 1}, {2, 2}, {3, 4}, {512, 512}, {513, 1024}, {576, 1024},
                                         {768, 1024}};
    for (auto [pixels, side] : cases)
        EXPECT_EQ(texture_side(pixels), side) << pixels;
    // Each side is rounded on its own, so a buffer need not be square.
    const texture_buffer frame = allocate_texture(768, 576);
    EXPECT_EQ(frame.width, 1024);
    EXPECT_EQ(frame.height, 1024);
    const texture_buffer thin = allocate_texture(1, 300);
    EXPECT_EQ(thin.width, 1);
    EXPECT_EQ(thin.height, 512);
}

// Reads one texel back as its four bytes, with alpha last. The caller must keep x and y inside the
// buffer, as nothing is checked here.
texel texel_of(const texture_buffer& buffer, int x, int y)
{
    // The row stride is the buffer's width, not the image's, since the padded buffer may be wider.
    // The cast widens the product before it can overflow an int.
    const std::uint8_t* p = buffer.texels.get() + (static_cast<std::size_t>(y) * buffer.width + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

// The view maps textures through the program's colour map.
class texture_fill_test : public colour_map_test {
protected:
    // The fill looks colours up through this global, so it must be set before a test body runs.
    texture_fill_test() { global_cmap = cmap; }
    // This runs before the base fixture is torn down, so the global does not outlast the map. The
    // test without a colour map also depends on finding it null.
    ~texture_fill_test() override { global_cmap = nullptr; }
};

TEST_F(texture_fill_test, the_image_fills_the_lower_left_corner_and_the_pad_the_rest)
{
    // 3 x 2 pixels, row 0 (the probe face) first: 0 is a hole in data with holes.
    const std::uint8_t image[] = {0, 100, 200, 50, 255, 10};
    // Both alphas follow the transparency flag: holes and pad are opaque without it and fully
    // transparent with it, whichever pad colour is used.
    const struct {
        const char* name;
        texel pad;
        bool zero_transparent;
        std::uint8_t hole_alpha, pad_alpha;
    } cases[] = {{"frame", frame_pad_texel, false, 255, 255},
                 {"frame with holes", frame_pad_texel, true, 0, 0},
                 {"reslice", reslice_pad_texel, true, 0, 0}};
    for (const auto& c : cases) {
        texture_buffer buffer = allocate_texture(3, 2);
        // Three columns round up to four, which leaves column 3 as the pad that is examined below.
        // The two rows need no padding.
        ASSERT_EQ(buffer.width, 4);
        ASSERT_TRUE(fill_texture(buffer, image, 3, 2, c.pad, c.zero_transparent));
        // The expected colour comes from the map itself, so the test holds for whatever colours
        // the map contains.
        const texel grey100{global_cmap->red_byte(100), global_cmap->green_byte(100), global_cmap->blue_byte(100), 255};
        // Image row 0 is 0, 100, 200. With a flip, buffer row 0 would start 50, 255 and this texel
        // would show entry 255.
        EXPECT_EQ(texel_of(buffer, 1, 0), grey100) << c.name << ": no vertical flip";
        EXPECT_EQ(texel_of(buffer, 0, 0)[3], c.hole_alpha) << c.name;
        // Pixel value 50 is no hole, so it stays opaque even when zeros are transparent.
        EXPECT_EQ(texel_of(buffer, 0, 1)[3], 255) << c.name;
        const texel right = texel_of(buffer, 3, 1);
        // The alpha is replaced by 255 before comparing, because the fill may have cleared it; the
        // next check covers the alpha on its own.
        EXPECT_EQ((texel{right[0], right[1], right[2], 255}), c.pad) << c.name;
        EXPECT_EQ(right[3], c.pad_alpha) << c.name;
    }
}

TEST(fill_texture, without_a_colour_map_leaves_the_texture_unmade)
{
    const std::uint8_t image[] = {1, 2};
    texture_buffer buffer = allocate_texture(2, 1);
    // The global map is null here, and the fill reports that by its return value.
    EXPECT_FALSE(fill_texture(buffer, image, 2, 1, frame_pad_texel, false));
}

// A buffer whose every texel holds its own column and row.
texture_buffer numbered(int width, int height)
{
    // The buffer is filled by hand at the exact size asked for, so these tests do not depend on
    // the power-of-two rounding or on a colour map.
    texture_buffer buffer;
    buffer.width = width;
    buffer.height = height;
    buffer.texels.reset(new std::uint8_t[static_cast<std::size_t>(width) * height * 4]);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = buffer.texels.get() + (static_cast<std::size_t>(y) * width + x) * 4;
            // Columns and rows go beyond 255, so each takes two bytes, low byte first: column 1023
            // is stored as 255, 3.
            p[0] = static_cast<std::uint8_t>(x & 255);
            p[1] = static_cast<std::uint8_t>(x >> 8);
            p[2] = static_cast<std::uint8_t>(y & 255);
            p[3] = static_cast<std::uint8_t>(y >> 8);
        }
    return buffer;
}

// The texel that a numbered buffer holds at x, y. It must use the same byte order as the filling
// loop.
texel number(int x, int y)
{
    return {static_cast<std::uint8_t>(x & 255), static_cast<std::uint8_t>(x >> 8), static_cast<std::uint8_t>(y & 255),
            static_cast<std::uint8_t>(y >> 8)};
}

TEST(reduce_texture, a_wide_texture_drops_the_right_half_of_each_row)
{
    // Just the longer side is halved: 2048 x 1024 becomes 1024 x 1024.
    texture_buffer buffer = numbered(2048, 1024);
    reduce_texture(buffer, frame_pad_texel);
    ASSERT_EQ(buffer.width, 1024);
    ASSERT_EQ(buffer.height, 1024);
    // These texels must keep the numbers of their old places, which shows that rows were moved up
    // to the new stride. Row 0 keeps its last texel, 1023, while the later rows end in the pad.
    for (auto [x, y] : {std::pair{0, 0}, std::pair{1022, 0}, std::pair{1023, 0}, std::pair{5, 1}, std::pair{1022, 700},
                        std::pair{0, 1023}})
        EXPECT_EQ(texel_of(buffer, x, y), number(x, y)) << x << ", " << y;
    for (int y : {1, 2, 512, 1023})
        EXPECT_EQ(texel_of(buffer, 1023, y), frame_pad_texel) << "last texel of row " << y;
}

TEST(reduce_texture, tall_and_square_textures)
{
    // A side is halved when it is at least as long as the other, so a square loses half of both.
    // The last row becomes pad exactly where the height was halved.
    const struct {
        int width, height;
        int reduced_width, reduced_height;
        bool last_row_padded;
    } cases[] = {{256, 1024, 256, 512, true}, {1024, 1024, 512, 512, true}, {1024, 512, 512, 512, false},
                 {1, 2, 1, 1, true}};
    for (const auto& c : cases) {
        texture_buffer buffer = numbered(c.width, c.height);
        reduce_texture(buffer, reslice_pad_texel);
        EXPECT_EQ(buffer.width, c.reduced_width) << c.width << " x " << c.height;
        EXPECT_EQ(buffer.height, c.reduced_height) << c.width << " x " << c.height;
        // The 1 x 2 buffer shrinks to a single texel, which is also the last row and therefore
        // pad, so no image row is left to compare.
        if (buffer.height > 1) {
            EXPECT_EQ(texel_of(buffer, 0, 0), number(0, 0)) << "the image's first row stays";
        }
        EXPECT_EQ(texel_of(buffer, 0, buffer.height - 1) == reslice_pad_texel, c.last_row_padded)
            << c.width << " x " << c.height;
    }
}

} // namespace
