/*
 * Holds a list of layers and one plot_view and renders them to the screen, to a picture file or to
 * a printed page. Fits, zooms and scrolls change the view; RedrawAll then renews the bounds and
 * scroll bars and queues a paint, and OnPaint later runs DrawLayers, where the layers draw with
 * the window passed to them. Saving and printing use the same view with the pixel size of the
 * picture or page, so the screen's size has to be put back after them.
 */
#include "thickness/mathplot_window.h"

#include "views/view_picture_file.h"

#include <wx/dcclient.h>
#include <wx/image.h>
#include <wx/log.h>

#include <algorithm>
#include <cmath>

// Creation by class name needs the default constructor, which does not run set_up.
wxIMPLEMENT_DYNAMIC_CLASS(mpWindow, wxWindow);

namespace {

// True colour, stated rather than "the screen's": a picture of the screen's depth lives in the
// display server, which then draws every line and point itself, ten times slower here.
constexpr int picture_depth = 24;

}  // namespace

mpWindow::mpWindow() = default;

mpWindow::mpWindow(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style)
    : wxWindow(parent, id, pos, size, style, wxT("mathplot"))
{
    set_up();
}

mpWindow::~mpWindow()
{
    // Layers are deleted here, so they must have been created with new and still be alive.
    for (mpLayer* layer : layer_list)
        delete layer;
    layer_list.clear();
    // A bitmap must not be deleted while a memory dc has it selected, so the context lets go of it
    // first.
    buffer_context.SelectObject(wxNullBitmap);
    delete buffer_bitmap;
}

void mpWindow::set_up()
{
    build_popup_menu();
    SetBackgroundColour(*wxWHITE);
    background_colour = *wxWHITE;
    foreground_colour = *wxBLACK;
    SetMinSize(wxSize(128, 128));
    // The paint handler covers the whole background.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    // This runs inside the constructor, so the virtual RecomputeBounds resolves to mpWindow's own
    // version even when a derived window is being built.
    RedrawAll();
}

void mpWindow::build_popup_menu()
{
    popup_menu.Append(mpID_CENTER, wxT("Center"), wxT("Center plot view to this position"));
    popup_menu.Append(mpID_FIT, wxT("Fit"), wxT("Set plot view to show all items"));
    popup_menu.Append(mpID_ZOOM_IN, wxT("Zoom in"), wxT("Zoom in plot view."));
    popup_menu.Append(mpID_ZOOM_OUT, wxT("Zoom out"), wxT("Zoom out plot view."));
    popup_menu.AppendCheckItem(mpID_LOCKASPECT, wxT("Lock aspect"), wxT("Lock horizontal and vertical zoom aspect."));
    popup_menu.Append(mpID_HELP_MOUSE, wxT("Show mouse commands..."), wxT("Show help about the mouse commands."));
}

// Later layers are drawn over earlier ones. The list is not searched for duplicates, so a layer
// must be added only once: a second entry would make the destructor delete it twice.
bool mpWindow::AppendLayer(mpLayer* layer, bool refresh)
{
    if (layer == nullptr)
        return false;
    layer_list.push_back(layer);
    if (refresh)
        RedrawAll();
    return true;
}

bool mpWindow::DropLayer(mpLayer* layer, bool delete_it, bool refresh)
{
    const auto found = std::find(layer_list.begin(), layer_list.end(), layer);
    // A layer that is not in the list is neither deleted nor touched.
    if (found == layer_list.end())
        return false;
    layer_list.erase(found);
    // The drag pointer is cleared before the delete, so that it cannot be left pointing at a freed
    // info box.
    if (dragged_info_box == layer)
        dragged_info_box = nullptr;
    if (delete_it)
        delete layer;
    if (refresh)
        RedrawAll();
    return true;
}

void mpWindow::DropAllLayers(bool delete_it, bool refresh)
{
    while (!layer_list.empty()) {
        mpLayer* layer = layer_list.front();
        // The entry leaves the list before its layer is deleted, so the list holds no dangling
        // pointer at any time.
        layer_list.pop_front();
        if (delete_it)
            delete layer;
    }
    dragged_info_box = nullptr;
    if (refresh)
        RedrawAll();
}

