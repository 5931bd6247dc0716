// The position source dialog on the real main frame: its choices and the resources they hold,
// the simulated Fastrak found and re-probed through the program's wiring, and the manual
// positions built for frames recorded without a sensor.
#include "app/control_ids.h"
#include "app/program_parts.h"
#include "stand_in_program_parts.h"
#include "app/program_wiring.h"
#include "captured_log.h"
#include "config_dialog_fixture.h"
#include "positions/position_source_types.h"
#include "positions/serial.h"
#include "resources/dynabuf.h"
#include "resources/resource_record.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/dialog.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

namespace {

// Tests act on a control by sending it an event, or write a resource directly, and then check the
// other side: the resource after an event, the control after a write. The helpers set a control's
// value first and send the event second, because wx sends no event when a selection or text is set
// this way from code. Tests of manual positions start from load_untracked_frames and read the
// built poses back from the shared frame_buffer. Those poses are in centimetres while the dialog
// shows millimetres, which explains the factors of ten in the expected values.
class position_source_test : public config_dialog_test {
protected:
    // Chooses the item showing `text`, as the user does.
    static void choose(wxChoice* choice, const wxString& text)
    {
        // The second argument makes the match case-sensitive. A missing item ends this helper
        // before any event is sent, but the calling test carries on, since a fatal assertion
        // returns only from the function it stands in.
        const int item = choice->FindString(text, true);
        ASSERT_NE(item, wxNOT_FOUND) << text;
        choice->SetSelection(item);
        send_command(choice, wxEVT_CHOICE, item, text);
    }

    static void enter_text(wxTextCtrl* field, const wxString& text)
    {
        // ChangeValue, unlike SetValue, sends no wxEVT_TEXT, so the Enter event below is the one
        // the dialog acts on.
        field->ChangeValue(text);
        send_command(field, wxEVT_TEXT_ENTER, 0, text);
    }

    // `count` frames of a recording without poses, 768 × 576 pixels at 0.01 cm.
    void load_untracked_frames(int count)
    {
        res->buf_width->write(768);
        res->buf_height->write(576);
        res->pos_rec->write(false);
        // The parentheses matter: they make `count` elements of value 1, where braces would make a
        // list of two numbers.
        fixture.load_frames(std::vector<std::uint64_t>(static_cast<std::size_t>(count), 1));
    }

    // Returns a copy of the pose, so later builds do not alter it. The frame must already have a
    // record holding a pose, since neither the index nor the pointer is checked here.
    static pose_t pose_of_frame(int frame) { return *frame_buffer->positions[static_cast<std::size_t>(frame)].pose(); }
};

TEST_F(position_source_test, each_choice_stores_the_value_its_item_carries)
{
    // `stored` is a callable so that the resource is read after the choice is made, not when the
    // table is built.
    struct row { wxChoice* choice; const char* item; std::function<long()> stored; long value; };
    // The stored value is neither the item's label nor its place in the list: probe tool "4"
    // stores 10 and "1 relative to 2" stores 4.
    const row rows[] = {
        {controls().pos_probe_tool, "4", [] { return long{res->polaris_port->read()}; }, 10},
        {controls().pos_probe_tool, "1 relative to 2", [] { return long{res->polaris_port->read()}; }, 4},
        {controls().pos_pointer_tool, "3", [] { return long{res->polaris_pointer->read()}; }, 3},
        {controls().pos_detect, "trakSTAR", [] { return long{res->pos_detect->read()}; }, 8},
        {controls().pos_detect, "Polaris", [] { return long{res->pos_detect->read()}; }, 6},
        {controls().pos_serial_speed, "1228739", [] { return long{res->serial_speed->read()}; }, 1228739},
        {controls().pos_serial_speed, "300", [] { return long{res->serial_speed->read()}; }, 300},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.item);
        choose(r.choice, r.item);
        EXPECT_EQ(r.stored(), r.value);
    }
    wxComboBox* port = controls().pos_serial_port;
    port->SetSelection(port->FindString("COM3", true));
    send_command(port, wxEVT_COMBOBOX, port->GetSelection(), "COM3");
    EXPECT_EQ(res->serial_port->read(), "COM3");
}

