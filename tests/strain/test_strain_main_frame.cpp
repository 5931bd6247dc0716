// Freehand strain in the real main window, as a new user meets it: an RF phantom sweep with
// poses written by the phantom generator and opened from the File menu, the Strain page chosen,
// and the Reslice page built through the middle frame after "Calculating freehand 3D strain
// data", showing the stiff disc and the background on their segments of the strain scale. The
// filter the program starts with asks nothing: the sweep is persisted as the freehand presets
// persist it; Median asks whether to go on without spatial persistence, and Cancel leaves
// every frame without an estimate. Motor volumes opened the same way show their sphere in the
// last volume after "Calculating 3D strain data".
#include "tests/app/program_window_test.h"
#include "tools/rf_phantom_recording.h"

#include "reslice/reslice_internals.h"
#include "reslice/reslice_services.h"
#include "resources/timestamp.h"
#include "strain/elastography.h"
#include "strain/freehand_elastogram.h"
#include "strain/motor_elastogram.h"
#include "views/colour_tables.h"
#include "views/globcmap.h"

#include <wx/image.h>
#include <wx/msgdlg.h>
#include <wx/notebook.h>
#include <wx/statusbr.h>
#include <wx/testing.h>

#include <algorithm>
#include <vector>

namespace {

constexpr int frames = 9;
constexpr double frame_spacing_cm = 0.02;  // the generator's freehand spacing
constexpr const char* phantom_options = "--strain 1 --frames 9 --rf 127x1000";

class strain_main_frame : public program_window_test {
protected:
    strain_main_frame() : program_window_test("qv-strain-main-frame-", true) {}

    void SetUp() override
    {
        program_window_test::SetUp();
        // The stage timer needs time that passes.
        delete program_clock;
        program_clock = new timestamp;
        // The phantom generator's probe, read as at start-up.
        phantom.disc_radius = 0.5;
        install_rf_phantom_probe(phantom);
        program_progress = installed_reslice_services().open_progress;
        installed_reslice_services().open_progress = [this](const wxString& title, const wxString& message,
                                                            int range) {
            progress_titles.push_back(title);
            return program_progress ? program_progress(title, message, range) : nullptr;
        };
    }
    void TearDown() override
    {
        installed_reslice_services().open_progress = program_progress;
        program_window_test::TearDown();
        install_probe_reader({});
        elastography::free_work_arrays();
    }

    void menu(int id)
    {
        wxCommandEvent event(wxEVT_MENU, id);
        frame->ProcessWindowEvent(event);
        wxYield();
    }

    // The Reslice page with its plane on the frame plane at z (cm).
    reslice_internals* reslice_at(double z)
    {
        menu(ID_VISUAL_RESLICE);
        reslice_info& d = res->reslice->read()[0];
        if (d.owner == nullptr)
            return nullptr;
        d.owner->set_plane({0, 0, 1}, -z, {1.9, 1.0, z}, {1.9, 0.0, z}, true);
        return d.owner;
    }

    reslice_internals* middle_frame_reslice() { return reslice_at(frame_spacing_cm * (frames / 2)); }

    // The reslice's pixel at a point of the frame plane at z (cm), by default the middle frame's.
    int pixel_at(const reslice_internals& engine, double x, double y, double z = frame_spacing_cm * (frames / 2)) const
    {
        const point3 world{x, y, z};
        point3 pixel;
        engine.world_to_pixel(&world, &pixel, 1);
        const reslice_info& d = engine.description();
        const int column = static_cast<int>(pixel.x), row = static_cast<int>(pixel.y);
        if (column < 0 || row < 0 || column >= d.width || row >= d.height)
            return -1;
        return engine.image()[static_cast<std::size_t>(row) * d.width + column];
    }

    void save_picture(const reslice_internals& engine, const wxString& name) const
    {
        const reslice_info& d = engine.description();
        wxImage picture(d.width, d.height);
        unsigned char* rgb = picture.GetData();
        for (int y = 0; y < d.height; ++y)
            for (int x = 0; x < d.width; ++x) {
                const std::uint8_t v = engine.image()[std::size_t(d.height - 1 - y) * d.width + x];
                unsigned char* p = rgb + 3 * (std::size_t(y) * d.width + x);
                p[0] = global_cmap ? global_cmap->red_byte(v) : v;
                p[1] = global_cmap ? global_cmap->green_byte(v) : v;
                p[2] = global_cmap ? global_cmap->blue_byte(v) : v;
            }
        if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr)
            wxImage::AddHandler(new wxPNGHandler);
        EXPECT_TRUE(picture.SaveFile(wxString(QV_TEST_OUTPUT_FOLDER) + "/" + name, wxBITMAP_TYPE_PNG));
    }

    rf_phantom phantom;
    std::function<std::unique_ptr<build_progress>(const wxString&, const wxString&, int)> program_progress;
    std::vector<wxString> progress_titles;
};

