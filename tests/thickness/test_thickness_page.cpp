// The Thickness page on the real main frame under the virtual display: its controls and
// initial states, the technique presets and parameter boxes driven by events, the surface
// lists, and the surface operations with their dialogs answered.
#include "app/control_ids.h"
#include "page_test_fixture.h"
#include "segmentation/contour_object.h"
#include "surfaces/surface_interp.h"
#include "tests/files/file_menu_dialogs.h"
#include "tests/support/captured_log.h"
#include "tests/support/gui_test_support.h"
#include "tests/thickness/ct_slices.h"
#include "tests/thickness/tube_phantom.h"
#include "thickness/gui/density_plot_dialog.h"
#include "thickness/gui/thickness_page.h"
#include "thickness/imported_volume.h"
#include "thickness/mathplot.h"
#include "thickness/thickness_surface_display.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/image.h>
#include <wx/choice.h>
#include <wx/filename.h>
#include <wx/notebook.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace {

constexpr int thickness_page_index = 10;
constexpr double unset = 1e10;

// A tetrahedron with thickness values mapped onto it.
surface_mesh mapped_mesh()
{
    surface_mesh mesh;
    mesh.vertices = {{0, 0, 0, -1, -1, -1, vertex_ordinary, 0},
                     {1, 0, 0, 1, 0, 0, vertex_ordinary, 0},
                     {0, 1, 0, 0, 1, 0, vertex_ordinary, 0},
                     {0, 0, 1, 0, 0, 1, vertex_ordinary, 0}};
    mesh.triangles = {{0, 2, 1, 0}, {0, 1, 3, 0}, {0, 3, 2, 0}, {1, 2, 3, 0}};
    mesh.thickness = {1.5, 2.5, 3.5, 4.5};
    mesh.display_value.assign(4, 0);
    mesh.thickness_err = {0.05, 0.06, 0.07, unset};
    mesh.surface_offset = {0.1, -0.1, 0.2, 0};
    return mesh;
}

// The plot dialog of the density estimate, checked and kept as a picture in the build folder.
class expect_density_plot : public wxExpectModalBase<wxDialog, expect_density_plot> {
public:
    expect_density_plot(const wxString& x_label, const wxString& picture) : x_label_(x_label), picture_(picture) {}

protected:
    int OnInvoked(wxDialog* dialog) const override
    {
        EXPECT_EQ(dialog->GetTitle(), "Density distribution");
        EXPECT_EQ(dialog->GetName(), "dialog");
        mpWindow* window = density_plot_window(*dialog);
        EXPECT_NE(window, nullptr);
        if (window) {
            EXPECT_EQ(window->GetSize(), wxSize(800, 400));
            EXPECT_TRUE(window->SavePicture(picture_, wxBITMAP_TYPE_PNG));
        }
        return wxID_OK;
    }

private:
    wxString x_label_, picture_;
};

class thickness_page_test : public qv_test::page_test<thickness_page> {
protected:
    void SetUp() override
    {
        saved_locale_ = std::setlocale(LC_ALL, nullptr);
        std::setlocale(LC_ALL, "C");
        open_page(thickness_page_index, [] { init_object_list(res->object->current_value()); });
        // In place of the Thickness view page's controls, which the frame built.
        installed_thickness_map_controls_enabler() = [this](bool enabled) { map_controls.push_back(enabled); };
    }
    void TearDown() override
    {
        destroy_frame();
        installed_thickness_map_controls_enabler() = nullptr;
        std::setlocale(LC_ALL, saved_locale_.c_str());
    }

    void tick(wxCheckBox* box, bool on)
    {
        box->SetValue(on);
        wxCommandEvent event(wxEVT_CHECKBOX, box->GetId());
        event.SetInt(on ? 1 : 0);
        send(event, box);
    }
    void choose(wxChoice* choice, int item)
    {
        choice->SetSelection(item);
        wxCommandEvent event(wxEVT_CHOICE, choice->GetId());
        event.SetInt(item);
        send(event, choice);
    }
    // A mapped surface for object `object`, published in its resource.
    surface_interp* publish(int object)
    {
        std::vector<surface_mesh> meshes;
        meshes.push_back(mapped_mesh());
        auto* surface = new surface_interp(object, res->object->read()[object].name, std::move(meshes));
        res->surface(object)->write(surface);
        base_res_t::make_pending_writes_happen();
        return surface;
    }

