// With the simulated Telemed scanner chosen in the image configuration dialog, a move of the
// Telemed dialog's gain slider reaches the scanner.
#include "acquisition/qv_video_capture.h"
#include "acquisition/telemed_buffer.h"
#include "config_dialog_fixture.h"
#include "platform/telemed_simulator.h"
#include "resources/resource_record.h"

#include <wx/choice.h>
#include <wx/slider.h>

#include <algorithm>

namespace {

// A consumer with nothing to do, used to give the capture event a listener.
struct no_op final : base_functor {
    void operator()() override {}
};

TEST(telemed_through_dialog, a_gain_slider_move_reaches_the_scanner)
{
    telemed_simulator& sim = telemed_simulator::instance();
    sim.reset();
    sim.config.threaded = false;
    sim.register_class();
    {
        // The inner block ends the lifetime of the fixture and the capture objects before the
        // simulator is reset and its class unregistered.
        qv_test::frame_fixture fixture;
        res->vid_card_list->write(new std::vector<vid_card_list_t>);
        std::vector<std::unique_ptr<image_source_backend>> backends;
        backends.push_back(std::make_unique<telemed_buffer>());
        auto front = std::make_unique<qv_video_capture>(std::move(backends));
        fixture.build_frame();
        config_controls& c = *current_config_controls();
        // Asserted because the next line chooses entry 0, which needs one card in the list.
        ASSERT_EQ(c.video_card->GetCount(), 1u);
        choose_image_source(0);

        no_op consumer;
        res->video_capture_event->add_proc(&consumer);
        // Forgets the calls made during start-up, so the gain call found below must come from the
        // slider move.
        sim.clear_calls();
        wxSlider* gain = c.telemed_sliders[8];
        ASSERT_EQ(gain->GetId(), 6137);
        // SetValue sends no scroll event, so one is built and sent by hand.
        gain->SetValue(35);
        wxScrollEvent move(wxEVT_SCROLL_THUMBTRACK, gain->GetId(), 35);
        move.SetEventObject(gain);
        gain->GetEventHandler()->ProcessEvent(move);
        const std::vector<std::string> calls = sim.calls();
        EXPECT_NE(std::find(calls.begin(), calls.end(), "gain.set_value(35)"), calls.end());
        // The consumer is a local object and must be removed from the event before it goes out of
        // scope.
        res->video_capture_event->remove_proc(&consumer);
        fixture.destroy_frame();
        front.reset();
    }
    sim.reset();
    sim.unregister_class();
}

} // namespace
