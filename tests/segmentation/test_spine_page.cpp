// The Spine page on the real main frame under the virtual display: its grid of toggles and
// Delete buttons, toggles selecting a missing landmark for the Mark tool or finding an
// existing one, Delete row, the reference landmarks from the spine reslice and the change
// procedure re-placing that reslice.
#include "app/control_ids.h"
#include "page_test_fixture.h"
#include "reslice/reslice_info.h"
#include "reslice/reslice_internals.h"
#include "resources/pose_handle.h"
#include "segmentation/landmarks.h"
#include "segmentation/spine_task_page.h"
#include "tests/files/file_menu_dialogs.h"
#include "tests/support/gui_test_support.h"
#include "views/review_page_values.h"
#include "views/tool_selection.h"

#include <wx/button.h>
#include <wx/filename.h>
#include <wx/notebook.h>
#include <wx/stattext.h>
#include <wx/tglbtn.h>

#include <memory>

namespace {

// Drives the Spine page by sending its buttons' events and then reads back the toggles, the
// landmark list and the shared resources. A toggle press stores a part and a vertebra in
// page_values, a placement uses that selection to set a landmark, and raising LANDMARK makes the
// page redraw its bitmaps and enable its Delete buttons. Row 0 holds the three reference landmarks
// and the rows below it hold one vertebra each. The reslice cases work on slot 4, and some of them
// first remove the engine that the frame made there.
constexpr int t4_row = 9;  // C3 .. C7, T1 .. T3 come before it
// Serves both as a toggle's column and as a landmark's part number, since the two count alike from
// 0.
constexpr int spinous_process = 1;

class spine_page_test : public qv_test::page_test<spine_task_page> {
protected:
    void SetUp() override
    {
        // The spine task is switched on in the callback handed to open_page, because the page is
        // in the notebook only when that flag is set.
        open_page(spine_task_page_index, [] { res->spine_task->write(true); });
    }
    // The selection is held in page_values, outside the fixture, so it is cleared here; otherwise
    // the next test would start with a landmark still selected.
    void TearDown() override { select_spine_landmark(-1, -1); }
    // The view pages made the spine reslice's engine with the frame; these cases need none.
    void without_a_spine_reslice_engine()
    {
        // Deleting the engine also empties the owner pointer of its slot, which the assertion
        // confirms before a test relies on it.
        delete res->reslice->read()[4].owner;
        ASSERT_EQ(res->reslice->read()[4].owner, nullptr);
    }

    // Toggles are stored row by row, three to a row: T4 Spinous Process is 9 * 3 + 1 = 28, which
    // matches its id 7608 + 28 = 7636.
    wxBitmapToggleButton* toggle(int row, int column) { return page->toggles[std::size_t(row * 3 + column)]; }
    // Sends the toggle's event as a click that leaves it `on`.
    void click_toggle(int row, int column, bool on)
    {
        wxBitmapToggleButton* button = toggle(row, column);
        // SetValue changes a wxWidgets toggle without sending an event, so the new state is set
        // first and the event is then built and sent by hand, as a real click would leave things.
        button->SetValue(on);
        wxCommandEvent event(wxEVT_TOGGLEBUTTON, spine_toggle_id(row, column));
        event.SetInt(on ? 1 : 0);
        send(event, button);
    }
    // IsSameAs compares the shared data behind two bitmaps, not their pixels, so this holds only
    // when the button was given the bitmap of that very slot.
    bool shows_existing(int row, int column)
    {
        return toggle(row, column)->GetBitmapLabel().IsSameAs(frame->tool_bitmaps[slot_landmarks_off]);
    }
    bool shows_missing(int row, int column)
    {
        return toggle(row, column)->GetBitmapLabel().IsSameAs(frame->tool_bitmaps[slot_mark]);
    }
    landmarks& list() { return *res->landmarks->current_value(); }
    // As a view places the selected landmark: stored, then LANDMARK raised.
    void place_selected(std::array<double, 3> position)
    {
        // Part and vertebra come from the current selection, so a test has to press the toggle of
        // a missing landmark first.
        list().set_spine_landmark(position, page_values.spine_pick_part, page_values.spine_pick_vertebra);
        res->landmark->write();
    }
    // Sets a landmark without touching the selection. Vertebra -1 means the reference row and
    // otherwise the vertebra is the row less one, so T4 in row 9 is vertebra 8. The write raises
    // LANDMARK, without which the page would not show the change.
    void add_spine(int part, int vertebra, std::array<double, 3> position = {})
    {
        list().set_spine_landmark(position, part, vertebra);
        res->landmark->write();
    }
    std::vector<wxString> names()
    {
        std::vector<wxString> result;
        for (const landmark& entry : list().entries)
            result.push_back(entry.name);
        return result;
    }
    std::vector<wxString> static_texts()
    {
        std::vector<wxString> texts;
        // Children are listed in the order they were created, so the tests that index these texts
        // depend on the order in which the page builds its labels.
        for (wxWindow* child : page->GetChildren())
            if (auto* text = dynamic_cast<wxStaticText*>(child))
                texts.push_back(text->GetLabel());
        return texts;
    }
};

void expect_near(const std::array<double, 3>& actual, const std::array<double, 3>& expected)
{
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(actual[k], expected[k], 1e-12) << "coordinate " << k;
}

} // namespace

