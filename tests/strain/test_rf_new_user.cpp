// RF data as a new user meets it in the real main window: a phantom RF recording with its probe
// file beside it, opened from the File menu, shows its point targets as a B-scan; the Strain
// page comes forward for strain display and its Fast preset takes the probe's counts. A pair
// of speckle frames goes the whole way: its B-scan and then its strain picture in the review
// view, and the two frames exported as volumes and opened again. The strain phantom, written
// with its probe file, shows its stiff disc in the strain view, chosen from the Task menu or by
// a script.
#include "tests/app/program_window_test.h"
#include "tests/support/gl_read_back.h"
#include "tests/support/gui_test_support.h"
#include "tools/rf_phantom.h"
#include "tools/rf_probe_phantom.h"

#include "files/data_set_io.h"
#include "script/gui/scripts_page.h"
#include "resources/dynabuf.h"
#include "strain/gui/strain_task_page.h"
#include "strain/probe_definition.h"
#include "views/colour_tables.h"
#include "views/globcmap.h"
#include "views/review_canvas.h"

#include <wx/checkbox.h>
#include <wx/image.h>
#include <wx/notebook.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>

#include <cmath>
#include <vector>

namespace {

class rf_new_user : public program_window_test {
protected:
    rf_new_user() : program_window_test("qv-rf-new-user-", true) {}

    // The image sources as start-up makes them: the RF digitiser's back end is what redraws
    // reviewed RF frames when their display settings change.
    void SetUp() override
    {
        program_window_test::SetUp();
        installed_program_parts().create_image_sources();
    }
    void TearDown() override
    {
        installed_program_parts().delete_image_sources();
        program_window_test::TearDown();
    }

    // The program as a new start finds it: a new main window over settings at their start and
    // no probe definition read yet.
    void restart()
    {
        installed_program_parts().delete_image_sources();
        fixture.destroy_frame();
        clear_data();
        base_res_t::return_all_to_start();
        rf_probe = cleared_probe_definition();
        res->vid_card_list->write(new std::vector<vid_card_list_t>);
        frame = fixture.build_frame();
        installed_program_parts().main_frame_built(frame);
        fixture.show_frame();
        installed_program_parts().create_image_sources();
    }

    void menu(int id)
    {
        wxCommandEvent event(wxEVT_MENU, id);
        frame->ProcessWindowEvent(event);
        wxYield();
    }

    void save_picture(const std::uint8_t* image, const wxString& name) const
    {
        const int width = static_cast<int>(res->buf_width->read()), height = static_cast<int>(res->buf_height->read());
        wxImage picture(width, height);
        for (int i = 0; i < width * height; ++i)
            for (int c = 0; c < 3; ++c)
                picture.GetData()[3 * i + c] = image[i];
        if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr)
            wxImage::AddHandler(new wxPNGHandler);
        EXPECT_TRUE(picture.SaveFile(wxString(QV_TEST_OUTPUT_FOLDER) + "/" + name, wxBITMAP_TYPE_PNG));
    }

    // Strain display from the Task menu, which brings the Strain page forward, then its Fast
    // preset ticked: 40 MHz over a 3 MHz band; a 5 MHz wavelength of 0.1232 cm at 0.01 cm a pixel.
    void choose_strain_with_the_fast_preset()
    {
        menu(ID_TASK_STRAIN);
        EXPECT_EQ(res->rf_display->read(), 3);
        EXPECT_EQ(frame->task_notebook->GetSelection(), 9);
        strain_task_page* page = strain_task_page::of(*frame);
        ASSERT_NE(page, nullptr);
        EXPECT_TRUE(page->IsShownOnScreen());
        page->presets[0]->SetValue(true);
        wxCommandEvent fast(wxEVT_CHECKBOX, ID_STRAIN_PRESET_0);
        fast.SetInt(1);
        fast.SetEventObject(page->presets[0]);
        frame->GetEventHandler()->ProcessEvent(fast);
        EXPECT_EQ(res->strain_subsample->read(), 3);
        EXPECT_EQ(res->strain_skip_pixels->read(), 11);
        EXPECT_FALSE(res->strain_lateral->read());
    }

