/*
 * Paints the colour key at the right of the window and, for a valid measurement, the profile plot
 * at the left, in immediate-mode OpenGL. draw_thickness_key reads the resources, has the layout
 * functions work out scale, ticks and label width, and hands these to the drawing helpers. Key and
 * plot both stand on row 20 and are u rows high, u being the window height less 40. The helpers
 * share the current GL colour, so the ink is set again after steps that draw in another colour.
 */
#include "views/thickness_key.h"

#include "resources/resource_record.h"
#include "surfaces/thickness_colour_table.h"
#include "thickness/imported_volume.h"
#include "thickness/thickness.h"
#include "views/background_colour.h"
#include "views/bitmap_font.h"
#include "views/overlay_drawing.h"
#include "views/thickness_key_layout.h"

#include <wx/glcanvas.h>
#include <wx/settings.h>

#include <algorithm>
#include <cmath>

namespace {

void set_entry_colour(long map, int entry)
{
    const thickness_rgb c = thickness_colour(map, std::uint8_t(entry));
    glColor3ub(c[0], c[1], c[2]);
}

void text_at(int x, int y, const wxString& text)
{
    // glRasterPos takes over the colour current at this moment, so the colour must be set before
    // the call; a position outside the view drops the whole text.
    glRasterPos2i(x, y);
    draw_bitmap_text(text);
}

void outline(int left, int right, int bottom, int top)
{
    glBegin(GL_LINE_LOOP);
    glVertex2i(left, bottom);
    glVertex2i(right, bottom);
    glVertex2i(right, top);
    glVertex2i(left, top);
    glEnd();
}

void filled_box(long map, int entry, int left, int right, int bottom, int top)
{
    set_entry_colour(map, entry);
    glBegin(GL_QUADS);
    glVertex2i(left, bottom);
    glVertex2i(right, bottom);
    glVertex2i(right, top);
    glVertex2i(left, top);
    glEnd();
}

// The colour bar and its three boxes at x = W - 30 .. W - 10, outlined in ink.
void draw_colour_key(int w, int u, long map)
{
    const int left = w - 30, right = w - 10;
    // Rows are in 330ths of the key: 0 to 15 is entry 0, 25 to 40 entry 1, 50 to 305 the bar and
    // 315 to 330 entry 255. Multiplying before the integer division keeps precision: 50 at u = 500
    // gives 75, plus 20.
    const auto row = [u](int numerator) { return u * numerator / 330 + 20; };
    glBegin(GL_QUAD_STRIP);
    set_entry_colour(map, 2);
    glVertex2i(left, row(50));
    glVertex2i(right, row(50));
    for (int k = 2; k <= 254; ++k) {
        set_entry_colour(map, k);
        // Entry k sits at unit k + 49, so entry 2 is at 51 and entry 254 at 303; the vertex pairs
        // before and after the loop extend the end colours to 50 and 305.
        const int y = (u * 51 + (k - 2) * u) / 330 + 20;
        glVertex2i(left, y);
        glVertex2i(right, y);
    }
    set_entry_colour(map, 254);
    glVertex2i(left, row(305));
    glVertex2i(right, row(305));
    glEnd();
    filled_box(map, 0, left, right, 20, row(15));
    filled_box(map, 1, left, right, row(25), row(40));
    filled_box(map, 255, left, right, row(315), u + 20);
}

void draw_key_outlines(int w, int u)
{
    // These edges repeat those of draw_colour_key and must change with them. The outlines are a
    // separate pass because the fills leave their own colour behind.
    const auto row = [u](int numerator) { return u * numerator / 330 + 20; };
    outline(w - 30, w - 10, row(50), row(305));
    outline(w - 30, w - 10, 20, row(15));
    outline(w - 30, w - 10, row(25), row(40));
    outline(w - 30, w - 10, row(315), u + 20);
}

void draw_key_labels(int w, int u, const thickness_key_scale& scale, const thickness_key_ticks& ticks)
{
    const int x = w - ticks.label_width - 30;
    text_at(x, 5, "Surface Key");
    text_at(x, u * 5 / 330 + 20, "N/A");
    text_at(x, u * 30 / 330 + 20, thickness_key_bound(scale.lower, scale.unit, false));
    text_at(x, u * 320 / 330 + 20, thickness_key_bound(scale.lower + scale.span, scale.unit, true));
    for (double v : ticks.values) {
        const int r = thickness_key_row(v, scale, u);
        text_at(x, r + 18, wxString::Format(ticks.format, v, scale.unit));
        glBegin(GL_LINES);
        glVertex2i(w - 30, r + 20);
        glVertex2i(w - 10, r + 20);
        glEnd();
    }
}

void draw_separator(int x, int h)
{
    const wxColour light = wxSystemSettings::GetColour(wxSYS_COLOUR_3DLIGHT);
    glColor3ub(light.Red(), light.Green(), light.Blue());
    glBegin(GL_QUADS);
    glVertex2i(x, 0);
    glVertex2i(x + 4, 0);
    glVertex2i(x + 4, h);
    glVertex2i(x, h);
    glEnd();
}

void strip(const std::vector<plot_point>& points)
{
    glBegin(GL_LINE_STRIP);
    for (const plot_point& p : points)
        glVertex2d(p.x, p.y);
    glEnd();
}

struct plot_frame {
    int left = 0, width = 0, height = 0;
    double centre = 1024, window = 2048;
    // The window centre lands at 127/256 of the height: with the defaults and height 512, value
    // 1024 maps to 254 + 20 = 274, and value 8 to the bottom row, 20.
    double y(double v) const { return ((v - centre) * 256 / window + 127) * height / 256 + 20; }
};

void draw_step_model(const thickness& t, const plot_frame& f)
{
    // A length of 0 would divide by zero in x().
    const double length = t.line_length > 0 ? t.line_length : 1;
    const auto x = [&](double along) { return f.left + f.width * along / length; };
    const thickness_positions& at = t.positions;
    const thickness_densities& d = t.density;
    // The line starts half a plot width before the axis and ends half a width past its end. The
    // caller's scissor box cuts off the surplus, so the outermost levels run to the plot's
    // borders.
    const double start = f.left - f.width / 2;
    std::vector<plot_point> line;
    double next_x = start;
    if (t.outer_layer) {
        line.push_back({start, f.y(d.outer_layer_background)});
        line.push_back({x(at.outer_first), f.y(d.outer_layer_background)});
        line.push_back({x(at.outer_first), f.y(d.outer_layer)});
        line.push_back({x(at.outer_second), f.y(d.outer_layer)});
        next_x = x(at.outer_second);
    }
    line.push_back({next_x, f.y(d.outer)});
    line.push_back({x(at.first_edge), f.y(d.outer)});
    line.push_back({x(at.first_edge), f.y(d.cortical)});
    line.push_back({x(at.second_edge), f.y(d.cortical)});
    // An extended edge beyond the second one turns this step into a slope; otherwise max() keeps
    // it vertical.
    line.push_back({x(std::max(at.second_edge, at.extended_second_edge)), f.y(d.inner)});
    if (t.inner_layer) {
        line.push_back({x(at.inner_first), f.y(d.inner)});
        line.push_back({x(at.inner_first), f.y(d.inner_layer)});
        line.push_back({x(at.inner_second), f.y(d.inner_layer)});
        line.push_back({x(at.inner_second), f.y(d.inner_layer_background)});
    }
    line.push_back({double(f.left + (3 * f.width) / 2), line.back().y});
    strip(line);
}

void draw_profile_plot(const thickness& t, int w, int u, int font_size, int label_width)
{
    plot_frame f;
    f.left = 3 * font_size + 10;
    const int right = w - 3 * font_size - label_width;
    f.width = right - 65;
    f.height = u;
    f.centre = res->dicom_win_centre->read();
    f.window = res->dicom_win_width->read();
    glBegin(GL_LINE_STRIP);
    glVertex2i(f.left, u + 20);
    glVertex2i(f.left, 20);
    glVertex2i(f.left + f.width, 20);
    glEnd();
    // The inverse of plot_frame::y at row 20: centre 1024 and window 2048 give 8.
    text_at(10, 15, wxString::Format("%i", int(f.centre - f.window * 127 / 256 + 0.5)));
    text_at(10, u / 2 + 15, "HU");
    text_at(10, u + 15, wxString::Format("%i", int(f.window * 128 / 256 + f.centre + 0.5)));
    text_at(f.left, 5, "0");
    text_at(f.left + f.width / 2, 5, "mm");
    text_at(right - 45, 5, wxString::Format("%.2f", t.line_length * 10));

    glEnable(GL_SCISSOR_TEST);
    // right - 64 is the plot width plus one, to include the last column. glScissor refuses a
    // negative width, so a very narrow window gets 0 and shows no curves.
    glScissor(f.left, 20, std::max(0, right - 64), u + 1);
    // Brings the padding value to the scale of the profile samples; samples at or below it break
    // the curve.
    const double gap = res->dicom_hum->read() * imported_volume().padding_value + res->dicom_hub->read();
    const auto height = [&f](double v) { return f.y(v); };
    if (res->thickness_disp_data->read()) {
        glColor3f(0, 1, 1);
        for (const auto& run : profile_runs(t.profile, t.profile, gap, f.left, f.width, height))
            strip(run);
    }
    if (t.fit_ok && res->thickness_disp_func->read()) {
        glColor3f(1, 0, 0);
        // A fit whose thickness error was not estimated is drawn dashed.
        const bool dashed = t.error.thickness == 1e10;
        if (dashed) {
            glEnable(GL_LINE_STIPPLE);
            glLineStipple(1, 0x0F0F);
        }
        // The gaps come from the measured profile, not from the model, so both curves break at the
        // same places.
        for (const auto& run : profile_runs(t.model, t.profile, gap, f.left, f.width, height))
            strip(run);
        glDisable(GL_LINE_STIPPLE);
    }
    if (t.fit_ok && res->thickness_disp_step->read() && t.profile.size() >= 2) {
        glColor3f(1, 0, 0);
        draw_step_model(t, f);
    }
    glDisable(GL_SCISSOR_TEST);
}

} // namespace

