/*
 * Turns shapes and pictures given in data coordinates into pixels on the plot. An outline in its
 * own coordinates is turned and shifted by ShapeUpdated into placed points and a bounding box, and
 * Draw then only maps those points through the window's plot_view. A change to the outline or to
 * the place therefore has to end in ShapeUpdated, as SetPlace, RecalculateShape and setPoints do.
 * Pictures take another path: Draw cuts the visible part out of the source image, scales it and
 * keeps the scaled piece for later paints.
 */
#include "thickness/mathplot_shapes.h"

#include "thickness/mathplot_window.h"

#include <wx/log.h>

#include <algorithm>
#include <cmath>

namespace {

// Names of shapes and pictures: above the top-right corner of what they cover, or near a
// corner of the window when they report no bounds.
void draw_shape_name(wxDC& dc, const plot_view& view, const wxString& name, const wxFont& font, bool has_bounds,
                     double right_x, double top_y, int align_flags)
{
    // The font has to be set before GetTextExtent, which measures with the font the dc holds.
    dc.SetFont(font);
    wxCoord tw = 0, th = 0;
    dc.GetTextExtent(name, &tw, &th);
    if (has_bounds) {
        dc.DrawText(name, view.column_of(right_x) - tw - 8, view.row_of(top_y) - th - 8);
        return;
    }
    const int hw = view.view_width >> 1;
    const int hh = view.view_height >> 1;
    switch (align_flags & 3) {
    case 0: dc.DrawText(name, hw - tw - 8, 8 - hh); break;
    case 1: dc.DrawText(name, 8 - hw, 8 - hh); break;
    case 2: dc.DrawText(name, 8 - hw, hh - th - 8); break;
    default: dc.DrawText(name, hw - tw - 8, hh - th - 8); break;
    }
}

}  // namespace

mpMovableObject::mpMovableObject() = default;

void mpMovableObject::SetPlace(double x, double y, double angle)
{
    place_x = x;
    place_y = y;
    place_angle = angle;
    ShapeUpdated();
}

// Turns the point about the shape's origin first and shifts it afterwards; the other order would
// swing the place itself around. With the place at (10, 5) and a quarter turn, (1, 0) becomes (0,
// 1) and then (10, 6).
void mpMovableObject::PlacePoint(double x, double y, double& out_x, double& out_y) const
{
    const double c = std::cos(place_angle);
    const double s = std::sin(place_angle);
    out_x = c * x - s * y + place_x;
    out_y = s * x + c * y + place_y;
}

void mpMovableObject::ShapeUpdated()
{
    // On a mismatch the placed points and the box keep their last values, so Draw never indexes
    // past the shorter list.
    if (m_shape_xs.size() != m_shape_ys.size()) {
        wxLogError("[mpMovableObject::ShapeUpdated] Error, m_shape_xs and m_shape_ys have different lengths!");
        return;
    }
    placed_xs.resize(m_shape_xs.size());
    placed_ys.resize(m_shape_ys.size());
    // The box starts inverted, so the first point sets all four sides. An empty shape leaves it
    // inverted, which is neutral when min and max merge it with another layer's box.
    box_x_low = box_y_low = 1e300;
    box_x_high = box_y_high = -1e300;
    for (std::size_t i = 0; i < m_shape_xs.size(); ++i) {
        PlacePoint(m_shape_xs[i], m_shape_ys[i], placed_xs[i], placed_ys[i]);
        box_x_low = std::min(box_x_low, placed_xs[i]);
        box_x_high = std::max(box_x_high, placed_xs[i]);
        box_y_low = std::min(box_y_low, placed_ys[i]);
        box_y_high = std::max(box_y_high, placed_ys[i]);
    }
}

void mpMovableObject::Draw(wxDC& dc, mpWindow& window)
{
    if (!visible)
        return;
    const plot_view& view = window.View();
    dc.SetPen(pen);
    if (joined) {
        int c0 = 0, r0 = 0;
        for (std::size_t i = 0; i < placed_xs.size(); ++i) {
            const int c = view.column_of(placed_xs[i]);
            const int r = view.row_of(placed_ys[i]);
            // The first point is its own predecessor; otherwise a stray line would run from pixel
            // (0, 0) to the shape.
            if (i == 0) {
                c0 = c;
                r0 = r;
            }
            dc.DrawLine(c0, r0, c, r);
            c0 = c;
            r0 = r;
        }
    } else {
        for (std::size_t i = 0; i < placed_xs.size(); ++i) {
            const int c = view.column_of(placed_xs[i]);
            const int r = view.row_of(placed_ys[i]);
            // DrawPoint marks a single pixel, so a wider pen draws a line of no length to get a
            // dot of the pen's width.
            if (pen.GetWidth() > 1)
                dc.DrawLine(c, r, c, r);
            else
                dc.DrawPoint(c, r);
        }
    }
    if (!layer_name.empty() && show_name)
        draw_shape_name(dc, view, layer_name, font, HasBounds(), box_x_high, box_y_high, align_flags);
}

mpCovarianceEllipse::mpCovarianceEllipse(double cov_00, double cov_11, double cov_01, double quantiles, int segments,
                                         const wxString& name)
    : cov_xx(cov_00), cov_yy(cov_11), cov_xy(cov_01), ellipse_scale(quantiles), segment_count(segments)
{
    layer_name = name;
    joined = true;
    RecalculateShape();
}

