/*
 * Turns curves, point series, text and info boxes into device-context calls, with the window's
 * view converting between data and pixels. Function layers sample ValueAt along pixel columns or
 * rows, while mpFXY pulls its points through Restart and NextPoint and remembers the extent it
 * drew to place the name. Info boxes live in window pixels: each Draw first rescales the box to
 * the window, and a drag moves it relative to the corner last stored by FixDragStart. The legend
 * draws no data of its own but reads names and pens from the window's layer list.
 */
#include "thickness/mathplot_layers.h"

#include "thickness/mathplot_window.h"

#include <wx/dcmemory.h>
#include <wx/log.h>
#include <wx/settings.h>

#include <algorithm>

wxIMPLEMENT_ABSTRACT_CLASS(mpLayer, wxObject);
wxIMPLEMENT_ABSTRACT_CLASS(mpFX, mpLayer);
wxIMPLEMENT_ABSTRACT_CLASS(mpFY, mpLayer);
wxIMPLEMENT_ABSTRACT_CLASS(mpFXY, mpLayer);
wxIMPLEMENT_ABSTRACT_CLASS(mpProfile, mpLayer);
wxIMPLEMENT_DYNAMIC_CLASS(mpFXYVector, mpFXY);
wxIMPLEMENT_DYNAMIC_CLASS(mpText, mpLayer);
// mpInfoCoords and mpInfoLegend have no entry of their own, so their wxWidgets class information
// is that of mpInfoLayer.
wxIMPLEMENT_DYNAMIC_CLASS(mpInfoLayer, mpLayer);

namespace {

// A single pixel for thin pens; a spot of the pen's width otherwise.
void draw_dot(wxDC& dc, const wxPen& pen, int column, int row)
{
    if (pen.GetWidth() < 2)
        dc.DrawPoint(column, row);
    else
        dc.DrawLine(column, row, column, row);
}

// The column where a function layer's name goes, by the name corner.
int function_name_column(const plot_view& view, int align_flags, int text_width)
{
    // Only the low two bits count: 0 is right, 1 centred, 2 and 3 left. Centring a 40 pixel name
    // in a 400 pixel view with margins of 70 left and 50 right gives (400 - 50 - 70 - 40) / 2 + 70
    // = 190.
    switch (align_flags & 3) {
    case 0: return view.view_width - view.right_margin - text_width - 8;
    case 1: return (view.view_width - view.right_margin - view.left_margin - text_width) / 2 + view.left_margin;
    default: return view.left_margin + 8;
    }
}

}  // namespace

// The defaults copy stock objects, so no layer can be built before wxWidgets is initialised.
mpLayer::mpLayer() : font(*wxNORMAL_FONT), pen(*wxBLACK_PEN) {}

mpLayer::mpLayer(const wxString& name, int kind) : font(*wxNORMAL_FONT), pen(*wxBLACK_PEN), layer_name(name), layer_kind(kind)
{
}

wxSize mpLayer::MeasureInFont(wxDC& dc, const wxString& text) const
{
    dc.SetFont(font);
    return dc.GetTextExtent(text);
}

wxBitmap mpLayer::DrawColourSquare(int side) const
{
    wxBitmap square(side, side);
    wxMemoryDC dc(square);
    dc.SetBackground(wxBrush(pen.GetColour()));
    dc.Clear();
    // The bitmap must leave the memory context before it is returned, because wxWidgets does not
    // let a bitmap be used freely while a context has it selected.
    dc.SelectObject(wxNullBitmap);
    return square;
}

mpFX::mpFX(const wxString& name, int flags) : mpLayer(name, mpLAYER_PLOT), align_flags(flags) {}

