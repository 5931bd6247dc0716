// The Strain page on the real main frame under the virtual display: its depth text, the three
// presets from the probe definition, the shared sliders' handlers, the template button, the
// steering-angle check boxes, and the page coming forward for strain.
#include "app/control_ids.h"
#include "frame_fixture.h"
#include "strain/gui/strain_task_page.h"
#include "strain/probe_definition.h"
#include "strain/steered_compounding.h"
#include "tests/support/captured_log.h"
#include "tests/support/gui_test_support.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/notebook.h>
#include <wx/slider.h>
#include <wx/stattext.h>

#include <cmath>

namespace {

// Tests drive the page with hand-built wx events passed to the main frame, then read the outcome
// from the settings in `res` or from the page's own controls. Settings written by a test are
// pending until commit(), so each group of writes is committed before the step that depends on it.
// The probe definition and the steering-angle flags live outside the frame and outlast it, which
// is why TearDown puts them back.
constexpr int strain_page_index = 9;

class strain_page_test : public testing::Test, public qv_test::frame_fixture {
protected:
    // A failed assertion here is fatal, so gtest skips the test body and no test runs with a null
    // page.
    void SetUp() override
    {
        build_frame(1280, 900);
        page = strain_task_page::of(*frame);
        ASSERT_NE(page, nullptr);
    }
    // Angle 3 is the one the steering-angle test switches off; left off, it would carry into later
    // tests in the same process.
    void TearDown() override
    {
        rf_probe = cleared_probe_definition();
        rf_utility::set_angle_included(3, true);
    }

    // ProcessEvent runs the handlers before it returns, so callers can check results on the next
    // line.
    void send(wxEvent& event, wxWindow* source)
    {
        event.SetEventObject(source);
        frame->GetEventHandler()->ProcessEvent(event);
    }
    // SetValue changes the box without raising an event, so the event is sent separately.
    // SetInt(1) marks it as a tick, as a real click would.
    void click_preset(int preset)
    {
        wxCheckBox* box = page->presets[preset];
        box->SetValue(true);
        wxCommandEvent event(wxEVT_CHECKBOX, box->GetId());
        event.SetInt(1);
        send(event, box);
    }
    // The position goes into both the slider and the event, since SetValue raises no event and a
    // handler may read either.
    void slide(wxSlider* slider, int position)
    {
        slider->SetValue(position);
        wxScrollEvent event(wxEVT_SCROLL_THUMBTRACK, slider->GetId(), position);
        send(event, slider);
    }
    static void commit() { base_res_t::make_pending_writes_happen(); }

    // A 50 MHz block, centre frequency 5 MHz and bandwidth 5 MHz at 0.01 cm a pixel.
    void use_probe()
    {
        // Starting from a cleared definition drops whatever an earlier loop pass left, such as a
        // negative bandwidth.
        rf_probe = cleared_probe_definition();
        rf_probe.centre_freq = 5;
        rf_probe.bandwidth = 5;
        probe_rate_block block;
        block.sample_rate = 50;
        rf_probe.rate_blocks = {block};
        res->rf_freq->write(0);
        res->rf_scale->write(0.01);
        commit();
    }

