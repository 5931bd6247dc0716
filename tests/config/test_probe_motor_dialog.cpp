// The probe motor dialog on the real main frame, driving the simulated motor controller on a
// pseudo-terminal with the program clock held by the test.
#include "acquisition/flapping.h"
#include "acquisition/image_source_types.h"
#include "app/control_ids.h"
#include "captured_log.h"
#include "config_dialog_fixture.h"
#include "motor_controller_sim.h"
#include "resources/resource_record.h"
#include "strain/probe_definition.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/radiobox.h>
#include <wx/slider.h>
#include <wx/stattext.h>

#include <memory>
#include <vector>

namespace {

// Events and resource writes go in, and the checks read the resources, the state of the controls
// and, for the serial motor, the target that the simulated controller has received. Tests that
// need a working motor begin with connect_serial_motor; others imitate a motor's state through
// resources and the global rf_probe. Because probe_motor and rf_probe are globals that outlive a
// test, the test class resets both at its end. Times are counted in ticks of the fixture's clock,
// 20,000,000 to two seconds.
constexpr std::uint64_t two_seconds = 20'000'000;

class probe_motor_dialog_test : public config_dialog_test {
protected:
    // This body runs before the members and the base class are destroyed, so the motor is deleted
    // while its simulated controller and the main frame still exist. Tests that never made a motor
    // delete a null pointer, which does nothing.
    ~probe_motor_dialog_test() override
    {
        delete probe_motor;
        probe_motor = nullptr;
        rf_probe = {};
    }

    // The serial motor on the simulated controller, homed through the dialog's reset button.
    void connect_serial_motor()
    {
        // The simulator comes first because the path of its pseudo-terminal is what goes into
        // flap_port. The motor is made last, once port and type are set, and is owned by this test
        // class.
        sim = std::make_unique<motor_controller_sim>();
        res->flap_port->write(wxString(sim->port_path()));
        res->flap_type->write(1);
        probe_motor = new flapping;
        press(controls().flap_reset);
        ASSERT_TRUE(res->flapping->read());
        sim->clear_commands();
    }

    void press(wxButton* button) { send_command(button, wxEVT_BUTTON); }

    // Selects image source 0, of the given type.
    static void select_source_of_type(int type)
    {
        // The list is made once and reused by later calls. It has two entries because the
        // selection below passes through source 1.
        if (!res->vid_card_list->read())
            res->vid_card_list->write(new std::vector<vid_card_list_t>(2));
        (*res->vid_card_list->read())[0].type = type;
        // Editing the type in place tells the dialog nothing. Going to source 1 and back makes the
        // selection of 0 a real change even if 0 was already selected.
        res->vid_card->write(1);
        res->vid_card->write(0);
    }

