#pragma once
// Further layers of the plot: a shape given in its own coordinates and placed by a point and
// an angle, the confidence ellipse of a covariance, a polygon, and a picture stretched over a
// data rectangle.
#include "thickness/mathplot_layers.h"

#include <wx/image.h>

class mpMovableObject : public mpLayer {
public:
    mpMovableObject();

    // Where the shape's origin lies in data coordinates, and its counter-clockwise turn (radians).
    void SetPlace(double x, double y, double angle);
    void PlacePoint(double x, double y, double& out_x, double& out_y) const;
    // Recomputes the placed outline and its bounding box.
    void ShapeUpdated();
    void Draw(wxDC& dc, mpWindow& window) override;

    double LowestX() override { return box_x_low; }
    double HighestX() override { return box_x_high; }
    double LowestY() override { return box_y_low; }
    double HighestY() override { return box_y_high; }

    const std::vector<double>& PlacedXs() const { return placed_xs; }
    const std::vector<double>& PlacedYs() const { return placed_ys; }

protected:
    int align_flags = 0;
    double place_x = 0, place_y = 0, place_angle = 0;
    std::vector<double> m_shape_xs, m_shape_ys;
    std::vector<double> placed_xs, placed_ys;
    double box_x_low = 1e300, box_x_high = -1e300, box_y_low = 1e300, box_y_high = -1e300;
};

// The ellipse of a 2 x 2 covariance at `quantiles` standard deviations.
class mpCovarianceEllipse : public mpMovableObject {
public:
    mpCovarianceEllipse(double cov_00 = 1, double cov_11 = 1, double cov_01 = 0, double quantiles = 2,
                        int segments = 32, const wxString& name = wxT("[mpCovarianceEllipse]"));
    void RecalculateShape();

protected:
    double cov_xx, cov_yy, cov_xy;
    double ellipse_scale;
    int segment_count;
};

class mpPolygon : public mpMovableObject {
public:
    explicit mpPolygon(const wxString& name = wxT("[mpPolygon]"));
    // The outline becomes the points; `closed` repeats the first one at the end.
    void setPoints(const std::vector<double>& points_xs, const std::vector<double>& points_ys, bool closed = true);
};

// A picture covering a data rectangle, scaled to the view; the scaled piece is kept until the
// view zooms or pans.
class mpBitmapLayer : public mpLayer {
public:
    mpBitmapLayer();
    void SetBitmap(const wxImage& image, double x, double y, double width, double height);
    void CopyImage(wxImage& out) const;
    void Draw(wxDC& dc, mpWindow& window) override;

    double LowestX() override { return x_low; }
    double HighestX() override { return x_high; }
    double LowestY() override { return y_low; }
    double HighestY() override { return y_high; }

    wxSize ScaledPieceSize() const { return scaled_piece.IsOk() ? scaled_piece.GetSize() : wxSize(0, 0); }

protected:
    int align_flags = 0;
    wxImage source_image;
    wxBitmap scaled_piece;
    int piece_offset_x = 0, piece_offset_y = 0;
    bool has_image = false;
    double x_low = 0, x_high = 0, y_low = 0, y_high = 0;
};
