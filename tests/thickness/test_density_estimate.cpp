// The cortical density estimate without a window: its report and question, the plot data of
// the histogram, the plot's file, and whole estimates on the tube phantom with the page's
// settings restored, the failure path and the globally smoothed branch.
#include "segmentation/contour_object.h"
#include "surfaces/surface_interp.h"
#include "tests/thickness/ct_volume_fixture.h"
#include "tests/thickness/tube_phantom.h"
#include "thickness/density_estimate.h"
#include "thickness/density_fit.h"
#include "thickness/thickness_files.h"

#include <wx/filename.h>

#include <cmath>
#include <memory>

namespace {

// Small tests feed hand-made sums or points to the fit, the texts and the plots, while the
// fixture's tests run whole estimates on a synthetic tube. There the estimate calls a recording
// user interface, and the tests read back what was asked, plotted and enabled. Settings and
// results travel through the shared resource record, so a whole estimate needs a fixed order:
// write the settings, publish a surface into an object's slot, run, then read the record and the
// meshes.
constexpr double unset = 1e10;

// Records what the estimate shows and answers every question with `answer`.
class recording_ui final : public density_estimate_ui {
public:
    explicit recording_ui(bool answer) : answer_(answer) {}
    bool ask(const wxString& text) override
    {
        questions.push_back(text);
        return answer_;
    }
    void plot(const density_plot& p, bool shown, const wxString& picture) override
    {
        plots.push_back(p);
        shown_plots.push_back(shown);
        pictures.push_back(picture);
    }
    void enable_convert(bool enabled) override { convert.push_back(enabled); }

