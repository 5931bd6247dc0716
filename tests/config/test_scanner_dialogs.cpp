// The RF digitiser, Telemed, Terason and Sonix dialogs and the Strain page's presets on the real
// main frame.
#include "app/control_ids.h"
#include "captured_log.h"
#include "config/config_rules.h"
#include "config/strain_presets.h"
#include "strain/gui/strain_task_page.h"
#include "config_dialog_fixture.h"
#include "resources/resource_record.h"
#include "strain/probe_definition.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/panel.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <cmath>

namespace {

// Target of a functor registered on several resources, so a test can tell one notification for a
// group of writes from one per resource.
struct run_counter {
    int runs = 0;
    void changed() { ++runs; }
};

using scanner_dialog_test = config_dialog_test;

// Imitates typing a text and pressing Enter. ChangeValue sends no text event, so the handler under
// test is reached through the Enter event alone, and ProcessEvent runs it before this function
// returns.
void enter_text(wxTextCtrl* field, const wxString& text)
{
    field->ChangeValue(text);
    wxCommandEvent enter(wxEVT_TEXT_ENTER, field->GetId());
    enter.SetEventObject(field);
    enter.SetString(text);
    field->GetEventHandler()->ProcessEvent(enter);
}

TEST_F(scanner_dialog_test, trigger_levels_take_finite_numbers_and_refuse_the_rest_with_a_warning)
{
    wxTextCtrl* field = controls().gage_tx_fire;
    enter_text(field, "1.234");
    // The resource keeps the full number while the field is rewritten with two decimals, so the
    // text must not be read back as the value.
    EXPECT_DOUBLE_EQ(res->rf_tx_fire->read(), 1.234);
    EXPECT_EQ(field->GetValue(), "1.23");
    enter_text(field, "1.2340");  // the value held: nothing changes, the text stays as typed
    EXPECT_EQ(field->GetValue(), "1.2340");
    // The leading number is taken and the unit after it ignored.
    enter_text(field, "1.5 V");
    EXPECT_DOUBLE_EQ(res->rf_tx_fire->read(), 1.5);
    // The words nan and inf can be parsed as numbers, yet they are refused like plain text. A
    // refusal leaves both the stored level and the typed text alone.
    for (const char* refused : {"abc", "", "nan", "inf"}) {
        SCOPED_TRACE(refused);
        captured_log log;
        enter_text(field, refused);
        EXPECT_DOUBLE_EQ(res->rf_tx_fire->read(), 1.5);
        EXPECT_EQ(field->GetValue(), refused);
        EXPECT_EQ(log.count(wxLOG_Warning), 1u);
        EXPECT_TRUE(log.contains(wxLOG_Warning, "TX level"));
    }
    captured_log log;
    enter_text(controls().gage_frame_sync, "x");
    EXPECT_TRUE(log.contains(wxLOG_Warning, "Frame level"));
}

TEST_F(scanner_dialog_test, the_timing_buttons_ask_the_digitiser_and_the_label_follows)
{
    std::vector<int> modes;
    // Stands in for the digitiser: the hook records the mode asked for and writes it to the
    // resource, and that write is what moves the label. Button A asks for mode 1 and button B for
    // mode 2.
    installed_config_hooks().pre_get_vector_timing = [&modes](int mode) {
        modes.push_back(mode);
        res->rf_timing->write(mode);  // a successful measurement
    };
    send_command(wxWindow::FindWindowById(ID_GAGE_TIMING_A, dialog(config_dialog::gage)), wxEVT_BUTTON);
    EXPECT_EQ(controls().gage_timing->GetLabel(), "(Single, valid A)");
    send_command(wxWindow::FindWindowById(ID_GAGE_TIMING_B, dialog(config_dialog::gage)), wxEVT_BUTTON);
    EXPECT_EQ(controls().gage_timing->GetLabel(), "(Dual, valid B)");
    EXPECT_EQ(modes, (std::vector<int>{1, 2}));
    res->rf_timing->write(0);  // what the back end does when a trigger setting changes
    EXPECT_EQ(controls().gage_timing->GetLabel(), "(Dual, auto B)");
    // The hook holds a reference to the local vector, so it must be removed before the test
    // returns.
    installed_config_hooks().pre_get_vector_timing = nullptr;
    move_slider(controls().gage_variation, 33);
    EXPECT_EQ(res->tx_fire_var->read(), 33);
}

TEST_F(scanner_dialog_test, telemed_tgc_sliders_reset_and_locking)
{
    move_slider(controls().telemed_tgc[2], 80);
    EXPECT_EQ(res->tmd_tgc2->read(), 80);
    EXPECT_EQ(controls().telemed_tgc[2]->GetId(), 6150);
    wxWindow* reset = wxWindow::FindWindowById(ID_TELEMED_TGC_RESET, dialog(config_dialog::telemed));
    run_counter counter;
    pmf_functor<run_counter> proc(&counter, &run_counter::changed);
    // Passing a functor to read also registers it for later changes. One functor serves all five
    // resources, so its count shows how often the group as a whole was announced.
    for (long_res_t* tgc : {res->tmd_tgc0, res->tmd_tgc1, res->tmd_tgc2, res->tmd_tgc3, res->tmd_tgc4})
        tgc->read(&proc);
    res->tmd_tgc4->write(10);
    // Discards the run caused by setting up the uneven gain just above.
    counter.runs = 0;
    // Held frames lock the sliders but leave the reset button enabled, so the button's handler has
    // to do the refusing: the gain stays at 80 and nobody is notified.
    res->buf_frames->write(3);
    send_command(reset, wxEVT_BUTTON);
    EXPECT_EQ(res->tmd_tgc2->read(), 80);
    EXPECT_EQ(counter.runs, 0);
    int disabled = 0;
    for (wxSlider* slider : controls().telemed_sliders)
        disabled += !slider->IsEnabled();
    for (wxSlider* slider : controls().telemed_tgc)
        disabled += !slider->IsEnabled();
    disabled += !controls().telemed_dynamic->IsEnabled();
    EXPECT_EQ(disabled, 16);
    EXPECT_TRUE(reset->IsEnabled());
    res->buf_frames->write(0);
    EXPECT_TRUE(controls().telemed_sliders[0]->IsEnabled());
    send_command(reset, wxEVT_BUTTON);
    // Resetting five gains announces the change once, not once per gain. A second reset finds them
    // already at 50 and announces nothing.
    EXPECT_EQ(counter.runs, 1);
    for (wxSlider* slider : controls().telemed_tgc)
        EXPECT_EQ(slider->GetValue(), 50);
    send_command(reset, wxEVT_BUTTON);
    EXPECT_EQ(counter.runs, 1);
    // The functor lives on this test's stack, so it must be unregistered from all five resources
    // before the test ends.
    for (long_res_t* tgc : {res->tmd_tgc0, res->tmd_tgc1, res->tmd_tgc2, res->tmd_tgc3, res->tmd_tgc4})
        tgc->remove_proc(&proc);
}

TEST_F(scanner_dialog_test, terason_presets_are_listed_by_name_and_chosen_ignoring_case)
{
    wxChoice* presets = controls().terason_preset;
    // An empty list is shown as one placeholder entry in a disabled control, so the count is 1 and
    // not 0.
    EXPECT_EQ(presets->GetCount(), 1u);
    EXPECT_EQ(presets->GetString(0), "No presets available");
    EXPECT_FALSE(presets->IsEnabled());
    std::vector<wxFileName> files{wxFileName("/presets/Abdomen.uas"), wxFileName("/presets/Thyroid.uas")};
    // The resource is given the address of a local vector, which is why null is written back
    // before the test returns.
    res->terason_preset_list->write(&files);
    ASSERT_EQ(presets->GetCount(), 2u);
    EXPECT_EQ(presets->GetString(0), "Abdomen");
    EXPECT_TRUE(presets->IsEnabled());
    send_command(presets, wxEVT_CHOICE, 0);
    EXPECT_EQ(res->terason_preset->read(), "Abdomen");
    // SetSelection sends no event, so this moves the control away from the stored preset. The
    // write in lower case then has to bring it back to entry 0, which an exact comparison of names
    // would not do.
    presets->SetSelection(1);
    res->terason_preset->write("abdomen");
    EXPECT_EQ(presets->GetSelection(), 0);
    res->terason_preset_list->write(nullptr);
    EXPECT_EQ(controls().porta_preset->GetString(0), "No presets available");
    EXPECT_FALSE(controls().porta_preset->IsEnabled());
}

TEST_F(scanner_dialog_test, sonix_addresses_are_checked_with_one_warning_per_refusal)
{
    wxTextCtrl* field = controls().ultrasonix_ip;
    struct row { const char* text; bool stored; };
    // The refused rows cover a part above 255, too few and too many parts, an empty part, letters
    // and a negative part. The valid address comes first so that there is something to fall back
    // to, and again last to show that it is still accepted after the refusals.
    const row rows[] = {{"192.168.1.10", true}, {"256.1.1.1", false}, {"1.2.3", false}, {"1.2.3.4.5", false},
                        {"1..2.3", false}, {"a.b.c.d", false}, {"-1.2.3.4", false}, {"192.168.1.10", true}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.text);
        captured_log log;
        enter_text(field, r.text);
        // These two checks hold for accepted and refused rows alike, because a refusal also puts
        // the stored address back into the field.
        EXPECT_EQ(res->ultrasonix_port->read(), "192.168.1.10");
        EXPECT_EQ(field->GetValue(), "192.168.1.10");
        EXPECT_EQ(log.count(wxLOG_Warning), r.stored ? 0u : 1u);
        if (!r.stored) {
            EXPECT_TRUE(log.contains(wxLOG_Warning, "Sonix IP address mot formatted correctly"));
        }
    }
}

