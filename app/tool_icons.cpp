/*
 * Draws the toolbar images, the program icon and the tool cursors in code instead of loading
 * picture files. Toolbar images and the icon go through icon_canvas, which maps a 24-unit square
 * to the wanted pixel size: the drawing code sets pens and brushes, adds shapes from back to
 * front, and finish() hands over the image. For the toolbar a slot number picks the drawing
 * function. Cursors take another path: they are painted with a wxDC on a fixed 24 by 24 bitmap,
 * made transparent through a mask colour and given a hot spot by slot.
 */
#include "app/tool_icons.h"

#include "app/main_frame.h"

#include <wx/dcmemory.h>
#include <wx/graphics.h>

#include <array>
#include <cmath>
#include <memory>

namespace {

// A square transparent canvas on which shapes are drawn in a 24-unit coordinate system.
class icon_canvas {
public:
    explicit icon_canvas(int size) : image(size, size)
    {
        // InitAlpha makes the image opaque, so the alpha values are then set to 0; pixels that no
        // shape touches stay transparent.
        image.InitAlpha();
        std::fill_n(image.GetAlpha(), size * size, 0);
        gc.reset(wxGraphicsContext::Create(image));
        // The divisor is a double: size 16 gives about 0.67, where whole numbers would give 0. Pen
        // widths scale too, so a width of 1.5 is 3 pixels at size 48.
        const double scale = size / 24.0;
        gc->Scale(scale, scale);
        gc->SetAntialiasMode(wxANTIALIAS_DEFAULT);
    }
    // To be called once, after the last shape: with the context gone, further drawing calls would
    // use a null pointer.
    wxImage finish()
    {
        gc.reset();  // flushes the drawing into the image
        return image;
    }
    void pen(const wxColour& colour, double width) { gc->SetPen(gc->CreatePen(wxGraphicsPenInfo(colour).Width(width))); }
    void no_pen() { gc->SetPen(*wxTRANSPARENT_PEN); }
    void brush(const wxColour& colour) { gc->SetBrush(wxBrush(colour)); }
    void no_brush() { gc->SetBrush(*wxTRANSPARENT_BRUSH); }
    void circle(double x, double y, double r) { gc->DrawEllipse(x - r, y - r, 2 * r, 2 * r); }
    void rect(double x, double y, double w, double h) { gc->DrawRectangle(x, y, w, h); }
    void rounded(double x, double y, double w, double h, double r) { gc->DrawRoundedRectangle(x, y, w, h, r); }
    void line(double x0, double y0, double x1, double y1) { gc->StrokeLine(x0, y0, x1, y1); }
    // Joins the points in order and closes the outline, so the first point need not be repeated;
    // the current brush fills it and the current pen edges it.
    void polygon(std::initializer_list<wxPoint2DDouble> points)
    {
        wxGraphicsPath path = gc->CreatePath();
        bool first = true;
        for (const auto& p : points) {
            if (first)
                path.MoveToPoint(p);
            else
                path.AddLineToPoint(p);
            first = false;
        }
        path.CloseSubpath();
        gc->DrawPath(path);
    }

private:
    // Declared before the context that draws into it, so it is constructed first and destroyed
    // last.
    wxImage image;
    std::unique_ptr<wxGraphicsContext> gc;
};

const wxColour ink(40, 40, 40);
const wxColour grey(150, 150, 150);
const wxColour red(210, 40, 40);
const wxColour green(40, 160, 60);
const wxColour blue(40, 90, 200);
const wxColour orange(230, 140, 30);

void draw_live(icon_canvas& c)
{
    c.pen(ink, 1.5);
    c.brush(wxColour(230, 230, 230));
    c.rounded(2, 6, 16, 12, 2);
    c.brush(green);
    c.polygon({{18, 9}, {23, 6}, {23, 18}, {18, 15}});
    c.circle(10, 12, 3);
}
void draw_record(icon_canvas& c)
{
    c.pen(ink, 1);
    c.brush(red);
    c.circle(12, 12, 8);
}
void draw_clear(icon_canvas& c)
{
    c.pen(ink, 1.2);
    c.brush(wxColour(220, 220, 220));
    c.polygon({{6, 7}, {18, 7}, {17, 21}, {7, 21}});
    c.rect(4, 4, 16, 3);
    c.pen(red, 2.5);
    c.line(9, 11, 15, 18);
    c.line(15, 11, 9, 18);
}
void draw_play(icon_canvas& c)
{
    c.pen(ink, 1);
    c.brush(green);
    c.polygon({{6, 4}, {20, 12}, {6, 20}});
}
void draw_pause(icon_canvas& c)
{
    c.pen(ink, 1);
    c.brush(orange);
    c.rect(6, 4, 4, 16);
    c.rect(14, 4, 4, 16);
}
void draw_drag(icon_canvas& c)
{
    c.pen(ink, 1.5);
    c.brush(ink);
    c.line(12, 3, 12, 21);
    c.line(3, 12, 21, 12);
    c.polygon({{12, 1}, {9, 5}, {15, 5}});
    c.polygon({{12, 23}, {9, 19}, {15, 19}});
    c.polygon({{1, 12}, {5, 9}, {5, 15}});
    c.polygon({{23, 12}, {19, 9}, {19, 15}});
}
void draw_select(icon_canvas& c)
{
    c.pen(blue, 1.5);
    c.no_brush();
    // Four dashes on each side of the box, 2 units long: the top ones start at x = 3, 8, 13 and
    // 18, the left ones at y = 4, 8, 12 and 16.
    for (int i = 0; i < 4; ++i) {
        c.line(3 + 5 * i, 4, 5 + 5 * i, 4);
        c.line(3 + 5 * i, 20, 5 + 5 * i, 20);
        c.line(3, 4 + 4 * i, 3, 6 + 4 * i);
        c.line(21, 4 + 4 * i, 21, 6 + 4 * i);
    }
}
void draw_mark(icon_canvas& c)
{
    c.pen(red, 2.5);
    c.line(12, 3, 12, 21);
    c.line(3, 12, 21, 12);
    c.no_brush();
    c.pen(red, 1.5);
    c.circle(12, 12, 5);
}
void draw_draw(icon_canvas& c)
{
    c.pen(ink, 1);
    c.brush(orange);
    c.polygon({{17, 2}, {22, 7}, {9, 20}, {4, 15}});
    c.brush(ink);
    c.polygon({{4, 15}, {9, 20}, {2, 22}});
}
void draw_measure(icon_canvas& c)
{
    c.pen(ink, 1);
    c.brush(wxColour(240, 220, 120));
    c.polygon({{2, 16}, {16, 2}, {22, 8}, {8, 22}});
    for (int i = 0; i < 5; ++i) {
        // Stepping x up and y down by 3 keeps x + y = 18, the line of the ruler's upper left edge;
        // the first tick runs from (5, 13) to (7, 15).
        const double x = 5 + 3 * i, y = 13 - 3 * i;
        c.line(x, y, x + 2, y + 2);
    }
}
void draw_erase(icon_canvas& c)
{
    c.pen(ink, 1);
    c.brush(wxColour(240, 150, 170));
    c.polygon({{3, 15}, {13, 5}, {21, 13}, {11, 23}});
    c.brush(wxColour(200, 200, 230));
    c.polygon({{3, 15}, {7, 11}, {15, 19}, {11, 23}});
}
void draw_drag_zoom(icon_canvas& c)
{
    c.pen(ink, 2);
    c.brush(wxColour(200, 230, 250));
    c.circle(10, 10, 7);
    c.pen(ink, 3.5);
    c.line(15, 15, 22, 22);
    c.pen(ink, 1.5);
    c.line(7, 10, 13, 10);
    c.line(10, 7, 10, 13);
}
void draw_spare(icon_canvas& c)
{
    c.pen(grey, 1);
    c.brush(wxColour(225, 225, 225));
    c.rounded(4, 4, 16, 16, 3);
}
void draw_lock_zoom(icon_canvas& c)
{
    c.pen(ink, 2);
    c.no_brush();
    // The shackle reaches down to y = 15; the body, drawn after it from y = 10, covers its lower
    // end.
    c.rounded(7, 3, 10, 12, 5);
    c.pen(ink, 1);
    c.brush(wxColour(230, 190, 60));
    c.rect(5, 10, 14, 11);
    c.brush(ink);
    c.circle(12, 15, 1.5);
}
void draw_invert(icon_canvas& c)
{
    c.pen(ink, 2);
    c.brush(ink);
    c.line(12, 5, 12, 19);
    c.polygon({{12, 1}, {7, 7}, {17, 7}});
    c.polygon({{12, 23}, {7, 17}, {17, 17}});
}
void draw_frames(icon_canvas& c, int count)
{
    c.pen(ink, 1);
    // Counts down so that the front frame is drawn last, over the others. With count 3 the corners
    // are (9, 3), (6, 5) and (3, 7); with count 1 just the front one at (3, 7) is drawn.
    for (int i = count - 1; i >= 0; --i) {
        c.brush(i == 0 ? wxColour(120, 170, 230) : wxColour(200, 215, 235));
        c.rect(3 + 3 * i, 7 - 2 * i, 13, 13);
    }
}
void draw_objects(icon_canvas& c, bool on)
{
    c.pen(on ? blue : grey, 2);
    c.brush(on ? wxColour(120, 190, 120) : wxColour(235, 235, 235));
    c.polygon({{4, 12}, {8, 4}, {17, 5}, {21, 13}, {15, 20}, {7, 19}});
}
void draw_landmarks(icon_canvas& c, bool on)
{
    c.pen(ink, 1);
    c.brush(on ? red : wxColour(210, 210, 210));
    c.circle(6, 7, 3);
    c.circle(17, 9, 3);
    c.circle(10, 18, 3);
}
void draw_model(icon_canvas& c, bool on)
{
    c.pen(on ? blue : grey, 1.2);
    c.brush(on ? wxColour(170, 200, 240) : wxColour(235, 235, 235));
    c.polygon({{3, 20}, {12, 3}, {21, 20}});
    c.line(12, 3, 12, 20);
    c.line(7.5, 11.5, 16.5, 11.5);
}

void draw_slot(icon_canvas& c, int slot)
{
    switch (slot) {
    case slot_live: return draw_live(c);
    case slot_record: return draw_record(c);
    case slot_clear: return draw_clear(c);
    case slot_play: return draw_play(c);
    case slot_pause: return draw_pause(c);
    case slot_drag: return draw_drag(c);
    case slot_select: return draw_select(c);
    case slot_mark: return draw_mark(c);
    case slot_draw: return draw_draw(c);
    case slot_measure: return draw_measure(c);
    case slot_erase: return draw_erase(c);
    case slot_drag_zoom: return draw_drag_zoom(c);
    case slot_lock_zoom: return draw_lock_zoom(c);
    case slot_invert: return draw_invert(c);
    case slot_single_frame: return draw_frames(c, 1);
    case slot_all_frames: return draw_frames(c, 3);
    case slot_objects_off: return draw_objects(c, false);
    case slot_objects_on: return draw_objects(c, true);
    case slot_landmarks_off: return draw_landmarks(c, false);
    case slot_landmarks_on: return draw_landmarks(c, true);
    case slot_model_off: return draw_model(c, false);
    case slot_model_on: return draw_model(c, true);
    // A slot without a drawing of its own gets the plain grey square, so its image is not left
    // empty.
    default: return draw_spare(c);
    }
}

} // namespace

