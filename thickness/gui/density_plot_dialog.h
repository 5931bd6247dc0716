#pragma once
// The "Density distribution" dialog of the cortical density estimate: an 800 x 400 plot of
// the estimate's layers with axes, legend and result text.
#include "thickness/density_estimate.h"

class wxDialog;
class mpWindow;

// A dialog without parent holding the plot window, its layers added and fitted.
wxDialog* make_density_plot_dialog(const density_plot& plot);
// The plot window of such a dialog.
mpWindow* density_plot_window(wxDialog& dialog);