    std::vector<bool> map_controls;

private:
    std::string saved_locale_;
};

TEST_F(thickness_page_test, builds_its_controls_with_everything_that_needs_a_surface_disabled)
{
    EXPECT_EQ(frame->task_notebook->GetPageText(thickness_page_index), "Thickness");
    EXPECT_EQ(control<wxSlider>(ID_THICKNESS_LINE_LENGTH)->GetValue(), 18);
    EXPECT_EQ(control<wxSlider>(ID_THICKNESS_LINE_LENGTH)->GetMax(), 100);
    EXPECT_EQ(control<wxSlider>(ID_THICKNESS_LINE_WIDTH)->GetMax(), 50);
    EXPECT_EQ(page->width_text->GetLabel(), "Line width (pixels), currently 0.00 mm:");
    auto* technique = control<wxChoice>(ID_THICKNESS_TECHNIQUE);
    ASSERT_EQ(technique->GetCount(), 8u);
    EXPECT_EQ(technique->GetString(7), "HRTC");
    EXPECT_EQ(technique->GetSelection(), 0);
    EXPECT_EQ(control<wxCheckBox>(ID_THICKNESS_LOCAL_DENSITY)->GetLabel(), "Use globally smoothed density");
    EXPECT_TRUE(control<wxCheckBox>(ID_THICKNESS_OUTER_LAYER)->GetValue());
    EXPECT_TRUE(control<wxCheckBox>(ID_THICKNESS_POST_BLUR)->GetValue());
    EXPECT_EQ(control<wxTextCtrl>(ID_THICKNESS_CORTICAL_DENSITY)->GetValue(), "") << "unset and nothing measured";
    EXPECT_EQ(control<wxTextCtrl>(ID_THICKNESS_OUT_PLANE_FWHM)->GetValue(), "0.00");
    EXPECT_EQ(page->current_surface->GetCount(), 1u);
    EXPECT_EQ(page->current_surface->GetString(0), "(none)");
    EXPECT_FALSE(page->current_surface->IsEnabled());
    EXPECT_EQ(page->alternate_surface->GetCount(), 12u);
    EXPECT_EQ(page->alternate_surface->GetSelection(), 11);
    for (int id : {ID_THICKNESS_SURF_FIT, ID_THICKNESS_SURF_COMPARE, ID_THICKNESS_SURF_LOAD, ID_THICKNESS_SURF_SAVE,
                   ID_THICKNESS_SURF_CREATE, ID_ESTIMATE_CORTICAL_DENSITY, ID_THICKNESS_CONVERT_FWHM})
        EXPECT_FALSE(page->FindWindow(id)->IsEnabled()) << id;
    EXPECT_TRUE(page->create_boxes[0]->GetValue() && page->create_boxes[1]->GetValue());
    EXPECT_FALSE(page->create_boxes[2]->GetValue());

    show_frame();
    qv_test::flush_events();
    const wxString path = wxFileName(QV_TEST_OUTPUT_FOLDER, "thickness_page.png").GetFullPath();
    ASSERT_TRUE(qv_test::save_window_picture(page, path));
}

