// Text drawn by the bitmap fonts, read back from the back buffer: every string's pixels are its
// glyphs' bits, the raster position advances by the widths, and the caller's pixel store stays.
#include "gui_test_support.h"

#include "views/bitmap_font.h"

#include <wx/frame.h>
#include <wx/glcanvas.h>

#include <GL/gl.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

class bitmap_font_drawing : public testing::Test {
protected:
    static constexpr int width = 400, height = 80;

    void SetUp() override
    {
        // Attribute pairs and flags end at the 0; the 16 belongs to WX_GL_DEPTH_SIZE.
        const int attributes[] = {WX_GL_RGBA, WX_GL_DOUBLEBUFFER, WX_GL_DEPTH_SIZE, 16, 0};
        window = new wxFrame(nullptr, wxID_ANY, "fonts");
        canvas = new wxGLCanvas(window, wxID_ANY, attributes);
        window->SetClientSize(width, height);
        window->Show();
        // A context can be made current only on a window that is shown. If this assertion fails
        // the test body is skipped but TearDown still runs, with an empty context.
        ASSERT_TRUE(qv_test::wait_until_shown(canvas));
        context = std::make_unique<wxGLContext>(canvas);
        canvas->SetCurrent(*context);
        const wxSize client = canvas->GetClientSize();
        glViewport(0, 0, client.x, client.y);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        // One unit is one pixel and the origin is the bottom left corner, so raster positions and
        // the rows read back use the same coordinates. The real client size is used because the
        // window may not get the width it asked for.
        glOrtho(0, client.x, 0, client.y, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glDrawBuffer(GL_BACK);
        client_width = client.x;
    }
    void TearDown() override
    {
        // The context goes before its canvas. Destroy only schedules the frame's deletion, and the
        // flushed events let it take place before the next test.
        context.reset();
        window->Destroy();
        qv_test::flush_events();
    }

    // Draws the string at (x, baseline) in white on black and reads back the whole client area.
    std::vector<unsigned char> draw(unsigned int font, const std::string& text, int x, int baseline)
    {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        // The colour must be set before the raster position, because OpenGL latches the current
        // colour when the position is set and draws bitmaps in that one.
        glColor3f(1, 1, 1);
        glRasterPos2i(x, baseline);
        // Read as unsigned char, \xe9 is 233; as a negative char it would turn into a huge
        // unsigned number and draw as the question mark.
        for (unsigned char c : text)
            glutBitmapCharacter(font, c);
        std::vector<unsigned char> pixels(static_cast<std::size_t>(client_width) * height);
        glReadBuffer(GL_BACK);
        // Rows are packed without gaps to match the vector; the default alignment of 4 would pad a
        // width of 398 to 400 bytes and run past its end.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, client_width, height, GL_RED, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }

    wxFrame* window = nullptr;
    wxGLCanvas* canvas = nullptr;
    std::unique_ptr<wxGLContext> context;
    int client_width = width;
};

TEST_F(bitmap_font_drawing, a_string_in_each_font_shows_exactly_its_glyph_bits)
{
    // The tilde also ends the hex escape; a digit directly after \xe9 would be read as part of it.
    const std::string text = "Ag?\xe9~1";
    for (unsigned int font = 0; font < 7; ++font) {
        const int x0 = 10, baseline = 30;
        const std::vector<unsigned char> got = draw(font, text, x0, baseline);
        std::vector<unsigned char> want(got.size(), 0);
        int x = x0;
        for (unsigned char c : text) {
            const bitmap_glyph glyph = bitmap_glyph_for(font, c);
            const int stride = (glyph.width + 7) / 8;
            // Row 0 is the lowest, as in the pixels read back: with baseline 30 and y_origin 4 it
            // lands on window row 26. The highest bit of a byte is its leftmost pixel, so column 8
            // is mask 0x80 of the row's second byte.
            for (int row = 0; row < glyph.height; ++row)
                for (int column = 0; column < glyph.width; ++column)
                    if (glyph.bits[row * stride + column / 8] & (0x80 >> (column % 8)))
                        want[static_cast<std::size_t>(baseline - static_cast<int>(glyph.y_origin) + row) * client_width +
                             x + column] = 255;
            x += glyph.width;
        }
        // Mismatches are counted so that a wrong font gives one failure and not one for each
        // pixel.
        int mismatches = 0;
        for (std::size_t i = 0; i < got.size(); ++i)
            mismatches += got[i] != want[i];
        EXPECT_EQ(mismatches, 0) << "font " << font;
    }
}

TEST_F(bitmap_font_drawing, the_raster_position_advances_by_the_width_only)
{
    // Font 7 does not exist and falls back to font 4, whose space is 3 wide.
    for (auto [font, expected] : {std::pair{0u, 9}, std::pair{2u, 2}, std::pair{7u, 3}}) {
        glRasterPos2i(20, 20);
        glutBitmapCharacter(font, ' ');
        GLint position[4];
        glGetIntegerv(GL_CURRENT_RASTER_POSITION, position);
        EXPECT_EQ(position[0], 20 + expected) << font;
        EXPECT_EQ(position[1], 20) << font;
    }
}

TEST_F(bitmap_font_drawing, the_callers_pixel_store_is_kept)
{
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // Row length 17 and least significant bit first are not OpenGL's defaults, so drawing code
    // that put the defaults back, and not the caller's values, would fail here.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 17);
    glPixelStorei(GL_UNPACK_LSB_FIRST, GL_TRUE);
    glRasterPos2i(5, 5);
    glutBitmapCharacter(4, 'Q');
    GLint alignment = 0, row_length = 0, lsb_first = 0;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    glGetIntegerv(GL_UNPACK_ROW_LENGTH, &row_length);
    glGetIntegerv(GL_UNPACK_LSB_FIRST, &lsb_first);
    EXPECT_EQ(alignment, 4);
    EXPECT_EQ(row_length, 17);
    EXPECT_EQ(lsb_first, GL_TRUE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_LSB_FIRST, GL_FALSE);
}

} // namespace
