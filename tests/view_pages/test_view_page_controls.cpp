// The view pages' controls driven by their events on the running program's main window: the
// engine calls and resources each one reaches.
#include "main_window_picture.h"
#include "tests/app/program_window_test.h"
#include "tests/support/gui_test_support.h"

#include "reslice/reslice_info.h"
#include "reslice/reslice_internals.h"
#include "segmentation/landmarks.h"
#include "surfaces/surface_interp.h"
#include "view_pages/gui/ortho_view_page.h"
#include "view_pages/gui/reslice_view_page.h"
#include "view_pages/gui/spine_view_page.h"
#include "view_pages/gui/thickness_view_page.h"
#include "view_pages/thickness_map_colouring.h"

#include <wx/choice.h>
#include <wx/grid.h>
#include <wx/notebook.h>
#include <wx/slider.h>
#include <wx/stattext.h>

namespace {

// The tests send events to the frame by control id and then read resources, labels or reslice
// entries. It is also the base of the spine page's fixture, which differs only in what it sets
// before the window starts.
class view_page_controls : public program_window_test {
protected:
    view_page_controls() : program_window_test("qv_view_controls", true) {}

    void TearDown() override
    {
        // A test may have installed a function that refers to its own local variables, which are
        // gone by now. The real colouring is put back before the base closes the window, so
        // nothing can call the old one.
        installed_thickness_map_colouring().colour = [](surface_interp& surface, int map) {
            surface.colour_thickness_map(map);
        };
        program_window_test::TearDown();
        // Switched off for every test, since the spine fixture turns it on and the eight-tab test
        // needs it off.
        res->spine_task->write(false);
    }

    void show_page(int page)
    {
        frame->view_notebook->SetSelection(static_cast<std::size_t>(page));
        wxYield();
        ASSERT_EQ(res->current_visual_page->read(), page);
    }

    // Only the event carries the position; the slider is not moved.
    void scroll(wxEventType type, int id, int position)
    {
        wxScrollEvent event(type, id, position);
        frame->ProcessWindowEvent(event);
    }

    // The array is read afresh on every call, so no pointer to it is kept between steps.
    static reslice_info& entry(int index) { return res->reslice->read()[index]; }
};

TEST_F(view_page_controls, the_slab_slider_shows_every_step_and_rebuilds_on_release_only)
{
    open_phantom();
    show_page(2);
    auto* page = view_page_of<reslice_view_page>(*frame);
    // Counted after the page is shown, so builds started by opening the phantom or changing the
    // page do not matter.
    const long builds = entry(0).owner->builds_started();
    scroll(wxEVT_SCROLL_THUMBTRACK, ID_RESLICE_THICKNESS, 100);
    // The label and the entry use different scales: position 100 reads 50.00 here, and the entry
    // gets 2.5 on release.
    EXPECT_EQ(page->thickness.value_text->GetLabel(), " 50.00  ");
    EXPECT_EQ(entry(0).thickness, 0);
    EXPECT_EQ(entry(0).owner->builds_started(), builds);
    scroll(wxEVT_SCROLL_THUMBRELEASE, ID_RESLICE_THICKNESS, 100);
    EXPECT_DOUBLE_EQ(entry(0).thickness, 2.5);
    EXPECT_GT(entry(0).owner->builds_started(), builds);
}

TEST_F(view_page_controls, one_opacity_moves_both_pages_sliders)
{
    open_phantom();
    show_page(1);
    scroll(wxEVT_SCROLL_THUMBTRACK, ID_ORTHO_OPACITY, 30);
    EXPECT_DOUBLE_EQ(res->reslice_opacity->read(), 0.3);
    auto* reslice = view_page_of<reslice_view_page>(*frame);
    // The reslice page is not the one shown, yet its slider and label follow the shared resource:
    // 30 of 100 is 0.30.
    EXPECT_EQ(reslice->opacity.slider->GetValue(), 30);
    EXPECT_EQ(reslice->opacity.value_text->GetLabel(), "  0.30  ");
}

TEST_F(view_page_controls, the_crop_choice_lists_the_objects_with_surfaces)
{
    open_phantom();
    show_page(1);
    auto* ortho = view_page_of<ortho_view_page>(*frame);
    EXPECT_FALSE(ortho->crop->IsEnabled());
    // Surfaces without any meshes are enough to be listed. The choice then holds (none), object 3,
    // object 7 and (all), so position 2 means object 7.
    for (int object : {3, 7})
        res->surface(object)->write(new surface_interp(object, wxString::Format("Object %d", object), {}));
    wxArrayString items = ortho->crop->GetStrings();
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0], "(none)");
    EXPECT_EQ(items[3], "(all)");
    EXPECT_TRUE(ortho->crop->IsEnabled());
    // New surfaces leave the choice at (none), and -1 in the entry stands for no cropping.
    EXPECT_EQ(ortho->crop->GetSelection(), 0);
    EXPECT_EQ(entry(1).crop_surface, -1);
    // The event below carries no index, so the position has to be set on the control first.
    ortho->crop->SetSelection(2);
    wxCommandEvent chosen(wxEVT_CHOICE, ID_ORTHO_CROP_SURFACE);
    frame->ProcessWindowEvent(chosen);
    EXPECT_EQ(entry(1).crop_surface, 7);
    EXPECT_EQ(entry(2).crop_surface, 7);
}