    // The strain view of the strain phantom, read back and saved as `name`: the RF picture as
    // its indices give it, and the disc darker and at lower strain than the background, both
    // as the phantom places them (in image pixels); the strain from the colour scale's
    // position within its quality segment (0 lowest, 1 highest).
    void expect_a_darker_disc(const char* name)
    {
        qv_test::wait_for_a_steady_size(review());
        const read_back got = review_pixels();
        EXPECT_TRUE(save_read_back(got, wxString(QV_TEST_OUTPUT_FOLDER) + "/" + name));
        const view_frame& shown = review()->state().frame;
        const std::uint8_t* indices = review()->state().shown_image.image();
        ASSERT_NE(indices, nullptr);
        const stacked_pictures pictures = stacked();
        EXPECT_EQ(mismatches(got, indices, shown.viewport_width, pictures.rows, pictures.rf_bottom, false), 0);

        rf_phantom phantom;
        phantom.disc_radius = 0.5;
        const double pixel_cm = res->xscale->read();
        const int width = static_cast<int>(res->buf_width->read()), height = static_cast<int>(res->buf_height->read());
        struct region {
            double brightness = 0, scale = 0;
            int count = 0;
        } disc, background;
        for (int y = height / 6; y < height - 8; y += 3)
            for (int x = 16; x < width - 16; x += 3) {
                const double r = std::hypot(x * pixel_cm - phantom.disc_x, y * pixel_cm - phantom.disc_y);
                region* in = r < phantom.disc_radius - 0.15  ? &disc
                             : r > phantom.disc_radius + 0.4 ? &background
                                                             : nullptr;
                const double value = globcmap_t::scale_value(indices[y * width + x]);
                if (in == nullptr || value < 0)
                    continue;
                const rgb c = shown_at(got, x, y);
                in->brightness += (c.red + c.green + c.blue) / 3.0;
                in->scale += value;
                ++in->count;
            }
        ASSERT_GT(disc.count, 200);
        ASSERT_GT(background.count, 1000);
        const auto mean = [](const region& r, double region::*value) { return r.*value / r.count; };
        EXPECT_LT(mean(disc, &region::brightness), mean(background, &region::brightness) - 60)
            << "disc " << mean(disc, &region::brightness) << ", background " << mean(background, &region::brightness)
            << " in the window's pixels";
        EXPECT_LT(mean(disc, &region::scale), mean(background, &region::scale) - 0.2)
            << "disc " << mean(disc, &region::scale) << ", background " << mean(background, &region::scale);
    }

    review_canvas* review() const { return dynamic_cast<review_canvas*>(frame->review_window); }

    // The review view drawn afresh and read back from its back buffer.
    read_back review_pixels()
    {
        qv_test::flush_events();
        review()->render();
        const view_frame& shown = review()->state().frame;
        return read_back_buffer(shown.client_width, shown.client_height);
    }

    // The dual RF display's two pictures stacked from the view's top, the RF picture above its
    // B-scan, each as tall as the viewport; rows of the read-back, counted from the bottom.
    struct stacked_pictures {
        int rows, rf_bottom, bscan_bottom;
    };
    stacked_pictures stacked() const
    {
        const view_frame& shown = review()->state().frame;
        EXPECT_FALSE(shown.side_by_side);
        EXPECT_LE(shown.zoomed_height, shown.client_height) << "both pictures fit the view";
        const int rows = shown.viewport_height;
        return {rows, shown.client_height - rows, shown.client_height - 2 * rows};
    }

    // Window pixels of one picture of the view, drawn from window row `bottom` up, that differ
    // from `image` through the colour map at the view's zoom (grey: as the B-scan beside an
    // RF picture); the border lines round the picture aside.
    int mismatches(const read_back& got, const std::uint8_t* image, int width, int height, int bottom, bool grey) const
    {
        const review_state& state = review()->state();
        const view_frame& shown = state.frame;
        std::vector<std::uint8_t> want(static_cast<std::size_t>(width) * height * 3);
        const float zoom_y = static_cast<float>(res->invert_bscan->read() ? shown.zoom_y : -shown.zoom_y);
        global_cmap->zoom_image_rgba(image, shown.image_width, shown.image_height, want.data(), width, height,
                                     state.origin_x, state.origin_y, static_cast<float>(shown.zoom_x), zoom_y,
                                     !grey && review_state::holes_mode(), grey, 1.0, nullptr);
        int wrong = 0;
        for (int y = 1; y + 1 < height; ++y)
            for (int x = 1; x + 1 < width; ++x) {
                const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
                wrong += got.at(x, bottom + y) != rgb{want[i], want[i + 1], want[i + 2]};
            }
        return wrong;
    }

