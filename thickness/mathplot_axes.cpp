/*
 * Draws the horizontal and vertical axes from the window's current view. Both Draw methods find
 * the line's place from the alignment, take a step from the scale, walk the tick values and drop
 * those outside the drawing bounds. While drawing the ticks they record the largest label size,
 * which the axis name needs to clear the labels, so the name comes last. The horizontal axis
 * labels in a second pass because its thinning depends on the widest label; the vertical axis
 * thins by pixel distance in the same pass.
 */
#include "thickness/mathplot_axes.h"

#include "thickness/mathplot_window.h"

#include <algorithm>
#include <cmath>

// Creation through the class information calls the constructors without arguments, so every
// constructor parameter must keep its default.
wxIMPLEMENT_DYNAMIC_CLASS(mpScaleX, mpLayer);
wxIMPLEMENT_DYNAMIC_CLASS(mpScaleY, mpLayer);

namespace {

// A dotted grid line; the pen goes back to solid after it.
void draw_grid_line(wxDC& dc, wxPen& pen, int x0, int y0, int x1, int y1)
{
    // The style is changed on the layer's own pen, passed by reference. Without the reset the next
    // Draw would stroke the axis line itself dotted.
    pen.SetStyle(wxPENSTYLE_DOT);
    dc.SetPen(pen);
    dc.DrawLine(x0, y0, x1, y1);
    pen.SetStyle(wxPENSTYLE_SOLID);
    dc.SetPen(pen);
}

}  // namespace

mpScaleX::mpScaleX(const wxString& name, int flags, bool ticks, int type)
    : mpLayer(name, mpLAYER_AXIS), align_flags(flags), tick_marks(ticks), label_kind(type)
{
    // These replace the base class's normal font and black pen. Stock objects exist only once
    // wxWidgets is initialised, so an axis can't be built before that.
    font = *wxSMALL_FONT;
    pen = *wxGREY_PEN;
}

wxString mpScaleX::label_of(double value, double step, double right_edge) const
{
    switch (label_kind) {
    // The flag depends on the axis' right edge and not on the value, so all labels of one axis
    // share a form: it is true from a right edge of 120 upwards.
    case mpX_TIME: return wxString(time_label(value, right_edge / 60 >= 2));
    case mpX_HOURS: return wxString(time_label(value, true));
    case mpX_DATE: return wxString(date_label(value, false));
    case mpX_DATETIME: return wxString(date_label(value, true));
    default: break;
    }
    // A custom format applies only when the kind is none of the four above, and must take one
    // double. Without it a step of 10 prints 30 as "30" and a step of 1 prints 3 as "3.00".
    if (!label_format.empty())
        return wxString::Format(label_format, value);
    return wxString::Format(step >= 10 ? "%.f" : "%.2f", value);
}

