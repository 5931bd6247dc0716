#pragma once
// The plot window's two axes: a line with ticks (or dotted grid lines) at multiples of a
// power of ten chosen from the scale, labels thinned so they never overlap, and the name.
// Axes have no bounds, so they never move a fit.
#include "thickness/mathplot_layers.h"

// Where an axis line lies.
enum { mpALIGN_BORDER_TOP_OR_RIGHT = 0, mpALIGN_CENTER = 1, mpALIGN_BORDER_BOTTOM_OR_LEFT = 2,
       mpALIGN_WINDOW_EDGE_LOW = 4, mpALIGN_WINDOW_EDGE_HIGH = 5 };

// What the horizontal axis' labels show.
enum { mpX_NORMAL = 0, mpX_TIME = 1, mpX_HOURS = 2, mpX_DATE = 3, mpX_DATETIME = 4 };

class mpScaleX : public mpLayer {
public:
    mpScaleX(const wxString& name = wxT("X"), int flags = mpALIGN_CENTER, bool ticks = true, int type = mpX_NORMAL);
    bool HasBounds() override { return false; }
    void Draw(wxDC& dc, mpWindow& window) override;

    void SetAlign(int flags) { align_flags = flags; }
    void SetTicks(bool ticks) { tick_marks = ticks; }
    void SetLabelKind(int kind) { label_kind = kind; }
    void SetLabelFormat(const wxString& format) { label_format = format; }
    int GetAlign() const { return align_flags; }
    bool GetTicks() const { return tick_marks; }
    int GetLabelKind() const { return label_kind; }
    const wxString& GetLabelFormat() const { return label_format; }

protected:
    int align_flags;
    bool tick_marks;
    int label_kind;
    wxString label_format;

private:
    wxString label_of(double value, double step, double right_edge) const;
    wxDECLARE_DYNAMIC_CLASS(mpScaleX);
};

class mpScaleY : public mpLayer {
public:
    mpScaleY(const wxString& name = wxT("Y"), int flags = mpALIGN_CENTER, bool ticks = true);
    bool HasBounds() override { return false; }
    void Draw(wxDC& dc, mpWindow& window) override;

    void SetAlign(int flags) { align_flags = flags; }
    void SetTicks(bool ticks) { tick_marks = ticks; }
    void SetLabelFormat(const wxString& format) { label_format = format; }
    int GetAlign() const { return align_flags; }
    bool GetTicks() const { return tick_marks; }
    const wxString& GetLabelFormat() const { return label_format; }

protected:
    int align_flags;
    bool tick_marks;
    wxString label_format;

    wxDECLARE_DYNAMIC_CLASS(mpScaleY);
};