TEST_F(spine_page_test, starts_with_every_landmark_missing_every_delete_disabled_and_nothing_selected)
{
    EXPECT_EQ(frame->task_notebook->GetPageText(spine_task_page_index), "Spine");
    EXPECT_EQ(page->GetName(), "panel");
    auto* reference = control<wxButton>(ID_SPINE_USE_RESLICE);
    EXPECT_EQ(reference->GetLabel(), " Use reslice as reference ");
    EXPECT_EQ(reference->GetSize().x, frame->ConvertDialogToPixels(wxSize(90, 0)).x);
    for (int row = 0; row < spine_rows; ++row) {
        for (int c = 0; c < 3; ++c) {
            SCOPED_TRACE(testing::Message() << "row " << row << ", column " << c);
            // The ids are spelled out as numbers to pin the numbering itself. One reference row
            // and 22 vertebrae make 23 rows, so the toggles take 7608 to 7676 and the Delete
            // buttons follow from 7677.
            auto* button = control<wxBitmapToggleButton>(7608 + 3 * row + c);
            EXPECT_EQ(button, toggle(row, c));
            EXPECT_EQ(button->GetName(), "check");
            EXPECT_FALSE(button->GetValue());
            EXPECT_TRUE(shows_missing(row, c));
        }
        auto* remove = control<wxButton>(7677 + row);
        EXPECT_EQ(remove->GetLabel(), "Delete");
        EXPECT_FALSE(remove->IsEnabled()) << "row " << row;
    }
    EXPECT_EQ(toggle(0, 0)->GetSize().x, frame->ConvertDialogToPixels(wxSize(20, 0)).x);
    const std::vector<wxString> texts = static_texts();
    const std::vector<wxString> first{"Left\nLower", "Central\nUpper", "Right\nLower", "Ref",
                                      "Left\nLamina", "Spinous\nProcess", "Right\nLamina", "C3"};
    // Three headings and the label of the reference row, three headings for the vertebrae, then 22
    // names: C3 to C7, T1 to T12 and L1 to L5, which is 5 + 12 + 5.
    ASSERT_EQ(texts.size(), 3u + 1u + 3u + 22u);
    EXPECT_EQ(std::vector<wxString>(texts.begin(), texts.begin() + 8), first);
    // C3 belongs to row 1 and is text 7, so a vertebra's text is 7 + row - 1; for T4 in row 9 that
    // is 15.
    EXPECT_EQ(texts[7 + t4_row - 1], "T4");
    EXPECT_EQ(texts.back(), "L5");
    EXPECT_EQ(page_values.spine_pick_part, -1);
}

TEST(spine_page_without_the_task, stays_out_of_the_notebook_and_its_grid_is_left_alone)
{
    qv_test::frame_fixture fixture;
    MainFrame* frame = fixture.build_frame(1280, 900, [] { res->spine_task->write(false); });
    EXPECT_EQ(frame->task_notebook->GetPageCount(), 13u);
    spine_task_page* page = spine_task_page::of(*frame);
    ASSERT_NE(page, nullptr) << "the page lives on out of the notebook";
    EXPECT_FALSE(page->IsShown());
    // Part 0 of vertebra -1 is the landmark behind toggle 0. Its bitmap would change on a page
    // that is in the notebook, so the missing bitmap checked below shows that the page did not
    // react.
    res->landmarks->read()->set_spine_landmark({0, 0, 0}, 0, -1);
    res->landmark->write();
    EXPECT_TRUE(page->toggles[0]->GetBitmapLabel().IsSameAs(frame->tool_bitmaps[slot_mark]));
}

