// The Landmarks page on the real main frame under the virtual display: its controls and
// initial states, the slots following the list, the grids, renames, deletes, finds, the export
// with its dialogs answered, the curve controls, and the lists after the data set is cleared.
#include "app/control_ids.h"
#include "files/data_set_io.h"
#include "page_test_fixture.h"
#include "segmentation/contour_object.h"
#include "segmentation/curve_set.h"
#include "segmentation/landmarks.h"
#include "segmentation/landmarks_task_page.h"
#include "tests/files/file_menu_dialogs.h"
#include "tests/support/captured_log.h"
#include "tests/support/gui_test_support.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/ffile.h>
#include <wx/filename.h>
#include <wx/grid.h>
#include <wx/listbox.h>
#include <wx/notebook.h>
#include <wx/settings.h>
#include <wx/textctrl.h>

namespace {

// Drives the Landmarks page as a user would, by sending control events, and checks both what the
// page shows and what the stored lists hold. Test data goes straight into the shared landmark and
// curve lists, followed by a write to the matching flag, which makes the page refresh. Up to three
// landmarks occupy slots A, B and C; these feed the coordinate, angle and distance grids. Curves
// are edited one at a time, the selected one being known by its object number and name.
constexpr int landmarks_page_index = 8;

// Fixture that opens the page for each test and offers short ways to add data, choose list items
// and read the slots and grid cells.
class landmarks_page_test : public qv_test::page_test<landmarks_task_page> {
protected:
    void SetUp() override
    {
        // The callback sets up the object list that the curve's object choice draws its entries
        // from.
        open_page(landmarks_page_index, [] { init_object_list(res->object->current_value()); });
    }

    // Selects or deselects the list item showing `label`, as a click does.
    void choose(const wxString& label, bool on = true)
    {
        const int item = page->landmark_list->FindString(label, true);
        // A fatal assertion in a helper ends only the helper, so the test itself runs on after a
        // missing label.
        ASSERT_NE(item, wxNOT_FOUND) << label;
        if (on)
            page->landmark_list->SetSelection(item);
        else
            page->landmark_list->Deselect(item);
        // Changing a wxListBox selection from code emits no event, so the handler runs only
        // because this one is sent.
        wxCommandEvent event(wxEVT_LISTBOX, ID_LANDMARKS_SELECT);
        event.SetInt(item);
        send(event, page->landmark_list);
    }
    void add_landmark(const wxString& name, std::array<double, 3> position, std::int32_t type = landmark_3d)
    {
        // add applies the same naming rules as elsewhere, so a 3-D landmark with a spine name
        // would be stored as a spine landmark.
        res->landmarks->current_value()->add(position, name, type);
        // Raises the notification that the list has changed; without it the slots and grids would
        // keep their old contents.
        res->landmark->write();
    }
    std::array<wxString, 3> slot_names() const
    {
        return {page->names[0]->GetValue(), page->names[1]->GetValue(), page->names[2]->GetValue()};
    }
    wxString cell(wxGrid* grid, int row, int column) const { return grid->GetCellValue(row, column); }
    void add_curve(const wxString& name, int object, bool with_vertex = true)
    {
        surface_curve curve;
        curve.name = name;
        curve.object = object;
        if (with_vertex)
            curve.vertices.push_back(curve_vertex{{1, 2, 3}});
        res->curve->current_value()->curves.push_back(curve);
        // As with landmarks, the page learns of the new curve through this flag and not from the
        // list itself.
        res->curve_flag->write();
    }
};

} // namespace