wxImage draw_tool_image(int slot, int size)
{
    icon_canvas canvas(size);
    draw_slot(canvas, slot);
    return canvas.finish();
}

wxIcon program_icon(int size)
{
    icon_canvas c(size);
    c.no_pen();
    c.brush(wxColour(30, 60, 120));
    c.rounded(1, 1, 22, 22, 4);
    // An ultrasound fan under a probe.
    c.brush(wxColour(230, 235, 245));
    c.polygon({{12, 6}, {3, 20}, {21, 20}});
    // In the tile's colour, this circle cuts a notch into the base of the fan.
    c.brush(wxColour(30, 60, 120));
    c.circle(12, 20, 4);
    c.brush(orange);
    c.rect(9, 2, 6, 5);
    wxIcon icon;
    icon.CopyFromBitmap(wxBitmap(c.finish()));
    return icon;
}

wxIconBundle program_icon_bundle()
{
    wxIconBundle bundle;
    for (int size : {16, 20, 24, 32, 40, 48, 64, 128, 256})
        bundle.AddIcon(program_icon(size));
    return bundle;
}

// Pixel positions in the 24 by 24 cursor bitmap, matched by slot to draw_cursor_shape: (6, 6) is
// the centre of the drag-zoom circle and (9, 9) the crossing of the select lines. Moving a shape
// means moving its point here. at() throws for a slot outside the table.
wxPoint tool_cursor_hot_spot(int slot)
{
    static const std::array<wxPoint, tool_cursor_count> hot_spots{
        wxPoint(0, 0), wxPoint(8, 0), wxPoint(3, 2), wxPoint(6, 6), wxPoint(2, 2), wxPoint(9, 9), wxPoint(7, 3)};
    return hot_spots.at(slot);
}

