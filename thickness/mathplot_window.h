/*
 * Declares a window whose layers share one plot_view: the view methods change it, and the layers
 * receive the window in Draw and read the view through View(). Layers are held by pointer and
 * owned by the window until dropped without deletion. Bounds are a cached merge of the layers'
 * boxes, renewed by RecomputeBounds, which RedrawAll calls, so a layer whose data changed needs a
 * redraw or fit before the bounds follow. mpPrintout borrows the window and draws its layers on a
 * page.
 */
#pragma once
// The plot window: an ordered list of layers drawn in one data coordinate system, with
// margins around the plot area, fits, zooms, pans, scroll bars, a popup menu, a back
// buffer, pictures saved to files, and printing.
#include "thickness/mathplot_layers.h"
#include "thickness/plot_view.h"

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/menu.h>
#include <wx/print.h>
#include <wx/window.h>

#include <deque>

// Only references to this event are declared here, so a forward declaration is enough.
class wxScrollWinEvent;

// Popup-menu identifiers.
enum { mpID_FIT = 2000, mpID_ZOOM_IN = 2001, mpID_ZOOM_OUT = 2002, mpID_CENTER = 2003, mpID_LOCKASPECT = 2004,
       mpID_HELP_MOUSE = 2005 };

class mpWindow : public wxWindow {
public:
    mpWindow();
    mpWindow(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
             const wxSize& size = wxDefaultSize, long style = 0);
    ~mpWindow() override;

    // Layers: the window owns every layer added.
    bool AppendLayer(mpLayer* layer, bool refresh = true);
    // With delete_it false, ownership passes back to the caller.
    bool DropLayer(mpLayer* layer, bool delete_it = true, bool refresh = true);
    void DropAllLayers(bool delete_it = true, bool refresh = true);
    mpLayer* LayerByIndex(int position) const;
    mpLayer* LayerByName(const wxString& name) const;
    int CountDataLayers() const;
    int CountAllLayers() const { return static_cast<int>(layer_list.size()); }
    void ShowLayer(const wxString& name, bool visible);
    void ShowLayer(int position, bool visible);
    bool IsLayerShown(const wxString& name) const;
    bool IsLayerShown(int position) const;
    mpInfoLayer* InfoBoxAt(const wxPoint& point) const;
    // The list is read-only through this reference, but the layers it points to can still be
    // changed.
    const std::deque<mpLayer*>& Layers() const { return layer_list; }

    // View.
    void SetPlotMargins(int top, int right, int bottom, int left);
    void SetXScale(double scale);
    // Takes effect at the next paint; a buffer made earlier is kept when buffering is switched
    // off.
    void SetBackBuffer(bool buffered) { double_buffered = buffered; }
    void SetEqualAspect(bool equal);
    bool IsEqualAspect() const { return equal_aspect; }
    void SetScrollBarsShown(bool shown);
    void EnableMousePanZoom(bool enabled) { mouse_enabled = enabled; }
    // The result tells whether any layer has bounds; the parameterless Fit and the scroll bars
    // depend on it. The bounds are private, so an override has to call this version to have them
    // updated.
    virtual bool RecomputeBounds();
    void CopyBounds(double out[4]) const;
    void RedrawAll();
    // Replaces wxWindow's Fit, which sizes a window around its children: here the data is fitted
    // to the window, whose size stays the same.
    void Fit() override;
    // Give both print pointers or neither; a single one is ignored and the window's client size is
    // used.
    void Fit(double x_min, double x_max, double y_min, double y_max, const int* print_width = nullptr,
             const int* print_height = nullptr);
    void ZoomInAt(const wxPoint& point = wxDefaultPosition);
    void ZoomOutAt(const wxPoint& point = wxDefaultPosition);
    void ZoomInHorizontally();
    void ZoomOutHorizontally();
    void ZoomInVertically();
    void ZoomOutVertically();
    void ZoomInHorizontallyAt(int pixel);
    void ZoomOutHorizontallyAt(int pixel);
    void ZoomInVerticallyAt(int pixel);
    void ZoomOutVerticallyAt(int pixel);
    void ZoomToRectangle(const wxPoint& p0, const wxPoint& p1);
    void ScrollViewTo(int position, int orientation);