TEST_F(spine_page_test, a_change_of_the_data_marks_the_spine_reslice_not_placed_when_it_has_no_engine)
{
    without_a_spine_reslice_engine();
    reslice_info& plane = res->reslice->read()[4];
    for (base_res_t* resource : spine_plane_resources()) {
        // Set again for every resource, so that each one has to clear the mark by itself and not
        // profit from the one before.
        plane.placed = true;
        if (auto* frames = dynamic_cast<long_res_t*>(resource))
            frames->write(frames->read() + 1);
        else if (auto* flag = dynamic_cast<flag_res_t*>(resource))
            flag->write();
        else if (auto* on = dynamic_cast<bool_res_t*>(resource))
            on->write(!on->read());
        EXPECT_FALSE(plane.placed) << resource->name_text();
    }
    plane.placed = true;
    res->landmark->write();
    EXPECT_TRUE(plane.placed) << "landmarks leave the plane alone";
}

TEST_F(spine_page_test, the_toggle_of_a_missing_landmark_selects_it_and_the_mark_tool_until_another_is_pressed)
{
    click_toggle(0, 0, true);
    EXPECT_EQ(page_values.spine_pick_part, 0);
    EXPECT_EQ(page_values.spine_pick_vertebra, -1);

    click_toggle(t4_row, spinous_process, true);  // id 7636
    EXPECT_EQ(spine_toggle_id(t4_row, spinous_process), 7636);
    EXPECT_EQ(page_values.spine_pick_part, 1);
    EXPECT_EQ(page_values.spine_pick_vertebra, 8);
    EXPECT_EQ(res->tool->read(), tool_mark);
    EXPECT_FALSE(toggle(0, 0)->GetValue()) << "the other toggles are released";
    EXPECT_TRUE(toggle(t4_row, spinous_process)->GetValue());

    place_selected({1, 2, 3});
    ASSERT_EQ(list().entries.size(), 1u);
    EXPECT_EQ(list().entries[0].name, "T4 Spinous Process");
    EXPECT_EQ(list().entries[0].type, landmark_spine);
    EXPECT_FALSE(toggle(t4_row, spinous_process)->GetValue());
    EXPECT_TRUE(shows_existing(t4_row, spinous_process));
    EXPECT_TRUE(shows_missing(t4_row, 0));
    EXPECT_TRUE(control<wxButton>(spine_delete_row_id(t4_row))->IsEnabled());
    EXPECT_FALSE(control<wxButton>(spine_delete_row_id(t4_row + 1))->IsEnabled());

    // The selection stays: the next placement moves the same landmark.
    place_selected({4, 5, 6});
    ASSERT_EQ(list().entries.size(), 1u);
    expect_near(list().entries[0].position, {4, 5, 6});

    click_toggle(3, 2, true);
    // Letting go of the pressed toggle withdraws the selection, unlike a placement, which releases
    // the toggle but keeps the landmark selected.
    click_toggle(3, 2, false);  // released by the user
    EXPECT_EQ(page_values.spine_pick_part, -1);
}

TEST_F(spine_page_test, the_toggle_of_an_existing_landmark_releases_every_toggle_and_finds_it)
{
    res->xscale->write(0.1);
    res->yscale->write(0.1);
    // Five unrotated frames lie at z = 0 to 4. The landmark at z = 3.1 is 0.1 from frame 3 and 0.9
    // from frame 4, so frame 3 is the one to be shown.
    for (float z : {0.0f, 1.0f, 2.0f, 3.0f, 4.0f}) {
        frame_buffer->push_timestamp(0);
        frame_buffer->push_position(make_pose_handle(std::make_unique<pose_t>(pose_t{0, 0, z, 0, 0, 0})));
    }
    res->buf_frames->write(5);
    add_spine(spinous_process, 8, {0.5, 0.5, 3.1});
    // A missing landmark is selected first, so that there is a pressed toggle and a selection for
    // the next press to clear.
    click_toggle(0, 1, true);
    ASSERT_EQ(page_values.spine_pick_part, 1);

    click_toggle(t4_row, spinous_process, true);
    for (int k = 0; k < spine_rows * 3; ++k)
        EXPECT_FALSE(page->toggles[std::size_t(k)]->GetValue()) << "toggle " << k;
    EXPECT_EQ(page_values.spine_pick_part, -1);
    EXPECT_EQ(page_values.spine_pick_vertebra, -1);
    // Pending writes are carried out before the check so that the frame number read is the new
    // one.
    base_res_t::make_pending_writes_happen();
    EXPECT_EQ(res->buf_current_frame->read(), 3) << "the review display goes to the frame nearest the landmark";
}