TEST_F(position_source_test, a_typed_device_path_is_stored_and_the_present_devices_are_offered)
{
    wxComboBox* port = controls().pos_serial_port;
    // On a machine without serial devices this loop checks nothing; the fixed COM9 entry below is
    // checked either way.
    for (const wxString& path : present_serial_devices())
        EXPECT_NE(port->FindString(path, true), wxNOT_FOUND) << path;
    EXPECT_NE(port->FindString("COM9", true), wxNOT_FOUND);
    port->ChangeValue("/dev/ttyUSB7");
    send_command(port, wxEVT_TEXT_ENTER, 0, "/dev/ttyUSB7");
    EXPECT_EQ(res->serial_port->read(), "/dev/ttyUSB7");
    // The layer opens the path as it stands; COMn keeps its meaning.
    EXPECT_EQ(serial_device_path(res->serial_port->read()), "/dev/ttyUSB7");
    // COM numbers count from one and ttyS numbers from zero, so COM2 becomes ttyS1.
    EXPECT_EQ(serial_device_path("COM2"), "/dev/ttyS1");
}

TEST_F(position_source_test, a_typed_path_is_stored_when_the_box_is_left_or_the_dialog_closed)
{
    wxComboBox* port = controls().pos_serial_port;
    port->ChangeValue("/dev/ttyUSB5");
    EXPECT_NE(res->serial_port->read(), "/dev/ttyUSB5");  // still being typed
    // The focus loss is handed straight to the box's handler, so the test does not depend on the
    // display really moving the keyboard focus.
    wxFocusEvent left(wxEVT_KILL_FOCUS, port->GetId());
    left.SetEventObject(port);
    port->GetEventHandler()->ProcessEvent(left);
    EXPECT_EQ(res->serial_port->read(), "/dev/ttyUSB5");

    // No focus loss is sent by hand this time: the path typed after Show has to be in the resource
    // by the time Close returns.
    wxDialog* box = dialog(config_dialog::position_source);
    box->Show();
    port->ChangeValue("/dev/ttyACM2");
    box->Close();
    EXPECT_FALSE(box->IsShown());
    EXPECT_EQ(res->serial_port->read(), "/dev/ttyACM2");
}

TEST_F(position_source_test, the_port_box_shows_a_device_path_whole)
{
    // GetTextExtent measures in the box's own font, so the required width follows the font in use
    // instead of a fixed number of pixels.
    wxComboBox* port = controls().pos_serial_port;
    const wxString path = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";
    // The entry's own margins and the drop button come on top of the text.
    EXPECT_GE(port->GetSize().x, port->GetTextExtent(path).x) << "box " << port->GetSize().x << " px";
}

TEST_F(position_source_test, values_read_back_select_their_items_and_unknown_values_leave_the_selection)
{
    // The lookup runs from stored value to item here: 12 is the value carried by the item labelled
    // "6".
    res->polaris_port->write(static_cast<polaris_port_t>(12));
    EXPECT_EQ(controls().pos_probe_tool->GetStringSelection(), "6");
    res->pos_detect->write(pos_detect_star);
    EXPECT_EQ(controls().pos_detect->GetSelection(), 6);
    EXPECT_EQ(controls().pos_detect->GetStringSelection(), "trakSTAR");
    // A listed speed goes in first to give a known selection. 12345 matches no item, so the box
    // stays at 115200 while the resource keeps 12345.
    res->serial_speed->write(115200);
    res->serial_speed->write(12345);
    EXPECT_EQ(controls().pos_serial_speed->GetStringSelection(), "115200");
    EXPECT_EQ(res->serial_speed->read(), 12345) << "nothing is written back";
    // A combo box can show text that is not among its items, so an unlisted path appears as it
    // stands instead of being ignored like an unknown speed.
    res->serial_port->write("/dev/ttyS3");
    EXPECT_EQ(controls().pos_serial_port->GetValue(), "/dev/ttyS3");
}