TEST_F(thickness_page_test, techniques_set_their_presets_and_enable_their_boxes)
{
    auto* technique = control<wxChoice>(ID_THICKNESS_TECHNIQUE);
    enter(ID_THICKNESS_IN_PLANE_FWHM, "2.35");
    choose(technique, 4);  // CBM v2 keeps the blurs
    EXPECT_NEAR(res->thickness_gauss->read(), 0.0998, 5e-5);
    EXPECT_TRUE(res->thickness_post_blur->read());
    EXPECT_TRUE(control<wxTextCtrl>(ID_THICKNESS_CORTICAL_DENSITY)->IsEnabled());
    EXPECT_FALSE(control<wxTextCtrl>(ID_THICKNESS_OUTER_DENSITY)->IsEnabled());
    EXPECT_FALSE(control<wxCheckBox>(ID_THICKNESS_METAL)->IsEnabled());
    choose(technique, 3);  // CBM v1 makes them unset
    EXPECT_EQ(res->thickness_gauss->read(), unset);
    EXPECT_EQ(res->thickness_rect->read(), unset);
    choose(technique, 7);  // HRTC widens the bundle of lines
    EXPECT_EQ(res->thickness_width->read(), 4);
    EXPECT_EQ(control<wxSlider>(ID_THICKNESS_LINE_WIDTH)->GetValue(), 4);
    EXPECT_EQ(page->width_text->GetLabel(),
              wxString::Format("Line width (pixels), currently %.2lf mm:", 2 * 4 * res->xscale->read() * 10));
    EXPECT_TRUE(control<wxCheckBox>(ID_THICKNESS_THRESHOLD)->GetValue());
    EXPECT_FALSE(control<wxTextCtrl>(ID_THICKNESS_CORTICAL_DENSITY)->IsEnabled());
    choose(technique, 0);
    EXPECT_TRUE(control<wxCheckBox>(ID_THICKNESS_METAL)->IsEnabled());
    EXPECT_TRUE(control<wxTextCtrl>(ID_THICKNESS_OUTER_DENSITY)->IsEnabled());
}

TEST_F(thickness_page_test, parameter_texts_are_stored_or_made_unset)
{
    struct row {
        int id;
        const char* text;
        double stored;
        const char* shown;
    };
    const row rows[] = {
        {ID_THICKNESS_CORTICAL_DENSITY, "1600", 1600, "1600"},
        {ID_THICKNESS_CORTICAL_DENSITY, "letters", unset, ""},
        {ID_THICKNESS_CORTICAL_DENSITY, "", unset, ""},
        {ID_THICKNESS_IN_PLANE_FWHM, "2.35", 2.35 / 23.548, "2.35"},
        {ID_THICKNESS_OUTER_DENSITY, "-5", -5, "-5"},
        {ID_THICKNESS_OUT_PLANE_FWHM, "1.5mm", unset, ""},
    };
    const std::map<int, double_res_t*> resources = {{ID_THICKNESS_CORTICAL_DENSITY, res->thickness_b},
                                                    {ID_THICKNESS_IN_PLANE_FWHM, res->thickness_gauss},
                                                    {ID_THICKNESS_OUTER_DENSITY, res->thickness_a},
                                                    {ID_THICKNESS_OUT_PLANE_FWHM, res->thickness_rect}};
    for (const row& r : rows) {
        enter(r.id, r.text);
        qv_test::flush_events();
        EXPECT_DOUBLE_EQ(resources.at(r.id)->read(), r.stored) << r.text;
        EXPECT_EQ(control<wxTextCtrl>(r.id)->GetValue(), r.shown) << r.text;
    }
}

TEST_F(thickness_page_test, one_created_boundary_always_stays)
{
    tick(page->create_boxes[1], false);
    EXPECT_FALSE(res->thickness_create_outer->read());
    tick(page->create_boxes[0], false);
    EXPECT_TRUE(res->thickness_create_outer->read()) << "outer set on first";
    EXPECT_FALSE(res->thickness_create_inner->read());
    EXPECT_TRUE(page->create_boxes[1]->GetValue());
}