    // The window pixel that shows image pixel (x, y) of the picture whose top row is window row
    // `top` (rows counted from the window's top, the read-back's from its bottom).
    rgb shown_at(const read_back& got, int x, int y, int top = 0) const
    {
        const view_frame& shown = review()->state().frame;
        const int window_x = static_cast<int>((x + 0.5) * shown.zoom_x);
        const int window_y = top + static_cast<int>((y + 0.5) * shown.zoom_y);
        return got.at(window_x, shown.client_height - 1 - window_y);
    }
};

TEST_F(rf_new_user, a_phantom_rf_recording_shows_its_targets_then_strain_with_the_fast_preset)
{
    open_phantom("--rf-probe linear", 1);
    ASSERT_TRUE(res->buf_rf->read());
    EXPECT_EQ(rf_probe.name, "Phantom linear probe") << "the probe file beside the data file";

    // The B-scan: every point target bright on a dark background.
    const image_handle shown = frame_buffer->imagecp(0);
    const std::uint8_t* image = shown.image();
    ASSERT_NE(image, nullptr);
    const rf_probe_phantom phantom;
    const long width = res->buf_width->read();
    const double cm_per_sample = 154000.0 / (2e6 * phantom.sample_rate);
    for (const rf_point_target& t : rf_probe_phantom_targets(phantom)) {
        const long x = std::lround(t.position * phantom.pitch / phantom.pixel_size_cm);
        const long y = std::lround(t.sample * cm_per_sample / phantom.pixel_size_cm);
        EXPECT_GT(image[y * width + x], 180) << t.position << ", " << t.sample;
        EXPECT_LT(image[(y + 20) * width + x], 60) << "between targets";
    }
    save_picture(image, "rf_phantom_bscan.png");

    choose_strain_with_the_fast_preset();
}

TEST_F(rf_new_user, a_speckle_pair_shows_its_bscan_then_its_strain_and_exports_as_two_volumes)
{
    open_phantom("--rf-probe linear --speckle-pair", 2);
    // Room for the whole frame in the review view, once the window manager has settled.
    frame->SetSize(1200, 1000);
    qv_test::wait_for_a_steady_size(frame);
    menu(ID_GUI_WINDOWS_2D);
    res->buf_current_frame->write(1);
    base_res_t::make_pending_writes_happen();
    qv_test::wait_for_a_steady_size(review());
    const rf_probe_phantom phantom;
    const int width = static_cast<int>(res->buf_width->read()), height = static_cast<int>(res->buf_height->read());
    const int last_vector_x = static_cast<int>((phantom.positions - 1) * phantom.pitch / phantom.pixel_size_cm);
    ASSERT_LT(last_vector_x + 1, width);

    // The B-scan fills the view: grey speckle over the field, nothing right of the last vector.
    const read_back bscan = review_pixels();
    EXPECT_TRUE(save_read_back(bscan, wxString(QV_TEST_OUTPUT_FOLDER) + "/rf_new_user_bscan_review.png"));
    const view_frame& shown = review()->state().frame;
    ASSERT_FALSE(res->rf_dual_display->read());
    const std::uint8_t* bscan_image = review()->state().shown_image.image();
    EXPECT_EQ(mismatches(bscan, bscan_image, shown.viewport_width, shown.viewport_height,
                         shown.client_height - shown.zoomed_height, false),
              0);
    int grey = 0, probes = 0;
    for (int y = height / 8; y < height; y += height / 8)
        for (int x = width / 8; x <= last_vector_x; x += width / 8) {
            const rgb c = shown_at(bscan, x, y);
            grey += c.red == c.green && c.green == c.blue && c.red > 0;
            ++probes;
        }
    EXPECT_EQ(grey, probes);
    for (int y = height / 8; y < height; y += height / 8)
        EXPECT_EQ(bscan_image[y * width + last_vector_x + 1], 0) << "row " << y;

    // Strain: the second frame against the first in the strain scale's colours, above its
    // B-scan in grey, stacked from the top of the view.
    choose_strain_with_the_fast_preset();
    qv_test::wait_for_a_steady_size(review());
    const read_back strain = review_pixels();
    EXPECT_TRUE(save_read_back(strain, wxString(QV_TEST_OUTPUT_FOLDER) + "/rf_new_user_strain_review.png"));
    ASSERT_TRUE(res->rf_dual_display->read());
    const stacked_pictures pictures = stacked();
    const std::uint8_t* indices = review()->state().shown_image.image();
    ASSERT_NE(indices, nullptr);
    EXPECT_EQ(mismatches(strain, indices, shown.viewport_width, pictures.rows, pictures.rf_bottom, false), 0);
    EXPECT_EQ(mismatches(strain, review()->state().bscan_buffer.data(), shown.viewport_width, pictures.rows,
                         pictures.bscan_bottom, true),
              0);
    int coloured = 0, on_the_scale = 0;
    grey = probes = 0;
    for (int y = height / 8; y < height; y += height / 8)
        for (int x = width / 8; x <= last_vector_x; x += width / 8) {
            const rgb c = shown_at(strain, x, y);
            coloured += c.red != c.green || c.green != c.blue;
            const rgb b = shown_at(strain, x, y, pictures.rows);
            grey += b.red == b.green && b.green == b.blue && b.red > 0;
            on_the_scale += strain_segment_of(indices[y * width + x]) >= 0;
            ++probes;
        }
    EXPECT_EQ(on_the_scale, probes);
    EXPECT_GT(coloured, probes * 9 / 10);
    EXPECT_EQ(grey, probes);

    // File > Export volumes: the slider's only choice keeps both frames, written and read back.
    std::vector<std::vector<std::int16_t>> samples;
    for (const image_handle& frame_image : frame_buffer->images)
        samples.emplace_back(frame_image.rf(), frame_image.rf() + frame_image.rf_size());
    const wxString exported = wxFileName(folder, "volumes.qv").GetFullPath();
    wxTEST_DIALOG(menu(ID_FILE_EXPORT_VOLUMES), expect_volume_dialog(1, "Volumes 0 to 1:"),
                  expect_file_dialog(exported).titled("Export volumes"));
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(1), "volumes.qv");
    ASSERT_TRUE(wxFileExists(exported));
    clear_data();
    ASSERT_TRUE(try_read_quorvane_file(exported));
    ASSERT_EQ(res->buf_frames->read(), 2);
    ASSERT_TRUE(res->buf_rf->read());
    for (std::size_t k = 0; k < samples.size(); ++k) {
        const image_handle& frame_image = frame_buffer->images[k];
        EXPECT_EQ(std::vector<std::int16_t>(frame_image.rf(), frame_image.rf() + frame_image.rf_size()), samples[k])
            << "frame " << k;
    }
}