    // Not owned: it belongs to the current frame and must be fetched again after the frame is
    // rebuilt.
    strain_task_page* page = nullptr;
};

// 576 rows at 0.01 cm are 5.76 cm, shown to one decimal as 5.8.
TEST_F(strain_page_test, the_depth_text_follows_rf_data_and_its_scale)
{
    res->buf_rf->write(true);
    res->buf_height->write(576);
    res->rf_scale->write(0.01);
    commit();
    EXPECT_EQ(page->depth->GetLabel(), "Current imaging depth is 5.8 cm");
    // Height and scale keep their values, so the loss of RF data alone must turn the text to
    // unknown.
    res->buf_rf->write(false);
    commit();
    EXPECT_EQ(page->depth->GetLabel(), "Current imaging depth unknown");
    show_frame();
    frame->task_notebook->SetSelection(strain_page_index);
    qv_test::flush_events();
    EXPECT_TRUE(qv_test::save_window_picture(page, "strain_page.png"));
}

TEST_F(strain_page_test, presets_derive_their_counts_from_the_probe_and_tick_their_box)
{
    use_probe();
    struct preset_case {
        int preset;
        long subsample, skip;
        bool across;  // elevational and lateral
    };
    for (const preset_case& c : {preset_case{0, 3, 11, false}, preset_case{1, 3, 10, true}, preset_case{2, 2, 6, true}}) {
        // No preset gives 3 or 9, so reading 57 and 4 afterwards proves that this click wrote
        // them, not the pass before.
        res->strain_noise->write(3);
        res->strain_half_cycles->write(9);
        commit();
        click_preset(c.preset);
        EXPECT_EQ(res->strain_subsample->read(), c.subsample) << c.preset;
        EXPECT_EQ(res->strain_skip_pixels->read(), c.skip) << c.preset;
        EXPECT_EQ(res->strain_elevational->read(), c.across) << c.preset;
        EXPECT_EQ(res->strain_lateral->read(), c.across) << c.preset;
        EXPECT_EQ(res->strain_noise->read(), 57);
        EXPECT_EQ(res->strain_half_cycles->read(), 4);
        EXPECT_EQ(res->strain_filter_range->read(), 25) << "not freehand 3-D data";
        EXPECT_EQ(res->strain_postfilter_algorithm->read(), 4);
        // The boxes act as a radio group: the clicked one stays ticked and the other two are
        // cleared.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(page->presets[i]->GetValue(), i == c.preset) << c.preset << " box " << i;
    }
    // Recorded positions with several frames make the data freehand 3-D. The same preset then
    // picks filter range 1 and post-filter 3 instead of 25 and 4.
    res->pos_rec->write(true);
    load_frames({1, 2, 3});
    commit();
    click_preset(1);
    EXPECT_EQ(res->strain_filter_range->read(), 1) << "freehand 3-D data";
    EXPECT_EQ(res->strain_postfilter_algorithm->read(), 3);
}

TEST_F(strain_page_test, presets_without_a_usable_probe_write_nothing)
{
    // A marker no preset writes: while it still reads 3, no click has applied its settings.
    res->strain_noise->write(3);
    commit();
    click_preset(2);
    EXPECT_EQ(res->strain_noise->read(), 3) << "no probe definition";
    EXPECT_TRUE(page->presets[2]->GetValue()) << "the box stays as the click left it";

    // A zero centre frequency and a negative bandwidth are tried one at a time, each beside a
    // valid partner, so each must be refused by itself.
    for (const auto& [centre, bandwidth] : {std::pair{0.0, 5.0}, std::pair{5.0, -1.0}}) {
        use_probe();
        rf_probe.centre_freq = centre;
        rf_probe.bandwidth = bandwidth;
        // Made anew in each pass and before the click, so the count covers that one click.
        captured_log log;
        click_preset(0);
        EXPECT_EQ(res->strain_noise->read(), 3) << centre << " " << bandwidth;
        EXPECT_EQ(log.count(wxLOG_Warning), 1u) << centre << " " << bandwidth;
    }
}

TEST_F(strain_page_test, the_shared_sliders_write_their_settings)
{
    struct gamma_case {
        int position;
        double gamma;
    };
    // The three points fit gamma = 10^((position - 50) / 50): the ends give 0.1 and 10, the middle
    // 1.
    for (const gamma_case& c : {gamma_case{0, 0.1}, gamma_case{50, 1.0}, gamma_case{100, 10.0}}) {
        slide(page->gamma, c.position);
        EXPECT_NEAR(res->rf_log_gamma->read(), c.gamma, 1e-12) << c.position;
    }
    // Normalisation range and opacity are held as hundredths of the position (250 gives 2.5, 70
    // gives 0.7); the other three take the position as it is.
    slide(page->persistence, 33);
    slide(page->norm_range, 250);
    slide(page->noise, 44);
    slide(page->opacity, 70);
    slide(page->dynamic_range, 48);
    EXPECT_EQ(res->strain_persistence->read(), 33);
    EXPECT_DOUBLE_EQ(res->strain_norm_range->read(), 2.5);
    EXPECT_EQ(res->strain_noise->read(), 44);
    EXPECT_DOUBLE_EQ(res->bscan_opacity->read(), 0.7);
    EXPECT_EQ(res->rf_log_mult->read(), 48);

    // Regularisation takes the range as its continuity, whatever the RF display mode.
    res->strain_postfilter_algorithm->write(4);
    // Set beforehand so that the slide can be seen to clear it.
    res->strain_reg_smooth_ax->write(true);
    res->rf_display->write(3);
    commit();
    // The range is half the position in whole numbers and the continuity twice that range: 31
    // gives 15 and then 30, while 10 gives 5 and 10.
    slide(page->filter_range, 31);
    EXPECT_EQ(res->strain_filter_range->read(), 15);
    EXPECT_EQ(res->strain_reg_cont->read(), 30);
    EXPECT_FALSE(res->strain_reg_smooth_ax->read());
    res->rf_display->write(4);
    commit();
    slide(page->filter_range, 10);
    EXPECT_EQ(res->strain_filter_range->read(), 5);
    EXPECT_EQ(res->strain_reg_cont->read(), 10);
}

TEST_F(strain_page_test, stored_fractions_show_as_their_nearest_percentage)
{
    // 0.29 is 28.999... in double precision; truncating would show 28.
    destroy_frame();
    // The values are stored through the build callback, so the slider positions come from the
    // settings and not from a slider event.
    build_frame(1280, 900, [] {
        res->bscan_opacity->write(0.29);
        res->strain_norm_range->write(2.57);
        commit();
    });
    // The pointer from SetUp went stale with the destroyed frame.
    page = strain_task_page::of(*frame);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->opacity->GetValue(), 29);
    EXPECT_EQ(page->norm_range->GetValue(), 257);
}