void mpFX::Draw(wxDC& dc, mpWindow& window)
{
    if (!visible)
        return;
    const plot_view& view = window.View();
    const plot_bounds bounds = drawing_bounds(view, outside_margins);
    dc.SetPen(pen);
    for (int c = bounds.left; c < bounds.right; ++c) {
        const int r = view.row_of(ValueAt(view.x_of(c)));
        if (outside_margins || (bounds.top <= r && r <= bounds.bottom))
            draw_dot(dc, pen, c, r);
    }
    if (layer_name.empty() || !show_name)
        return;
    // Measuring also selects the layer's font for the DrawText below, so it has to come first. The
    // name's top left corner then lies on the curve, at the value found for the name's own left
    // column.
    const int column = function_name_column(view, align_flags, MeasureInFont(dc, layer_name).x);
    dc.DrawText(layer_name, column, view.row_of(ValueAt(view.x_of(column))));
}

mpFY::mpFY(const wxString& name, int flags) : mpLayer(name, mpLAYER_PLOT), align_flags(flags) {}

void mpFY::Draw(wxDC& dc, mpWindow& window)
{
    if (!visible)
        return;
    const plot_view& view = window.View();
    const plot_bounds bounds = drawing_bounds(view, outside_margins);
    dc.SetPen(pen);
    for (int r = bounds.top; r < bounds.bottom; ++r) {
        const int c = view.column_of(ValueAt(view.y_of(r)));
        if (outside_margins || (bounds.left <= c && c <= bounds.right))
            draw_dot(dc, pen, c, r);
    }
    if (layer_name.empty() || !show_name)
        return;
    const int th = MeasureInFont(dc, layer_name).y;
    int row = 0;
    // Here the row is chosen first, at the top, middle or bottom, and the column follows from the
    // curve at that row.
    switch (align_flags & 3) {
    case 0: row = view.top_margin + 8; break;
    case 1: row = (view.view_height - view.bottom_margin - view.top_margin - th) / 2 + view.top_margin; break;
    default: row = view.view_height - view.bottom_margin - th - 8; break;
    }
    dc.DrawText(layer_name, view.column_of(ValueAt(view.y_of(row))), row);
}

mpProfile::mpProfile(const wxString& name, int flags) : mpLayer(name, mpLAYER_PLOT), align_flags(flags) {}

void mpProfile::Draw(wxDC& dc, mpWindow& window)
{
    if (!visible)
        return;
    const plot_view& view = window.View();
    const plot_bounds bounds = drawing_bounds(view, outside_margins);
    dc.SetPen(pen);
    for (int c = bounds.left; c < bounds.right; ++c) {
        // Neighbouring segments each evaluate the column they share, so ValueAt must give the same
        // result both times or the line breaks.
        int r0 = view.row_of(ValueAt(view.x_of(c)));
        int r1 = view.row_of(ValueAt(view.x_of(c + 1)));
        if (!outside_margins) {
            // Clamping makes a curve that leaves the plot area run along its border instead of
            // vanishing. It needs bounds.top to be no greater than bounds.bottom.
            r0 = std::clamp(r0, bounds.top, bounds.bottom);
            r1 = std::clamp(r1, bounds.top, bounds.bottom);
        }
        dc.DrawLine(c, r0, c + 1, r1);
    }
    // This layer names itself whenever it has a name.
    if (layer_name.empty())
        return;
    const int column = function_name_column(view, align_flags, MeasureInFont(dc, layer_name).x);
    dc.DrawText(layer_name, column, view.row_of(ValueAt(view.x_of(column))));
}

mpFXY::mpFXY(const wxString& name, int flags) : mpLayer(name, mpLAYER_PLOT), align_flags(flags) {}

void mpFXY::widen_drawn_extent(std::int32_t column, std::int32_t row)
{
    max_drawn_column = std::max(max_drawn_column, column);
    min_drawn_column = std::min(min_drawn_column, column);
    max_drawn_row = std::max(max_drawn_row, row);
    min_drawn_row = std::min(min_drawn_row, row);
}