TEST_F(position_source_test, the_detected_sensor_text_and_the_report_button_follow_the_source)
{
    EXPECT_EQ(controls().pos_detected->GetLabel(), "No position source available");
    EXPECT_FALSE(controls().pos_report->IsEnabled());
    struct row { sensor_t source; const char* text; };
    // Optitrack has to stay the last row, because the check after the loop expects its text to be
    // still showing.
    for (const row& r : {row{sensor_bird, "Bird or Star sensor detected"}, row{sensor_polaris, "Polaris sensor detected"},
                         row{sensor_liberty, "Liberty/Patriot sensor detected"}, row{sensor_optitrack, "Optitrack sensor detected"}}) {
        res->position_source->write(r.source);
        EXPECT_EQ(controls().pos_detected->GetLabel(), r.text);
        EXPECT_TRUE(controls().pos_report->IsEnabled());
    }
    // The log capture must exist before the write, since the error is logged while the write is
    // being handled. An unexpected source leaves the label as it was.
    captured_log log;
    res->position_source->write(sensor_pointer_only);
    EXPECT_TRUE(log.contains(wxLOG_Error, "Strange position source read from res->position_source in PosChanged"));
    EXPECT_EQ(controls().pos_detected->GetLabel(), "Optitrack sensor detected");
}

TEST_F(position_source_test, the_simulated_fastrak_is_shown_reported_and_probed_again_on_request)
{
    // The program's own parts have to be installed before the sensors are created through them,
    // and the variable has to be set by then to name the simulated sensor. It is removed straight
    // afterwards so that later tests do not inherit it.
    install_built_program_parts();
    ::setenv("QUORVANE_SIMULATE", "fastrak", 1);
    installed_program_parts().create_position_sensors();
    ::unsetenv("QUORVANE_SIMULATE");
    EXPECT_EQ(controls().pos_detected->GetLabel(), "Fastrak sensor detected");
    EXPECT_TRUE(controls().pos_report->IsEnabled());

    // Emptying the alert first means that the message read below can only come from the new probe,
    // not from the first detection.
    res->alert_string->write("");
    send_command(wxWindow::FindWindowById(ID_POS_REPROBE, dialog(config_dialog::position_source)), wxEVT_BUTTON);
    EXPECT_EQ(res->alert_string->read(), "Fastrak successfully initialised") << "probed again with nothing changed";
    EXPECT_EQ(res->position_source->read(), sensor_fastrak);

    save_picture(dialog(config_dialog::position_source), "config_position_source");
    installed_program_parts().delete_position_sensors();
    install_stand_in_program_parts();
}

TEST_F(position_source_test, an_elevational_span_places_the_frames_and_shows_their_spacing)
{
    load_untracked_frames(50);
    choose(controls().manual_translate, "elevational");
    // A span of 49 mm over the 49 gaps between 50 frames is 1.0000 mm a gap, or 0.1 cm in the
    // poses: frame 25 lies at 2.5 and frame 49 at 4.9.
    move_slider(controls().manual_span, 49);
    EXPECT_EQ(controls().manual_out_of_frame->GetValue(), "1.0000");
    ASSERT_EQ(frame_buffer->positions.size(), 50u);
    for (int i : {0, 1, 25, 49}) {
        EXPECT_NEAR(pose_of_frame(i).z, 0.1 * i, 1e-5);
        EXPECT_EQ(pose_of_frame(i).roll, 0);
    }
    EXPECT_TRUE(res->pos_rec->read());
    EXPECT_TRUE(res->pos_manual->read());
    EXPECT_TRUE(controls().manual_span->IsEnabled());
    EXPECT_FALSE(controls().manual_angle->IsEnabled());
}

