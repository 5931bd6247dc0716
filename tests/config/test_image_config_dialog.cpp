// The image configuration and video driver dialogs on the real main frame.
#include "app/control_ids.h"
#include "config_dialog_fixture.h"
#include "gui_test_support.h"
#include "resources/resource_record.h"
#include "strain/probe_definition.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/slider.h>
#include <wx/stattext.h>

namespace {

// Counts how often a change procedure runs. A pmf_functor binds changed() to an instance, so one
// counter can listen to several resources.
struct run_counter {
    int runs = 0;
    void changed() { ++runs; }
};

// Lets a test replace the frame made by the base fixture with one built over a chosen list of
// image sources.
class image_config_test : public config_dialog_test {
protected:
    // The image sources are probed before the main frame is built.
    void build_with_sources(std::initializer_list<vid_card_list_t> sources)
    {
        // The existing frame has to go first, since the new one is built on the same fixture. The
        // lambda copies only the initializer_list, not its elements. Those live until the caller's
        // statement ends, so the list must be written while build_frame is still running.
        fixture.destroy_frame();
        // The record owns the list it holds.
        frame = fixture.build_frame(1280, 900, [sources] { res->vid_card_list->write(new std::vector<vid_card_list_t>(sources)); });
    }
    void press(wxWindow* button) { send_command(button, wxEVT_BUTTON); }
};

TEST_F(image_config_test, a_width_beyond_the_room_left_by_the_offset_is_refused_at_the_limit)
{
    // A source 768 wide with an offset of 100 leaves room for 768 - 100 = 668 pixels.
    res->max_video_width->write(768);
    res->buf_width->write(600);
    res->vid_xpos->write(100);
    move_slider(controls().video_width, 700);
    // The refused 700 is not cut down to fit in the resource, which keeps its 600. Only the slider
    // jumps to the limit of 668, and the next move, to 650, is within it and is stored.
    EXPECT_EQ(res->buf_width->read(), 600);
    EXPECT_EQ(controls().video_width->GetValue(), 668);
    move_slider(controls().video_width, 650);
    EXPECT_EQ(res->buf_width->read(), 650);
}

TEST_F(image_config_test, an_offset_step_moves_the_calibration_in_one_commit)
{
    res->xscale->write(0.01);
    res->buf_width->write(600);
    run_counter counter;
    pmf_functor<run_counter> proc(&counter, &run_counter::changed);
    // Reading with a procedure also registers it. The same one listens to both resources, so
    // separate commits of the offset and the translation would count two runs.
    res->xtrans->read(&proc);
    res->vid_xpos->read(&proc);
    move_slider(controls().video_xoffset, 50);
    // The origin moves 50 pixels at 0.01 per pixel, so the translation grows by 0.5 and the image
    // stays in place in space.
    EXPECT_DOUBLE_EQ(res->xtrans->read(), 0.5);
    EXPECT_EQ(res->vid_xpos->read(), 50);
    EXPECT_EQ(counter.runs, 1);
    // The procedure is a local object, so it must be taken off both resources before it goes out
    // of scope, or they would keep pointers to it.
    res->xtrans->remove_proc(&proc);
    res->vid_xpos->remove_proc(&proc);
}

TEST_F(image_config_test, a_narrower_source_shrinks_the_crop_and_moves_the_origin_to_zero)
{
    // The crop starts at pixel 100 and is 768 wide, so neither its width nor its offset can stay
    // as it is once the source is only 640 wide.
    res->xscale->write(0.01);
    res->buf_width->write(768);
    res->vid_xpos->write(100);
    res->xtrans->write(2.0);
    res->max_video_width->write(640);  // what the new source's back end sets
    EXPECT_EQ(res->buf_width->read(), 640);
    EXPECT_EQ(res->vid_xpos->read(), 0);
    // The origin goes back by 100 pixels of 0.01 each, so the translation falls from 2.0 to 1.0.
    EXPECT_DOUBLE_EQ(res->xtrans->read(), 1.0);
    EXPECT_EQ(controls().video_width->GetMax(), 640);
    EXPECT_EQ(controls().video_width->GetValue(), 640);
    // The offset slider's range follows the source width less 10 pixels, not the room beside the
    // present crop, which is none.
    EXPECT_EQ(controls().video_xoffset->GetMax(), 630);
}

TEST_F(image_config_test, with_frames_held_every_crop_slider_is_locked_at_its_value)
{
    res->buf_width->write(500);
    res->buf_height->write(400);
    res->vid_xpos->write(20);
    res->vid_ypos->write(30);
    // Held frames fix the crop they were recorded with. From here each slider's maximum equals its
    // present value.
    res->buf_frames->write(5);
    const std::pair<wxSlider*, long> locked[] = {{controls().video_width, 500}, {controls().video_height, 400},
                                                 {controls().video_xoffset, 20}, {controls().video_yoffset, 30}};
    for (const auto& [slider, value] : locked) {
        SCOPED_TRACE(slider->GetId());
        EXPECT_EQ(slider->GetMax(), value);
        // Half the value lies below the maximum, so the maximum alone would not stop this move.
        // The slider has to be put back to its old value.
        move_slider(slider, value / 2);
        EXPECT_EQ(slider->GetValue(), value);
    }
    EXPECT_EQ(res->buf_width->read(), 500);
    EXPECT_EQ(res->vid_xpos->read(), 20);
    // Releasing the frames unlocks the sliders, and the width's range opens again to 2000.
    res->buf_frames->write(0);
    EXPECT_EQ(controls().video_width->GetMax(), 2000);
}

TEST_F(image_config_test, the_driver_button_opens_the_dialog_of_the_source_type)
{
    // The position in this list is the card number and the second member is the source type. The
    // two differ on purpose, as with card 2 of type 3, so a dialog picked by card number would be
    // the wrong one.
    build_with_sources({{"none", 0}, {"grabber", 1}, {"digitiser", 3}, {"terason", 5}, {"sonix", 7},
                 {"porta", 8}, {"texo", 10}, {"ulaop", 11}, {"telemed", 12}});
    fixture.show_frame();
    const std::pair<long, config_dialog> rows[] = {
        {1, config_dialog::video_driver}, {2, config_dialog::gage},  {3, config_dialog::terason},
        {4, config_dialog::ulterius},     {5, config_dialog::porta}, {6, config_dialog::texo},
        {7, config_dialog::ulaop},        {8, config_dialog::telemed}};
    for (const auto& [card, which] : rows) {
        SCOPED_TRACE(card);
        // The card is written to the resource rather than chosen in the list, which also shows
        // that the list and the button follow the resource.
        res->vid_card->write(card);
        EXPECT_EQ(controls().video_card->GetSelection(), card);
        EXPECT_TRUE(controls().driver_button->IsEnabled());
        press(controls().driver_button);
        EXPECT_TRUE(dialog(which)->IsShown());
        dialog(which)->Hide();
    }
    res->vid_card->write(0);
    EXPECT_FALSE(controls().driver_button->IsEnabled());
    // The list holds cards 0 to 8. Nothing is checked after this press; it only has to return
    // without reading past the end of the list.
    res->vid_card->write(42);
    press(controls().driver_button);  // out of the list: nothing
}

TEST_F(image_config_test, a_grabber_without_inputs_whose_back_end_shows_its_pages_opens_only_those)
{
    build_with_sources({{"grabber", 1}});
    // No input to choose and no working video standard control leave the driver dialog with
    // nothing to offer for this source.
    res->vid_ports_available->write(0);
    res->vid_stan_ctrl_working->write(false);
    run_counter pages;
    pmf_functor<run_counter> proc(&pages, &run_counter::changed);
    // Registering on this resource stands for a back end that can show its own pages. Pressing the
    // button then runs the procedure and leaves the dialog closed.
    res->vid_show_capture_props->read(&proc);
    press(controls().driver_button);
    EXPECT_EQ(pages.runs, 1);
    EXPECT_FALSE(dialog(config_dialog::video_driver)->IsShown());
    // With no listener left the same press opens the driver dialog instead, and the count stays at
    // 1.
    res->vid_show_capture_props->remove_proc(&proc);
    press(controls().driver_button);
    EXPECT_EQ(pages.runs, 1);
    EXPECT_TRUE(dialog(config_dialog::video_driver)->IsShown());
    dialog(config_dialog::video_driver)->Hide();
}

TEST_F(image_config_test, the_rf_section_follows_the_probe_definition)
{
    // The probe definition is a global that other tests use too, so it is put back at the end.
    const probe_definition saved = rf_probe;
    rf_probe.segments = 7;
    rf_probe.steering_angles.clear();
    rf_probe.rate_blocks.assign(2, probe_rate_block{});
    rf_probe.rate_blocks[0].sample_rate = 5;
    rf_probe.rate_blocks[0].external_clock = true;
    rf_probe.rate_blocks[1].sample_rate = 40;
    // The definition is a plain object that tells nobody of its changes, so the frame is asked to
    // refresh the controls after each edit.
    frame->update_rf_probe_controls();
    EXPECT_EQ(controls().rf_frequency->GetString(0), "Ext. (5.00MHz)");
    EXPECT_EQ(controls().rf_frequency->GetString(1), "40.00MHz");
    EXPECT_EQ(controls().rf_phrase->GetLabel(), "transmit focii, starting at:");
    EXPECT_EQ(controls().rf_focii->GetMax(), 7);
    res->rf_focii->write(3);
    // With 3 of the 7 segments in use, the first one can be at most 7 - 3 = 4, counted from zero.
    EXPECT_EQ(controls().rf_focus->GetMax(), 4);
    res->rf_freq->write(1);
    EXPECT_EQ(controls().rf_frequency->GetSelection(), 1);
    rf_probe.rate_blocks.clear();
    // Any steering angles change the wording from focii to angles. The emptied rate blocks leave
    // nothing to select, so the frequency and probe lists show a placeholder and are disabled.
    rf_probe.steering_angles = {0.1, 0.2};
    frame->update_rf_probe_controls();
    EXPECT_EQ(controls().rf_frequency->GetString(0), "None");
    EXPECT_FALSE(controls().rf_frequency->IsEnabled());
    EXPECT_EQ(controls().rf_phrase->GetLabel(), "steering angles, starting at:");
    EXPECT_EQ(controls().rf_probe->GetString(0), "-");
    EXPECT_FALSE(controls().rf_probe->IsEnabled());
    rf_probe = saved;
}

TEST_F(image_config_test, the_video_inputs_follow_the_mask_of_the_source)
{
    fixture.destroy_frame();
    frame = fixture.build_frame(1280, 900, [] {
        // The mask has one bit for each input: 2 is Composite, 4 is S-Video and 8 is Digital, so 6
        // offers the first two.
        res->vid_ports_available->write(6);
        res->vid_port->write(4);
    });
    wxChoice* ports = controls().video_port;
    ASSERT_EQ(ports->GetCount(), 2u);
    EXPECT_EQ(ports->GetString(0), "Composite");
    EXPECT_EQ(ports->GetString(1), "S-Video");
    // Building the frame selects the first offered input, even though the stored 4 is in the mask
    // as well.
    EXPECT_EQ(res->vid_port->read(), 2);
    // Input 4 is in the next mask, 12, too, so it must survive that change although its place in
    // the list moves from second to first. Mask 8 then drops it, and the port falls to the one
    // input left.
    res->vid_port->write(4);
    res->vid_ports_available->write(12);
    EXPECT_EQ(ports->GetString(0), "S-Video");
    EXPECT_EQ(ports->GetString(1), "Digital");
    EXPECT_EQ(res->vid_port->read(), 4);
    EXPECT_EQ(ports->GetStringSelection(), "S-Video");
    res->vid_ports_available->write(8);
    EXPECT_EQ(res->vid_port->read(), 8);
    res->vid_ports_available->write(0);
    EXPECT_EQ(ports->GetString(0), "None");
    EXPECT_FALSE(ports->IsEnabled());
    EXPECT_FALSE(controls().video_port_number->IsEnabled());
    send_command(controls().video_port_number, wxEVT_CHOICE, 0);
    EXPECT_EQ(res->vid_port_number->read(), 0);
    send_command(controls().video_port_number, wxEVT_CHOICE, 10);
    EXPECT_EQ(res->vid_port_number->read(), 10);
    // A value the list does not know must leave the selection alone. Item 1 is set beforehand so
    // that a reset to the first item or to none would show.
    controls().video_standard->SetSelection(1);
    res->video_standard->write(static_cast<video_standard_t>(9));
    EXPECT_EQ(controls().video_standard->GetSelection(), 1);
}

} // namespace