// The Strain page's controls that the refresh keeps.
class strain_page_test : public config_dialog_test {
protected:
    // The probe is a global, so it is copied before the body changes it and the destructor puts it
    // back for later tests. It gets a single 40 MHz rate block, matching the figures that
    // set_default_preset passes on.
    strain_page_test() : saved(rf_probe)
    {
        strain_task_page* page = strain_task_page::of(*frame);
        boxes.assign(std::begin(page->presets), std::end(page->presets));
        gamma_label = page->gamma_label;
        gamma = page->gamma;
        rf_probe.centre_freq = 5;
        rf_probe.bandwidth = 4;
        rf_probe.rate_blocks.assign(1, probe_rate_block{});
        rf_probe.rate_blocks[0].sample_rate = 40;
    }
    ~strain_page_test() override { rf_probe = saved; }

    // The first three values are written without notifying anyone; the last write is an ordinary
    // one, so whoever it notifies finds the whole preset in place rather than a half-set mixture.
    void set_default_preset()
    {
        const strain_preset_counts counts = expected_preset_counts(40, 5, 4, res->rf_scale->read());
        res->strain_subsample->write_no_changeprocs(counts.sub25);
        res->strain_skip_pixels->write_no_changeprocs(counts.skip80);
        res->strain_lateral->write_no_changeprocs(true);
        res->strain_elevational->write(true);
    }
    std::vector<bool> ticks() const
    {
        return {boxes[0]->GetValue(), boxes[1]->GetValue(), boxes[2]->GetValue()};
    }

