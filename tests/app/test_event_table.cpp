// The ranges of the main frame's event table end where their ids end, a shared id reaches the
// binding of its control's kind, and the events of a configuration dialog's controls travel up
// to the frame. (Every binding is pressed in the wired program by test_every_bound_handler.)
#include "frame_fixture.h"

#include "app/control_ids.h"
#include "resources/resource_record.h"
#include "strain/steered_compounding.h"

#include <wx/button.h>
#include <wx/clrpicker.h>
#include <wx/dialog.h>
#include <wx/grid.h>
#include <wx/listctrl.h>
#include <wx/slider.h>
#include <wx/spinctrl.h>
#include <wx/tglbtn.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Sends hand-made wxWidgets events into the main frame and checks which of them a binding takes.
// events_for builds what a binding kind would receive for a control id, with command_type
// supplying the type where a plain wxCommandEvent will do. The first test runs through ids that
// must go unhandled; the other two build their own events and check the resource values that
// change. SetUp builds the frame before any event is sent.
enum class binding_kind {
    scroll,
    button,
    menu,
    check_box,
    choice,
    text_enter,
    radio_box,
    toggle,
    list_box,
    text,
    list_activated,
    spin,
    grid_range,
    colour
};

// A control's scroll binding covers these nine types as separate table entries, so events_for
// sends one event of each.
const wxEventType scroll_types[] = {wxEVT_SCROLL_TOP,      wxEVT_SCROLL_BOTTOM,     wxEVT_SCROLL_LINEUP,
                                    wxEVT_SCROLL_LINEDOWN, wxEVT_SCROLL_PAGEUP,     wxEVT_SCROLL_PAGEDOWN,
                                    wxEVT_SCROLL_THUMBTRACK, wxEVT_SCROLL_THUMBRELEASE, wxEVT_SCROLL_CHANGED};

// Kinds such as scroll or spin have their own case in events_for and do not get this far. A new
// kind that uses wxCommandEvent needs a case here, or its event goes out as wxEVT_NULL.
wxEventType command_type(binding_kind kind)
{
    switch (kind) {
    case binding_kind::button: return wxEVT_BUTTON;
    case binding_kind::menu: return wxEVT_MENU;
    case binding_kind::check_box: return wxEVT_CHECKBOX;
    case binding_kind::choice: return wxEVT_CHOICE;
    case binding_kind::text_enter: return wxEVT_TEXT_ENTER;
    case binding_kind::radio_box: return wxEVT_RADIOBOX;
    case binding_kind::toggle: return wxEVT_TOGGLEBUTTON;
    case binding_kind::list_box: return wxEVT_LISTBOX;
    case binding_kind::text: return wxEVT_TEXT;
    default: return wxEVT_NULL;
    }
}

// The events one binding answers to, for control id `id`.
std::vector<std::unique_ptr<wxEvent>> events_for(binding_kind kind, int id)
{
    std::vector<std::unique_ptr<wxEvent>> events;
    switch (kind) {
    case binding_kind::scroll:
        for (wxEventType type : scroll_types)
            events.push_back(std::make_unique<wxScrollEvent>(type, id, 3));
        break;
    // A handler receives its event as the class that belongs to the type, so these kinds cannot be
    // sent as a bare wxCommandEvent.
    case binding_kind::list_activated:
        events.push_back(std::make_unique<wxListEvent>(wxEVT_LIST_ITEM_ACTIVATED, id));
        break;
    case binding_kind::spin:
        events.push_back(std::make_unique<wxSpinEvent>(wxEVT_SPINCTRL, id));
        break;
    case binding_kind::grid_range:
        events.push_back(std::make_unique<wxGridRangeSelectEvent>(id, wxEVT_GRID_RANGE_SELECTED, nullptr,
                                                                  wxGridCellCoords(0, 0), wxGridCellCoords(1, 1)));
        break;
    case binding_kind::colour:
        events.push_back(std::make_unique<wxColourPickerEvent>(nullptr, id, *wxRED));
        break;
    default:
        events.push_back(std::make_unique<wxCommandEvent>(command_type(kind), id));
        break;
    }
    return events;
}

class event_table_test : public ::testing::Test, public qv_test::frame_fixture {
protected:
    void SetUp() override { build_frame(); }