namespace {

// Cursors are two-colour: black shapes with a white outline on a transparent ground.
void draw_cursor_shape(wxDC& dc, int slot)
{
    // Shapes are outlined in black and filled with white; neither is the mask colour, so both stay
    // visible.
    dc.SetPen(wxPen(*wxBLACK, 1));
    dc.SetBrush(*wxWHITE_BRUSH);
    switch (slot) {
    case cursor_draw: {
        const wxPoint pencil[] = {{0, 0}, {6, 2}, {20, 16}, {16, 20}, {2, 6}};
        dc.DrawPolygon(5, pencil);
        dc.DrawLine(0, 0, 5, 5);
        break;
    }
    case cursor_mark: {
        dc.DrawRectangle(7, 0, 4, 12);
        dc.DrawRoundedRectangle(4, 10, 14, 12, 3);
        break;
    }
    case cursor_drag: {
        dc.DrawRoundedRectangle(2, 2, 16, 18, 5);
        dc.DrawLine(6, 2, 6, 10);
        dc.DrawLine(10, 2, 10, 10);
        dc.DrawLine(14, 2, 14, 10);
        break;
    }
    case cursor_drag_zoom: {
        dc.DrawCircle(6, 6, 5);
        dc.SetPen(wxPen(*wxBLACK, 3));
        dc.DrawLine(10, 10, 20, 20);
        break;
    }
    case cursor_erase: {
        const wxPoint eraser[] = {{2, 2}, {12, 2}, {20, 14}, {10, 14}};
        dc.DrawPolygon(4, eraser);
        break;
    }
    case cursor_select: {
        dc.SetPen(wxPen(*wxBLACK, 1, wxPENSTYLE_SHORT_DASH));
        dc.DrawLine(9, 0, 9, 19);
        dc.DrawLine(0, 9, 19, 9);
        break;
    }
    case cursor_measure: {
        dc.DrawLine(7, 3, 7, 22);
        dc.DrawLine(3, 7, 11, 3);
        dc.DrawLine(3, 18, 11, 22);
        dc.DrawRectangle(12, 10, 8, 4);
        break;
    }
    }
}

} // namespace

wxCursor make_tool_cursor(int slot)
{
    // The cursor gets its transparency from a mask, not from alpha: the background colour marks
    // the pixels to leave out, so no shape may use it.
    wxBitmap bitmap(24, 24, 24);
    {
        // The inner block ends the life of the dc, which releases the bitmap before it is
        // converted.
        wxMemoryDC dc(bitmap);
        dc.SetBackground(wxBrush(wxColour(255, 0, 255)));
        dc.Clear();
        draw_cursor_shape(dc, slot);
    }
    wxImage image = bitmap.ConvertToImage();
    image.SetMaskColour(255, 0, 255);
    // The options have to be on the image before the wxCursor is made, since its constructor reads
    // the hot spot from them.
    const wxPoint hot = tool_cursor_hot_spot(slot);
    image.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_X, hot.x);
    image.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_Y, hot.y);
    return wxCursor(image);
}
