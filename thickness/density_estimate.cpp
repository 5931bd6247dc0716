/*
 * Estimates the real cortical density from one surface or all of them, and builds the report text
 * and plots that go with it. The page's settings live in the shared record `res`, so the estimate
 * saves them, neutralises them, runs one of two branches and writes them back. One branch maps
 * thickness with a `density_pass` that gathers the binned peaks, then reports and plots the fit;
 * the other replaces the surfaces' densities by a smoothed map. The branch's `estimate_outcome`
 * decides which saved values give way to estimated ones.
 */
#include "thickness/density_estimate.h"

#include "resources/resource_record.h"
#include "segmentation/contour_object.h"
#include "surfaces/surface_interp.h"
#include "thickness/cortical_mass_fit.h"
#include "thickness/thickness_surface_display.h"

#include <wx/filename.h>

#include <cmath>

namespace {

constexpr double unset = 1e10;
// Full width at half maximum of a Gaussian, 2 sqrt(2 ln 2) sigma: a sigma of 0.5 mm is a width of
// about 1.18 mm.
constexpr double fwhm_per_sigma = 2.3548;
constexpr std::array<unsigned char, 3> blue{0, 0, 255}, green{0, 255, 0}, red{255, 0, 0}, light_grey{192, 192, 192};

// The page's settings the estimate changes, as they were before it.
struct page_settings {
    double gauss, rect, a, b, c;
    bool in_frame, post_blur, local_density, fwhm, threshold, endo, inner, outer;
};

page_settings save_settings()
{
    // The values are matched to the fields by position alone, so the order here must follow
    // `page_settings`; two swapped doubles or two swapped flags would still compile.
    return {res->thickness_gauss->read(),       res->thickness_rect->read(),        res->thickness_a->read(),
            res->thickness_b->read(),           res->thickness_c->read(),           res->thickness_in_frame->read(),
            res->thickness_post_blur->read(),   res->thickness_local_density->read(), res->thickness_fwhm->read(),
            res->thickness_threshold->read(),   res->thickness_endo_model->read(),  res->thickness_inner_layer->read(),
            res->thickness_outer_layer->read()};
}

void write_neutral_settings()
{
    for (double_res_t* r : {res->thickness_rect, res->thickness_gauss, res->thickness_a, res->thickness_c,
                            res->thickness_c_average, res->thickness_a_average, res->thickness_b})
        r->write(unset);
    for (bool_res_t* r : {res->thickness_in_frame, res->thickness_post_blur, res->thickness_local_density,
                          res->thickness_threshold, res->thickness_endo_model, res->thickness_inner_layer,
                          res->thickness_outer_layer})
        r->write(false);
    base_res_t::make_pending_writes_happen();
}

// What the estimation branch leaves for the restoring.
struct estimate_outcome {
    // Stays false in the smoothing branch, so that `restore_settings` then puts back the saved
    // blurs and density.
    bool ran = false, succeeded = false;
    double density = 0;
    std::array<double, 2> blurs{};  // in-plane and out-of-plane sigma, mm
};

void restore_settings(const page_settings& saved, const estimate_outcome& outcome)
{
    // Blurs come from the orientation sums only when they could tell them apart; a zero
    // would otherwise stand for a blur-free measurement.
    const bool post_correct = saved.post_blur && outcome.ran && outcome.blurs[0] > 0 && outcome.blurs[1] > 0;
    // The estimated sigmas are in mm and are written divided by ten, so 0.6 mm becomes 0.06. They
    // depend on `ran`, not on `succeeded`: usable blurs are kept even when the density fit failed.
    res->thickness_gauss->write(post_correct ? outcome.blurs[0] / 10 : saved.gauss);
    res->thickness_rect->write(post_correct ? outcome.blurs[1] / 10 : saved.rect);
    res->thickness_in_frame->write(saved.in_frame);
    res->thickness_post_blur->write(saved.post_blur);
    res->thickness_local_density->write(saved.local_density);
    res->thickness_fwhm->write(saved.fwhm);
    res->thickness_threshold->write(saved.threshold);
    res->thickness_endo_model->write(saved.endo);
    res->thickness_inner_layer->write(saved.inner);
    res->thickness_outer_layer->write(saved.outer);
    res->thickness_a->write(saved.a);
    res->thickness_c->write(saved.c);
    // An accepted density replaces the page's value; after a failed fit or the smoothing branch
    // the saved one returns.
    res->thickness_b->write(outcome.succeeded ? outcome.density : saved.b);
    base_res_t::make_pending_writes_happen();
}

// The chosen object's surface, or every object's when none is chosen.
std::vector<surface_interp*> target_surfaces(int chosen)
{
    if (chosen == -1)
        return object_surfaces();
    // The range is checked before the record is asked for the surface. An object without a surface
    // gives an empty list, so the loops over the targets do nothing.
    if (chosen < 0 || chosen >= surface_resource_count || !res->surface(chosen)->read())
        return {};
    return {res->surface(chosen)->read()};
}

void use_local_peak(bool on)
{
    // Switched on for the estimate and off for global smoothing; the user's own choice comes back
    // in `restore_settings`.
    res->thickness_fwhm->write(on);
    base_res_t::make_pending_writes_happen();
}

// Every mesh's density becomes the smoothed density the colouring left in `display_value`;
// nothing but the positions, that value, the density and a unit thickness error stays.
void keep_smoothed_density(surface_interp& surface)
{
    for (surface_mesh& mesh : surface.meshes) {
        // A mesh without exactly one display value per vertex keeps its old arrays, since copying
        // would leave its density out of step with its vertices.
        if (mesh.display_value.size() != mesh.vertices.size())
            continue;
        mesh.density = mesh.display_value;
        mesh.thickness_err.assign(mesh.vertices.size(), 1.0);
        // Swapping with an empty temporary releases the memory as well, which `clear` need not do.
        // These arrays are empty afterwards and can no longer be indexed by vertex.
        for (auto* a : {&mesh.thickness, &mesh.surface_offset, &mesh.blur, &mesh.blur_err, &mesh.endo, &mesh.endo_err,
                        &mesh.joint, &mesh.joint_err, &mesh.trabecular, &mesh.trabecular_err, &mesh.soft_tissue})
            std::vector<double>().swap(*a);
    }
}

// Maps the targets first, since the colouring works from the surfaces' measurements, then colours,
// and only then copies the display values into the densities. Every object is coloured, but only
// the targets have their arrays replaced.
void smooth_density_globally(int chosen)
{
    use_local_peak(false);
    const std::vector<surface_interp*> targets = target_surfaces(chosen);
    for (surface_interp* surface : targets)
        map_thickness(*surface);
    // These two are not part of `page_settings`, so this function has to put them back itself
    // before it returns.
    const long smooth = res->thickness_smooth->read(), fill = res->thickness_smooth_fill->read();
    res->thickness_smooth->write(8L);
    res->thickness_smooth_fill->write(100L);
    base_res_t::make_pending_writes_happen();
    // Map 2 leaves every vertex's smoothed density in `display_value`.
    for (surface_interp* surface : object_surfaces())
        surface->colour_thickness_map(2);
    for (surface_interp* surface : targets)
        keep_smoothed_density(*surface);
    publish_surfaces(object_surfaces());
    res->thickness_smooth->write(smooth);
    res->thickness_smooth_fill->write(fill);
    base_res_t::make_pending_writes_happen();
}

estimate_outcome estimate_density(int chosen, density_estimate_ui& ui)
{
    use_local_peak(true);
    const bool in_script = res->in_script->read();
    // One pass is shared by all targets, so several surfaces yield a single pooled density rather
    // than one each.
    density_pass pass;
    pass.density = 1400;
    for (surface_interp* surface : target_surfaces(chosen))
        map_thickness(*surface, &pass);
    estimate_outcome outcome;
    outcome.ran = true;
    outcome.blurs = density_pass_blurs(pass);
    // A failed fit leaves the rms at 0; the negated comparison also turns away an rms that is not
    // a number.
    if (!(pass.rms > 0)) {
        // A script is never asked and gets no raw data plot. The empty file name means that this
        // plot is shown but not saved.
        if (!in_script && ui.ask("Cortical density estimation failed.\n\nShow raw data?"))
            ui.plot(density_raw_data_plot(pass), true, wxString());
        return outcome;
    }
    outcome.succeeded = true;
    outcome.density = pass.density;
    const wxString text = density_result_text(pass, outcome.blurs);
    // In a script the question is skipped and the plot is saved without being shown. Otherwise a
    // No skips the picture file as well as the dialog.
    if (in_script || ui.ask(text + density_result_question(pass))) {
        // With -1 there is no object to index, and the empty name leads to the plain
        // "_density.png" ending.
        const wxString object = chosen == -1 ? wxString() : res->object->read()[chosen].name;
        ui.plot(density_success_plot(pass, text), !in_script, density_plot_file(object));
    }
    republish_surfaces(object_surfaces());
    ui.enable_convert(res->thickness_type->read() == 0);
    return outcome;
}

// The mean apparent peak of one bin and its spread.
struct bin_summary {
    double mean, spread;
};

bin_summary summarise_bin(const density_pass& pass, int j)
{
    // Rejected bins carry a negated weight while their peak and square sums keep their sign, hence
    // the absolute value. A weight of 0 would divide by zero, so callers skip such bins. Peaks
    // 1000 and 1200 with weights 1 and 3 give a mean of 1150, a variance of 7500 and a spread of
    // about 87.
    const double weight = std::fabs(pass.weight_sums[std::size_t(j)]);
    const double mean = pass.peak_sums[std::size_t(j)] / weight;
    const double variance = pass.square_sums[std::size_t(j)] / weight - mean * mean;
    // Rounding can push the variance of nearly equal peaks just below 0, where a square root would
    // not be a number.
    return {mean, variance > 0 ? std::sqrt(variance) : variance};
}

density_plot_layer layer(const char* name, bool line, std::array<unsigned char, 3> colour, int width)
{
    density_plot_layer l;
    l.name = name;
    l.line = line;
    l.colour = colour;
    l.pen_width = width;
    return l;
}

void add_point(density_plot_layer& l, double x, double y)
{
    l.x.push_back(x);
    l.y.push_back(y);
}

// The blurred-slab relation the fit used, at bin j.
double theoretical_peak(const density_pass& pass, int j)
{
    // The pass stores the density with the background included, so the difference recovers the
    // fit's D. With density 1300, background 100 and a share of 0.5 the peak is 100 + 1200 * 0.5 =
    // 700.
    const double above = pass.density - pass.background;
    return pass.background + above * cortical_peak_share(j, above, pass.sigma);
}

} // namespace