mpLayer* mpWindow::LayerByIndex(int position) const
{
    // Valid positions run from 0 to CountAllLayers() - 1; others give null, which ShowLayer and
    // IsLayerShown handle.
    if (position < 0 || position >= CountAllLayers())
        return nullptr;
    return layer_list[static_cast<std::size_t>(position)];
}

// With several layers of one name the earliest in the list is found, and the later ones can only
// be reached by position.
mpLayer* mpWindow::LayerByName(const wxString& name) const
{
    for (mpLayer* layer : layer_list)
        if (layer->GetName() == name)
            return layer;
    return nullptr;
}

int mpWindow::CountDataLayers() const
{
    return static_cast<int>(std::count_if(layer_list.begin(), layer_list.end(), [](mpLayer* l) { return l->HasBounds(); }));
}

// An unknown name changes nothing and causes no repaint.
void mpWindow::ShowLayer(const wxString& name, bool visible)
{
    if (mpLayer* layer = LayerByName(name)) {
        layer->SetShown(visible);
        RedrawAll();
    }
}

void mpWindow::ShowLayer(int position, bool visible)
{
    if (mpLayer* layer = LayerByIndex(position)) {
        layer->SetShown(visible);
        RedrawAll();
    }
}

bool mpWindow::IsLayerShown(const wxString& name) const
{
    const mpLayer* layer = LayerByName(name);
    return layer != nullptr && layer->GetShown();
}

bool mpWindow::IsLayerShown(int position) const
{
    const mpLayer* layer = LayerByIndex(position);
    return layer != nullptr && layer->GetShown();
}

// IsInfoBox is asked first because the static_cast checks nothing at run time. Where boxes
// overlap, the earliest in the list is returned.
mpInfoLayer* mpWindow::InfoBoxAt(const wxPoint& point) const
{
    for (mpLayer* layer : layer_list)
        if (layer->IsInfoBox() && static_cast<mpInfoLayer*>(layer)->Contains(point))
            return static_cast<mpInfoLayer*>(layer);
    return nullptr;
}

// Only stores the margins; the caller has to fit or redraw for them to show.
void mpWindow::SetPlotMargins(int top, int right, int bottom, int left)
{
    view.top_margin = top;
    view.right_margin = right;
    view.bottom_margin = bottom;
    view.left_margin = left;
}

void mpWindow::SetXScale(double scale)
{
    // A scale that is 0 or not finite would leave no usable view.
    if (scale != 0.0 && std::isfinite(scale))
        view.x_scale = scale;
    RedrawAll();
}

void mpWindow::SetEqualAspect(bool equal)
{
    equal_aspect = equal;
    popup_menu.Check(mpID_LOCKASPECT, equal);
    // Refits to the wanted bounds kept in the view, not to the layers' bounds. The four values are
    // passed by value, so fit_view may change the view while it works from them.
    Fit(view.wanted_x_low, view.wanted_x_high, view.wanted_y_low, view.wanted_y_high);
}

void mpWindow::SetScrollBarsShown(bool shown)
{
    scroll_bars_shown = shown;
    if (!shown) {
        // A range of 0 removes a bar. It has to happen here because RedrawAll leaves the bars
        // alone once they are switched off.
        set_scroll_bar(wxHORIZONTAL, 0, 0, 0);
        set_scroll_bar(wxVERTICAL, 0, 0, 0);
    }
    RedrawAll();
}

// Merges the boxes of the layers that have bounds. When there are none it returns false and the
// previous bounds stay as they were.
bool mpWindow::RecomputeBounds()
{
    bool first = true;
    for (mpLayer* layer : layer_list) {
        if (!layer->HasBounds())
            continue;
        // The first box is copied rather than merged, otherwise old bounds would leak in: with
        // bounds still at 0, a single layer from 5 to 9 would give 0 to 9.
        if (first) {
            bounds_x_low = layer->LowestX();
            bounds_x_high = layer->HighestX();
            bounds_y_low = layer->LowestY();
            bounds_y_high = layer->HighestY();
            first = false;
            continue;
        }
        bounds_x_low = std::min(bounds_x_low, layer->LowestX());
        bounds_x_high = std::max(bounds_x_high, layer->HighestX());
        bounds_y_low = std::min(bounds_y_low, layer->LowestY());
        bounds_y_high = std::max(bounds_y_high, layer->HighestY());
    }
    return !first;
}