TEST_F(spine_page_test, delete_row_removes_only_that_rows_landmarks_keeping_the_others_in_order)
{
    res->landmarks->read()->add({0, 0, 0}, "Landmark 1", landmark_3d);
    // The references are added out of column order, with a 3-D landmark before them and vertebrae
    // after, so that erasing has to go by row and not by position in the list.
    for (int part : {2, 0, 1})
        add_spine(part, -1);
    add_spine(0, 0);   // C3 Left Lamina
    add_spine(1, 8);   // T4 Spinous Process
    const std::uint32_t raised = res->landmark->read();
    EXPECT_TRUE(control<wxButton>(spine_delete_row_id(0))->IsEnabled());

    press(spine_delete_row_id(0));
    EXPECT_EQ(names(), (std::vector<wxString>{"Landmark 1", "C3 Left Lamina", "T4 Spinous Process"}));
    // Three landmarks are erased but LANDMARK is raised once for the whole row.
    EXPECT_EQ(res->landmark->read(), raised + 1);
    EXPECT_FALSE(control<wxButton>(spine_delete_row_id(0))->IsEnabled());
    for (int c = 0; c < 3; ++c)
        EXPECT_TRUE(shows_missing(0, c));

    press(spine_delete_row_id(0));
    EXPECT_EQ(res->landmark->read(), raised + 1) << "nothing erased, nothing raised";
    press(spine_delete_row_id(t4_row));
    EXPECT_EQ(names(), (std::vector<wxString>{"Landmark 1", "C3 Left Lamina"}));
}

TEST_F(spine_page_test, use_reslice_as_reference_sets_the_three_references_from_a_513_pixel_reslice)
{
    without_a_spine_reslice_engine();
    press(ID_SPINE_USE_RESLICE);  // no spine reslice engine: nothing, and nothing asked
    EXPECT_TRUE(list().entries.empty());

    res->xscale->write(0.01);
    auto engine = std::make_unique<reslice_internals>(4, 513, 512);
    reslice_info& plane = res->reslice->read()[4];
    plane.centre = {1, 2, 3};
    plane.normal = {0, 0, 1};
    plane.up_point = {1, 4, 3};  // up is +y, so the right-hand direction up x n is +x
    press(ID_SPINE_USE_RESLICE);  // nothing to replace: no question
    ASSERT_EQ(names(), (std::vector<wxString>{"Spine Left Lower", "Spine Central Upper", "Spine Right Lower"}));
    // The middle of a 513-pixel side is pixel 256, so h = 256 * 0.01 = 2.56. The two lower
    // references lie at +h along x and 5 to either side of the plane along its normal, at z = 3 -
    // 5 = -2 and 3 + 5 = 8. The upper one lies at -h, in the plane itself.
    const double h = 256 * 0.01;
    expect_near(list().entries[0].position, {1 + h, 2, -2});
    expect_near(list().entries[1].position, {1 - h, 2, 3});
    expect_near(list().entries[2].position, {1 + h, 2, 8});
    EXPECT_TRUE(shows_existing(0, 0) && shows_existing(0, 1) && shows_existing(0, 2));

    // The plane is moved so that the two answers can be told apart: after No the references keep
    // their old positions, after Yes they follow the new centre. wxTEST_DIALOG also fails if the
    // question is not asked.
    plane.centre = {0, 0, 0};
    plane.up_point = {0, 1, 0};
    const wxString question = "You have already defined some reference landmarks.\n"
                              "Using the reslice as a reference will delete these.\n"
                              "Do you want to continue?";
    wxTEST_DIALOG(press(ID_SPINE_USE_RESLICE), expect_message("Create reference from reslice", wxID_NO, question));
    expect_near(list().entries[1].position, {1 - h, 2, 3});
    wxTEST_DIALOG(press(ID_SPINE_USE_RESLICE), expect_message("Create reference from reslice", wxID_YES, question));
    ASSERT_EQ(list().entries.size(), 3u) << "moved, not added";
    expect_near(list().entries[0].position, {h, 0, -5});
    expect_near(list().entries[1].position, {-h, 0, 0});
    engine.reset();

    add_spine(spinous_process, 8);
    // Vertebra 21 is L5 in the last row, so the picture shows existing landmarks in the top,
    // middle and bottom rows.
    add_spine(0, 21);
    show_frame();
    qv_test::flush_events();
    const wxString path = wxFileName(QV_TEST_OUTPUT_FOLDER, "spine_page.png").GetFullPath();
    ASSERT_TRUE(qv_test::save_window_picture(page, path));
}