void mpScaleX::Draw(wxDC& dc, mpWindow& window)
{
    if (!visible)
        return;
    const plot_view& view = window.View();
    const plot_bounds bounds = drawing_bounds(view, outside_margins);
    dc.SetPen(pen);
    dc.SetFont(font);
    const int row = horizontal_axis_row(view, align_flags, outside_margins);
    dc.DrawLine(0, row, view.view_width, row);

    const double step = tick_step(view.x_scale);
    const double right_edge = view.view_width / view.x_scale + view.left_x;
    // floor, unlike truncation, also rounds negative edges down to a multiple at or before the
    // left edge: with step 10, 23 starts at 20 and -3 at -10. The bounds test in both loops drops
    // values that start too early.
    const std::vector<double> ticks = tick_values(std::floor(view.left_x / step) * step, step, right_edge, view.view_width);
    wxCoord widest = 0, tallest = 0;
    for (double v : ticks) {
        const int c = view.column_of(v);
        if (c < bounds.left || c > bounds.right)
            continue;
        if (tick_marks) {
            dc.DrawLine(c, row, c, align_flags == mpALIGN_WINDOW_EDGE_LOW ? row - 4 : row + 4);
        } else if (align_flags == mpALIGN_BORDER_BOTTOM_OR_LEFT && outside_margins) {
            draw_grid_line(dc, pen, c, 0, c, view.view_height);
        } else if (align_flags == mpALIGN_BORDER_BOTTOM_OR_LEFT) {
            // With the margins kept, the grid line reaches 4 pixels past the axis as a small tick
            // and ends at the opposite margin.
            draw_grid_line(dc, pen, c, row + 4, c, view.top_margin);
        } else if (align_flags == mpALIGN_BORDER_TOP_OR_RIGHT && !outside_margins) {
            draw_grid_line(dc, pen, c, row - 4, c, view.view_height - view.bottom_margin);
        } else {
            draw_grid_line(dc, pen, c, 0, c, view.view_height);
        }
        wxCoord tw = 0, th = 0;
        dc.GetTextExtent(label_of(v, step, right_edge), &tw, &th);
        widest = std::max(widest, tw);
        tallest = std::max(tallest, th);
    }

    // The stride must be at least 1 or the loop would not advance. It counts from the first tick,
    // so panning can change which ticks are labelled: with step 10 and stride 2, a start at 20
    // labels 20, 40, 60 and a start at 30 labels 30, 50, 70.
    const std::size_t stride = static_cast<std::size_t>(label_tick_stride(widest, view.x_scale, step));
    const bool labels_above = align_flags == mpALIGN_BORDER_TOP_OR_RIGHT || align_flags == mpALIGN_WINDOW_EDGE_LOW;
    for (std::size_t i = 0; i < ticks.size(); i += stride) {
        const int c = view.column_of(ticks[i]);
        if (c < bounds.left || c > bounds.right)
            continue;
        const wxString label = label_of(ticks[i], step, right_edge);
        wxCoord tw = 0, th = 0;
        dc.GetTextExtent(label, &tw, &th);
        dc.DrawText(label, c - tw / 2, labels_above ? row - th - 4 : row + 4);
    }

    wxCoord nw = 0, nh = 0;
    dc.GetTextExtent(layer_name, &nw, &nh);
    const int centred = (bounds.right - nw - bounds.left) >> 1;
    const int at_right = view.view_width - nw - 4;
    switch (align_flags) {
    case mpALIGN_BORDER_TOP_OR_RIGHT:
        // The name goes beyond the labels only if the margin holds both. With labels 12 and a name
        // 13 pixels high the sum is 33: a margin of 30 sends the name to the right end inside the
        // plot, a margin of 50 leaves it above the labels.
        if (outside_margins || tallest + nh + 8 >= view.top_margin)
            dc.DrawText(layer_name, at_right, row + 4);
        else
            dc.DrawText(layer_name, centred, row - nh - tallest - 6);
        break;
    case mpALIGN_CENTER: dc.DrawText(layer_name, at_right, row - nh - 4); break;
    case mpALIGN_BORDER_BOTTOM_OR_LEFT:
        if (outside_margins || tallest + nh + 8 >= view.bottom_margin)
            dc.DrawText(layer_name, at_right, row - nh - 4);
        else
            dc.DrawText(layer_name, centred, row + tallest + 6);
        break;
    case mpALIGN_WINDOW_EDGE_LOW: dc.DrawText(layer_name, at_right, row - nh - tallest - 8); break;
    case mpALIGN_WINDOW_EDGE_HIGH: dc.DrawText(layer_name, at_right, row + tallest + 6); break;
    default: break;
    }
}

mpScaleY::mpScaleY(const wxString& name, int flags, bool ticks)
    : mpLayer(name, mpLAYER_AXIS), align_flags(flags), tick_marks(ticks)
{
    font = *wxSMALL_FONT;
    pen = *wxGREY_PEN;
}

