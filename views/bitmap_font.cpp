/*
 * Draws one character from static font tables with glBitmap. bitmap_glyph_for settles the
 * fallbacks and finds the glyph, and glutBitmapCharacter wraps the drawing in a push and pop of
 * the pixel-store state.
 */
#include "views/bitmap_font.h"

#include "views/bitmap_font_tables.h"
#include "views/gl_pixel_store.h"

#include <wx/log.h>

#include <GL/gl.h>

namespace {

constexpr unsigned int fallback_font = 4;
constexpr unsigned int fallback_character = '?';

} // namespace

bitmap_glyph bitmap_glyph_for(unsigned int font, unsigned int character)
{
    if (font >= bitmap_font_tables.size()) {
        wxLogDebug("Unknown font in glutBitmapCharacter");
        font = fallback_font;
    }
    if (character < 1 || character > 255) {
        wxLogDebug("Unknown character in glutBitmapCharacter");
        character = fallback_character;
    }
    const bitmap_font_table& table = bitmap_font_tables[font];
    const unsigned char* glyph = table.glyph(static_cast<int>(character));
    // The first byte of a glyph is its width and the bitmap follows; bits points into the table,
    // so the caller must not free it.
    return {glyph[0], table.height, table.x_origin, table.y_origin, glyph + 1};
}

void glutBitmapCharacter(unsigned int font, unsigned int character)
{
    const bitmap_glyph glyph = bitmap_glyph_for(font, character);
    // Must be matched by the pop below, or the caller's unpack settings would be lost.
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    set_plain_unpack_store();
    glBitmap(glyph.width, glyph.height, glyph.x_origin, glyph.y_origin, static_cast<float>(glyph.width), 0.0f,
             glyph.bits);
    glPopClientAttrib();
}