TEST_F(strain_main_frame, a_freehand_rf_phantom_from_its_data_file_shows_the_disc_softer_than_its_background)
{
    open_phantom(phantom_options, frames);
    ASSERT_TRUE(res->pos_rec->read());
    menu(ID_TASK_STRAIN);
    ASSERT_EQ(res->rf_display->read(), 3) << "the Strain page shows RF as strain";
    // The filter the program starts with regularises single frames; nobody chose it, so nobody
    // is asked (a question would fail the test), and the sweep is persisted spatially.
    reslice_internals* engine = middle_frame_reslice();
    ASSERT_NE(engine, nullptr);
    ASSERT_NE(engine->image(), nullptr);
    EXPECT_EQ(elastography::freehand_completed_frames(), frames);
    ASSERT_FALSE(progress_titles.empty());
    EXPECT_EQ(progress_titles.front(), "Calculating freehand 3D strain data");
    save_picture(*engine, "strain_freehand_reslice.png");

    const int disc = pixel_at(*engine, phantom.disc_x, phantom.disc_y);
    const int background = pixel_at(*engine, 0.6, phantom.disc_y);
    ASSERT_GE(disc, 0);
    ASSERT_GE(background, 0);
    EXPECT_EQ(strain_segment_of(disc), 0) << "well tracked: full quality";
    EXPECT_EQ(strain_segment_of(background), 0);
    EXPECT_LT(globcmap_t::scale_value(disc), globcmap_t::scale_value(background)) << disc << " " << background;
    EXPECT_TRUE(frame->GetStatusBar()->GetStatusText(1).StartsWith(
        "Freehand strain: the filter stands at the program's start, made for single frames, so the sweep is "
        "persisted as the Strain page's freehand presets persist it, with the Gaussian filter over one window"))
        << frame->GetStatusBar()->GetStatusText(1);
}

TEST_F(strain_main_frame, mean_asks_nothing_and_median_asks_first_where_cancel_leaves_no_estimate)
{
    open_phantom(phantom_options, frames);
    res->strain_postfilter_algorithm->write(1);  // Mean: spatial persistence, no question
    res->strain_filter_range->write(2);
    menu(ID_TASK_STRAIN);
    reslice_internals* engine = middle_frame_reslice();
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(elastography::freehand_completed_frames(), frames);
    res->strain_postfilter_algorithm->write(2);  // Median
    // A changed RF setting redraws: the reslice is built again and the question comes first.
    wxTEST_DIALOG(res->rf_redraw->write(),
                  wxExpectModal<wxMessageDialog>(wxID_CANCEL).Describe("No spatial persistence"));
    ASSERT_NE(engine->image(), nullptr);
    EXPECT_EQ(elastography::freehand_completed_frames(), -1);
    EXPECT_EQ(strain_segment_of(pixel_at(*engine, phantom.disc_x, phantom.disc_y)), 9) << "no estimate";
}

TEST_F(strain_main_frame, motor_volumes_from_their_data_file_show_the_sphere_softer_than_its_background)
{
    // Two volumes of 16 frames 0.5 mm apart, the second compressed by 1 %, the sphere's centre
    // on every volume's middle frame.
    constexpr int per_volume = 16;
    constexpr double motor_spacing_cm = 0.05, middle = motor_spacing_cm * (per_volume / 2);
    phantom.vectors = 128;
    install_rf_phantom_probe(phantom);
    open_phantom("--strain 1 --volume-frames 16 --frames 32 --rf 128x1000", 2 * per_volume);
    ASSERT_EQ(res->frames_in_vol->read(), per_volume);
    menu(ID_TASK_STRAIN);
    ASSERT_EQ(res->rf_display->read(), 3) << "the Strain page shows RF as strain";
    reslice_internals* engine = reslice_at(middle);
    ASSERT_NE(engine, nullptr);
    ASSERT_NE(engine->image(), nullptr);
    ASSERT_FALSE(progress_titles.empty());
    EXPECT_EQ(progress_titles.front(), "Calculating 3D strain data");
    EXPECT_EQ(elastography::motor_completed_frames(), 2 * per_volume);
    save_picture(*engine, "strain_motor_reslice.png");

    // Probe pixels on a lattice inside the sphere and in the background at its depth: most
    // are well tracked (full quality), and the sphere reads less strain.
    auto probe = [&](double x0, double radius) {
        std::vector<double> values;
        int well_tracked = 0, probes = 0;
        for (double dx = -radius; dx <= radius + 1e-9; dx += radius / 2)
            for (double dy = -radius; dy <= radius + 1e-9; dy += radius / 2) {
                const int index = pixel_at(*engine, x0 + dx, phantom.disc_y + dy, middle);
                EXPECT_GE(index, 0) << "probe outside the reslice";
                ++probes;
                if (strain_segment_of(index) == 0) {
                    ++well_tracked;
                    values.push_back(globcmap_t::scale_value(index));
                }
            }
        EXPECT_GE(well_tracked, 0.8 * probes) << "at x " << x0;
        std::sort(values.begin(), values.end());
        return values.empty() ? -1.0 : values[values.size() / 2];
    };
    const double sphere = probe(phantom.disc_x, 0.2), background = probe(0.7, 0.2);
    EXPECT_LT(sphere, background);
}

}  // namespace
