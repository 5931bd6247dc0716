// The RF digitiser dialog over the simulated digitiser chosen in the image configuration
// dialog: the timing buttons measure, the label shows the outcome, and a changed trigger
// setting returns it to automatic.
#include "acquisition/gage_buffer.h"
#include "acquisition/qv_video_capture.h"
#include "app/control_ids.h"
#include "captured_log.h"
#include "config_dialog_fixture.h"
#include "platform/simulated_rf_digitiser.h"
#include "resources/resource_record.h"
#include "strain/probe_definition.h"

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/stattext.h>

namespace {

probe_definition digitiser_probe()
{
    probe_definition probe;
    probe.vectors = 64;
    probe.rate_blocks.assign(1, probe_rate_block{});
    probe.rate_blocks[0].sample_rate = 50;
    probe.rate_blocks[0].segment_offsets = {0};
    return probe;
}

void press(wxWindow* button)
{
    wxCommandEvent event(wxEVT_BUTTON, button->GetId());
    event.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(event);
}

TEST(gage_through_dialog, the_timing_buttons_measure_and_a_trigger_change_returns_to_automatic)
{
    const probe_definition saved = rf_probe;
    rf_probe = digitiser_probe();
    {
        qv_test::frame_fixture fixture;
        res->vid_card_list->write(new std::vector<vid_card_list_t>);
        std::vector<std::unique_ptr<image_source_backend>> backends;
        backends.push_back(std::make_unique<gage_buffer>(
            [] { return std::make_unique<simulated_rf_digitiser>(simulated_rf_digitiser_config{}); }));
        auto front = std::make_unique<qv_video_capture>(std::move(backends));
        installed_config_hooks().pre_get_vector_timing = [&front](int mode) { front->pre_get_vector_timing(mode); };
        fixture.build_frame();
        config_controls& c = *current_config_controls();
        ASSERT_EQ(c.video_card->GetCount(), 1u);
        choose_image_source(0);
        wxDialog* gage = fixture.frame->config_dialogs[static_cast<int>(config_dialog::gage)];

        EXPECT_EQ(c.gage_timing->GetLabel(), "(Dual, auto B)");
        press(wxWindow::FindWindowById(ID_GAGE_TIMING_B, gage));
        EXPECT_EQ(res->rf_timing->read(), 2);
        EXPECT_EQ(c.gage_timing->GetLabel(), "(Dual, valid B)");
        wxCommandEvent ohm(wxEVT_CHECKBOX, ID_GAGE_50_OHM);
        ohm.SetEventObject(c.gage_50_ohm);
        ohm.SetInt(1);
        c.gage_50_ohm->GetEventHandler()->ProcessEvent(ohm);
        EXPECT_TRUE(res->imp_50_ohm->read());
        EXPECT_EQ(c.gage_timing->GetLabel(), "(Dual, auto B)");
        {
            // This board carries no transmit-fire pulses on channel A alone: the measurement fails.
            captured_log log;
            press(wxWindow::FindWindowById(ID_GAGE_TIMING_A, gage));
            EXPECT_TRUE(log.contains(wxLOG_Warning, "Couldn't calculate RF vector timing"));
        }
        EXPECT_EQ(c.gage_timing->GetLabel(), "(Dual, auto B)");
        installed_config_hooks().pre_get_vector_timing = nullptr;
        fixture.destroy_frame();
        front.reset();
    }
    rf_probe = saved;
}

} // namespace
