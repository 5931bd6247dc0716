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

// Builds the main frame over one simulated digitiser, chooses it as the image source and
// hands the RF digitiser dialog to `check`.
template <typename Check>
void with_digitiser_dialog(const simulated_rf_digitiser_config& board, Check check)
{
    const probe_definition saved = rf_probe;
    rf_probe = digitiser_probe();
    {
        qv_test::frame_fixture fixture;
        res->vid_card_list->write(new std::vector<vid_card_list_t>);
        std::vector<std::unique_ptr<image_source_backend>> backends;
        backends.push_back(std::make_unique<gage_buffer>(
            [board] { return std::make_unique<simulated_rf_digitiser>(board); }));
        auto front = std::make_unique<qv_video_capture>(std::move(backends));
        installed_config_hooks().pre_get_vector_timing = [&front](int mode) { front->pre_get_vector_timing(mode); };
        fixture.build_frame();
        config_controls& c = *current_config_controls();
        EXPECT_EQ(c.video_card->GetCount(), 1u);
        if (c.video_card->GetCount() == 1u) {
            choose_image_source(0);
            check(c, fixture.frame->config_dialogs[static_cast<int>(config_dialog::gage)]);
        }
        installed_config_hooks().pre_get_vector_timing = nullptr;
        fixture.destroy_frame();
        front.reset();
    }
    rf_probe = saved;
}

TEST(gage_through_dialog, the_timing_buttons_measure_and_a_trigger_change_returns_to_automatic)
{
    with_digitiser_dialog(simulated_rf_digitiser_config{}, [](config_controls& c, wxDialog* gage) {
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
    });
}

TEST(gage_through_dialog, a_board_wired_for_single_channel_timing_measures_on_channel_a)
{
    simulated_rf_digitiser_config board;
    board.transmit_fire_channel = 1;
    with_digitiser_dialog(board, [](config_controls& c, wxDialog* gage) {
        {
            // The pulses are on A now, so channel B has none to time from.
            captured_log log;
            press(wxWindow::FindWindowById(ID_GAGE_TIMING_B, gage));
            EXPECT_TRUE(log.contains(wxLOG_Warning, "Couldn't calculate RF vector timing"));
        }
        EXPECT_EQ(c.gage_timing->GetLabel(), "(Dual, auto B)");
        press(wxWindow::FindWindowById(ID_GAGE_TIMING_A, gage));
        EXPECT_EQ(res->rf_timing->read(), 1);
        EXPECT_EQ(c.gage_timing->GetLabel(), "(Single, valid A)");
    });
}

} // namespace