// The caller's array needs room for four values, since the 4 in the parameter is not checked. They
// date from the last RecomputeBounds.
void mpWindow::CopyBounds(double out[4]) const
{
    out[0] = bounds_x_low;
    out[1] = bounds_x_high;
    out[2] = bounds_y_low;
    out[3] = bounds_y_high;
}

// A window made without a scroll style has no scroll bar to set (GTK refuses it).
void mpWindow::set_scroll_bar(int orientation, int position, int thumb, int range)
{
    if (HasFlag(orientation == wxHORIZONTAL ? wxHSCROLL : wxVSCROLL))
        SetScrollbar(orientation, position, thumb, range, true);
}

void mpWindow::RedrawAll()
{
    // RecomputeBounds stands on the left of the && so that the bounds are renewed even while the
    // scroll bars are hidden.
    if (RecomputeBounds() && scroll_bars_shown) {
        int cx = 0, cy = 0;
        GetClientSize(&cx, &cy);
        const scroll_bar_state h = horizontal_scroll_bar(view, bounds_box(), cx);
        set_scroll_bar(wxHORIZONTAL, h.position, h.thumb, h.range);
        const scroll_bar_state v = vertical_scroll_bar(view, bounds_box(), cy);
        set_scroll_bar(wxVERTICAL, v.position, v.thumb, v.range);
    }
    // Only queues a paint, without erasing first; the drawing itself happens later in OnPaint.
    Refresh(false);
}

void mpWindow::refresh_view_size()
{
    GetClientSize(&view.view_width, &view.view_height);
}

// Does nothing while no layer reports bounds, so an empty plot keeps its view.
void mpWindow::Fit()
{
    if (RecomputeBounds())
        Fit(bounds_x_low, bounds_x_high, bounds_y_low, bounds_y_high);
}

void mpWindow::Fit(double x_min, double x_max, double y_min, double y_max, const int* print_width,
                   const int* print_height)
{
    // A print size counts only when both pointers are given. The view then keeps that size and
    // nothing is repainted, so the caller must restore the screen's size.
    const bool for_print = print_width != nullptr && print_height != nullptr;
    if (for_print) {
        view.view_width = *print_width;
        view.view_height = *print_height;
    } else {
        refresh_view_size();
    }
    fit_view(view, x_min, x_max, y_min, y_max, equal_aspect);
    if (!for_print)
        RedrawAll();
}

void mpWindow::ZoomInAt(const wxPoint& point)
{
    wxPoint about = point;
    // wxDefaultPosition stands for the middle of the plot area, which is worked out from a freshly
    // read window size.
    if (point == wxDefaultPosition) {
        refresh_view_size();
        const auto middle = plot_area_middle(view);
        about = wxPoint(middle[0], middle[1]);
    }
    zoom_view_about(view, about.x, about.y, true);
    RedrawAll();
}

void mpWindow::ZoomOutAt(const wxPoint& point)
{
    wxPoint about = point;
    if (point == wxDefaultPosition) {
        refresh_view_size();
        const auto middle = plot_area_middle(view);
        about = wxPoint(middle[0], middle[1]);
    }
    zoom_view_about(view, about.x, about.y, false);
    RedrawAll();
}

// Changes the scale alone and leaves the view's position values as they are, unlike the variants
// that zoom about a pixel.
void mpWindow::ZoomInHorizontally()
{
    view.x_scale = zoomed_scale(view.x_scale, true);
    RedrawAll();
}

void mpWindow::ZoomOutHorizontally()
{
    view.x_scale = zoomed_scale(view.x_scale, false);
    RedrawAll();
}

void mpWindow::ZoomInVertically()
{
    view.y_scale = zoomed_scale(view.y_scale, true);
    RedrawAll();
}

void mpWindow::ZoomOutVertically()
{
    view.y_scale = zoomed_scale(view.y_scale, false);
    RedrawAll();
}