void mpScaleY::Draw(wxDC& dc, mpWindow& window)
{
    if (!visible)
        return;
    const plot_view& view = window.View();
    const plot_bounds bounds = drawing_bounds(view, outside_margins);
    dc.SetPen(pen);
    dc.SetFont(font);
    const int column = vertical_axis_column(view, align_flags, outside_margins);
    dc.DrawLine(column, 0, column, view.view_height);

    const double step = tick_step(view.y_scale);
    const wxString format = label_format.empty()
                                ? wxString(vertical_label_format(view.wanted_y_low, view.wanted_y_high))
                                : label_format;
    // The first value uses the margins whatever the drawing bounds.
    const double first = std::floor((view.top_y - view.plot_height() / view.y_scale) / step) * step;
    wxCoord tw = 0, h0 = 0;
    dc.GetTextExtent(wxString::Format(format, first), &tw, &h0);
    const double end = view.view_height / view.y_scale + view.top_y;
    wxCoord widest = 0;
    // A start far below any window row lets the first tick within the bounds get its label.
    int last = 65536;
    for (double v : tick_values(first, step, end, 2 * view.view_height)) {
        const int r = view.row_of(v);
        if (r < bounds.top || r > bounds.bottom)
            continue;
        if (tick_marks) {
            if (align_flags == mpALIGN_WINDOW_EDGE_LOW)
                dc.DrawLine(column, r, column + 4, r);
            else
                dc.DrawLine(column - 4, r, column, r);
        } else if (align_flags == mpALIGN_BORDER_BOTTOM_OR_LEFT && outside_margins) {
            draw_grid_line(dc, pen, 0, r, view.view_width, r);
        } else if (align_flags == mpALIGN_BORDER_BOTTOM_OR_LEFT) {
            draw_grid_line(dc, pen, column - 4, r, bounds.right, r);
        } else if (align_flags == mpALIGN_BORDER_TOP_OR_RIGHT && !outside_margins) {
            draw_grid_line(dc, pen, view.left_margin, r, column + 4, r);
        } else {
            draw_grid_line(dc, pen, 0, r, view.view_width, r);
        }
        const wxString label = wxString::Format(format, v);
        wxCoord th = 0;
        dc.GetTextExtent(label, &tw, &th);
        // Labels that the spacing test then skips count too, so the name may stand further out
        // than the drawn labels need.
        widest = std::max(widest, tw);
        // Each drawn label lies more than 32 pixels above the one before.
        if (h0 / 2 + last - r > 32) {
            const bool right_of_line =
                align_flags == mpALIGN_BORDER_TOP_OR_RIGHT || align_flags == mpALIGN_WINDOW_EDGE_LOW;
            dc.DrawText(label, right_of_line ? column + 4 : column - tw - 4, r - th / 2);
            // The test adds h0 / 2 back, so it compares tick rows. After a label at row 400 with
            // h0 = 12, last is 394: a tick at row 370 gives 30 and stays bare, one at 360 gives 40
            // and is labelled. This relies on values rising, and so rows falling, through the
            // loop.
            last = r - h0 / 2;
        }
    }

    wxCoord nw = 0, nh = 0;
    dc.GetTextExtent(layer_name, &nw, &nh);
    const int rotated_row = (nw + bounds.bottom - bounds.top) >> 1;
    switch (align_flags) {
    case mpALIGN_BORDER_TOP_OR_RIGHT:
        // A rotated name takes up its height nh across the margin, not its width. With nh 13 and
        // labels 30 wide, a right margin up to 51 puts the name level at the top, a wider one
        // rotates it beside the labels.
        if (outside_margins || nh + widest + 8 >= view.right_margin)
            dc.DrawText(layer_name, column - nw - 4, 4);
        else
            dc.DrawRotatedText(layer_name, column + widest + 6, rotated_row, 90);
        break;
    case mpALIGN_CENTER: dc.DrawText(layer_name, column + 4, 4); break;
    case mpALIGN_BORDER_BOTTOM_OR_LEFT:
        if (outside_margins || nh + widest + 8 >= view.left_margin)
            dc.DrawText(layer_name, column + 4, 4);
        else
            dc.DrawRotatedText(layer_name, column - nh - widest - 6, rotated_row, 90);
        break;
    case mpALIGN_WINDOW_EDGE_LOW: dc.DrawText(layer_name, widest + 8, 4); break;
    case mpALIGN_WINDOW_EDGE_HIGH: dc.DrawText(layer_name, column - nw - widest - 6, 4); break;
    default: break;
    }
}
