// The view notebook in the running program's main window with a phantom data set: every page
// change leaves exactly the new page's engines and lower views, live imaging refuses pages,
// the grabs ask through the save dialog, and each page leaves a picture of the window.
#include "main_window_picture.h"
#include "tests/app/program_window_test.h"
#include "tests/support/gui_test_support.h"

#include "reslice/panorama_internals.h"
#include "reslice/reslice_info.h"
#include "reslice/reslice_internals.h"
#include "view_pages/gui/pressure_view_page.h"
#include "view_pages/gui/reslice_view_page.h"
#include "view_pages/view_page_plan.h"

#include <wx/filename.h>
#include <wx/image.h>
#include <wx/menu.h>
#include <wx/notebook.h>
#include <wx/splitter.h>
#include <wx/tglbtn.h>

#include <map>
#include <set>

namespace {

class view_pages_window : public spine_task_window_test {
protected:
    view_pages_window() : spine_task_window_test("qv_view_pages") {}

    void show_page(int page)
    {
        frame->view_notebook->SetSelection(static_cast<std::size_t>(page));
        wxYield();
    }

    // The notebook raises no change for the page it shows: the handler gets the event a
    // selection of that page would raise.
    void reselect_page(int page)
    {
        wxBookCtrlEvent event(wxEVT_NOTEBOOK_PAGE_CHANGED, frame->view_notebook->GetId(), page, page);
        event.SetEventObject(frame->view_notebook);
        frame->OnViewPageChanged(event);
        wxYield();
    }