TEST_F(position_source_test, a_typed_out_of_frame_spacing_sets_an_elevational_sweep)
{
    load_untracked_frames(50);
    // A rotation is chosen first to show that typing a spacing replaces it: the rotation returns
    // to 0 and the translation becomes elevational.
    choose(controls().manual_rotate, "lateral");
    // 0.5 mm over 49 gaps is 24.5 mm, which the whole-number span stores as 25. The poses must
    // still use the typed spacing: 0.05 cm a frame, where a span of 25 would give 0.05102 and miss
    // the tolerance below.
    enter_text(controls().manual_out_of_frame, "0.5");
    EXPECT_EQ(res->pos_manual_tran->read(), 1);
    EXPECT_EQ(res->pos_manual_span->read(), 25);
    EXPECT_EQ(res->pos_manual_rot->read(), 0);
    EXPECT_EQ(controls().manual_translate->GetStringSelection(), "elevational");
    for (int i = 1; i < 50; ++i)
        EXPECT_NEAR(pose_of_frame(i).z - pose_of_frame(i - 1).z, 0.05, 1e-6);
}

TEST_F(position_source_test, withdrawing_both_axes_withdraws_the_positions_once)
{
    load_untracked_frames(10);
    // Choosing the axis already builds the poses once and leaves ztrans at plus or minus 1e-10.
    // The slider's build then flips the sign, so the value changes again while staying negligible.
    choose(controls().manual_translate, "axial");
    const double first = res->ztrans->read();
    move_slider(controls().manual_span, 9);
    EXPECT_DOUBLE_EQ(res->ztrans->read(), -first) << "each build changes the calibration";
    // Without this check the sign comparison above would also pass for a ztrans of zero.
    EXPECT_DOUBLE_EQ(std::abs(first), 1e-10);
    choose(controls().manual_translate, "none");
    EXPECT_FALSE(res->pos_rec->read());
    EXPECT_FALSE(res->pos_manual->read());
    EXPECT_EQ(frame_buffer->positions.size(), 10u) << "the pose records stay";
}

TEST_F(position_source_test, tracked_positions_are_never_overwritten)
{
    load_untracked_frames(5);
    // pos_rec set without pos_manual is what marks the poses as tracked rather than placed by
    // hand.
    res->pos_rec->write(true);
    EXPECT_FALSE(controls().manual_translate->IsEnabled());
    EXPECT_FALSE(controls().manual_in_frame->IsEnabled());
    // The frames go before pos_rec is cleared, so that once the tracked state ends the lack of
    // frames is the one reason left for the control to be disabled.
    res->buf_frames->write(0);
    res->pos_rec->write(false);
    EXPECT_FALSE(controls().manual_translate->IsEnabled()) << "no frames, nothing to place";
}

TEST_F(position_source_test, one_frame_is_placed_without_dividing_and_no_frames_leave_everything)
{
    load_untracked_frames(1);
    // A radius of 10 mm gives the expected z of 1.0 cm, and x is minus half the image width: 768 ×
    // 0.01 / 2 = 3.84. With one frame there are no gaps to share the 90 degrees, so azimuth stays
    // 0.
    res->pos_manual_radius->write(10);
    choose(controls().manual_rotate, "elevational");
    move_slider(controls().manual_angle, 90);
    ASSERT_EQ(frame_buffer->positions.size(), 1u);
    EXPECT_NEAR(pose_of_frame(0).x, -768 * 0.01 / 2, 1e-5);
    EXPECT_NEAR(pose_of_frame(0).z, 1.0, 1e-5);
    EXPECT_EQ(pose_of_frame(0).azimuth, 0);
    choose(controls().manual_translate, "elevational");
    const wxString before = controls().manual_out_of_frame->GetValue();
    move_slider(controls().manual_span, 20);
    EXPECT_EQ(controls().manual_out_of_frame->GetValue(), before) << "no spacing between one frame";

    fixture.load_frames({});
    // Records can outlast their frames, so they are cleared separately; the check below then shows
    // that none are made.
    frame_buffer->positions.clear();
    // A build flips the sign of ztrans, so an unchanged value shows that the refused entry built
    // nothing.
    const double calibration = res->ztrans->read();
    captured_log log;
    enter_text(controls().manual_out_of_frame, "0.5");
    EXPECT_TRUE(log.contains(wxLOG_Warning, "Out-of-frame scale"));
    EXPECT_TRUE(frame_buffer->positions.empty());
    EXPECT_DOUBLE_EQ(res->ztrans->read(), calibration);
}