    std::vector<wxString> questions, pictures;
    std::vector<density_plot> plots;
    std::vector<bool> shown_plots, convert;

private:
    bool answer_;
};

// The result refers into the plot, so the plot has to outlive it. A missing name records a failure
// and yields an empty layer that lives until the program ends, which lets the caller's comparisons
// go on with a valid reference.
const density_plot_layer& layer_named(const density_plot& plot, const wxString& name)
{
    for (const density_plot_layer& l : plot.layers)
        if (l.name == name)
            return l;
    static const density_plot_layer none;
    ADD_FAILURE() << "no layer " << name;
    return none;
}

// The tube's blurred-slab relation as its measurements see it: the background half way between
// marrow (100 HU) and tissue (0 HU), the cortex 1550 HU above it, and the phantom's blur widened
// by the bicubic sampling, whose kernel adds a variance of a ninth of a pixel squared.
constexpr double tube_background = 50, tube_density_above = 1550;
// Variances of independent blurs add, so the two are summed as squares before the root is taken.
// Dividing a FWHM by 2.3548 gives a Gaussian's sigma, and the factor 10 turns cm into mm.
const double tube_sigma_mm = 10 * std::sqrt(std::pow(tube::fwhm / 2.3548, 2) + tube::pixel * tube::pixel / 9);

// Mass over density gives the thickness in mm, and the error function gives the share of its
// height that a slab of that thickness keeps after the blur. A mass of 0 gives the background, 50
// HU; 1550 HU mm stands for 1 mm; a very large mass tends to 50 + 1550 = 1600 HU.
double tube_relation(double mass)
{
    return tube_background + tube_density_above * std::erf(mass / tube_density_above / (2 * std::sqrt(2.0) * tube_sigma_mm));
}

TEST(density_fit, the_exact_relation_gives_back_its_density_background_and_blur)
{
    // One measurement every 10 HU mm from the thinnest cortex on; thin cortex is measured less
    // surely. A bin's mean peak lies a little below the relation at its centre, as the relation
    // bends, which reads as a slightly higher background and blur.
    for (double thinnest : {300.0, 800.0}) {
        density_pass pass;
        density_fit fit(&pass);
        // Starting at 300, the loop gives 590 measurements, for thicknesses from about 0.19 to 4
        // mm. The last argument falls from about 0.026 to 0.010 on the way, so a larger value
        // there means a less certain measurement.
        for (double mass = thinnest; mass < 6200; mass += 10)
            fit.add(mass, tube_relation(mass), 0.01 + 0.02 * std::exp(-mass / tube_density_above));
        fit.run();
        ASSERT_TRUE(fit.succeeded()) << thinnest;
        EXPECT_NEAR(pass.density, tube_background + tube_density_above, 2) << thinnest;
        EXPECT_NEAR(pass.background, tube_background, 10) << thinnest;
        EXPECT_NEAR(pass.sigma, tube_sigma_mm, 0.01) << thinnest;
        EXPECT_GT(pass.rms, 0) << thinnest;
    }
}

TEST(density_estimate_texts, the_report_gives_twice_the_spread_and_asks_for_confirmation_above_40_hu)
{
    // The spread is twice the root of the variance: 1600 gives 40 and so +/-80. That row sits
    // exactly on the limit and still gets the ordinary question, while 2500, a deviation of 50,
    // gets the warning.
    struct row {
        double variance;
        const char* spread;
        const char* question;
    };
    const row rows[] = {
        {100, "1500+/-20 HU", "\n\nShow graphical results?"},
        {1600, "1500+/-80 HU", "\n\nShow graphical results?"},
        {2500, "1500+/-100 HU", "\n\nThese results are unlikely to be accurate.\nConfirm using the graphical results?"},
    };
    for (const row& r : rows) {
        density_pass pass;
        pass.density = 1500;
        pass.density_variance = r.variance;
        pass.background = 100;
        pass.background_variance = 25;
        pass.sigma = 0.5;
        // The pair holds two sigmas in mm, turned into FWHM like the modelled one: 0.5 x 2.3548 =
        // 1.18, while 0.4 gives 0.94 and 0.6 gives 1.41.
        const wxString text = density_result_text(pass, {0.4, 0.6});
        EXPECT_EQ(text, wxString("Estimated real cortical density is ") + r.spread
                            + " (background 100+/-10 HU). \nEstimated FWHM blur is 1.18 (modelled) or 0.94 mm (in), 1.41 mm (out).");
        EXPECT_EQ(density_result_question(pass), r.question) << r.variance;
    }
}

TEST(density_estimate_plots, bins_give_used_points_outliers_boundaries_and_the_relationship)
{
    density_pass pass;
    pass.density = 1500;
    pass.background = 100;
    pass.sigma = 0.5;
    // Bin 0: two measurements of 100 and 300; bin 3 rejected (weight 3, mean 900); bin 5 used.
    pass.weight_sums[0] = 2, pass.peak_sums[0] = 400, pass.square_sums[0] = 100 * 100 + 300 * 300;
    // A negative weight marks a rejected bin. Its size still divides the sums, so the mean is 2700
    // / 3 = 900, and the square sum is that of three equal values, which leaves no spread.
    pass.weight_sums[3] = -3, pass.peak_sums[3] = 2700, pass.square_sums[3] = 3 * 900 * 900;
    pass.weight_sums[5] = 1, pass.peak_sums[5] = 1200, pass.square_sums[5] = 1200 * 1200;
    pass.weight_sums[7] = -1, pass.peak_sums[7] = 1;  // beyond the last positive bin: not plotted
    // The count runs up to the last bin with a positive weight, here bin 5, so the rejected bin 3
    // below it is kept and bin 7 falls away.
    EXPECT_EQ(density_bins_in_use(pass), 6);
    const density_plot plot = density_success_plot(pass, "title");
    EXPECT_EQ(plot.x_label, "Real thickness (mm)");
    EXPECT_EQ(plot.text, "title");
    const char* order[] = {"Presumed cortical density", "Lower density boundary", "Upper density boundary",
                           "Density outlier", "Used density measurement", "Theoretical relationship"};
    ASSERT_EQ(plot.layers.size(), 6u);
    for (std::size_t k = 0; k < 6; ++k)
        EXPECT_EQ(plot.layers[k].name, order[k]);
    // Bins lie 150 HU mm apart, and dividing by the density above the background, 1500 - 100 =
    // 1400, gives mm: about 0.32 for bin 3 and 0.54 for bin 5.
    const double t3 = 150 * 3 / 1400.0, t5 = 150 * 5 / 1400.0;
    EXPECT_EQ(layer_named(plot, "Used density measurement").x, (std::vector<double>{0, t5}));
    EXPECT_EQ(layer_named(plot, "Used density measurement").y, (std::vector<double>{200, 1200}));
    EXPECT_EQ(layer_named(plot, "Density outlier").x, (std::vector<double>{t3}));
    EXPECT_EQ(layer_named(plot, "Density outlier").y, (std::vector<double>{900}));
    // The boundaries lie one standard deviation from the mean. Bin 0 has mean 200 and mean square
    // 50000, so its variance is 50000 - 40000 = 10000 and its boundaries are 100 and 300; the
    // other two bins have no spread.
    EXPECT_EQ(layer_named(plot, "Lower density boundary").y, (std::vector<double>{100, 900, 1200}));
    EXPECT_EQ(layer_named(plot, "Upper density boundary").y, (std::vector<double>{300, 900, 1200}));
    EXPECT_EQ(layer_named(plot, "Presumed cortical density").y, (std::vector<double>(3, 1500)));
    const std::vector<double>& theory = layer_named(plot, "Theoretical relationship").y;
    ASSERT_EQ(theory.size(), 3u);
    EXPECT_EQ(theory[0], 100) << "bin 0 lies at the background";
    for (std::size_t k = 1; k < 3; ++k) {
        const double t = layer_named(plot, "Theoretical relationship").x[k];
        EXPECT_NEAR(theory[k], 100 + 1400 * std::erf(t / (2 * std::sqrt(2.0) * 0.5)), 0.5) << t;
    }
    EXPECT_TRUE(plot.layers[0].line && plot.layers[5].line && !plot.layers[4].line);
    EXPECT_EQ(plot.layers[4].colour, (std::array<unsigned char, 3>{0, 0, 255}));
    EXPECT_EQ(plot.layers[4].pen_width, 4);

    const density_plot raw = density_raw_data_plot(pass);
    EXPECT_EQ(raw.x_label, "Thickness presuming 1000 HU density (mm)");
    ASSERT_EQ(raw.layers.size(), 3u);
    EXPECT_EQ(raw.layers[2].name, "Density measurement");
    // The raw plot divides by a flat 1000 HU in place of the fitted density: 150 x 3 / 1000 = 0.45
    // mm.
    EXPECT_EQ(raw.layers[2].x, (std::vector<double>{0, 0.45, 0.75})) << "outliers are measurements too";
}

TEST(density_estimate_plots, without_a_positive_weight_only_bin_0_is_considered)
{
    density_pass pass;
    pass.weight_sums[0] = -2, pass.peak_sums[0] = 100;
    pass.weight_sums[4] = -1, pass.peak_sums[4] = 900;
    // Bin 0 counts even when it is rejected, and without a positive weight after it bin 4 is left
    // out. The one plotted mean is 100 / 2 = 50.
    EXPECT_EQ(density_bins_in_use(pass), 1);
    const density_plot raw = density_raw_data_plot(pass);
    EXPECT_EQ(raw.layers[2].y, (std::vector<double>{50}));
}

class density_estimate_test : public ct_volume_test {
protected:
    void SetUp() override
    {
        ct_volume_test::SetUp();
        // The fixed seed makes the random draws the same in each run, so the tolerances below do
        // not depend on luck.
        std::mt19937 random(11);
        load_volume(tube::size, tube::size, 6, tube::pixel, 0.1, tube::hounsfield(random));
        res->ascii_filename->write(wxFileName("/data/scans/leg.qvd"));
        res->current_max_objects->write(12L);
        base_res_t::make_pending_writes_happen();
    }
    void TearDown() override
    {
        // The record holds plain pointers, so a slot is cleared, and that write made to happen,
        // before its surface is deleted; otherwise the record would point to freed memory. This
        // comes before the base TearDown, which takes away the frame buffer and the record's
        // setup.
        for (int i = 0; i < 12; ++i)
            if (surface_interp* s = res->surface(i)->read()) {
                res->surface(i)->write(nullptr);
                base_res_t::make_pending_writes_happen();
                delete s;
            }
        ct_volume_test::TearDown();
    }