    std::unique_ptr<motor_controller_sim> sim;
};

TEST_F(probe_motor_dialog_test, the_buttons_move_the_serial_motor_and_no_wait_lasts_beyond_two_seconds)
{
    EXPECT_FALSE(controls().flap_range->IsEnabled()) << "no motor driver yet";
    connect_serial_motor();
    for (wxWindow* control : std::initializer_list<wxWindow*>{controls().flap_port, controls().flap_range, controls().flap_steps,
                                                               controls().flap_volumes, controls().flap_loop, controls().flap_mode})
        EXPECT_TRUE(control->IsEnabled()) << control->GetName();

    struct move { int button; double target; };
    // 10 degrees over 50 steps: the ends lie 1087 motor steps either side, a frame step 44.
    const move moves[] = {{0, -1086.96}, {3, -1042}, {2, 0}, {3, 44}, {4, 1086.96}, {1, 1042}};
    // The order counts, because buttons 3 and 1 step from wherever the previous move ended. 10
    // degrees over the 49 gaps between 50 steps is 0.204 degrees, about 44 motor steps: -1087 goes
    // to about -1042, the centre to 44, and 1087 back to 1042.
    for (const move& m : moves) {
        SCOPED_TRACE(m.button);
        const std::uint64_t before = fixture.clock_source->now();
        press(controls().flap_moves[static_cast<std::size_t>(m.button)]);
        EXPECT_NEAR(sim->target(), m.target, 1.0);
        EXPECT_LE(fixture.clock_source->now() - before, two_seconds);
    }
    // The controller now never reports a stop, so the wait can end only by its time limit. The
    // extra quarter allows 25,000,000 ticks in all.
    sim->set_always_moving(true);
    const std::uint64_t before = fixture.clock_source->now();
    press(controls().flap_moves[2]);
    EXPECT_LE(fixture.clock_source->now() - before, two_seconds + two_seconds / 4) << "a stuck motor is given up";
}

TEST_F(probe_motor_dialog_test, choosing_a_port_stores_it_and_a_device_path_leaves_no_selection)
{
    EXPECT_EQ(controls().flap_port->GetCount(), 10u);
    EXPECT_EQ(controls().flap_port->GetStringSelection(), "COM4");
    // The control's own selection stays at COM4, so COM7 can only have come from the event.
    send_command(controls().flap_port, wxEVT_CHOICE, 7, "COM7");
    EXPECT_EQ(res->flap_port->read(), "COM7");
    // A device path matches none of the items, which clears the selection. The event with index -1
    // below must then leave the stored path alone.
    res->flap_port->write("/dev/ttyUSB0");
    EXPECT_EQ(controls().flap_port->GetSelection(), wxNOT_FOUND);
    send_command(controls().flap_port, wxEVT_CHOICE, -1, "");
    EXPECT_EQ(res->flap_port->read(), "/dev/ttyUSB0") << "no selection writes nothing";
}

TEST_F(probe_motor_dialog_test, settings_lock_while_frames_are_held_and_moves_while_recording)
{
    connect_serial_motor();
    res->buf_frames->write(3);
    EXPECT_FALSE(controls().flap_steps->IsEnabled());
    EXPECT_FALSE(controls().flap_port->IsEnabled());
    EXPECT_TRUE(controls().flap_moves[0]->IsEnabled());
    // Frames are still held here, so the recording lock comes on top of the settings lock and
    // takes the move buttons as well.
    res->recording_now->write(true);
    EXPECT_FALSE(controls().flap_moves[0]->IsEnabled());
    res->recording_now->write(false);
    res->buf_frames->write(0);
    EXPECT_TRUE(controls().flap_steps->IsEnabled());
}

TEST_F(probe_motor_dialog_test, other_motors_store_odd_steps_and_only_warn_when_asked_to_move)
{
    select_source_of_type(3);
    res->flapping->write(true);
    // The field of view is set before the motor type is written, because the change of type is
    // what applies it to the range.
    rf_probe.motor_field_of_view = 20;
    res->flap_type->write(2);
    // An even count is lowered to the odd one below it, and the slider is moved back to show what
    // was stored.
    move_slider(controls().flap_steps, 50);
    EXPECT_EQ(res->flap_steps->read(), 49);
    EXPECT_EQ(controls().flap_steps->GetValue(), 49);
    res->flap_mode->write(3);
    res->flapping->write(false);
    EXPECT_EQ(res->flap_mode->read(), 2) << "multiple volumes need the serial motor";
    captured_log log;
    // No motor object exists in this test, so the press must end in a warning; the 20.0 in it is
    // the field of view set above.
    press(controls().flap_moves[2]);
    EXPECT_TRUE(log.contains(wxLOG_Warning, "larger than the maximum allowed range (20.0)"));
    EXPECT_FALSE(controls().flap_port->IsEnabled());
}

TEST_F(probe_motor_dialog_test, a_new_motor_type_clamps_the_range_to_its_field_of_view)
{
    res->flap_range->write(25);
    rf_probe.motor_field_of_view = 12;
    res->flap_type->write(2);
    EXPECT_EQ(res->flap_range->read(), 12);
    EXPECT_EQ(controls().flap_range->GetMax(), 12);
    // Writing the steps refreshes the dialog with the type unchanged, so the smaller field of view
    // must not cut the range from 12 to 8.
    rf_probe.motor_field_of_view = 8;
    res->flap_steps->write(60);
    EXPECT_EQ(res->flap_range->read(), 12) << "a new field of view with the same type clamps nothing";
    // Zero means no limit is known: the slider goes back to its full maximum of 29, while the
    // range already cut to 12 is not restored.
    rf_probe.motor_field_of_view = 0;
    res->flap_type->write(1);
    EXPECT_EQ(res->flap_range->read(), 12) << "no field of view keeps the full range";
    EXPECT_EQ(controls().flap_range->GetMax(), 29);
}

TEST_F(probe_motor_dialog_test, a_sonix_research_source_offers_no_volume_at_once)
{
    res->flapping->write(true);
    // The mode is chosen while it is still allowed, so the change of source has to withdraw it as
    // well as disable its item.
    res->flap_mode->write(2);
    select_source_of_type(8);
    EXPECT_FALSE(controls().flap_mode->IsItemEnabled(2));
    EXPECT_EQ(res->flap_mode->read(), 0);
    EXPECT_EQ(controls().flap_mode->GetSelection(), 0);
    select_source_of_type(3);
    EXPECT_TRUE(controls().flap_mode->IsItemEnabled(2));
}

TEST_F(probe_motor_dialog_test, frames_read_without_an_image_source_keep_their_acquisition_mode)
{
    res->flap_mode->write(3);
    res->flap_type->write(2);
    // Held frames protect mode 3 although the motor type is not the serial one. Emptying the
    // buffer applies the rules again, and the mode falls to 0 rather than 2.
    res->buf_frames->write(12);
    EXPECT_EQ(res->flap_mode->read(), 3);
    res->buf_frames->write(0);
    EXPECT_EQ(res->flap_mode->read(), 0) << "the next acquisition has neither multiple volumes nor a source of volumes";
}

TEST_F(probe_motor_dialog_test, the_spacing_label_follows_its_settings)
{
    EXPECT_EQ(controls().flap_spacing->GetLabel().ToStdString(), "Mean frame spacing is 0.000 mm, 0.000 degrees");
    // These writes alone leave the label at zero; it is worked out again when the motor type is
    // written.
    res->buf_height->write(576);
    res->rf_scale->write(0.01);
    res->flap_range->write(10);
    res->flap_steps->write(50);
    res->flap_volumes->write(7);
    EXPECT_EQ(controls().flap_spacing->GetLabel().ToStdString(), "Mean frame spacing is 0.000 mm, 0.000 degrees");
    res->flap_type->write(1);
    // 10 degrees over 49 gaps is 0.204 degrees. The image is 576 × 0.01 = 5.76 cm deep, and at
    // half that depth, 28.8 mm, the angle spans 28.8 × 0.00356 = 0.103 mm.
    EXPECT_EQ(controls().flap_spacing->GetLabel().ToStdString(), "Mean frame spacing is 0.103 mm, 0.204 degrees")
        << "a new motor type alone updates the spacing";
    EXPECT_EQ(controls().flap_volumes->GetValue(), 7);
    // The radio box itself is not changed; the index in the event decides, with 0 turning the loop
    // off.
    send_command(controls().flap_loop, wxEVT_RADIOBOX, 0);
    EXPECT_FALSE(res->flap_loop->read());
    send_command(controls().flap_mode, wxEVT_RADIOBOX, 1);
    EXPECT_EQ(res->flap_mode->read(), 1);
    save_picture(dialog(config_dialog::probe_motor), "config_probe_motor");
}

} // namespace