TEST_F(landmarks_page_test, starts_empty_with_blank_grids_and_the_curve_controls_disabled)
{
    EXPECT_EQ(frame->task_notebook->GetPageText(landmarks_page_index), "Landmarks");
    EXPECT_EQ(page->landmark_list->GetCount(), 0u);
    // The list is sorted by text, so an item's index need not match the landmark's index in
    // entries; look items up by label.
    EXPECT_TRUE(page->landmark_list->HasFlag(wxLB_SORT));
    EXPECT_EQ(page->curve_list->GetCount(), 0u);
    const wxColour face = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
    // Rows 0 to 2 are x, y and z, row 3 is the angle, and the columns are slots A, B and C.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(cell(page->coordinates, r, c), "--.--");
            EXPECT_EQ(page->coordinates->GetCellBackgroundColour(r, c), face);
        }
    EXPECT_EQ(page->coordinates->GetRowLabelValue(3), "Angle (o)");
    EXPECT_EQ(page->distances->GetColLabelValue(2), "BC");
    EXPECT_EQ(page->distances->GetRowLabelValue(0), "Dist. (mm)");
    EXPECT_FALSE(control<wxButton>(ID_LANDMARKS_EXPORT)->IsEnabled());
    for (int id : {ID_LANDMARKS_NAME_0, ID_LANDMARKS_NAME_1, ID_LANDMARKS_NAME_2, ID_CURVE_NAME}) {
        EXPECT_TRUE(control<wxTextCtrl>(id)->GetValue().empty());
        EXPECT_FALSE(control<wxTextCtrl>(id)->IsEditable());
    }
    EXPECT_FALSE(control<wxCheckBox>(ID_CURVE_CLOSED)->IsEnabled());
    auto* objects = control<wxChoice>(ID_CURVE_OBJECT);
    EXPECT_FALSE(objects->IsEnabled());
    EXPECT_EQ(objects->GetCount(), 12u);
    // No curve is selected, so the choice offers its objects without pointing at one.
    EXPECT_EQ(objects->GetSelection(), wxNOT_FOUND);
    EXPECT_EQ(control<wxCheckBox>(ID_LANDMARKS_SNAP)->GetValue(), res->snap_landmarks->read());
    EXPECT_EQ(control<wxButton>(ID_POINTER_GRAB)->GetLabel(), " Grab pointer location ");
    EXPECT_FALSE(control<wxButton>(ID_POINTER_GRAB)->IsEnabled());  // no pointer

    // The window has to be shown and its pending events handled before it can be pictured. Only
    // the saving is checked, not the content of the picture.
    show_frame();
    qv_test::flush_events();
    const wxString path = wxFileName(QV_TEST_OUTPUT_FOLDER, "landmarks_page.png").GetFullPath();
    ASSERT_TRUE(qv_test::save_window_picture(page, path));
}

TEST_F(landmarks_page_test, new_landmarks_fill_the_slots_and_give_the_grids)
{
    add_landmark("Origin", {0, 0, 0});
    add_landmark("East", {1, 0, 0});
    add_landmark("North", {0, 1, 0});
    EXPECT_EQ(slot_names(), (std::array<wxString, 3>{"Origin", "East", "North"}));
    EXPECT_TRUE(control<wxButton>(ID_LANDMARKS_EXPORT)->IsEnabled());
    // Row 3 holds the angles. The sides from Origin to East and to North are perpendicular and
    // equally long, which gives 90, 45 and 45.
    EXPECT_EQ(cell(page->coordinates, 3, 0), "90.00");  // at Origin
    EXPECT_EQ(cell(page->coordinates, 3, 1), "45.00");
    EXPECT_EQ(cell(page->coordinates, 3, 2), "45.00");
    EXPECT_EQ(cell(page->distances, 0, 1), "10.00");
    // Row 1, column 2 is the y of North: 1 is shown as 10.00.
    EXPECT_EQ(cell(page->coordinates, 1, 2), "10.00");

    // Writing the isocentre refreshes the grid at once. Origin moves from 0 to 10, while the
    // distance from Origin to North stays 10.
    res->isocentre_xtrans->write(1.0);
    EXPECT_EQ(cell(page->coordinates, 0, 0), "10.00");  // Origin seen from the isocentre
    EXPECT_EQ(cell(page->distances, 0, 1), "10.00");

    // Filling a slot also selects its item, so the list and the slots agree.
    wxArrayInt selected;
    EXPECT_EQ(page->landmark_list->GetSelections(selected), 3);
}

TEST_F(landmarks_page_test, a_fourth_choice_replaces_the_oldest_and_a_deselection_frees_its_slot)
{
    // P4 arrives when the slots are full and stays unselected; only a deliberate choice pushes
    // another landmark out.
    for (const char* name : {"P1", "P2", "P3", "P4"})
        add_landmark(name, {0, 0, 0});
    // The first three fill the slots as they arrive; free them all by deselecting.
    for (const char* name : {"P1", "P2", "P3"})
        choose(name, false);
    EXPECT_EQ(slot_names(), (std::array<wxString, 3>{"", "", ""}));
    for (const char* name : {"P1", "P2", "P3"})
        choose(name);
    EXPECT_EQ(slot_names(), (std::array<wxString, 3>{"P1", "P2", "P3"}));
    // P1 was chosen first, so P4 takes its slot and the other two keep their places.
    choose("P4");
    EXPECT_EQ(slot_names(), (std::array<wxString, 3>{"P4", "P2", "P3"}));
    // Freeing the middle slot does not shift P3, and the next choice goes into the gap instead of
    // replacing the oldest.
    choose("P2", false);
    EXPECT_EQ(slot_names(), (std::array<wxString, 3>{"P4", "", "P3"}));
    choose("P1");
    EXPECT_EQ(slot_names(), (std::array<wxString, 3>{"P4", "P1", "P3"}));
}