void mpFXY::Draw(wxDC& dc, mpWindow& window)
{
    if (!visible)
        return;
    const plot_view& view = window.View();
    const plot_bounds bounds = drawing_bounds(view, outside_margins);
    dc.SetPen(pen);

    double x = 0, y = 0;
    Restart();
    // The first point, drawn or not, resets the extent so that the last drawing's range doesn't
    // linger; an empty series keeps the old one. The second Restart hands the same point out again
    // for drawing.
    if (NextPoint(x, y)) {
        max_drawn_column = min_drawn_column = view.column_of(x);
        max_drawn_row = min_drawn_row = view.row_of(y);
    }
    Restart();
    if (!joined) {
        while (NextPoint(x, y)) {
            const int c = view.column_of(x);
            const int r = view.row_of(y);
            const bool inside = bounds.left <= c && c <= bounds.right && bounds.top <= r && r <= bounds.bottom;
            if (outside_margins || inside) {
                draw_dot(dc, pen, c, r);
                widen_drawn_extent(c, r);
            }
        }
    } else {
        // Segments that join end to start go to the context as one polyline: one stroke
        // instead of hundreds.
        std::vector<wxPoint> run;
        const auto flush = [&] {
            if (run.size() >= 2)
                dc.DrawLines(static_cast<int>(run.size()), run.data());
            run.clear();
        };
        bool first = true;
        int c0 = 0, r0 = 0;
        while (NextPoint(x, y)) {
            int c1 = view.column_of(x);
            int r1 = view.row_of(y);
            // The first point forms a segment with itself. If the clip accepts it, the run starts
            // with that point twice, which gives even a one-point series the two points flush asks
            // for.
            if (first) {
                c0 = c1;
                r0 = r1;
                first = false;
            }
            if (clip_plot_segment(c0, r0, c1, r1, bounds)) {
                // A run goes on only if the clipped segment starts where the last one ended. After
                // an end at (40, 30), a start clipped to (42, 30) strokes the old run and opens a
                // new one.
                if (run.empty() || run.back() != wxPoint(c0, r0)) {
                    flush();
                    run.emplace_back(c0, r0);
                }
                run.emplace_back(c1, r1);
                widen_drawn_extent(c1, r1);
            }
            // The clipped end starts the next segment, so a hidden point never reappears.
            c0 = c1;
            r0 = r1;
        }
        // The last run has no later segment to trigger its stroke.
        flush();
    }

    if (layer_name.empty() || !show_name)
        return;
    const wxSize name_size = MeasureInFont(dc, layer_name);
    const int tw = name_size.x, th = name_size.y;
    int column = 0, row = 0;
    // Rows grow downwards, so max_drawn_row + 8 puts the name below the plot (0 right, 1 left) and
    // min_drawn_row above it (2 left, 3 right).
    switch (align_flags & 3) {
    case 0: column = max_drawn_column - tw - 8; row = max_drawn_row + 8; break;
    case 1: column = min_drawn_column + 8; row = max_drawn_row + 8; break;
    case 2: column = min_drawn_column + 8; row = min_drawn_row - th - 8; break;
    default: column = max_drawn_column - tw - 8; row = min_drawn_row - th - 8; break;
    }
    dc.DrawText(layer_name, column, row);
}

mpFXYVector::mpFXYVector(const wxString& name, int flags) : mpFXY(name, flags) {}

void mpFXYVector::SetData(const std::vector<double>& x_values, const std::vector<double>& y_values)
{
    // On a mismatch the previous points and bounds stay in force.
    if (x_values.size() != y_values.size()) {
        wxLogError("wxMathPlot error: X and Y vector are not of the same length!");
        return;
    }
    xs = x_values;
    ys = y_values;
    // minmax_element below must not be dereferenced for an empty range, so an empty series gets
    // the default bounds of -1 to 1.
    if (xs.empty()) {
        x_low = -1;
        x_high = 1;
        y_low = -1;
        y_high = 1;
        return;
    }
    const auto [x_min, x_max] = std::minmax_element(xs.begin(), xs.end());
    const auto [y_min, y_max] = std::minmax_element(ys.begin(), ys.end());
    // Half a unit of room around the data in a fitted view.
    x_low = *x_min - 0.5;
    // The padding also keeps the range from being zero: a single x of 3 gives 2.5 to 3.5.
    x_high = *x_max + 0.5;
    y_low = *y_min - 0.5;
    y_high = *y_max + 0.5;
}

