#pragma once
// The cortical density estimate of the Thickness page: neutral model settings for a density
// pass over one surface or every surface, the report and its question, the plot data of the
// apparent peaks against real thickness, and the page's settings restored afterwards. With
// "Use globally smoothed density" on, the surfaces' densities are replaced by a smoothed map
// instead. What is shown goes through `density_estimate_ui`.
#include "thickness/thickness_mapping.h"

#include <wx/string.h>

#include <array>
#include <vector>

// One data layer of the density plot: dots or a line in a solid pen.
struct density_plot_layer {
    wxString name;
    bool line = false;
    std::array<unsigned char, 3> colour{};
    int pen_width = 1;
    std::vector<double> x, y;
};

struct density_plot {
    wxString x_label, y_label, text;
    std::vector<density_plot_layer> layers;  // in the order they are added
};

// What the estimate shows, asks and enables.
class density_estimate_ui {
public:
    virtual ~density_estimate_ui() = default;
    // A Yes/No question captioned "Cortical density"; true for Yes.
    virtual bool ask(const wxString& text) = 0;
    // Builds the plot dialog, shows it modally when `shown`, then saves it as PNG `picture`
    // unless that is empty.
    virtual void plot(const density_plot& plot, bool shown, const wxString& picture) = 0;
    // "Convert thickness from FWHM".
    virtual void enable_convert(bool enabled) = 0;
};

// One more than the highest bin with a positive weight sum; 1 when there is none.
int density_bins_in_use(const density_pass& pass);

// "Estimated real cortical density is ..." with the in-plane and out-of-plane blur sigmas (mm).
wxString density_result_text(const density_pass& pass, const std::array<double, 2>& blurs);
// The question following the result: a spread of D over 40 HU asks for confirmation.
wxString density_result_question(const density_pass& pass);

// The six data layers of a successful estimate, titled with `text`.
density_plot density_success_plot(const density_pass& pass, const wxString& text);
// The three layers of the raw data, thickness presuming a density of 1000 HU.
density_plot density_raw_data_plot(const density_pass& pass);

// The plot's file: beside the data file, "_density.png" or "_<object>_density.png".
wxString density_plot_file(const wxString& object_name);

// Runs the estimate on object `chosen`'s surface, or on every surface when it is -1.
void estimate_cortical_density(int chosen, density_estimate_ui& ui);