TEST_F(landmarks_page_test, renames_are_checked_and_spine_names_make_spine_landmarks)
{
    add_landmark("Head", {0, 0, 0});
    add_landmark("Tail", {1, 0, 0});
    ASSERT_EQ(page->names[1]->GetValue(), "Tail");
    captured_log log;
    // Entering the name a landmark already has must not count as a duplicate of itself.
    enter(ID_LANDMARKS_NAME_1, "Tail");
    EXPECT_EQ(log.count(wxLOG_Warning), 0u);

    enter(ID_LANDMARKS_NAME_1, "Head");
    // A refused name is put back in the text field, so the field keeps matching the stored
    // landmark.
    EXPECT_EQ(page->names[1]->GetValue(), "Tail");
    EXPECT_TRUE(log.contains(wxLOG_Warning, "Landmark name must not be the same as another landmark name"));

    // A spine name changes the type as well: T4 is vertebra 8, counted from C3 as 0. The slot's
    // label must follow the rename, since slots find their landmarks by label.
    enter(ID_LANDMARKS_NAME_1, "T4 Left Lamina");
    const landmark& renamed = res->landmarks->current_value()->entries[1];
    EXPECT_EQ(renamed.name, "T4 Left Lamina");
    EXPECT_EQ(renamed.type, landmark_spine);
    EXPECT_EQ(renamed.vertebra, 8);
    EXPECT_EQ(page->slot_labels[1], "T4 Left Lamina");
    EXPECT_NE(page->landmark_list->FindString("T4 Left Lamina", true), wxNOT_FOUND);

    // Once a landmark is a spine landmark, an ordinary name is refused because it names no
    // vertebra or part.
    enter(ID_LANDMARKS_NAME_1, "Neck");
    EXPECT_EQ(page->names[1]->GetValue(), "T4 Left Lamina");
    EXPECT_TRUE(log.contains(wxLOG_Warning, "In-appropriate name for a spine landmark."));
}

TEST_F(landmarks_page_test, deleting_frees_the_slot_and_tops_it_up_with_a_remaining_landmark)
{
    for (const char* name : {"P1", "P2", "P3", "P4"})
        add_landmark(name, {0, 0, 0});
    ASSERT_EQ(slot_names(), (std::array<wxString, 3>{"P1", "P2", "P3"}));
    // P4 is the only landmark without a slot, so it fills the one that P1 leaves.
    press(ID_LANDMARKS_DELETE_0);
    EXPECT_EQ(res->landmarks->current_value()->entries.size(), 3u);
    EXPECT_EQ(slot_names(), (std::array<wxString, 3>{"P4", "P2", "P3"}));
    // Now P2 and P3 are the only landmarks left and both already have slots, so slot A stays
    // empty.
    press(ID_LANDMARKS_DELETE_0);
    EXPECT_EQ(slot_names(), (std::array<wxString, 3>{"", "P2", "P3"}));
}

TEST_F(landmarks_page_test, a_slot_whose_landmark_went_unannounced_is_freed_and_the_grids_go_on)
{
    add_landmark("A", {0, 0, 0});
    add_landmark("B", {3, 0, 0});
    ASSERT_EQ(slot_names(), (std::array<wxString, 3>{"A", "B", ""}));
    // Gone without LANDMARK being raised: slot B's landmark is no longer found.
    auto& entries = res->landmarks->current_value()->entries;
    entries.erase(entries.begin() + 1);
    // Called directly because no notification was raised. The update has to notice that B is
    // missing, free its slot and still fill in A.
    page->update_grids();
    EXPECT_EQ(slot_names(), (std::array<wxString, 3>{"A", "", ""}));
    EXPECT_EQ(cell(page->coordinates, 0, 0), "0.00");
    EXPECT_EQ(cell(page->coordinates, 0, 1), "--.--");
    EXPECT_EQ(cell(page->distances, 0, 0), "--.--");
    // B must also leave the selection order, or it could later be taken for the oldest choice.
    EXPECT_EQ(page->selection_order, std::vector<wxString>{"A"});
}