void draw_thickness_key(int width, int height)
{
    const int u = height - 40;
    const long map = res->thickness_disp_col->read();
    const thickness_key_scale scale =
        thickness_key_scale_of(res->thickness_disp_map->read(), res->thickness_scale_humm->read(),
                               res->thickness_scale_hu->read(), res->thickness_zero_hu->read(),
                               res->thickness_scale_mm->read());
    const long font = res->glut_font->read();
    const int font_size = gl_font_sizes[std::size_t(font >= 0 && font < 7 ? font : 4)];
    const thickness_key_ticks ticks = thickness_key_ticks_of(scale, font_size);
    const rgb8 background = background_colour();
    // Black ink needs all three channels above 220: a background of 255, 255, 200 still gets
    // white.
    const bool light = background.red > 220 && background.green > 220 && background.blue > 220;
    const auto ink = [light] { light ? glColor3f(0, 0, 0) : glColor3f(1, 1, 1); };

    // With texturing on, the bound texture would alter the plain colours.
    glDisable(GL_TEXTURE_2D);
    draw_colour_key(width, u, map);
    ink();
    draw_key_outlines(width, u);
    draw_key_labels(width, u, scale, ticks);
    draw_separator(width - ticks.label_width - 40, height);
    const thickness* measurement = res->thickness->read();
    if (measurement && measurement->valid) {
        ink();
        draw_profile_plot(*measurement, width, u, font_size, ticks.label_width);
    }
}