TEST_F(view_page_controls, the_thickness_page_recolours_only_surfaces_with_thickness)
{
    std::vector<int> coloured;
    installed_thickness_map_colouring().colour = [&coloured](surface_interp& surface, int) {
        coloured.push_back(surface.object_index());
    };
    for (int object : {1, 4}) {
        // Object 1 gets a mesh without thickness values, object 4 one with three values and their
        // errors.
        std::vector<surface_mesh> meshes(1);
        if (object == 4) {
            meshes[0].thickness.assign(3, 1.0);
            meshes[0].thickness_err.assign(3, 0.01);
        }
        res->surface(object)->write(new surface_interp(object, "with", std::move(meshes)));
    }
    show_page(6);
    res->toggle_live->write(true);
    EXPECT_TRUE(frame->view_notebook->GetPage(6)->IsEnabled());  // live imaging leaves it usable
    res->toggle_live->write(false);
    // Read after live imaging was switched on and off, so redraws from that are left out.
    const std::uint32_t redraws = res->redisplay_thickness->raise_count_value();
    scroll(wxEVT_SCROLL_THUMBTRACK, ID_THICKNESS_VIEW_SCALE_MM, 55);
    EXPECT_EQ(res->thickness_scale_mm->read(), 55);
    // Exactly one entry also shows that opening the page and toggling live imaging recoloured
    // nothing.
    EXPECT_EQ(coloured, std::vector<int>{4});
    EXPECT_GT(res->redisplay_thickness->raise_count_value(), redraws);
    // The colour map alone recolours without a redraw of the measurement.
    const std::uint32_t before = res->redisplay_thickness->raise_count_value();
    wxCommandEvent colour(wxEVT_CHOICE, ID_THICKNESS_VIEW_COLOUR);
    colour.SetInt(3);
    frame->ProcessWindowEvent(colour);
    EXPECT_EQ(res->thickness_disp_col->read(), 3);
    // One more recolouring, again of a single surface.
    EXPECT_EQ(coloured.size(), 2u);
    EXPECT_EQ(res->redisplay_thickness->raise_count_value(), before);
}

class spine_page_controls : public view_page_controls {
protected:
    void SetUp() override
    {
        // Written before the base's SetUp, so the window it brings up finds the spine task on.
        res->spine_task->write(true);
        view_page_controls::SetUp();
    }
};

TEST_F(spine_page_controls, two_selected_rows_give_a_manual_cobb_angle)
{
    landmarks& list = *res->landmarks->read();
    // The index -1 stands for the references; vertebrae use their own number from 0.
    list.set_spine_landmark({-5, 0, 0}, 0, -1);
    list.set_spine_landmark({0, 50, 0}, 1, -1);
    list.set_spine_landmark({5, 0, 0}, 2, -1);
    // A parabola with z in mm and the landmarks in cm: vertebra 10 has z = 200, so x = 0.001 * 200
    // * (200 - 400) / 10 = -4 and y = 21.
    for (int j = 0; j <= 20; ++j) {
        const double z = 20.0 * j;
        const double x = 0.001 * z * (z - 400) / 10;
        list.set_spine_landmark({x - 1, z / 10 + 1, 0}, 0, j);
        list.set_spine_landmark({x, z / 10 + 1, -2}, 1, j);
        list.set_spine_landmark({x + 1, z / 10 + 1, 0}, 2, j);
    }
    // The landmarks were changed in place, so a write without a value tells the listeners to
    // measure again.
    res->landmark->write();
    auto* page = view_page_of<spine_view_page>(*frame);
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->cobb_text->GetLabel().EndsWith("(auto)")) << page->cobb_text->GetLabel();
    EXPECT_EQ(frame->spine.upper_end, 1);
    page->table->SelectRow(5);
    // The second argument adds row 15 to the selection; without it row 5 would be dropped.
    page->table->SelectRow(15, true);
    EXPECT_TRUE(page->cobb_text->GetLabel().EndsWith("(manual)")) << page->cobb_text->GetLabel();
    EXPECT_EQ(frame->spine.upper_end, 5);
    EXPECT_EQ(frame->spine.lower_end, 15);
    EXPECT_EQ(page->lateral_text->GetLabel(), "Using left/right references");
    // The checks above need the page only built; it is shown now for the picture, and its events
    // are flushed so that it is painted.
    show_page(8);
    qv_test::flush_events();
    EXPECT_TRUE(save_picture(main_window_picture(*frame), wxString(QV_TEST_OUTPUT_FOLDER) + "/spine_page_cobb.png"));
}

TEST_F(view_page_controls, without_the_spine_task_the_notebook_has_eight_tabs)
{
    // An ASSERT, because position 7 exists only when there are eight tabs.
    ASSERT_EQ(frame->view_notebook->GetPageCount(), 8u);
    EXPECT_EQ(frame->view_notebook->GetPageText(7), "RF Oscilloscope");
    EXPECT_NE(view_page_of<spine_view_page>(*frame), nullptr);  // built, not shown
}

} // namespace