void mpFXYVector::ClearPoints()
{
    // Only the points go; the bounds keep their last values until the next SetData.
    xs.clear();
    ys.clear();
}

bool mpFXYVector::NextPoint(double& x, double& y)
{
    // At the end x and y are left untouched, and further calls return false until Restart.
    if (next_point >= xs.size())
        return false;
    x = xs[next_point];
    y = ys[next_point];
    ++next_point;
    return true;
}

// An offset outside 0 to 100 is replaced by its default, not clamped: 150 across becomes 5. The
// defaults put the text at (30, 200) for a plot area of 600 by 400.
mpText::mpText(const wxString& name, int offset_x, int offset_y)
    : text_offset_x(offset_x >= 0 && offset_x <= 100 ? offset_x : 5),
      text_offset_y(offset_y >= 0 && offset_y <= 100 ? offset_y : 50)
{
    layer_name = name;
    layer_kind = mpLAYER_INFO;
}

void mpText::Draw(wxDC& dc, mpWindow& window)
{
    if (!visible)
        return;
    const plot_view& view = window.View();
    dc.SetPen(pen);
    dc.SetFont(font);
    // Measured from the window's corner, not the plot area's.
    dc.DrawText(layer_name, view.plot_width() * text_offset_x / 100, view.plot_height() * text_offset_y / 100);
}

mpInfoLayer::mpInfoLayer() : box_rect(0, 0, 1, 1), drag_start(0, 0), box_brush(*wxTRANSPARENT_BRUSH)
{
    layer_kind = mpLAYER_INFO;
}

mpInfoLayer::mpInfoLayer(const wxRect& rect, const wxBrush& brush)
    : box_rect(rect), drag_start(rect.GetPosition()), box_brush(brush)
{
    layer_kind = mpLAYER_INFO;
}

void mpInfoLayer::TrackEvent(mpWindow&, wxEvent&) {}

bool mpInfoLayer::Contains(const wxPoint& point)
{
    // The right and bottom edges are excluded: a box at x = 10 with width 20 covers columns 10 to
    // 29.
    return box_rect.x <= point.x && point.x < box_rect.x + box_rect.width && box_rect.y <= point.y &&
           point.y < box_rect.y + box_rect.height;
}

void mpInfoLayer::Drag(const wxPoint& delta)
{
    // The delta counts from the start of the drag, not from the last call: from x = 50, deltas of
    // 3 and then 7 end at 57. FixDragStart must close the drag, or the next one would start from
    // the old corner.
    box_rect.SetPosition(drag_start + delta);
}

void mpInfoLayer::FixDragStart()
{
    drag_start = box_rect.GetPosition();
}

void mpInfoLayer::FollowWindowSize(mpWindow& window)
{
    info_box_place place{box_rect.x, box_rect.y, rect_window_width, rect_window_height};
    if (!follow_window_size(place, window.GetViewWidth(), window.GetViewHeight()))
        return;
    box_rect.x = place.x;
    box_rect.y = place.y;
    rect_window_width = place.window_width;
    rect_window_height = place.window_height;
    // The drag origin has to move with the rescaled corner, otherwise the next Drag would jump
    // back to the place that belonged to the old window size.
    FixDragStart();
}

void mpInfoLayer::Draw(wxDC& dc, mpWindow& window)
{
    if (!visible)
        return;
    FollowWindowSize(window);
    dc.SetPen(pen);
    dc.SetBrush(box_brush);
    dc.DrawRectangle(box_rect);
}

