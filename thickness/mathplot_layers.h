#pragma once
// The plot window's layers: the base, the data series and function curves, the text and the
// movable info boxes (the legend and a mouse-coordinates read-out). A window owns the layers
// handed to it and draws them in list order.
#include <wx/bitmap.h>
#include <wx/brush.h>
#include <wx/dc.h>
#include <wx/event.h>
#include <wx/font.h>
#include <wx/gdicmn.h>
#include <wx/object.h>
#include <wx/pen.h>
#include <wx/string.h>

#include <cstdint>
#include <vector>

class mpWindow;

// What a layer is, for the window's colour theme and the legend.
enum mpLayerKind { mpLAYER_UNDEF = 0, mpLAYER_AXIS = 1, mpLAYER_PLOT = 2, mpLAYER_INFO = 3 };

class mpLayer : public wxObject {
public:
    mpLayer();
    mpLayer(const wxString& name, int kind);

    virtual bool HasBounds() { return true; }
    virtual bool IsInfoBox() { return false; }
    virtual double LowestX() { return -1.0; }
    virtual double HighestX() { return 1.0; }
    virtual double LowestY() { return -1.0; }
    virtual double HighestY() { return 1.0; }
    virtual void Draw(wxDC& dc, mpWindow& window) = 0;

    void AssignPen(const wxPen& p) { pen = p; }
    void AssignFont(const wxFont& f) { font = f; }
    void AssignName(const wxString& name) { layer_name = name; }
    void SetJoined(bool value) { joined = value; }
    void SetNameShown(bool value) { show_name = value; }
    void SetOutsideMargins(bool value) { outside_margins = value; }
    void SetShown(bool value) { visible = value; }

    const wxPen& GetPen() const { return pen; }
    const wxFont& GetFont() const { return font; }
    const wxString& GetName() const { return layer_name; }
    bool GetJoined() const { return joined; }
    bool GetNameShown() const { return show_name; }
    bool GetOutsideMargins() const { return outside_margins; }
    bool GetShown() const { return visible; }
    int GetLayerKind() const { return layer_kind; }

    // A side x side square in the pen's colour.
    wxBitmap DrawColourSquare(int side) const;

protected:
    // The size of `text` in the layer's font, which the context then uses.
    wxSize MeasureInFont(wxDC& dc, const wxString& text) const;

    wxFont font;
    wxPen pen;
    wxString layer_name;
    bool joined = false;
    bool show_name = true;
    bool outside_margins = true;
    int layer_kind = mpLAYER_UNDEF;
    bool visible = true;

    wxDECLARE_ABSTRACT_CLASS(mpLayer);
};

// y = f(x), one sample per pixel column.
class mpFX : public mpLayer {
public:
    mpFX(const wxString& name = wxString(), int flags = 0);
    virtual double ValueAt(double x) = 0;
    void Draw(wxDC& dc, mpWindow& window) override;

protected:
    int align_flags;
    wxDECLARE_ABSTRACT_CLASS(mpFX);
};

// x = f(y), one sample per pixel row.
class mpFY : public mpLayer {
public:
    mpFY(const wxString& name = wxString(), int flags = 0);
    virtual double ValueAt(double y) = 0;
    void Draw(wxDC& dc, mpWindow& window) override;

protected:
    int align_flags;
    wxDECLARE_ABSTRACT_CLASS(mpFY);
};

// y = f(x) as a line joining neighbouring columns.
class mpProfile : public mpLayer {
public:
    mpProfile(const wxString& name = wxString(), int flags = 0);
    virtual double ValueAt(double x) = 0;
    void Draw(wxDC& dc, mpWindow& window) override;

protected:
    int align_flags;
    wxDECLARE_ABSTRACT_CLASS(mpProfile);
};

// A sequence of (x, y) points, drawn as dots or as clipped lines.
class mpFXY : public mpLayer {
public:
    mpFXY(const wxString& name = wxString(), int flags = 0);
    virtual void Restart() = 0;
    virtual bool NextPoint(double& x, double& y) = 0;
    void Draw(wxDC& dc, mpWindow& window) override;

protected:
    int align_flags;
    // The drawn extent of the last plot, which places the name.
    std::int32_t max_drawn_column = 0, min_drawn_column = 0, max_drawn_row = 0, min_drawn_row = 0;

private:
    void widen_drawn_extent(std::int32_t column, std::int32_t row);
    wxDECLARE_ABSTRACT_CLASS(mpFXY);
};

// The points held in two vectors; the bounds keep half a data unit around them.
class mpFXYVector : public mpFXY {
public:
    mpFXYVector(const wxString& name = wxString(), int flags = 0);

    void SetData(const std::vector<double>& x_values, const std::vector<double>& y_values);
    void ClearPoints();

    double LowestX() override { return x_low; }
    double HighestX() override { return x_high; }
    double LowestY() override { return y_low; }
    double HighestY() override { return y_high; }
    void Restart() override { next_point = 0; }
    bool NextPoint(double& x, double& y) override;

protected:
    std::vector<double> xs, ys;
    std::size_t next_point = 0;
    double x_low = -1, x_high = 1, y_low = -1, y_high = 1;

    wxDECLARE_DYNAMIC_CLASS(mpFXYVector);
};

// A text at a place given in percent of the plot area's size.
class mpText : public mpLayer {
public:
    mpText(const wxString& name = wxT("Title"), int offset_x = 5, int offset_y = 50);
    bool HasBounds() override { return false; }
    void Draw(wxDC& dc, mpWindow& window) override;

protected:
    int text_offset_x, text_offset_y;
    wxDECLARE_DYNAMIC_CLASS(mpText);
};

// A box drawn in pixels that the user can drag; it keeps its relative place on resizes.
class mpInfoLayer : public mpLayer {
public:
    mpInfoLayer();
    mpInfoLayer(const wxRect& rect, const wxBrush& brush);

    bool HasBounds() override { return false; }
    bool IsInfoBox() override { return true; }
    void Draw(wxDC& dc, mpWindow& window) override;
    virtual void TrackEvent(mpWindow& window, wxEvent& event);
    virtual bool Contains(const wxPoint& point);
    virtual void Drag(const wxPoint& delta);
    virtual void FixDragStart();

    wxPoint BoxPosition() const { return box_rect.GetPosition(); }
    wxSize BoxSize() const { return box_rect.GetSize(); }

protected:
    // Rescales the box corner when the window's size differs from the one it refers to.
    void FollowWindowSize(mpWindow& window);

    wxRect box_rect;
    wxPoint drag_start;
    wxBrush box_brush;
    int rect_window_width = 1, rect_window_height = 1;

    wxDECLARE_DYNAMIC_CLASS(mpInfoLayer);
};

// The mouse position in data coordinates.
class mpInfoCoords : public mpInfoLayer {
public:
    mpInfoCoords();
    mpInfoCoords(const wxRect& rect, const wxBrush& brush);
    void TrackEvent(mpWindow& window, wxEvent& event) override;
    void Draw(wxDC& dc, mpWindow& window) override;
    const wxString& CoordsText() const { return coords_text; }

protected:
    wxString coords_text;
};

// The names of the visible plot layers, each beside a short line in its pen.
class mpInfoLegend : public mpInfoLayer {
public:
    mpInfoLegend();
    mpInfoLegend(const wxRect& rect, const wxBrush& brush);
    void Draw(wxDC& dc, mpWindow& window) override;
};