TEST_F(thickness_page_test, surface_lists_follow_the_objects_surfaces)
{
    res->object->read()[2].name = "Left femur";
    publish(2);
    publish(5);
    ASSERT_EQ(page->current_surface->GetCount(), 3u);
    EXPECT_EQ(page->current_surface->GetString(1), "Left femur");
    EXPECT_TRUE(page->current_surface->IsEnabled());
    EXPECT_EQ(page->current_surface->GetSelection(), 0);
    EXPECT_FALSE(page->FindWindow(ID_THICKNESS_SURF_FIT)->IsEnabled());
    ASSERT_FALSE(map_controls.empty());
    EXPECT_TRUE(map_controls.back()) << "the view page's map controls follow the surfaces";
    choose(page->current_surface, 2);
    EXPECT_EQ(page->current_object(), 5);
    for (int id : {ID_THICKNESS_SURF_FIT, ID_THICKNESS_SURF_COMPARE, ID_THICKNESS_SURF_LOAD, ID_THICKNESS_SURF_SAVE,
                   ID_THICKNESS_SURF_CREATE})
        EXPECT_TRUE(page->FindWindow(id)->IsEnabled()) << id;
    choose(page->alternate_surface, 4);  // the alternate runs the same handler
    EXPECT_TRUE(page->FindWindow(ID_THICKNESS_SURF_FIT)->IsEnabled());

    // Object 5's surface goes: its position no longer exists, so the choice falls back to "(none)".
    surface_interp* gone = res->surface(5)->read();
    res->surface(5)->write(nullptr);
    base_res_t::make_pending_writes_happen();
    delete gone;
    EXPECT_EQ(page->current_surface->GetCount(), 2u);
    EXPECT_EQ(page->current_surface->GetSelection(), 0) << "position 2 no longer exists";
    EXPECT_FALSE(page->FindWindow(ID_THICKNESS_SURF_FIT)->IsEnabled());
}

TEST_F(thickness_page_test, a_script_saves_and_loads_results_under_the_object_name)
{
    res->object->read()[2].name = "Left femur";
    surface_interp* surface = publish(2);
    choose(page->current_surface, 1);
    const wxString folder = wxFileName::CreateTempFileName("qv_thick");
    wxRemoveFile(folder);
    ASSERT_TRUE(wxFileName::Mkdir(folder));
    res->script_results_dir->write(folder);
    res->script_results_name->write("R");
    res->ascii_filename->write(wxFileName("/data/scan.qvd"));
    res->in_script->write(true);
    base_res_t::make_pending_writes_happen();
    press(ID_THICKNESS_SURF_SAVE);
    EXPECT_TRUE(wxFileName::FileExists(folder + "/R_Left_femur_thick_dat.bin"));
    EXPECT_TRUE(wxFileName::FileExists(folder + "/R_Left_femur.ply"));
    surface->meshes[0].thickness.assign(4, 0.0);
    press(ID_THICKNESS_SURF_LOAD);
    EXPECT_EQ(surface->meshes[0].thickness, (std::vector<double>{1.5, 2.5, 3.5, 4.5}));
    EXPECT_EQ(frame->task_notebook->GetSelection(), thickness_page_index);
    wxFileName::Rmdir(folder, wxPATH_RMDIR_RECURSIVE);
}

TEST_F(thickness_page_test, saving_and_loading_ask_for_the_file)
{
    surface_interp* surface = publish(1);
    choose(page->current_surface, 1);
    const wxString folder = wxFileName::CreateTempFileName("qv_thick");
    wxRemoveFile(folder);
    ASSERT_TRUE(wxFileName::Mkdir(folder));
    const wxString picked = folder + "/leg.bin";
    wxTEST_DIALOG(press(ID_THICKNESS_SURF_SAVE), expect_file_dialog(picked, 0).titled("Save data for Object 1"));
    EXPECT_TRUE(wxFileName::FileExists(folder + "/leg_thick_dat.bin"));
    surface->meshes[0].thickness.assign(4, 0.0);
    wxTEST_DIALOG(press(ID_THICKNESS_SURF_LOAD), expect_file_dialog(folder + "/leg_thick_dat.bin", 0).titled("Load data for Object 1"));
    EXPECT_EQ(surface->meshes[0].thickness, (std::vector<double>{1.5, 2.5, 3.5, 4.5}));
    EXPECT_NE(surface->meshes[0].vertices[0].colour, 0) << "recoloured after the load";
    wxTEST_DIALOG(press(ID_THICKNESS_SURF_LOAD), expect_file_dialog("", 0, wxID_CANCEL));
    wxFileName::Rmdir(folder, wxPATH_RMDIR_RECURSIVE);
}