int density_bins_in_use(const density_pass& pass)
{
    // Searching from the top ignores rejected bins, whose weights are negative: weights 0, 5, -2,
    // 3, -1 give 4, so an outlier beyond the last used bin is not plotted.
    for (int k = density_bin_count - 1; k >= 0; --k)
        if (pass.weight_sums[std::size_t(k)] > 0)
            return k + 1;
    return 1;
}

wxString density_result_text(const density_pass& pass, const std::array<double, 2>& blurs)
{
    // The ranges are two standard deviations: a variance of 400 prints as +/-40. Blurs are held as
    // sigmas and printed as widths.
    return wxString::Format("Estimated real cortical density is %.0lf+/-%.0lf HU (background %.0lf+/-%.0lf HU). \n"
                            "Estimated FWHM blur is %.2lf (modelled) or %.2lf mm (in), %.2lf mm (out).",
                            pass.density, 2 * std::sqrt(pass.density_variance), pass.background,
                            2 * std::sqrt(pass.background_variance), fwhm_per_sigma * pass.sigma,
                            fwhm_per_sigma * blurs[0], fwhm_per_sigma * blurs[1]);
}

wxString density_result_question(const density_pass& pass)
{
    // The limit applies to one standard deviation, so the doubt is raised once the printed range
    // exceeds +/-80.
    return std::sqrt(pass.density_variance) > 40 ? "\n\nThese results are unlikely to be accurate.\nConfirm using the graphical results?"
                                                 : "\n\nShow graphical results?";
}

