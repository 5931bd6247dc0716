// Freehand strain in the real main window: a recorded RF phantom sweep with poses shown as
// strain, its reslice through the middle frame built after the freehand strain, showing the
// stiff disc and the background on their segments of the strain scale; Median asks whether to
// go on without spatial persistence, and Cancel leaves every frame without an estimate.
#include "tests/app/frame_fixture.h"
#include "tests/strain/rf_phantom.h"

#include "app/program_parts.h"
#include "app/program_wiring.h"
#include "files/line_codec_slots.h"
#include "reslice/reslice_internals.h"
#include "strain/elastography.h"
#include "strain/freehand_elastogram.h"
#include "views/colour_tables.h"
#include "views/globcmap.h"

#include <wx/image.h>
#include <wx/msgdlg.h>
#include <wx/notebook.h>
#include <wx/statusbr.h>
#include <wx/testing.h>

#include <cstring>

namespace {

constexpr int frames = 9;
constexpr double frame_spacing_cm = 0.02;

class strain_main_frame : public ::testing::Test {
protected:
    void SetUp() override
    {
        install_built_program_parts();
        res->vid_card_list->write(new std::vector<vid_card_list_t>);
        frame = fixture.build_frame();
        installed_program_parts().main_frame_built(frame);
        fixture.show_frame();
        // The stage timer needs time that passes.
        delete program_clock;
        program_clock = new timestamp;
    }
    void TearDown() override
    {
        fixture.destroy_frame();
        base_res_t::discard_pending_writes();
        install_probe_reader({});
        elastography::free_work_arrays();
        install_stand_in_program_parts();
        clear_line_codec_slots();
    }

    // The phantom's probe read as at start-up, and its frames recorded with poses along z.
    void load_sweep()
    {
        phantom.disc_radius = 0.5;
        install_probe_reader([p = phantom] { rf_probe = phantom_probe(p); });
        read_probe_data();
        const std::vector<phantom_scatterer> scatterers = phantom_scatterers(phantom);
        for (int k = 0; k < frames; ++k) {
            const std::vector<std::int16_t> samples = phantom_frame(phantom, scatterers, k);
            auto rf = std::make_unique<std::int16_t[]>(samples.size());
            std::memcpy(rf.get(), samples.data(), samples.size() * sizeof(std::int16_t));
            frame_buffer->push_image(
                make_rf_image_handle(std::move(rf), static_cast<std::int32_t>(samples.size()), nullptr, 0));
            auto pose = std::make_unique<pose_t>();
            pose->z = static_cast<float>(frame_spacing_cm * k);
            frame_buffer->push_position(make_pose_handle(std::move(pose)));
            frame_buffer->push_timestamp(static_cast<std::uint64_t>(k) * 500'000);
        }
        res->rf_vectors->write_no_changeprocs(phantom.vectors);
        res->rf_samples->write_no_changeprocs(phantom.samples);
        res->buf_width->write_no_changeprocs(static_cast<long>(phantom.vectors * phantom.pitch / 0.01));
        res->buf_height->write_no_changeprocs(static_cast<long>(phantom.depth_cm() / 0.01));
        res->xscale->write_no_changeprocs(0.01);
        res->yscale->write_no_changeprocs(0.01);
        res->buf_rf->write_no_changeprocs(true);
        res->pos_rec->write_no_changeprocs(true);
        res->rf_display->write_no_changeprocs(3);
        res->buf_frames->write_no_changeprocs(frames);
        res->buf_current_frame->write_no_changeprocs(frames / 2);
        base_res_t::make_pending_writes_happen();
    }

    // The Reslice page with its plane on the middle frame's plane.
    reslice_internals* middle_frame_reslice()
    {
        frame->view_notebook->SetSelection(2);
        wxYield();
        reslice_info& d = res->reslice->read()[0];
        if (d.owner == nullptr)
            return nullptr;
        const double z = frame_spacing_cm * (frames / 2);
        d.owner->set_plane({0, 0, 1}, -z, {1.9, 1.0, z}, {1.9, 0.0, z}, true);
        return d.owner;
    }

    // The reslice's pixel at a point of the middle frame's image plane (cm).
    int pixel_at(const reslice_internals& engine, double x, double y) const
    {
        const point3 world{x, y, frame_spacing_cm * (frames / 2)};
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

    qv_test::frame_fixture fixture;
    MainFrame* frame = nullptr;
    rf_phantom phantom;
};

TEST_F(strain_main_frame, a_freehand_rf_sweep_shows_the_disc_softer_than_its_background_in_a_reslice)
{
    load_sweep();
    res->strain_postfilter_algorithm->write(1);  // Mean: spatial persistence, no question
    res->strain_filter_range->write(2);
    reslice_internals* engine = middle_frame_reslice();
    ASSERT_NE(engine, nullptr);
    ASSERT_NE(engine->image(), nullptr);
    EXPECT_EQ(elastography::freehand_completed_frames(), frames);
    save_picture(*engine, "strain_freehand_reslice.png");

    const int disc = pixel_at(*engine, phantom.disc_x, phantom.disc_y);
    const int background = pixel_at(*engine, 0.6, phantom.disc_y);
    ASSERT_GE(disc, 0);
    ASSERT_GE(background, 0);
    EXPECT_EQ(strain_segment_of(disc), 0) << "well tracked: full quality";
    EXPECT_EQ(strain_segment_of(background), 0);
    EXPECT_LT(globcmap_t::scale_value(disc), globcmap_t::scale_value(background)) << disc << " " << background;
    EXPECT_TRUE(frame->GetStatusBar()->GetStatusText(1).StartsWith("Strain images calculated at"))
        << frame->GetStatusBar()->GetStatusText(1);
}

TEST_F(strain_main_frame, median_asks_first_and_cancel_leaves_the_frames_without_an_estimate)
{
    load_sweep();
    res->strain_postfilter_algorithm->write(1);
    reslice_internals* engine = middle_frame_reslice();
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(elastography::freehand_completed_frames(), frames);
    res->strain_postfilter_algorithm->write(2);  // Median
    // A changed RF setting redraws: the reslice is built again and the question comes first.
    wxTEST_DIALOG(res->rf_redraw->write(),
                  wxExpectModal<wxMessageDialog>(wxID_CANCEL).Describe("No spatial persistence"));
    ASSERT_NE(engine, nullptr);
    ASSERT_NE(engine->image(), nullptr);
    EXPECT_EQ(elastography::freehand_completed_frames(), -1);
    EXPECT_EQ(strain_segment_of(pixel_at(*engine, phantom.disc_x, phantom.disc_y)), 9) << "no estimate";
}

}  // namespace
