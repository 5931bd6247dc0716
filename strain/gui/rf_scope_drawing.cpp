/*
 * Draws the RF scope with immediate-mode OpenGL, so a context must be current. The layout is
 * planned first, then a frame is chosen and its RF data turned into traces, which are drawn before
 * the ticks and their text so that these lie on top. Colour is OpenGL state shared by these steps:
 * each sets its own before drawing.
 */
#include "strain/gui/rf_scope_drawing.h"

#include "acquisition/vid_stat.h"
#include "resources/dynabuf.h"
#include "resources/resource_record.h"
#include "strain/rf_scope.h"
#include "views/background_colour.h"
#include "views/bitmap_font.h"

#include <GL/gl.h>

#include <string>
#include <vector>

namespace {

// The live capture's frame, or the current recorded one; false when live without a capture.
bool choose_frame(image_handle& held_frame)
{
    if (res->toggle_live->read()) {
        const vid_stat_t* capture = res->video_capture_event->read();
        if (!capture || !capture->frame)
            return false;
        held_frame = capture->frame;
        return true;
    }
    const long current = res->buf_current_frame->read();
    // An index out of range leaves held_frame as the caller passed it, and drawing still goes on
    // with that handle, or with null data of size 0 if it is empty.
    if (frame_buffer && current >= 0 && current < res->buf_frames->read())
        held_frame = frame_buffer->imagecp(static_cast<std::int32_t>(current));
    return true;
}

void draw_text(const std::string& text)
{
    // The raster position takes on the current colour here, so callers must set the colour before
    // calling.
    glRasterPos2i(5, 4);
    const auto font = static_cast<unsigned int>(res->glut_font->read());
    for (char c : text)
        glutBitmapCharacter(font, static_cast<unsigned char>(c));
}

void draw_traces(const std::vector<rf_utility::scope_trace>& traces)
{
    glColor3f(0.0f, 1.0f, 0.0f);
    for (const rf_utility::scope_trace& trace : traces) {
        glBegin(GL_LINE_STRIP);
        for (const rf_utility::scope_point& p : trace)
            glVertex2d(p.x, p.y);
        glEnd();
    }
}

void draw_ticks(const rf_utility::scope_ticks& ticks, const rf_utility::rf_scope_layout& layout)
{
    const rgb8 background = background_colour();
    // Black only when all three channels exceed 220, otherwise white: 221, 221, 221 gives black,
    // 220, 255, 255 gives white.
    const float grey = background.red > 220 && background.green > 220 && background.blue > 220 ? 0.0f : 1.0f;
    glColor3f(grey, grey, grey);
    // The pattern 0x5555 lights every other pixel.
    glLineStipple(1, 0x5555);
    glEnable(GL_LINE_STIPPLE);
    glBegin(GL_LINES);
    for (double y : ticks.horizontal) {
        glVertex2d(5, y);
        glVertex2d(layout.width + 5, y);
    }
    for (double x : ticks.vertical) {
        glVertex2d(x, 16);
        glVertex2d(x, layout.height + 16);
    }
    glEnd();
    // Stippling is global state; left on, it would also break up the traces of the next draw.
    glDisable(GL_LINE_STIPPLE);
    draw_text(ticks.text);
}

}  // namespace

void draw_rf_scope(int client_width, int client_height, image_handle& held_frame)
{
    const rf_utility::rf_scope_settings settings = rf_utility::current_rf_scope_settings();
    rf_utility::rf_scope_layout layout;
    // The margins are 5 on each side, 16 at the low end of y for the text and 5 at the high end,
    // so a 410 by 321 client area offers 400 by 300. Planning comes first, so held_frame is
    // untouched when it fails.
    if (!rf_utility::plan_rf_scope(settings, client_width - 10, client_height - 21, layout) ||
        !choose_frame(held_frame))
        return;
    std::vector<rf_utility::scope_trace> traces;
    const auto result = rf_utility::rf_scope_traces(held_frame ? held_frame.rf() : nullptr,
                                                    held_frame ? held_frame.rf_size() : 0, settings, layout, traces);
    if (result == rf_utility::scope_traces_result::raw_of_pairs) {
        glColor3f(1.0f, 0.0f, 0.0f);
        draw_text(rf_utility::raw_of_pairs_message);
        return;
    }
    draw_traces(traces);
    const rf_utility::scope_ticks ticks = rf_utility::rf_scope_ticks(settings, layout);
    if (!ticks.text.empty())
        draw_ticks(ticks, layout);
}