density_plot density_success_plot(const density_pass& pass, const wxString& text)
{
    density_plot plot{"Real thickness (mm)", "Apparent peak density (HU)", text, {}};
    density_plot_layer presumed = layer("Presumed cortical density", true, light_grey, 2);
    density_plot_layer lower = layer("Lower density boundary", false, green, 3);
    density_plot_layer upper = layer("Upper density boundary", false, green, 3);
    density_plot_layer outlier = layer("Density outlier", false, light_grey, 4);
    density_plot_layer used = layer("Used density measurement", false, blue, 4);
    density_plot_layer theory = layer("Theoretical relationship", true, red, 2);
    const int n = density_bins_in_use(pass);
    for (int j = 0; j < n; ++j) {
        const double weight = pass.weight_sums[std::size_t(j)];
        if (weight == 0)
            continue;
        const bin_summary b = summarise_bin(pass, j);
        // Mass divided by density above background is thickness in mm: bin 8 holds 1200 HU mm,
        // which at 1200 HU above background is 1 mm.
        const double t = cortical_mass_bin_width * j / (pass.density - pass.background);
        // The sign of the weight tells a fitted bin from a rejected one; both kinds still get
        // their boundaries and theory points.
        add_point(weight > 0 ? used : outlier, t, b.mean);
        add_point(lower, t, b.mean - b.spread);
        add_point(upper, t, b.mean + b.spread);
        add_point(presumed, t, pass.density);
        add_point(theory, t, theoretical_peak(pass, j));
    }
    plot.layers = {presumed, lower, upper, outlier, used, theory};
    return plot;
}

