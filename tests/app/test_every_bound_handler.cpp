// Every control binding of the main frame's event table, pressed once in the wired program with a
// recording loaded: none may crash or raise an assertion.
// Every dialog a handler opens is cancelled.
#include "program_window_test.h"

#include "app/control_ids.h"
#include "app/main_frame.h"
#include "resources/resource_record.h"

#include <gtest/gtest.h>
#include <wx/clrpicker.h>
#include <wx/dialog.h>
#include <wx/grid.h>
#include <wx/listctrl.h>
#include <wx/modalhook.h>
#include <wx/spinctrl.h>
#include <wx/tglbtn.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// The frame's static event table, reached as the toolkit reaches it.
struct event_table_reader : wxEvtHandler {
    static const wxEventTable* of(const wxEvtHandler& handler)
    {
        return (handler.*(&event_table_reader::GetEventTable))();
    }
};

bool is_scroll_type(wxEventType type)
{
    static const std::set<wxEventType> scroll_types = {
        wxEVT_SCROLL_TOP,        wxEVT_SCROLL_BOTTOM,        wxEVT_SCROLL_LINEUP,    wxEVT_SCROLL_LINEDOWN,
        wxEVT_SCROLL_PAGEUP,     wxEVT_SCROLL_PAGEDOWN,      wxEVT_SCROLL_THUMBTRACK, wxEVT_SCROLL_THUMBRELEASE,
        wxEVT_SCROLL_CHANGED};
    return scroll_types.count(type) != 0;
}

bool is_plain_command_type(wxEventType type)
{
    static const std::set<wxEventType> command_types = {
        wxEVT_BUTTON,   wxEVT_MENU, wxEVT_CHECKBOX, wxEVT_CHOICE,  wxEVT_TEXT_ENTER,
        wxEVT_RADIOBOX, wxEVT_TOGGLEBUTTON, wxEVT_LISTBOX, wxEVT_TEXT};
    return command_types.count(type) != 0;
}

// The event a control of `type` raises, or null for the frame's own events (closing, keys,
// menus opening, splitters and notebooks), which no control of a page raises.
std::unique_ptr<wxEvent> control_event(wxEventType type, int id)
{
    if (is_scroll_type(type))
        return std::make_unique<wxScrollEvent>(type, id, 1);
    if (is_plain_command_type(type))
        return std::make_unique<wxCommandEvent>(type, id);
    if (type == wxEVT_LIST_ITEM_ACTIVATED)
        return std::make_unique<wxListEvent>(type, id);
    if (type == wxEVT_SPINCTRL)
        return std::make_unique<wxSpinEvent>(type, id);
    if (type == wxEVT_GRID_RANGE_SELECTED)
        return std::make_unique<wxGridRangeSelectEvent>(id, type, nullptr, wxGridCellCoords(0, 0),
                                                        wxGridCellCoords(0, 0));
    if (type == wxEVT_COLOURPICKER_CHANGED)
        return std::make_unique<wxColourPickerEvent>(nullptr, id, *wxRED);
    return nullptr;
}

// Ids whose handlers end the program or its recording session rather than act on the data.
bool ends_the_program(int id)
{
    return id == ID_FILE_QUIT;
}

class cancelling_every_dialog : public wxModalDialogHook {
public:
    cancelling_every_dialog() { Register(); }
    ~cancelling_every_dialog() override { Unregister(); }

protected:
    int Enter(wxDialog*) override { return wxID_CANCEL; }
    void Exit(wxDialog*) override {}
};

class every_bound_handler : public program_window_test {
protected:
    every_bound_handler() : program_window_test("qv_handlers", true) {}
};

TEST_F(every_bound_handler, each_reaches_its_handler_without_fault)
{
    open_phantom("--frames 6 --size 64x48", 6);

    cancelling_every_dialog cancel;
    int pressed = 0;
    for (const wxEventTableEntry* entry = event_table_reader::of(*frame)->entries; entry->m_fn != nullptr; ++entry) {
        const int last = entry->m_lastId == wxID_ANY ? entry->m_id : entry->m_lastId;
        for (int id : std::set<int>{entry->m_id, last}) {
            auto event = control_event(entry->m_eventType, id);
            if (!event || ends_the_program(id))
                continue;
            SCOPED_TRACE(testing::Message() << "id " << id << ", event type " << entry->m_eventType);
            frame->GetEventHandler()->ProcessEvent(*event);
            ++pressed;
        }
    }
    EXPECT_GT(pressed, 400);
}

} // namespace