    // True when a binding of the frame's table took the event.
    bool handled(wxEvent& event) { return frame->GetEventHandler()->ProcessEvent(event); }
};

TEST_F(event_table_test, ranges_end_where_their_ids_end)
{
    struct outside_case {
        binding_kind kind;
        int id;
    };
    // Ids just outside a range, or carried by a control that no binding serves.
    const outside_case cases[] = {
        {binding_kind::check_box, ID_RF_STEERING_ANGLE_FIRST - 1}, {binding_kind::colour, ID_OBJECT_COLOUR_LAST + 1},
        {binding_kind::button, ID_OBJECT_DELETE_FIRST - 1},        {binding_kind::text_enter, ID_OBJECT_OPACITY_LAST + 1},
        {binding_kind::toggle, ID_SPINE_LANDMARK_TOGGLE_FIRST - 1}, {binding_kind::toggle, ID_SPINE_LANDMARK_TOGGLE_LAST + 1},
        {binding_kind::scroll, ID_SSM_SLIDER_1},                     {binding_kind::choice, ID_SSM_CHOICE_2},
        {binding_kind::text_enter, ID_SCRIPT_OUTPUT_TEXT},
    };
    // Nine cases make seventeen checks: the scroll case gives nine events, the other eight give
    // one each.
    for (const outside_case& c : cases)
        for (auto& event : events_for(c.kind, c.id))
            EXPECT_FALSE(handled(*event)) << "id " << c.id;
}

TEST_F(event_table_test, a_choice_at_the_shared_id_reaches_the_motor_port_not_the_steering_angles)
{
    // The table matches on event type as well as id, which lets one id serve both a choice and a
    // check box.
    wxCommandEvent choice(wxEVT_CHOICE, ID_FLAP_PORT);
    choice.SetInt(3);
    choice.SetString("COM3");
    EXPECT_TRUE(handled(choice));
    EXPECT_EQ(res->flap_port->read(), "COM3");
    // A check-box event of that id is beyond the fifteen steering boxes: no flag, no redraw.
    const std::uint32_t redraws = res->rf_redraw->raise_count_value();
    wxCommandEvent check(wxEVT_CHECKBOX, ID_FLAP_PORT);
    EXPECT_TRUE(handled(check));
    // A new wxCommandEvent carries 0, read as unchecked, so a true answer here shows that the
    // event cleared nothing at this offset.
    EXPECT_TRUE(rf_utility::angle_included(static_cast<int>(ID_FLAP_PORT) - static_cast<int>(ID_RF_STEERING_ANGLE_FIRST)));
    EXPECT_EQ(res->rf_redraw->raise_count_value(), redraws);
}

TEST_F(event_table_test, controls_of_a_configuration_dialog_reach_the_frame)
{
    show_frame();
    wxDialog* dialog = frame->config_dialogs[static_cast<int>(config_dialog::rf_strain)];
    ASSERT_NE(dialog, nullptr);
    // wxDialog sets this style by default, and it stops command events from climbing to the parent
    // window, here the frame.
    EXPECT_EQ(dialog->GetExtraStyle() & wxWS_EX_BLOCK_EVENTS, 0);
    auto* slider = new wxSlider(dialog, ID_STRAIN_NORM_RANGE, 5, 0, 10);
    auto* button = new wxButton(dialog, ID_STRAIN_CONFIG_RF_STRAIN + 100, "unbound");
    // The event says 7 while the slider stands at 5, so 0.07 (7 / 100) must come from the event's
    // position; the slider's own value would give 0.05.
    wxScrollEvent moved(wxEVT_SCROLL_THUMBTRACK, ID_STRAIN_NORM_RANGE, 7);
    moved.SetEventObject(slider);
    slider->GetEventHandler()->ProcessEvent(moved);
    EXPECT_DOUBLE_EQ(res->strain_norm_range->read(), 0.07);

    // The same route with an id that has no binding: the event climbs past the dialog and comes
    // back unhandled.
    wxCommandEvent unbound(wxEVT_BUTTON, button->GetId());
    unbound.SetEventObject(button);
    EXPECT_FALSE(button->GetEventHandler()->ProcessEvent(unbound));
}

} // namespace