TEST_F(thickness_page_test, creating_into_the_source_object_is_refused_and_unmapped_sources_warned)
{
    publish(3);
    choose(page->current_surface, 1);
    choose(page->alternate_surface, 3);
    wxTEST_DIALOG(press(ID_THICKNESS_SURF_CREATE), expect_message("Invalid Destination Object", wxID_OK));
    res->surface(3)->read()->meshes[0].surface_offset.clear();
    choose(page->alternate_surface, 4);
    captured_log log;
    press(ID_THICKNESS_SURF_CREATE);
    EXPECT_TRUE(log.contains(wxLOG_Warning, " There are no mapped thickness values for this surface."));
    EXPECT_EQ(res->surface(4)->read(), nullptr);
}

TEST_F(thickness_page_test, converting_needs_a_cortical_density)
{
    surface_interp* surface = publish(1);
    surface->meshes[0].no_thickness = true;
    captured_log log;
    press(ID_THICKNESS_CONVERT_FWHM);
    EXPECT_TRUE(log.contains(wxLOG_Error, "cortical density"));
    EXPECT_TRUE(surface->meshes[0].no_thickness);
}

TEST_F(thickness_page_test, an_estimate_without_a_volume_fails_and_shows_the_raw_data_on_request)
{
    publish(1);
    choose(page->current_surface, 1);
    res->thickness_b->write(1500.0);
    base_res_t::make_pending_writes_happen();
    const wxString picture = wxFileName(QV_TEST_OUTPUT_FOLDER, "density_raw_data_dialog.png").GetFullPath();
    if (wxFileName::FileExists(picture))
        wxRemoveFile(picture);
    wxTEST_DIALOG(press(ID_ESTIMATE_CORTICAL_DENSITY),
                  expect_message("Cortical density", wxID_YES, "Cortical density estimation failed.\n\nShow raw data?"),
                  expect_density_plot("Thickness presuming 1000 HU density (mm)", picture));
    EXPECT_TRUE(wxFileName::FileExists(picture));
    EXPECT_EQ(res->thickness_b->read(), 1500.0) << "kept after a failure";
    EXPECT_FALSE(page->convert->IsEnabled());
    wxTEST_DIALOG(press(ID_ESTIMATE_CORTICAL_DENSITY), expect_message("Cortical density", wxID_NO));
}

TEST_F(thickness_page_test, the_density_plot_draws_its_layers_where_the_view_puts_them)
{
    density_pass pass;
    pass.density = 1600, pass.background = 50, pass.sigma = 0.42;
    for (int j = 8; j < 40; ++j) {
        // Dots 100 HU below the relationship and their boundaries 100 HU beside them.
        const double t = 150.0 * j / 1550, peak = 50 + 1550 * std::erf(t / (2 * std::sqrt(2.0) * 0.42)) - 100;
        const double w = j == 20 ? -2 : 2;
        pass.weight_sums[std::size_t(j)] = w;
        pass.peak_sums[std::size_t(j)] = std::fabs(w) * peak;
        pass.square_sums[std::size_t(j)] = std::fabs(w) * (peak * peak + 100 * 100);
    }
    const density_plot plot = density_success_plot(pass, density_result_text(pass, {0, 0}));
    std::unique_ptr<wxDialog> dialog(make_density_plot_dialog(plot));
    // A script saves the plot without ever showing it.
    const wxString unshown = wxFileName(QV_TEST_OUTPUT_FOLDER, "density_plot_unshown.png").GetFullPath();
    ASSERT_TRUE(density_plot_window(*dialog)->SavePicture(unshown, wxBITMAP_TYPE_PNG));
    const wxImage unshown_image(unshown, wxBITMAP_TYPE_PNG);
    EXPECT_GE(unshown_image.GetWidth(), 790);
    EXPECT_GE(unshown_image.GetHeight(), 390);
    dialog->Show();
    ASSERT_TRUE(qv_test::wait_until_shown(dialog.get()));
    mpWindow* window = density_plot_window(*dialog);
    ASSERT_NE(window, nullptr);
    const wxString path = wxFileName(QV_TEST_OUTPUT_FOLDER, "density_plot_dialog.png").GetFullPath();
    ASSERT_TRUE(window->SavePicture(path, wxBITMAP_TYPE_PNG));
    wxImage image(path, wxBITMAP_TYPE_PNG);
    ASSERT_TRUE(image.IsOk());
    const plot_view& view = window->View();
    const auto colour_at = [&image](int x, int y) { return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y)); };
    EXPECT_EQ(colour_at(view.view_width - 5, view.view_height / 2), *wxWHITE) << "right margin";
    struct probe {
        const char* layer;
        std::size_t point;
        wxColour colour;
    };
    const probe probes[] = {
        {"Used density measurement", 3, wxColour(0, 0, 255)},
        {"Used density measurement", 25, wxColour(0, 0, 255)},
        {"Density outlier", 0, wxColour(192, 192, 192)},
        {"Lower density boundary", 10, wxColour(0, 255, 0)},
    };
    for (const probe& p : probes) {
        const density_plot_layer* layer = nullptr;
        for (const density_plot_layer& l : plot.layers)
            if (l.name == p.layer)
                layer = &l;
        ASSERT_NE(layer, nullptr);
        const int x = view.column_of(layer->x[p.point]), y = view.row_of(layer->y[p.point]);
        ASSERT_TRUE(x >= 0 && y >= 0 && x < image.GetWidth() && y < image.GetHeight()) << p.layer;
        EXPECT_EQ(colour_at(x, y), p.colour) << p.layer << " at " << x << ", " << y;
    }
    // The theoretical line between two of its points, away from the dots.
    const density_plot_layer& theory = plot.layers[5];
    const double middle_x = (theory.x[30] + theory.x[31]) / 2, middle_y = (theory.y[30] + theory.y[31]) / 2;
    EXPECT_EQ(colour_at(view.column_of(middle_x), view.row_of(middle_y)), wxColour(255, 0, 0));
}