// The strain phantom as a new user meets it: opened from the File menu, the Strain page chosen
// from the Task menu with its default settings, then its Fast preset ticked, which the probe
// file's band allows; each time the stiff disc shows plainly darker than the background
// around it, at lower strain.
TEST_F(rf_new_user, the_strain_phantom_shows_its_stiff_disc_in_the_strain_view)
{
    open_phantom("--strain 1 --frames 3", 3);
    ASSERT_TRUE(res->buf_rf->read());
    EXPECT_EQ(rf_probe.name, "RF phantom probe") << "the probe file beside the data file";
    frame->SetSize(1200, 1000);
    qv_test::wait_for_a_steady_size(frame);
    menu(ID_GUI_WINDOWS_2D);
    res->buf_current_frame->write(1);
    base_res_t::make_pending_writes_happen();
    menu(ID_TASK_STRAIN);
    ASSERT_EQ(res->rf_display->read(), 3);
    expect_a_darker_disc("rf_new_user_strain_phantom.png");
    choose_strain_with_the_fast_preset();
    expect_a_darker_disc("rf_new_user_strain_phantom_fast.png");
}

// A script chooses the strain display by its keyword, and back; a value that is no keyword (a
// number among them) stops the run with the value named and the display kept.
TEST_F(rf_new_user, a_script_shows_the_strain_phantom_in_the_strain_display_and_refuses_other_displays)
{
    open_phantom("--strain 1 --frames 3", 3);
    ASSERT_TRUE(res->buf_rf->read());
    frame->SetSize(1200, 1000);
    qv_test::wait_for_a_steady_size(frame);
    menu(ID_GUI_WINDOWS_2D);
    res->buf_current_frame->write(1);
    base_res_t::make_pending_writes_happen();
    const auto run = [this](const wxString& body) {
        frame->scripts->output()->Clear();
        return frame->scripts->script().run(body);
    };
    ASSERT_TRUE(run("param RF_DISPLAY BSCAN\nparam RF_DUAL_DISPLAY 1\nparam RF_DISPLAY STRAIN\n"))
        << frame->scripts->output()->GetValue();
    ASSERT_EQ(res->rf_display->read(), 3);
    expect_a_darker_disc("rf_new_user_strain_phantom_script.png");
    // A number where the keyword belongs, a keyword in other letters or out of range: each fails
    // the run with its line's error and leaves the display as it was.
    const char* refused[] = {"3", "1", "2", "4", "0", "strain", "2.5", "STRAINS"};
    for (const char* value : refused) {
        EXPECT_FALSE(run("param RF_DISPLAY " + wxString(value) + "\nparam RF_DISPLAY BSCAN\n")) << value;
        EXPECT_TRUE(frame->scripts->output()->GetValue().Contains(
            ">> ERROR: In line 1 of Script. RF_DISPLAY needs BSCAN, PHASE or STRAIN, not '" + wxString(value) +
            "'."))
            << frame->scripts->output()->GetValue();
        EXPECT_EQ(res->rf_display->read(), 3) << value;
    }
    ASSERT_TRUE(run("param RF_DISPLAY BSCAN\n")) << frame->scripts->output()->GetValue();
    EXPECT_EQ(res->rf_display->read(), 1);
    EXPECT_FALSE(view_frame::dual_display()) << "the B-scan alone";
}