    static std::set<int> engines()
    {
        std::set<int> present;
        for (int e = 0; e < reslice_view_count; ++e)
            if (res->reslice->read()[e].owner != nullptr)
                present.insert(e);
        if (res->panorama->read() != nullptr)
            present.insert(-1);
        return present;
    }
};

const std::set<int> engines_of[view_page_count] = {{}, {1, 2}, {0}, {3}, {-1}, {4, -1}, {}, {}, {4}};

// All 81 changes, the page to itself included, through the notebook's own handler.
TEST_F(view_pages_window, every_page_change_leaves_the_new_pages_engines_and_lower_views)
{
    open_phantom();
    ASSERT_EQ(frame->view_notebook->GetPageCount(), 9u);
    for (int from = 0; from < view_page_count; ++from)
        for (int to = 0; to < view_page_count; ++to) {
            show_page(from);
            if (res->current_visual_page->read() != from)
                continue;  // a disabled page: its own refusal is below
            if (from == to)
                reselect_page(to);
            else
                show_page(to);
            SCOPED_TRACE(testing::Message() << from << " to " << to);
            // The phantom holds no RF data: the RF Oscilloscope page refuses to be shown.
            const bool refused = !frame->view_notebook->GetPage(static_cast<std::size_t>(to))->IsEnabled();
            EXPECT_EQ(refused, to == view_page::rf_scope);
            const int shown = refused ? from : to;
            ASSERT_EQ(res->current_visual_page->read(), shown);
            EXPECT_EQ(engines(), engines_of[shown]);
            const lower_arrangement lower = plan_of_view_page(shown).lower;
            EXPECT_EQ(frame->lower_splitter->IsSplit(), lower == lower_arrangement::split);
            EXPECT_EQ(frame->blank_window->IsShown(), lower == lower_arrangement::blank);
            EXPECT_EQ(frame->centre_window->IsShown(), lower != lower_arrangement::blank);
            EXPECT_EQ(frame->corner_window->IsShown(), lower == lower_arrangement::split);
        }
    // The Blank page re-applies itself.
    show_page(0);
    EXPECT_TRUE(engines().empty());
}

TEST_F(view_pages_window, the_first_reslice_takes_its_size_from_the_lower_area_once)
{
    open_phantom();
    show_page(2);
    const wxSize area = frame->lower_splitter->GetClientSize();
    const reslice_info& d = res->reslice->read()[0];
    EXPECT_EQ(d.width, std::clamp(area.x, 24, 4096));
    EXPECT_EQ(d.height, std::clamp(area.y, 24, 4096));
    d.owner->set_width(300);
    show_page(1);
    show_page(2);
    EXPECT_EQ(res->reslice->read()[0].width, 300);
}

TEST_F(view_pages_window, live_imaging_refuses_the_reslice_pages)
{
    open_phantom();
    show_page(6);
    res->toggle_live->write(true);
    for (int page : {1, 2, 3, 4, 5, 8}) {
        show_page(page);
        EXPECT_EQ(res->current_visual_page->read(), 6) << page;
    }
    EXPECT_FALSE(frame->menu_bar->IsEnabled(ID_VISUAL_ORTHO));
    res->toggle_live->write(false);
    EXPECT_TRUE(frame->menu_bar->IsEnabled(ID_VISUAL_ORTHO));
    show_page(1);
    EXPECT_EQ(res->current_visual_page->read(), 1);
}

TEST_F(view_pages_window, grabs_ask_through_the_save_dialog)
{
    open_phantom();
    show_page(2);
    // The right view is hidden: no dialog at all (the test main fails on one).
    wxCommandEvent right(wxEVT_MENU, ID_FILE_GRAB_RIGHT);
    frame->ProcessWindowEvent(right);
    const wxString typed = wxFileName(folder, "centre").GetFullPath();
    wxCommandEvent centre(wxEVT_MENU, ID_FILE_GRAB_CENTRE);
    wxTEST_DIALOG(frame->ProcessWindowEvent(centre),
                  expect_file_dialog(typed, 1).titled("Save lower centre/left window as"));
    EXPECT_TRUE(wxFileExists(typed + ".jpeg"));
    wxImage written;
    EXPECT_TRUE(written.LoadFile(typed + ".jpeg", wxBITMAP_TYPE_JPEG));
}

TEST_F(view_pages_window, a_pressed_correction_toggle_is_applied_to_the_fresh_engine_on_entry)
{
    open_phantom();
    show_page(5);
    auto* page = view_page_of<pressure_view_page>(*frame);
    ASSERT_NE(page, nullptr);
    page->toggle->Enable();
    page->toggle->SetValue(true);
    wxCommandEvent pressed(wxEVT_TOGGLEBUTTON, ID_PRESSURE_VIEW_APPLY);
    pressed.SetInt(1);
    frame->ProcessWindowEvent(pressed);
    show_page(6);
    show_page(5);
    const panorama_internals* panorama = res->panorama->read();
    const bool uses = panorama != nullptr && panorama->is_panoramic() ? true
                                                                       : res->reslice->read()[4].owner->use_correction();
    EXPECT_TRUE(uses);
    EXPECT_EQ(page->toggle->GetLabel(), " Remove correction ");
}

// Each page leaves a picture of the main window in the build folder, its panel and its lower
// views as drawn after the change: a stale paint would make two pages' pictures alike.
TEST_F(view_pages_window, each_page_leaves_a_picture_of_its_panel_and_views)
{
    open_phantom();
    const char* names[view_page_count] = {"blank",    "ortho",     "reslice",         "isocentre", "panorama",
                                          "pressure", "thickness", "rf_oscilloscope", "spine"};
    std::map<int, wxImage> pictures;
    // The RF Oscilloscope page refuses without RF data: its own test pictures it.
    for (int page : {0, 1, 2, 3, 4, 5, 6, 8}) {
        SCOPED_TRACE(names[page]);
        show_page(page);
        ASSERT_EQ(res->current_visual_page->read(), page);
        qv_test::wait_for_a_steady_size(frame);
        const wxImage picture = main_window_picture(*frame);
        EXPECT_TRUE(save_picture(picture, wxString(QV_TEST_OUTPUT_FOLDER) + "/view_page_" + names[page] + ".png"));
        const wxRect panel = picture_rect(*frame, *frame->view_notebook->GetPage(static_cast<std::size_t>(page)));
        EXPECT_GT(colours_within(picture, panel), 2) << "the page's controls";
        if (plan_of_view_page(page).lower != lower_arrangement::blank) {
            EXPECT_GT(colours_within(picture, picture_rect(*frame, *frame->centre_window)), 8) << "the centre view";
        }
        pictures[page] = picture;
    }
    const wxRect panels = picture_rect(*frame, *frame->view_notebook);
    const wxRect lower = picture_rect(*frame, *frame->lower_splitter);
    for (auto a = pictures.begin(); a != pictures.end(); ++a)
        for (auto b = std::next(a); b != pictures.end(); ++b)
            EXPECT_TRUE(differ_within(a->second, b->second, panels)) << names[a->first] << " and " << names[b->first];
    // Blank, two reslices, one reslice, the panorama and the thickness key below.
    for (int a : {0, 1, 2, 4, 6})
        for (int b : {0, 1, 2, 4, 6})
            if (a < b) {
                EXPECT_TRUE(differ_within(pictures[a], pictures[b], lower)) << names[a] << " and " << names[b];
            }
}

} // namespace