    // The object gets its name first, since the picture's file name is built from it. The returned
    // pointer is only for looking at the result: TearDown deletes the surface that the slot holds,
    // so the object number has to stay below 12.
    surface_interp* publish(int object, const wxString& name, std::vector<surface_mesh> meshes)
    {
        res->object->read()[object].name = name;
        auto* surface = new surface_interp(object, name, std::move(meshes));
        res->surface(object)->write(surface);
        base_res_t::make_pending_writes_happen();
        return surface;
    }

    // Page settings the estimate must give back, none of them neutral.
    void set_page_settings(bool post_blur)
    {
        set(res->thickness_gauss, 0.04);
        set(res->thickness_rect, 0.06);
        set(res->thickness_a, 5.0);
        set(res->thickness_b, 1234.0);
        set(res->thickness_c, 70.0);
        set(res->thickness_in_frame, true);
        set(res->thickness_threshold, true);
        set(res->thickness_outer_layer, true);
        set(res->thickness_post_blur, post_blur);
    }

    // The density and the two blur widths are left to the callers, because their expected values
    // differ between success and failure.
    void expect_page_settings_back(const char* what)
    {
        EXPECT_EQ(res->thickness_a->read(), 5.0) << what;
        EXPECT_EQ(res->thickness_c->read(), 70.0) << what;
        EXPECT_TRUE(res->thickness_in_frame->read()) << what;
        EXPECT_TRUE(res->thickness_threshold->read()) << what;
        EXPECT_TRUE(res->thickness_outer_layer->read()) << what;
        EXPECT_FALSE(res->thickness_fwhm->read()) << what;
    }
};

TEST_F(density_estimate_test, the_tube_gives_its_density_and_the_page_keeps_its_settings)
{
    set_page_settings(true);
    publish(0, "tube", {tube::tube_surface({0.2, 0.3}, 90)});
    recording_ui ui(true);
    estimate_cortical_density(0, ui);
    ASSERT_EQ(ui.questions.size(), 1u);
    EXPECT_TRUE(ui.questions[0].StartsWith("Estimated real cortical density is ")) << ui.questions[0];
    ASSERT_EQ(ui.plots.size(), 1u);
    EXPECT_TRUE(ui.shown_plots[0]);
    EXPECT_EQ(ui.pictures[0], "/data/scans/leg_tube_density.png");
    EXPECT_FALSE(ui.plots[0].text.Contains("\n\n")) << "the plot's title holds no question";
    EXPECT_GE(layer_named(ui.plots[0], "Used density measurement").x.size(), 4u);
    // The estimate replaces the 1234 written before by the tube's 50 + 1550 = 1600, within 5 %.
    EXPECT_NEAR(res->thickness_b->read(), 1600, 80) << ui.questions[0];

    expect_page_settings_back("after a success");
    // Every normal lies in the slices, so the two blurs cannot be told apart: the page keeps its own.
    EXPECT_EQ(res->thickness_gauss->read(), 0.04);
    EXPECT_EQ(res->thickness_rect->read(), 0.06);
    EXPECT_EQ(ui.convert, std::vector<bool>{true}) << "\"Manual\" may convert";
}

// The fit's background and blur hang on the thinnest bins: 20 HU more on the two bins of 1 mm
// cortex moves the background by over 50 HU. Here the local peak's fitted thickness makes those
// masses 1-4 % short, so the estimate's background lies 100-180 HU above the tube's and its
// modelled FWHM 0.1-0.2 mm above. The density itself, and every bin, hold.
TEST_F(density_estimate_test, the_tube_s_apparent_peaks_follow_the_blurred_slab_relation)
{
    publish(0, "tube", {tube::tube_surface({0.2, 0.3}, 90)});
    recording_ui ui(true);
    estimate_cortical_density(0, ui);
    ASSERT_EQ(ui.plots.size(), 1u);
    const density_plot& plot = ui.plots[0];
    // The plot's thickness is the bin's mass over the fitted density above the background.
    const std::string report = ui.questions.at(0).utf8_string();
    double background = 0;
    // The 12 is the length of "(background ", so the scan starts at the number and stops at the
    // +/- sign.
    ASSERT_EQ(std::sscanf(report.c_str() + report.find("(background ") + 12, "%lf", &background), 1) << report;
    const double above = res->thickness_b->read() - background;
    int bins = 0;
    for (const char* name : {"Used density measurement", "Density outlier"}) {
        const density_plot_layer& layer = layer_named(plot, name);
        for (std::size_t k = 0; k < layer.x.size(); ++k) {
            // Multiplying back and rounding to a multiple of 150 recovers the bin's own mass, and
            // the rounding takes up the small error of a background printed in whole HU. With 1450
            // HU above the background, bin 10 is plotted at 1500 / 1450 = 1.034 mm and comes back
            // as 1500.
            const double mass = std::round(layer.x[k] * above / 150) * 150;
            EXPECT_NEAR(layer.y[k], tube_relation(mass), 35) << name << " at " << mass << " HU mm";
            ++bins;
        }
    }
    // Rejected bins count as well. Without this check the loop would also pass on layers with few
    // points or none.
    EXPECT_GE(bins, 20);
}

TEST_F(density_estimate_test, normals_across_the_slices_post_correct_the_blurs_and_every_surface_goes_into_one_estimate)
{
    set_page_settings(true);
    set(res->thickness_type, 3L);
    publish(0, "upright", {tube::tube_surface({0.2, 0.3}, 72)});
    // The tilt turns normals out of the slice plane, which the upright tube cannot do, and with
    // both kinds the two blurs can be told apart. Slots 1 to 3 stay empty, so the run over all
    // objects has to step over them.
    publish(4, "tilted", {tube::tube_surface({0.25}, 72, 0.5)});
    set(res->in_script, true);
    recording_ui ui(false);
    // Here -1 takes the surfaces of all objects into one estimate, and the picture's name then has
    // no object part.
    estimate_cortical_density(-1, ui);
    EXPECT_TRUE(ui.questions.empty()) << "a script is never asked";
    ASSERT_EQ(ui.plots.size(), 1u) << "a script always plots";
    EXPECT_FALSE(ui.shown_plots[0]);
    EXPECT_EQ(ui.pictures[0], "/data/scans/leg_density.png");
    EXPECT_GT(res->thickness_gauss->read(), 0);
    EXPECT_NE(res->thickness_gauss->read(), 0.04);
    EXPECT_GT(res->thickness_rect->read(), res->thickness_gauss->read()) << "lines across the slices look more blurred";
    EXPECT_EQ(ui.convert, std::vector<bool>{false}) << "only \"Manual\" may convert";
    for (int object : {0, 4})
        EXPECT_TRUE(res->surface(object)->read()->meshes[0].no_thickness) << "both surfaces were passed";
}

TEST_F(density_estimate_test, a_failed_estimate_offers_the_raw_data_and_gives_every_setting_back)
{
    // In a script a failure brings neither question nor plot, unlike a success, which is plotted
    // without asking.
    struct row {
        const char* what;
        bool script, answer;
        std::size_t questions, plots;
    };
    const row rows[] = {
        {"answered yes", false, true, 1, 1},
        {"answered no", false, false, 1, 0},
        {"in a script", true, true, 0, 0},
    };
    for (const row& r : rows) {
        set_page_settings(true);
        set(res->in_script, r.script);
        // A surface far from the tube measures nothing.
        surface_mesh mesh = tube::tube_surface({0.2}, 12);
        for (surface_vertex& v : mesh.vertices)
            v.x += 1.0;
        // Only the first row publishes. A second publish would overwrite the slot, and TearDown
        // deletes only the surface it finds there.
        if (!res->surface(1)->read())
            publish(1, "astray", {mesh});
        recording_ui ui(r.answer);
        estimate_cortical_density(1, ui);
        ASSERT_EQ(ui.questions.size(), r.questions) << r.what;
        if (r.questions) {
            EXPECT_EQ(ui.questions[0], "Cortical density estimation failed.\n\nShow raw data?");
        }
        ASSERT_EQ(ui.plots.size(), r.plots) << r.what;
        if (r.plots) {
            EXPECT_EQ(ui.plots[0].x_label, "Thickness presuming 1000 HU density (mm)");
            EXPECT_TRUE(ui.shown_plots[0]);
            EXPECT_TRUE(ui.pictures[0].empty()) << "the raw data are not saved";
        }
        EXPECT_TRUE(ui.convert.empty()) << r.what;
        EXPECT_EQ(res->thickness_b->read(), 1234.0) << r.what;
        // No blur came from the sums: the page's own come back, not zero.
        EXPECT_EQ(res->thickness_gauss->read(), 0.04) << r.what;
        EXPECT_EQ(res->thickness_rect->read(), 0.06) << r.what;
        expect_page_settings_back(r.what);
    }
}

TEST_F(density_estimate_test, the_globally_smoothed_branch_leaves_every_sweep_a_smoothed_density_only)
{
    set_page_settings(true);
    set(res->thickness_local_density, true);
    set(res->thickness_smooth, 2L);
    set(res->thickness_smooth_fill, 40L);
    std::vector<surface_mesh> sweeps;
    sweeps.push_back(tube::tube_surface({0.2, 0.3}, 36));
    sweeps.push_back(tube::tube_surface({0.35, 0.4}, 36));
    surface_interp* surface = publish(2, "two sweeps", std::move(sweeps));
    recording_ui ui(true);
    estimate_cortical_density(2, ui);
    EXPECT_TRUE(ui.questions.empty() && ui.plots.empty());
    for (const surface_mesh& m : surface->meshes) {
        ASSERT_EQ(m.density.size(), m.vertices.size());
        EXPECT_EQ(m.density, m.display_value);
        EXPECT_EQ(m.thickness_err, std::vector<double>(m.vertices.size(), 1.0));
        double mean = 0;
        // Each term is divided by the count before it is added, which gives the mean directly. An
        // unset value of 1e10 left among the densities would throw it far outside the tolerance.
        for (double d : m.density)
            mean += d / double(m.density.size());
        EXPECT_NEAR(mean, 1600, 400) << "a cortical density, not a mass";
        for (const auto* a : {&m.thickness, &m.surface_offset, &m.blur, &m.blur_err, &m.endo, &m.endo_err, &m.joint,
                              &m.joint_err, &m.trabecular, &m.trabecular_err, &m.soft_tissue})
            EXPECT_TRUE(a->empty());
    }
    EXPECT_EQ(res->thickness_smooth->read(), 2);
    EXPECT_EQ(res->thickness_smooth_fill->read(), 40);
    // Unlike the plain estimate, this branch puts its densities into the meshes and leaves the
    // page's own density as it was.
    EXPECT_EQ(res->thickness_b->read(), 1234.0);
    EXPECT_EQ(res->thickness_gauss->read(), 0.04);
    EXPECT_TRUE(res->thickness_local_density->read());
    expect_page_settings_back("after smoothing");

    // Saving afterwards reads only what is there.
    EXPECT_FALSE(surface->has_thickness());
    // CreateTempFileName makes a file to reserve the name, so that file has to go before a folder
    // can take its place.
    const wxString folder = wxFileName::CreateTempFileName("qv_density");
    wxRemoveFile(folder);
    ASSERT_TRUE(wxFileName::Mkdir(folder));
    save_thickness(*surface, folder + "/smoothed.bin", false);
    wxFileName::Rmdir(folder, wxPATH_RMDIR_RECURSIVE);
}

} // namespace