    // Scale, position, window size, margins and wanted bounds, as the layers read them.
    const plot_view& View() const { return view; }
    double GetXScale() const { return view.x_scale; }
    double GetYScale() const { return view.y_scale; }
    double GetLeftX() const { return view.left_x; }
    double GetTopY() const { return view.top_y; }
    int GetViewWidth() const { return view.view_width; }
    int GetViewHeight() const { return view.view_height; }
    wxPoint PopupPoint() const { return wxPoint(popup_x, popup_y); }

    // Appearance and output.
    void SetColours(const wxColour& background, const wxColour& drawing, const wxColour& axes);
    // Draws every layer into a picture and saves it: type 1 BMP, 11 TIFF, 15 PNG, 17 JPEG.
    bool SavePicture(const wxString& file_name, int image_type, const wxSize& image_size = wxDefaultSize,
                     bool fit = false);
    // Draws every layer, over the background, into `dc` as the window shows them.
    void DrawLayers(wxDC& dc);

protected:
    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnScrollThumbTrack(wxScrollWinEvent& event);
    void OnScrollPageUp(wxScrollWinEvent& event);
    void OnScrollPageDown(wxScrollWinEvent& event);
    void OnScrollLineUp(wxScrollWinEvent& event);
    void OnScrollLineDown(wxScrollWinEvent& event);
    void OnScrollTop(wxScrollWinEvent& event);
    void OnScrollBottom(wxScrollWinEvent& event);
    void OnShowPopup(wxMouseEvent& event);
    void OnRightDown(wxMouseEvent& event);
    void OnWheel(wxMouseEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnCentreCommand(wxCommandEvent& event);
    void OnFitCommand(wxCommandEvent& event);
    void OnZoomInCommand(wxCommandEvent& event);
    void OnZoomOutCommand(wxCommandEvent& event);
    void OnAspectCommand(wxCommandEvent& event);
    void OnMouseHelpCommand(wxCommandEvent& event);

private:
    void set_up();
    void build_popup_menu();
    void refresh_view_size();
    void set_scroll_bar(int orientation, int position, int thumb, int range);
    void scroll_to(scroll_request request, wxScrollWinEvent& event);
    void paint_background(wxDC& dc, int width, int height) const;
    plot_box bounds_box() const { return {bounds_x_low, bounds_x_high, bounds_y_low, bounds_y_high}; }

    // Drawing order from bottom to top, which is also the order in which searches by name and by
    // point run.
    std::deque<mpLayer*> layer_list;
    wxMenu popup_menu;
    // Kept in step with the check mark of the Lock aspect menu item by SetEqualAspect.
    bool equal_aspect = false;
    wxColour background_colour = *wxWHITE;
    wxColour foreground_colour = *wxBLACK;
    // Invalid until SetColours receives a valid axes colour, and while it is invalid the axis
    // layers keep their own pens.
    wxColour axis_colour;
    // Merged box of the layers that have bounds, as of the last RecomputeBounds.
    double bounds_x_low = 0, bounds_x_high = 0, bounds_y_low = 0, bounds_y_high = 0;
    // The single source of scale, position and pixel size. OnPaint, Fit, SavePicture and printing
    // all write its size.
    plot_view view;
    int popup_x = 0, popup_y = 0;
    // Size of buffer_bitmap, compared at each buffered paint to decide whether it must be
    // replaced; 0 while there is none.
    int buffer_width = 0, buffer_height = 0;
    wxMemoryDC buffer_context;
    // Owned here and selected into buffer_context, so it must be deselected before it is deleted.
    wxBitmap* buffer_bitmap = nullptr;
    bool double_buffered = false;
    bool mouse_enabled = true;
    bool moved_since_right_press = false;
    int right_press_x = 0, right_press_y = 0;
    int left_press_x = 0, left_press_y = 0;
    // While false, RedrawAll does not touch the scroll bars.
    bool scroll_bars_shown = false;
    // Points into layer_list without owning; it must be reset whenever its layer leaves the list.
    mpInfoLayer* dragged_info_box = nullptr;

    // Printing reads the layers and colours directly and passes the page size through the window's
    // own view.
    friend class mpPrintout;
    wxDECLARE_DYNAMIC_CLASS(mpWindow);
    wxDECLARE_EVENT_TABLE();
};

// A printout of a plot window on one page.
class mpPrintout : public wxPrintout {
public:
    explicit mpPrintout(mpWindow* window, const wxString& title = wxString());
    bool HasPage(int page) override { return page == 1; }
    bool OnPrintPage(int page) override;

private:
    // Not owned: the window has to outlive the printout. A null window prints nothing.
    mpWindow* plot_window;
};