// These four change the view without a repaint; the caller calls RedrawAll when its changes are
// complete.
void mpWindow::ZoomInHorizontallyAt(int pixel) { zoom_view_horizontally_about(view, pixel, true); }
void mpWindow::ZoomOutHorizontallyAt(int pixel) { zoom_view_horizontally_about(view, pixel, false); }
void mpWindow::ZoomInVerticallyAt(int pixel) { zoom_view_vertically_about(view, pixel, true); }
void mpWindow::ZoomOutVerticallyAt(int pixel) { zoom_view_vertically_about(view, pixel, false); }

void mpWindow::ZoomToRectangle(const wxPoint& p0, const wxPoint& p1)
{
    // All corners are converted before Fit, which changes the view they are read through. The min
    // and max below let the rectangle be dragged in any direction.
    const double x0 = view.x_of(p0.x), x1 = view.x_of(p1.x);
    const double y0 = view.y_of(p0.y), y1 = view.y_of(p1.y);
    Fit(std::min(x0, x1), std::max(x0, x1), std::min(y0, y1), std::max(y0, y1));
}

void mpWindow::ScrollViewTo(int position, int orientation)
{
    // Any orientation other than wxVERTICAL scrolls horizontally. The position is applied against
    // the bounds of the last RecomputeBounds.
    if (orientation == wxVERTICAL)
        scroll_view_vertically_to(view, bounds_box(), position);
    else
        scroll_view_horizontally_to(view, bounds_box(), position);
    RedrawAll();
}

// Recolours the pens of axis and info layers only; other layers keep theirs. RedrawAll is not
// called here.
void mpWindow::SetColours(const wxColour& background, const wxColour& drawing, const wxColour& axes)
{
    SetBackgroundColour(background);
    SetForegroundColour(drawing);
    background_colour = background;
    foreground_colour = drawing;
    axis_colour = axes;
    for (mpLayer* layer : layer_list) {
        const int kind = layer->GetLayerKind();
        if (kind != mpLAYER_AXIS && kind != mpLAYER_INFO)
            continue;
        // Before any theme was set there is no axes colour: the axes keep their own.
        if (kind == mpLAYER_AXIS && !axes.IsOk())
            continue;
        // Works on a copy of the pen and assigns it back, so the layer keeps its pen's width and
        // style.
        wxPen pen = layer->GetPen();
        pen.SetColour(kind == mpLAYER_AXIS ? axes : drawing);
        layer->AssignPen(pen);
    }
}

void mpWindow::paint_background(wxDC& dc, int width, int height) const
{
    // Without the transparent pen the rectangle would get an outline in whatever pen the dc last
    // held.
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(background_colour));
    dc.SetTextForeground(foreground_colour);
    dc.DrawRectangle(0, 0, width, height);
}

// The background comes first because it covers everything; the layers follow in list order.
void mpWindow::DrawLayers(wxDC& dc)
{
    paint_background(dc, view.view_width, view.view_height);
    for (mpLayer* layer : layer_list)
        layer->Draw(dc, *this);
}

void mpWindow::OnPaint(wxPaintEvent&)
{
    // The paint dc is created even if nothing gets drawn, since wxWidgets requires one in every
    // paint handler.
    wxPaintDC dc(this);
    dc.GetSize(&view.view_width, &view.view_height);
    // A bitmap without pixels cannot be created, so a collapsed window stops here.
    if (view.view_width < 1 || view.view_height < 1)
        return;
    if (!double_buffered) {
        DrawLayers(dc);
        return;
    }
    // The buffer is made anew only when the size changes. Its recorded size starts at 0 x 0, so
    // the first buffered paint creates it.
    if (view.view_width != buffer_width || view.view_height != buffer_height) {
        buffer_context.SelectObject(wxNullBitmap);
        delete buffer_bitmap;
        buffer_bitmap = new wxBitmap(view.view_width, view.view_height, picture_depth);
        buffer_context.SelectObject(*buffer_bitmap);
        buffer_width = view.view_width;
        buffer_height = view.view_height;
    }
    DrawLayers(buffer_context);
    dc.Blit(0, 0, view.view_width, view.view_height, &buffer_context, 0, 0);
}

// Fits the wanted bounds again instead of adjusting the current scale, so the same data range
// stays the target through a series of resizes.
void mpWindow::OnSize(wxSizeEvent&)
{
    Fit(view.wanted_x_low, view.wanted_x_high, view.wanted_y_low, view.wanted_y_high);
}