TEST_F(thickness_page_test, a_scripted_estimate_on_the_tube_saves_its_plot_and_density_without_a_dialog)
{
    install_imported_volume_query([] { return imported_volume_facts{true, 0.1, 0}; });
    std::mt19937 random(11);
    res->dicom_hum->write(1.0);
    res->dicom_hub->write(-1024.0);
    res->pos_rec->write(true);
    load_ct_slices(tube::size, tube::size, 6, tube::pixel, 0.1, tube::hounsfield(random));
    res->object->read()[0].name = "tube";
    auto* surface = new surface_interp(0, "tube", {tube::tube_surface({0.2, 0.3}, 72)});
    res->surface(0)->write(surface);
    base_res_t::make_pending_writes_happen();
    choose(page->current_surface, 1);
    const wxString folder = wxFileName::CreateTempFileName("qv_density");
    wxRemoveFile(folder);
    ASSERT_TRUE(wxFileName::Mkdir(folder));
    res->ascii_filename->write(wxFileName(folder, "leg.qvd"));
    frame->task_notebook->SetSelection(0);
    res->in_script->write(true);
    base_res_t::make_pending_writes_happen();

    press(ID_ESTIMATE_CORTICAL_DENSITY);  // an unexpected dialog fails the test
    res->in_script->write(false);
    base_res_t::make_pending_writes_happen();
    install_imported_volume_query(nullptr);

    const wxString picture = folder + "/leg_tube_density.png";
    ASSERT_TRUE(wxFileName::FileExists(picture));
    const wxImage image(picture, wxBITMAP_TYPE_PNG);
    EXPECT_GE(image.GetWidth(), 790);
    EXPECT_EQ(wxColour(image.GetRed(image.GetWidth() - 3, 200), image.GetGreen(image.GetWidth() - 3, 200),
                       image.GetBlue(image.GetWidth() - 3, 200)),
              *wxWHITE);
    EXPECT_NEAR(res->thickness_b->read(), 1600, 80);
    EXPECT_EQ(control<wxTextCtrl>(ID_THICKNESS_CORTICAL_DENSITY)->GetValue(),
              wxString::Format("%.0lf", res->thickness_b->read()));
    EXPECT_TRUE(page->convert->IsEnabled()) << "\"Manual\" converts after an estimate";
    EXPECT_EQ(frame->task_notebook->GetSelection(), thickness_page_index) << "a script brings the page forward";
    EXPECT_TRUE(surface->meshes[0].no_thickness) << "the pass's masses stay on the surface";
    wxFileName::Rmdir(folder, wxPATH_RMDIR_RECURSIVE);
}

} // namespace