    probe_definition saved;
    std::vector<wxCheckBox*> boxes;
    wxStaticText* gamma_label = nullptr;
    wxSlider* gamma = nullptr;
};

TEST_F(strain_page_test, the_preset_boxes_show_the_preset_the_settings_equal)
{
    set_default_preset();
    EXPECT_EQ(ticks(), (std::vector<bool>{false, true, false}));
    // One differing setting is enough to untick the box, and restoring it to 3 ticks it again.
    res->strain_dropouts->write(2);
    EXPECT_EQ(ticks(), (std::vector<bool>{false, false, false}));
    res->strain_dropouts->write(3);
    EXPECT_EQ(ticks(), (std::vector<bool>{false, true, false}));
    // Beyond the probe's sampling-rate blocks the boxes keep their states.
    res->rf_freq->write(5);
    // The same change unticked the box above. With rate index 5 and a single block there is no
    // sample rate to compare with, so the tick stays.
    res->strain_dropouts->write(2);
    EXPECT_EQ(ticks(), (std::vector<bool>{false, true, false}));
}

TEST_F(strain_page_test, the_gamma_twin_follows_its_resource)
{
    // Positions follow 50 + 50 * log10(gamma), held within 0 to 100: a gamma of 100 would give 150
    // and stops at 100. The label still shows the unlimited value.
    const std::pair<double, int> rows[] = {{10, 100}, {1, 50}, {0.1, 0}, {100, 100}};
    for (const auto& [value, position] : rows) {
        SCOPED_TRACE(value);
        res->rf_log_gamma->write(value);
        EXPECT_EQ(gamma->GetValue(), position);
    }
    EXPECT_EQ(gamma_label->GetLabel(), "B-scan display gamma: 100.000");
}