TEST_F(landmarks_page_test, find_goes_to_a_2d_landmarks_frame_only_when_it_was_recorded)
{
    // For a 2-D landmark z is the frame number, here 2, which is why its z cell stays blank.
    add_landmark("Spot", {0.5, 0.25, 2}, landmark_in_frame);
    EXPECT_EQ(cell(page->coordinates, 0, 0), "5.00");
    EXPECT_EQ(cell(page->coordinates, 2, 0), "--.--");
    press(ID_LANDMARKS_FIND_0);
    EXPECT_EQ(res->buf_current_frame->read(), 0);  // no frame recorded
    // Four frames make index 2 valid, so the same button press now changes the current frame.
    load_frames({0, 1000, 2000, 3000});
    press(ID_LANDMARKS_FIND_0);
    EXPECT_EQ(res->buf_current_frame->read(), 2);
    // The position is divided by the x scale and cut to a whole number, the same conversion the
    // page must make.
    EXPECT_EQ(res->find_location_x->read(), static_cast<long>(0.5 / res->xscale->read()));
}

TEST_F(landmarks_page_test, export_writes_a_table_and_appends_after_asking)
{
    add_landmark("Landmark 1", {1.25, -0.325, 10});
    // The call creates a file with a unique name; it is removed so that a folder can take that
    // name.
    const wxString folder = wxFileName::CreateTempFileName("landmarks");
    wxRemoveFile(folder);
    ASSERT_TRUE(wxMkdir(folder));
    const wxString chosen = wxFileName(folder, "marks").GetFullPath();
    const wxString written = chosen + ".csv";
    // Cancelling the file dialog must leave nothing on disk. The chosen name has no extension;
    // filter 0, the CSV one, adds .csv in the next export.
    wxTEST_DIALOG(press(ID_LANDMARKS_EXPORT), expect_file_dialog(chosen, 0, wxID_CANCEL));
    EXPECT_FALSE(wxFileExists(written));
    wxTEST_DIALOG(press(ID_LANDMARKS_EXPORT),
                  expect_file_dialog(chosen, 0).titled("Export landmarks as").with_wildcard("CSV file|*.csv|TXT file|*.txt"));
    // The line begins with a comma because the File field is empty in this test.
    const wxString line = ", Landmark 1, 3D, , , 12.5000, -3.2500, 100.0000\r\n";
    const wxString header = "File, Landmark, Type, Surface, Frame, x (mm), y (mm), z (mm)\r\n";
    wxString text;
    ASSERT_TRUE(wxFFile(written, "rb").ReadAll(&text));
    EXPECT_EQ(text, header + line);
    // The file exists now, so a second dialog asks before appending. This one is cancelled and the
    // next accepted; the final text holds exactly two lines, which shows that the cancelled one
    // wrote nothing.
    wxTEST_DIALOG(press(ID_LANDMARKS_EXPORT), expect_file_dialog(written, 0),
                  expect_message("Append landmarks", wxID_CANCEL));
    wxTEST_DIALOG(press(ID_LANDMARKS_EXPORT), expect_file_dialog(written, 0),
                  expect_message("Append landmarks", wxID_OK,
                                 " This file already exists - landmarks will be appended.\n Select OK to proceed and append data."));
    ASSERT_TRUE(wxFFile(written, "rb").ReadAll(&text));
    EXPECT_EQ(text, header + line + line);
    // The file goes first, since only an empty folder can be removed.
    wxRemoveFile(written);
    wxRmdir(folder);
}