mpInfoCoords::mpInfoCoords() = default;

mpInfoCoords::mpInfoCoords(const wxRect& rect, const wxBrush& brush) : mpInfoLayer(rect, brush) {}

void mpInfoCoords::TrackEvent(mpWindow& window, wxEvent& event)
{
    // This check is also what makes the cast below valid. The new text shows at the next Draw.
    if (event.GetEventType() != wxEVT_MOTION)
        return;
    const auto& mouse = static_cast<wxMouseEvent&>(event);
    const plot_view& view = window.View();
    coords_text = wxString::Format("x = %f y = %f", view.x_of(mouse.GetX()), view.y_of(mouse.GetY()));
}

void mpInfoCoords::Draw(wxDC& dc, mpWindow& window)
{
    if (!visible)
        return;
    FollowWindowSize(window);
    dc.SetPen(pen);
    dc.SetBrush(box_brush);
    dc.SetFont(font);
    wxCoord tw = 0, th = 0;
    dc.GetTextExtent(coords_text, &tw, &th);
    // The box grows with its text but never shrinks.
    box_rect.width = std::max(box_rect.width, tw + 10);
    // The 10 extra pixels are 5 on each side, matching the offset of the text below.
    box_rect.height = std::max(box_rect.height, th + 10);
    dc.DrawRectangle(box_rect);
    dc.DrawText(coords_text, box_rect.x + 5, box_rect.y + 5);
}

mpInfoLegend::mpInfoLegend() = default;

mpInfoLegend::mpInfoLegend(const wxRect& rect, const wxBrush& brush) : mpInfoLayer(rect, brush) {}

void mpInfoLegend::Draw(wxDC& dc, mpWindow& window)
{
    if (!visible)
        return;
    FollowWindowSize(window);
    dc.SetBrush(box_brush);
    dc.SetFont(font);
    int width = 20, height = 5;
    std::vector<mpLayer*> listed;
    for (mpLayer* layer : window.Layers()) {
        // Only the layer's own visibility decides; a plot whose name is hidden beside its curve is
        // still listed.
        if (layer->GetLayerKind() != mpLAYER_PLOT || !layer->GetShown())
            continue;
        wxCoord tw = 0, th = 0;
        dc.GetTextExtent(layer->GetName(), &tw, &th);
        // Text starts 20 pixels in, so this leaves 1 to 5 pixels to the right of the longest name.
        // A 60 pixel name gives width 85; a 64 pixel one then still fits, and a 65 pixel one
        // raises it to 90.
        if (tw + 20 >= width)
            width = tw + 25;
        height += th;
        listed.push_back(layer);
    }
    dc.SetPen(pen);
    dc.SetBrush(box_brush);
    box_rect.width = width;
    // Nothing is drawn for an empty list, but the box width has already gone back to 20 while the
    // height keeps its last value.
    if (listed.empty())
        return;
    box_rect.height = height + 5;
    dc.DrawRectangle(box_rect.x, box_rect.y, width, height + 5);
    for (std::size_t k = 0; k < listed.size(); ++k) {
        dc.SetPen(listed[k]->GetPen());
        wxCoord tw = 0, th = 0;
        dc.GetTextExtent(listed[k]->GetName(), &tw, &th);
        // Rows are spaced by the name's own height, which agrees with the summed box height as
        // long as all names measure equally high in the legend's font. At 14 pixels the pen
        // samples lie 12 and 26 below the box top.
        const int row = box_rect.y + th * static_cast<int>(k) + th / 2 + 5;
        dc.DrawLine(box_rect.x + 5, row, box_rect.x + 15, row);
        dc.DrawText(listed[k]->GetName(), box_rect.x + 20, box_rect.y + th * static_cast<int>(k) + 5);
    }
}