class ulaop_dialog_test : public config_dialog_test {
protected:
    ulaop_dialog_test() : saved(rf_probe)
    {
        // Two rates, one double the other, let the depth label be checked for the rate in use. The
        // destructor restores the global probe.
        rf_probe.rate_blocks.assign(2, probe_rate_block{});
        rf_probe.rate_blocks[0].sample_rate = 50;
        rf_probe.rate_blocks[1].sample_rate = 100;
    }
    ~ulaop_dialog_test() override { rf_probe = saved; }
    probe_definition saved;
};

TEST_F(ulaop_dialog_test, the_pulse_repetition_frequency_counts_hundreds_of_hertz)
{
    EXPECT_EQ(controls().ulaop_prf_label->GetLabel(), "Pulse repetition frequency, 10.0 kHz");
    EXPECT_EQ(controls().ulaop_prf->GetValue(), 100);
    move_slider(controls().ulaop_prf, 125);
    EXPECT_EQ(res->ulaop_prf->read(), 12500);
    EXPECT_EQ(controls().ulaop_prf_label->GetLabel(), "Pulse repetition frequency, 12.5 kHz");
    // A value between slider steps is rounded for display: 12360 Hz is 123.6 hundreds, so the
    // slider goes to 124 and the label to 12.4 kHz.
    res->ulaop_prf->write(12360);
    EXPECT_EQ(controls().ulaop_prf_label->GetLabel(), "Pulse repetition frequency, 12.4 kHz");
    EXPECT_EQ(controls().ulaop_prf->GetValue(), 124);
    move_slider(controls().ulaop_tgc_initial, 46);
    move_slider(controls().ulaop_tgc_slope, 7);
    EXPECT_EQ(res->ulaop_tgca->read(), 46);
    EXPECT_EQ(res->ulaop_tgcb->read(), 7);
}

TEST_F(ulaop_dialog_test, the_depth_label_follows_the_sample_rate_in_use)
{
    // Writing 1 first makes the write of 0 a real change whatever the index was at the start, so
    // the label is refreshed.
    res->rf_freq->write(1);
    res->rf_freq->write(0);
    EXPECT_EQ(controls().ulaop_depth_label->GetLabel(), "Acquisition samples, depth is 15.77 mm");
    res->rf_freq->write(1);
    EXPECT_EQ(controls().ulaop_depth_label->GetLabel(), "Acquisition samples, depth is 7.88 mm");
    // Index 7 has no rate block, so the label keeps its last depth.
    res->rf_freq->write(7);
    EXPECT_EQ(controls().ulaop_depth_label->GetLabel(), "Acquisition samples, depth is 7.88 mm") << "no such row";
    res->rf_freq->write(1);
    move_slider(controls().ulaop_depth, 256);
    EXPECT_EQ(res->ulaop_depth->read(), 256);
    // Depth is samples * 1.54 / rate in MHz: 256 * 1.54 / 100 = 3.94 mm.
    EXPECT_EQ(controls().ulaop_depth_label->GetLabel(), "Acquisition samples, depth is 3.94 mm");
}

TEST_F(ulaop_dialog_test, an_update_is_refused_while_recording_or_holding_frames)
{
    auto* update = wxWindow::FindWindowById(ID_ULAOP_UPDATE, dialog(config_dialog::ulaop));
    // The update carries no value to compare, so the test counts how often it was raised, relative
    // to the count at the start.
    const std::uint32_t before = res->ulaop_update->raise_count_value();
    send_command(update, wxEVT_BUTTON);
    EXPECT_EQ(res->ulaop_update->raise_count_value(), before + 1);
    res->recording_now->write(true);
    send_command(update, wxEVT_BUTTON);
    // Recording is switched off before frames are held, so each condition has to refuse the update
    // by itself.
    res->recording_now->write(false);
    res->buf_frames->write(2);
    send_command(update, wxEVT_BUTTON);
    EXPECT_EQ(res->ulaop_update->raise_count_value(), before + 1);
    EXPECT_EQ(controls().ulaop_sequence->GetStringSelection(), "No sequences available");
    EXPECT_FALSE(controls().ulaop_sequence->IsEnabled());
    save_picture(dialog(config_dialog::ulaop), "config_ulaop");
}

} // namespace