density_plot density_raw_data_plot(const density_pass& pass)
{
    density_plot plot{"Thickness presuming 1000 HU density (mm)", "Apparent peak density (HU)", wxString(), {}};
    density_plot_layer lower = layer("Lower density boundary", false, green, 3);
    density_plot_layer upper = layer("Upper density boundary", false, green, 3);
    density_plot_layer measured = layer("Density measurement", false, blue, 4);
    const int n = density_bins_in_use(pass);
    for (int j = 0; j < n; ++j) {
        if (pass.weight_sums[std::size_t(j)] == 0)
            continue;
        const bin_summary b = summarise_bin(pass, j);
        // Without an accepted density the mass is divided by a presumed 1000 HU, so bin 10 is
        // drawn at 1.5 mm.
        const double t = cortical_mass_bin_width * j / 1000;
        add_point(measured, t, b.mean);
        add_point(lower, t, b.mean - b.spread);
        add_point(upper, t, b.mean + b.spread);
    }
    plot.layers = {lower, upper, measured};
    return plot;
}

wxString density_plot_file(const wxString& object_name)
{
    const wxFileName data = res->ascii_filename->read();
    const wxString ending = object_name.empty() ? "_density.png" : "_" + object_name + "_density.png";
    // `GetName` drops the extension: data file scan.dcm and object femur give
    // scan_femur_density.png in the same folder.
    return wxFileName(data.GetPath(wxPATH_GET_VOLUME), data.GetName() + ending).GetFullPath();
}

void estimate_cortical_density(int chosen, density_estimate_ui& ui)
{
    // Must come before the neutral settings are written, as they overwrite the values being saved.
    const page_settings saved = save_settings();
    write_neutral_settings();
    estimate_outcome outcome;
    if (saved.local_density)
        smooth_density_globally(chosen);
    else
        outcome = estimate_density(chosen, ui);
    restore_settings(saved, outcome);
}
