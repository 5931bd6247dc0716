#pragma once
// Text in the OpenGL views: one character of one of the seven bitmap fonts at the current
// raster position, which then moves on by the character's width.
#include <array>

// Nominal sizes in pixels of fonts 0 to 6, the number in each font's name.
inline constexpr std::array<int, 7> gl_font_sizes = {15, 13, 10, 24, 10, 12, 18};

// An unknown font draws as font 4 (Helvetica 10), a character outside 1-255 as '?'. The
// caller's pixel-store settings are kept.
void glutBitmapCharacter(unsigned int font, unsigned int character);

// The glyph drawn for a font and character after those fallbacks: its width, the font's
// rows and origin, and the bitmap.
struct bitmap_glyph {
    int width = 0;
    int height = 0;
    float x_origin = 0.0f, y_origin = 0.0f;
    const unsigned char* bits = nullptr;
};
bitmap_glyph bitmap_glyph_for(unsigned int font, unsigned int character);
