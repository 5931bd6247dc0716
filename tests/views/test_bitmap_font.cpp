// The bitmap fonts' metrics, advances and fallbacks, from the tables alone.
#include "views/bitmap_font.h"
#include "views/bitmap_font_tables.h"

#include <gtest/gtest.h>

namespace {

// Expected values for one font, taken from its space glyph; a nonzero fixed_width also marks the
// font as one whose low codes hold line drawing.
struct font_metrics {
    unsigned int font;
    int height;
    float y_origin;
    int space_width;
    int fixed_width;  // 0: proportional
};

constexpr font_metrics metrics[] = {
    {0, 16, 4, 9, 9}, {1, 14, 3, 8, 8}, {2, 14, 4, 2, 0}, {3, 29, 7, 6, 0},
    {4, 14, 3, 3, 0}, {5, 16, 4, 4, 0}, {6, 23, 5, 5, 0},
};

TEST(bitmap_font, heights_origins_and_space_widths)
{
    for (const auto& m : metrics) {
        const bitmap_glyph space = bitmap_glyph_for(m.font, ' ');
        EXPECT_EQ(space.height, m.height) << m.font;
        EXPECT_FLOAT_EQ(space.y_origin, m.y_origin) << m.font;
        EXPECT_FLOAT_EQ(space.x_origin, 0.0f) << m.font;
        EXPECT_EQ(space.width, m.space_width) << m.font;
    }
}

// The loop starts at 1 because character 0 has no glyph of its own and falls back to the question
// mark.
TEST(bitmap_font, every_glyph_of_the_fixed_fonts_advances_by_the_cell_width)
{
    for (const auto& m : metrics)
        if (m.fixed_width)
            for (unsigned int c = 1; c < 256; ++c)
                ASSERT_EQ(bitmap_glyph_for(m.font, c).width, m.fixed_width) << m.font << " " << c;
}

// A glyph is one width byte followed by its rows, each rounded up to whole bytes. Width 9 at
// height 16 needs 2 bytes a row, so 1 + 16 * 2 = 33 bytes. The 255 glyphs need 256 offsets, as
// each size is the distance to the next offset.
TEST(bitmap_font, each_glyph_holds_exactly_its_rows_of_whole_bytes)
{
    for (unsigned int f = 0; f < bitmap_font_tables.size(); ++f) {
        const bitmap_font_table& table = bitmap_font_tables[f];
        for (int c = 0; c < 255; ++c) {
            const int width = table.glyph(c)[0];
            ASSERT_EQ(table.offsets[c + 1] - table.offsets[c], 1u + table.height * ((width + 7) / 8)) << f << " " << c;
        }
    }
}

// Tests whole bytes, so a set bit in the padding at the end of a row would count as ink too.
bool blank(const bitmap_glyph& glyph)
{
    for (int i = 0; i < glyph.height * ((glyph.width + 7) / 8); ++i)
        if (glyph.bits[i])
            return false;
    return true;
}

TEST(bitmap_font, control_codes_hold_line_drawing_in_the_fixed_fonts_only)
{
    for (const auto& m : metrics) {
        const bitmap_glyph diamond = bitmap_glyph_for(m.font, 1);
        EXPECT_EQ(blank(diamond), m.fixed_width == 0) << m.font;
        // In a proportional font a control code is blank but still advances, by as much as a
        // space.
        if (!m.fixed_width)
            EXPECT_EQ(diamond.width, m.space_width) << m.font;
        EXPECT_TRUE(blank(bitmap_glyph_for(m.font, 127))) << m.font;
        EXPECT_TRUE(blank(bitmap_glyph_for(m.font, 159))) << m.font;
        EXPECT_FALSE(blank(bitmap_glyph_for(m.font, 'A'))) << m.font;
        EXPECT_FALSE(blank(bitmap_glyph_for(m.font, 0xE9))) << m.font;  // e acute
    }
}

TEST(bitmap_font, unknown_fonts_draw_as_helvetica_10_and_unknown_characters_as_a_question_mark)
{
    const bitmap_glyph helvetica = bitmap_glyph_for(4, 'x');
    // Fonts 0 to 6 exist, so 7 is the first number past the end; -1 becomes the largest unsigned
    // value and must not pass as a small index.
    for (unsigned int font : {7u, static_cast<unsigned int>(-1), 1000u})
        EXPECT_EQ(bitmap_glyph_for(font, 'x').bits, helvetica.bits) << font;
    const bitmap_glyph question = bitmap_glyph_for(0, '?');
    for (unsigned int character : {0u, 256u, static_cast<unsigned int>(-1)})
        EXPECT_EQ(bitmap_glyph_for(0, character).bits, question.bits) << character;
    // 255 is the last character with its own glyph, the neighbour of 256, which falls back.
    EXPECT_NE(bitmap_glyph_for(0, 255).bits, question.bits);
    EXPECT_FALSE(blank(bitmap_glyph_for(0, 255)));
}

TEST(bitmap_font, proportional_fonts_have_their_own_advances)
{
    EXPECT_GT(bitmap_glyph_for(3, 'W').width, bitmap_glyph_for(3, 'i').width);
    EXPECT_GT(bitmap_glyph_for(6, 'M').width, bitmap_glyph_for(4, 'M').width);
    // The size 24 is not the cell height, which the metrics above give as 29 for the same font.
    EXPECT_EQ(gl_font_sizes[3], 24);
}

} // namespace