TEST_F(strain_page_test, the_template_button_and_a_steering_angle_box)
{
    // Starting on the Strain page makes the later selection of page 0 a real change.
    frame->task_notebook->SetSelection(strain_page_index);
    qv_test::flush_events();
    wxCommandEvent button(wxEVT_BUTTON, ID_STRAIN_CHANGE_TEMPLATE);
    send(button, page->change_template);
    qv_test::flush_events();
    EXPECT_EQ(frame->task_notebook->GetSelection(), 0);

    const long redraws = res->rf_redraw->raise_count_value();
    // The angle's index travels in the control id, as the offset from the first box. The source is
    // the frame, so no actual check box is involved.
    wxCommandEvent box(wxEVT_CHECKBOX, ID_RF_STEERING_ANGLE_FIRST + 3);
    box.SetInt(0);
    send(box, frame);
    EXPECT_FALSE(rf_utility::angle_included(3));
    EXPECT_GT(res->rf_redraw->raise_count_value(), redraws);
}

TEST_F(strain_page_test, rf_frames_loaded_for_strain_bring_the_page_forward)
{
    frame->task_notebook->SetSelection(0);
    qv_test::flush_events();
    res->buf_rf->write(true);
    // The frames load under the B-scan display first; later only the display mode changes, which
    // shows that the mode decides whether the page comes forward.
    res->rf_display->write(1);
    load_frames({1, 2});
    commit();
    // Events are flushed before the check so that a page change still queued would be caught.
    qv_test::flush_events();
    EXPECT_EQ(frame->task_notebook->GetSelection(), 0) << "B-scan display";
    res->rf_display->write(3);
    commit();
    qv_test::flush_events();
    EXPECT_EQ(frame->task_notebook->GetSelection(), strain_page_index);
}

}  // namespace