void mpCovarianceEllipse::RecalculateShape()
{
    ellipse_outline outline = covariance_ellipse(cov_xx, cov_yy, cov_xy, ellipse_scale, segment_count);
    m_shape_xs = std::move(outline.xs);
    m_shape_ys = std::move(outline.ys);
    // An error returns before ShapeUpdated, so the outline placed earlier and its box remain in
    // use.
    if (!outline.error.empty()) {
        wxLogError("%s", outline.error);
        return;
    }
    ShapeUpdated();
}

mpPolygon::mpPolygon(const wxString& name)
{
    layer_name = name;
    joined = true;
}

void mpPolygon::setPoints(const std::vector<double>& points_xs, const std::vector<double>& points_ys, bool closed)
{
    if (points_xs.size() != points_ys.size()) {
        wxLogError("[mpPolygon] Error: points_xs and points_ys must have the same number of elements");
        return;
    }
    m_shape_xs = points_xs;
    m_shape_ys = points_ys;
    // Three points become four entries, the last equal to the first, which makes Draw add the
    // closing side. The test for empty input matters because front() on an empty vector is
    // undefined.
    if (closed && !points_xs.empty()) {
        m_shape_xs.push_back(points_xs.front());
        m_shape_ys.push_back(points_ys.front());
    }
    ShapeUpdated();
}

mpBitmapLayer::mpBitmapLayer() = default;

// The point (x, y) is the corner with the lowest values and the size is in data units: x = 2 with
// width = 3 covers 2 to 5. An invalid image is refused and the previous picture and rectangle
// stay.
void mpBitmapLayer::SetBitmap(const wxImage& image, double x, double y, double width, double height)
{
    if (!image.IsOk()) {
        wxLogError("[mpBitmapLayer] Assigned bitmap is not Ok()!");
        return;
    }
    source_image = image;
    x_low = x;
    y_low = y;
    x_high = x + width;
    y_high = y + height;
    has_image = true;
}

void mpBitmapLayer::CopyImage(wxImage& out) const
{
    // Assigning a wxImage shares its pixel data, so Copy gives the caller pixels of its own.
    // Without a picture, out is left untouched.
    if (has_image)
        out = source_image.Copy();
}

void mpBitmapLayer::Draw(wxDC& dc, mpWindow& window)
{
    if (!visible || !has_image)
        return;
    const plot_view& view = window.View();
    // Pixel rows grow downwards while data values grow upwards, so the top row comes from y_high.
    const int x0 = view.column_of(x_low), y0 = view.row_of(y_high);
    const int x1 = view.column_of(x_high), y1 = view.row_of(y_low);
    const int image_width = source_image.GetWidth(), image_height = source_image.GetHeight();
    // Screen pixels per image pixel. The division is done in doubles, so an image width of 0 gives
    // infinity or not-a-number, which the test below turns away.
    const double dx = static_cast<double>(x1 - x0) / image_width;
    const double dy = static_cast<double>(y1 - y0) / image_height;
    // A rectangle narrower or lower than one pixel on screen shows nothing.
    if (!(dx > 0) || !(dy > 0) || image_width < 1 || image_height < 1)
        return;
    // Only the part near the window is scaled, with a margin of about one image pixel beyond an
    // edge the picture crosses. Take an image 100 wide over columns -50 to 350 in a view 300 wide:
    // dx is 4, sx is -5, ex is 305 and w is 311.
    const int sx = x0 >= 0 ? x0 : -static_cast<int>(dx + 1);
    const int ex = x1 <= view.view_width ? x1 : view.view_width + static_cast<int>(dx + 1);
    const int sy = y0 >= 0 ? y0 : -static_cast<int>(dy + 1);
    const int ey = y1 <= view.view_height ? y1 : view.view_height + static_cast<int>(dy + 1);
    const int w = ex - sx + 1, h = ey - sy + 1;
    // First image pixel to show, counted from the image's top-left corner. In the example above,
    // (-5 + 50) / 4 gives 11.
    const int ox = static_cast<int>((sx - x0) / dx), oy = static_cast<int>((sy - y0) / dy);
    if (w > 0 && h > 0) {
        const bool stale = !scaled_piece.IsOk() || scaled_piece.GetWidth() != w || scaled_piece.GetHeight() != h ||
                           ox != piece_offset_x || oy != piece_offset_y;
        if (stale) {
            // The margin can reach before the image: x0 = -1 with dx = 4 gives sx = -5 and ox =
            // -1, hence the clamp to 0. In the example, w / dx gives 77 image pixels.
            wxRect piece(std::max(ox, 0), std::max(oy, 0), std::min(static_cast<int>(w / dx), image_width),
                         std::min(static_cast<int>(h / dy), image_height));
            // GetSubImage needs a rectangle that lies wholly inside the image, and offset plus
            // size may run past its far edge.
            piece.Intersect(wxRect(0, 0, image_width, image_height));
            if (piece.width < 1 || piece.height < 1)
                return;
            scaled_piece = wxBitmap(source_image.GetSubImage(piece).Scale(w, h, wxIMAGE_QUALITY_NORMAL));
            piece_offset_x = ox;
            piece_offset_y = oy;
        }
        dc.DrawBitmap(scaled_piece, sx, sy, true);
    }
    if (!layer_name.empty() && show_name)
        draw_shape_name(dc, view, layer_name, font, HasBounds(), x_high, y_high, align_flags);
}