TEST_F(position_source_test, scales_typed_or_slid_set_both_pixel_scales_and_bad_text_is_refused_by_name)
{
    load_untracked_frames(3);
    res->xscale->write(0.01);
    // 768 pixels at 0.01 cm are 76.8 mm, which the slider rounds to 77.
    EXPECT_EQ(controls().manual_width->GetValue(), 77);
    // The sign is dropped and millimetres become centimetres: -0.2 is stored as 0.02 in both
    // scales.
    enter_text(controls().manual_in_frame, "-0.2");
    EXPECT_DOUBLE_EQ(res->xscale->read(), 0.02);
    EXPECT_DOUBLE_EQ(res->yscale->read(), 0.02);
    EXPECT_TRUE(res->pos_manual->read());
    // Zero and "nan" can be read as numbers and still have to be refused. Each pass has its own
    // log, so a warning from one text cannot satisfy the check for the next.
    for (const char* refused : {"0", "abc", "nan", ""}) {
        SCOPED_TRACE(refused);
        captured_log log;
        enter_text(controls().manual_in_frame, refused);
        EXPECT_DOUBLE_EQ(res->xscale->read(), 0.02);
        EXPECT_TRUE(log.contains(wxLOG_Warning, "In-frame scale"));
    }
    captured_log log;
    enter_text(controls().manual_out_of_frame, "inf");
    EXPECT_TRUE(log.contains(wxLOG_Warning, "Out-of-frame scale"));
    // 288 mm over 576 pixels is 0.5 mm, or 0.05 cm, a pixel.
    move_slider(controls().manual_height, 288);
    EXPECT_DOUBLE_EQ(res->yscale->read(), 288 * 0.1 / 576);
    res->xscale->write(350 * 0.1 / 768);
    EXPECT_EQ(controls().manual_width->GetValue(), 350) << "the refresh allows the slider's whole range";
}

TEST_F(position_source_test, poses_are_written_into_the_records_their_holders_share)
{
    load_untracked_frames(4);
    // Two records for four frames make the build do both things: write into existing records and
    // add the rest.
    for (int i = 0; i < 2; ++i)
        frame_buffer->push_position(make_pose_handle(std::make_unique<pose_t>()));
    // This handle is taken before the build and would keep its old pose if the build replaced the
    // records instead of writing into them. A span of 30 mm over 3 gaps is 1 cm a frame, so frame
    // 1 moves to x = 1.
    const pose_handle held = frame_buffer->positioncp(1);
    choose(controls().manual_translate, "lateral");
    move_slider(controls().manual_span, 30);
    ASSERT_EQ(frame_buffer->positions.size(), 4u) << "the records grow to the frame count";
    EXPECT_NEAR(held.pose()->x, 1.0, 1e-5);
    EXPECT_NEAR(pose_of_frame(3).x, 3.0, 1e-5);
}

} // namespace

// A frame built while the width was 350 mm shows the construction limit of 300.
TEST(position_source_construction, a_wide_image_shows_the_limit_at_first)
{
    qv_test::frame_fixture fixture;
    // The scale is written in the callback so that it is in place before the dialog's controls are
    // made. The same width written later shows as 350, as the scales test checks.
    fixture.build_frame(1280, 900, [] {
        res->buf_width->write(768);
        res->xscale->write(350 * 0.1 / 768);
    });
    EXPECT_EQ(current_config_controls()->manual_width->GetValue(), 300);
}