bool mpWindow::SavePicture(const wxString& file_name, int image_type, const wxSize& image_size, bool fit)
{
    const auto type = static_cast<wxBitmapType>(image_type);
    if (type != wxBITMAP_TYPE_BMP && type != wxBITMAP_TYPE_TIFF && type != wxBITMAP_TYPE_PNG &&
        type != wxBITMAP_TYPE_JPEG) {
        wxLogError("The plot cannot be saved as picture type %d: only BMP, TIFF, PNG and JPEG are written.",
                   image_type);
        return false;
    }
    // wxDefaultSize means the size the view has now. Any other size is taken literally, so 0 x 100
    // is refused below.
    const bool explicit_size = image_size != wxDefaultSize;
    const int shown_width = view.view_width;
    const int shown_height = view.view_height;
    const int width = explicit_size ? image_size.x : shown_width;
    const int height = explicit_size ? image_size.y : shown_height;
    if (width < 1 || height < 1) {
        wxLogError("The plot picture %s has no pixels (%d x %d): nothing was saved.", file_name, width, height);
        return false;
    }

    wxBitmap picture(width, height, picture_depth);
    wxMemoryDC dc(picture);
    paint_background(dc, width, height);
    if (fit && RecomputeBounds())
        Fit(bounds_x_low, bounds_x_high, bounds_y_low, bounds_y_high, &width, &height);
    else
        Fit(view.wanted_x_low, view.wanted_x_high, view.wanted_y_low, view.wanted_y_high, &width, &height);
    for (mpLayer* layer : layer_list)
        layer->Draw(dc, *this);
    // Layers draw at the size held in the view, which was the picture's until now. The Fit with
    // pointers does not repaint, hence the separate RedrawAll.
    if (explicit_size) {
        view.view_width = shown_width;
        view.view_height = shown_height;
        Fit(view.wanted_x_low, view.wanted_x_high, view.wanted_y_low, view.wanted_y_high, &shown_width,
            &shown_height);
        RedrawAll();
    }
    // The bitmap is released from the dc before its pixels are read for the conversion.
    dc.SelectObject(wxNullBitmap);

    // Other parts of the program load and save pictures too: add the handler this type needs
    // and remove none.
    wxImage image = picture.ConvertToImage();
    ensure_image_handler(type);
    // The quality option, on a scale of 0 to 100, matters to JPEG alone.
    if (type == wxBITMAP_TYPE_JPEG)
        image.SetOption(wxIMAGE_OPTION_QUALITY, 95);
    return image.SaveFile(file_name, type);
}

mpPrintout::mpPrintout(mpWindow* window, const wxString& title) : wxPrintout(title), plot_window(window) {}

bool mpPrintout::OnPrintPage(int page)
{
    wxDC* dc = GetDC();
    // Returning false would cancel the whole print job, so a page with nothing to draw still
    // counts as done.
    if (page != 1 || dc == nullptr || plot_window == nullptr)
        return true;
    int width = 0, height = 0;
    dc->GetSize(&width, &height);
    // Leaves 50 device units free on each side: a page of 2000 x 3000 gives a plot of 1900 x 2900
    // starting at (50, 50).
    width -= 100;
    height -= 100;
    dc->SetDeviceOrigin(50, 50);
    plot_view& view = plot_window->view;
    plot_window->Fit(view.wanted_x_low, view.wanted_x_high, view.wanted_y_low, view.wanted_y_high, &width, &height);
    const wxColour background = plot_window->background_colour;
    const wxColour drawing = plot_window->foreground_colour;
    const wxColour axes = plot_window->axis_colour;
    dc->SetPen(*wxTRANSPARENT_PEN);
    dc->SetBrush(*wxWHITE_BRUSH);
    dc->DrawRectangle(0, 0, width, height);
    for (mpLayer* layer : plot_window->layer_list)
        layer->Draw(*dc, *plot_window);
    plot_window->SetColours(background, drawing, axes);
    // Without print pointers Fit reads the window's client size again and repaints, which undoes
    // the page size set above.
    plot_window->Fit(view.wanted_x_low, view.wanted_x_high, view.wanted_y_low, view.wanted_y_high);
    return true;
}