// The presets as the page recognises them in a data set: a preset ticked and the recording
// saved, then the program started afresh (no probe read, every setting at its start) and the
// recording opened: the page ticks that preset and no other, for each of the three; for a
// probe phantom's single frame and for the strain phantom's freehand sweep, whose probe file
// carries the sampling rate the recognition needs. Opened with the settings of the program's
// start, which are no preset's, the sweep ticks none.
struct preset_recording {
    const char* name;
    const char* options;
    long frames;
};

class rf_new_user_presets : public rf_new_user, public testing::WithParamInterface<preset_recording> {};

TEST_P(rf_new_user_presets, a_data_set_saved_with_a_preset_shows_that_preset_ticked_when_opened_afresh)
{
    open_phantom(GetParam().options, GetParam().frames);
    const wxString data_file = res->ascii_filename->read().GetFullPath();
    menu(ID_TASK_STRAIN);
    if (strain_task_page* page = strain_task_page::of(*frame))
        for (int i = 0; i < 3; ++i)
            EXPECT_FALSE(page->presets[i]->GetValue()) << "box " << i << " at the program's start";
    for (int preset = 0; preset < 3; ++preset) {
        SCOPED_TRACE(preset);
        menu(ID_TASK_STRAIN);
        strain_task_page* page = strain_task_page::of(*frame);
        ASSERT_NE(page, nullptr);
        page->presets[preset]->SetValue(true);
        wxCommandEvent tick(wxEVT_CHECKBOX, ID_STRAIN_PRESET_0 + preset);
        tick.SetInt(1);
        tick.SetEventObject(page->presets[preset]);
        frame->GetEventHandler()->ProcessEvent(tick);
        menu(ID_FILE_SAVE);

        restart();
        page = strain_task_page::of(*frame);
        ASSERT_NE(page, nullptr);
        ASSERT_FALSE(page->presets[0]->GetValue() || page->presets[1]->GetValue() || page->presets[2]->GetValue());
        wxCommandEvent open(wxEVT_MENU, ID_FILE_OPEN);
        wxTEST_DIALOG(frame->ProcessWindowEvent(open), expect_file_dialog(data_file));
        ASSERT_EQ(res->buf_frames->read(), GetParam().frames);
        qv_test::flush_events();
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(page->presets[i]->GetValue(), i == preset) << "box " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(recordings, rf_new_user_presets,
                         testing::Values(preset_recording{"probe_phantom", "--rf-probe linear", 1},
                                         preset_recording{"strain_phantom_sweep", "--strain 1 --frames 3", 3}),
                         [](const testing::TestParamInfo<preset_recording>& info) { return info.param.name; });

// With the Strain page showing, each RF data set opened comes up in the strain display, as when
// the page is chosen; and choosing the page changes nothing of the data set, so closing it asks
// nothing (any question fails the test).
TEST_F(rf_new_user, the_strain_page_shows_each_data_set_opened_in_strain_and_leaves_nothing_unsaved)
{
    open_phantom("--rf-probe linear --speckle-pair", 2, "first.qv");
    menu(ID_TASK_STRAIN);
    ASSERT_EQ(res->rf_display->read(), 3);
    menu(ID_FILE_CLOSE);
    EXPECT_EQ(res->buf_frames->read(), 0);

    open_phantom("--rf-probe linear --speckle-pair", 2, "second.qv");
    ASSERT_EQ(frame->task_notebook->GetSelection(), 9);
    EXPECT_EQ(res->rf_display->read(), 3) << "the strain display, not the B-scan";
    EXPECT_TRUE(res->rf_dual_display->read());
    menu(ID_FILE_CLOSE);
    EXPECT_EQ(res->buf_frames->read(), 0);
}

}  // namespace