TEST_F(landmarks_page_test, curves_are_selected_renamed_moved_and_found)
{
    add_curve("Rim", 1);
    add_curve("Ridge", 2);
    // The label is the object number and the name, so curves on different objects may share a
    // name.
    EXPECT_EQ(page->selected_curve_label, "2:Ridge");  // the newest curve is edited at once
    EXPECT_EQ(page->curve_name->GetValue(), "Ridge");
    EXPECT_TRUE(page->closed->IsEnabled());
    EXPECT_EQ(page->object_choice->GetSelection(), 2);

    captured_log log;
    // Setting the choice from code sends no event, so the curve stays on object 2. The name is
    // nevertheless checked against the object shown: "Rim" is refused with 1 selected and accepted
    // once 2 is selected again.
    page->object_choice->SetSelection(1);
    enter(ID_CURVE_NAME, "Rim");
    EXPECT_TRUE(log.contains(wxLOG_Warning, "Surface curve must have a different name to all other curves."));
    EXPECT_EQ(page->curve_name->GetValue(), "Ridge");

    page->object_choice->SetSelection(2);
    enter(ID_CURVE_NAME, "Rim");
    EXPECT_EQ(res->curve->current_value()->curves[1].name, "Rim");
    EXPECT_EQ(page->selected_curve_label, "2:Rim");

    page->object_choice->SetSelection(1);
    wxCommandEvent move(wxEVT_CHOICE, ID_CURVE_OBJECT);
    // Object 1 already has a Rim, so the move is refused and the choice goes back to 2.
    send(move, page->object_choice);
    EXPECT_TRUE(log.contains(wxLOG_Warning, "A surface curve with this name already exists in the new object."));
    EXPECT_EQ(page->object_choice->GetSelection(), 2);
    EXPECT_EQ(res->curve->current_value()->curves[1].object, 2);

    // Object 5 has no curve called Rim, so this move is accepted and the label changes with it.
    page->object_choice->SetSelection(5);
    send(move, page->object_choice);
    EXPECT_EQ(res->curve->current_value()->curves[1].object, 5);
    EXPECT_EQ(page->selected_curve_label, "5:Rim");  // the last curve of the set again

    // The box is ticked and its event sent separately, because setting the value from code does
    // not notify the page.
    page->closed->SetValue(true);
    wxCommandEvent close(wxEVT_CHECKBOX, ID_CURVE_CLOSED);
    close.SetInt(1);
    send(close, page->closed);
    EXPECT_TRUE(res->curve->current_value()->curves[1].closed);

    res->curve->current_value()->curves[1].locked = true;
    page->closed->SetValue(false);
    close.SetInt(0);
    send(close, page->closed);
    EXPECT_TRUE(res->curve->current_value()->curves[1].closed);  // a split curve stays as it is

    // After the deletion the page selects the remaining curve, so the edit controls still have one
    // to work on.
    press(ID_CURVE_DELETE);
    ASSERT_EQ(res->curve->current_value()->curves.size(), 1u);
    EXPECT_EQ(page->selected_curve_label, "1:Rim");
    EXPECT_EQ(page->curve_list->GetCount(), 1u);
}

TEST_F(landmarks_page_test, the_object_choice_follows_the_draw_pages_rows_and_keeps_its_object)
{
    add_curve("Rim", 5);
    ASSERT_EQ(page->object_choice->GetSelection(), 5);
    res->object->current_value()[30].name = "Tibia";
    // Object 30 gets a name and a frame of contours, and the flag then tells the page. The choice
    // grows from 12 entries to more than 30, while the curve's own object must stay selected.
    res->object->current_value()[30].frames.push_back(frame_contours{});
    res->object_flag->write();
    EXPECT_GT(page->object_choice->GetCount(), 30u);
    EXPECT_EQ(page->object_choice->GetString(30), "Tibia");
    EXPECT_EQ(page->object_choice->GetSelection(), 5);
}

TEST_F(landmarks_page_test, clearing_the_data_set_keeps_only_fiducials_in_the_lists)
{
    add_landmark("Landmark 1", {0, 0, 0});
    add_landmark("Fiducial 1", {1, 0, 0}, landmark_fiducial);
    add_curve("Rim", 1);
    // Both kinds of landmark and a curve are present beforehand, so the lists show what survives.
    clear_data();
    // The program's file dialogs pass the clearing on as these two calls.
    frame->LandmarksChanged();
    frame->CurvesChanged();
    ASSERT_EQ(page->landmark_list->GetCount(), 1u);
    EXPECT_EQ(page->landmark_list->GetString(0), "Fiducial 1");
    EXPECT_EQ(slot_names(), (std::array<wxString, 3>{"", "Fiducial 1", ""}));  // kept where it was
    EXPECT_EQ(page->curve_list->GetCount(), 0u);
    // With no curve left, the label is emptied and the name locked, so an edit cannot reach a
    // curve that is gone.
    EXPECT_TRUE(page->selected_curve_label.empty());
    EXPECT_FALSE(page->curve_name->IsEditable());
}
