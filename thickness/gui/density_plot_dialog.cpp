/*
 * Builds the dialog in one pass: each entry of the plot's layers becomes an mpFXYVector, the axes
 * go in before the data, and the legend and result text follow. Fit comes last so that it takes in
 * what was appended. The window id set here later lets the plot window be found again from the
 * dialog alone.
 */
#include "thickness/gui/density_plot_dialog.h"

#include "thickness/mathplot.h"

#include <wx/dialog.h>

namespace {

constexpr int plot_window_id = 1;

wxFont axis_font()
{
    return wxFont(9, wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL);
}

mpLayer* data_layer(const density_plot_layer& l)
{
    auto* layer = new mpFXYVector(l.name, 0);
    layer->SetData(l.x, l.y);
    layer->SetJoined(l.line);
    layer->AssignPen(wxPen(wxColour(l.colour[0], l.colour[1], l.colour[2]), l.pen_width, wxPENSTYLE_SOLID));
    layer->SetNameShown(false);
    layer->SetOutsideMargins(false);
    return layer;
}

} // namespace

wxDialog* make_density_plot_dialog(const density_plot& plot)
{
    // With no parent, no other window destroys the dialog; whoever receives it has to.
    auto* dialog = new wxDialog(nullptr, wxID_ANY, "Density distribution", wxDefaultPosition, wxDefaultSize,
                                wxCAPTION | wxSYSTEM_MENU | wxMINIMIZE_BOX | wxMAXIMIZE_BOX | wxCLOSE_BOX | wxRESIZE_BORDER,
                                "dialog");
    auto* window = new mpWindow(dialog, plot_window_id, wxPoint(0, 0), wxSize(800, 400), wxSUNKEN_BORDER);
    dialog->SetClientSize(800, 400);
    window->SetPlotMargins(30, 30, 50, 80);
    window->SetBackBuffer(true);
    window->SetScrollBarsShown(false);
    auto* x_axis = new mpScaleX(plot.x_label, mpALIGN_BORDER_BOTTOM_OR_LEFT, true, mpX_NORMAL);
    auto* y_axis = new mpScaleY(plot.y_label, mpALIGN_BORDER_BOTTOM_OR_LEFT, true);
    for (mpLayer* axis : {static_cast<mpLayer*>(x_axis), static_cast<mpLayer*>(y_axis)}) {
        axis->AssignFont(axis_font());
        axis->SetOutsideMargins(false);
        window->AppendLayer(axis, true);
    }
    for (const density_plot_layer& l : plot.layers)
        window->AppendLayer(data_layer(l), true);
    auto* legend = new mpInfoLegend(wxRect(600, 100, 40, 40), *wxTRANSPARENT_BRUSH);
    legend->SetShown(true);
    window->AppendLayer(legend, true);
    window->AppendLayer(new mpText(plot.text, 15, 2), true);
    window->Fit();
    return dialog;
}

mpWindow* density_plot_window(wxDialog& dialog)
{
    // Gives null both when no child has this id and when that child is not an mpWindow, so callers
    // have to test the result.
    return dynamic_cast<mpWindow*>(dialog.FindWindow(plot_window_id));
}
