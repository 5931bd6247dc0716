// The view notebook: the builder of its nine pages with their change procedures, and the page
// change that decides which reslice and panorama engines exist and what the lower views show.
#include "app/main_frame.h"

#include "reslice/panorama_internals.h"
#include "reslice/reslice_info.h"
#include "reslice/reslice_internals.h"
#include "resources/resource_record.h"
#include "view_pages/gui/isocentre_view_page.h"
#include "view_pages/gui/ortho_view_page.h"
#include "view_pages/gui/panorama_view_page.h"
#include "view_pages/gui/pressure_view_page.h"
#include "view_pages/gui/reslice_page_controls.h"
#include "view_pages/gui/reslice_view_page.h"
#include "view_pages/gui/rf_scope_view_page.h"
#include "view_pages/gui/spine_view_page.h"
#include "view_pages/gui/thickness_view_page.h"
#include "view_pages/view_page_plan.h"

#include <wx/notebook.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/splitter.h>
#include <wx/stattext.h>

#include <initializer_list>

namespace {

using procedure = void (MainFrame::*)();

// The page's one change procedure, owned by the frame's page listeners.
base_functor* listener_of(MainFrame& frame, procedure proc)
{
    // The frame keeps the functor, so a caller may register the returned pointer on many resources
    // and must not delete it.
    return frame.page_listeners.adopt(new pmf_functor<MainFrame>(&frame, proc));
}

// Registers the procedure on the resources, in order.
void watch(base_functor* listener, std::initializer_list<base_res_t*> resources)
{
    // May be called repeatedly with one listener; CreateViewPages does so to register some
    // resources before a page is built and the rest after it.
    for (base_res_t* resource : resources)
        resource->add_proc(listener);
}

void watch_object_surfaces(base_functor* listener)
{
    // The surfaces are reached by index, so they cannot be named in a list passed to watch().
    for (int i = 0; i < object_surface_count; ++i)
        res->surface(i)->add_proc(listener);
}

// Pages 1 to 5 and 8 are usable only while live imaging is off.
template <typename Page>
Page* live_guarded(Page* page)
{
    // This sets the starting state only. The listeners of these pages watch toggle_live for later
    // changes, and OnViewPageChanged refuses a page that is disabled.
    page->Enable(!res->toggle_live->read());
    return page;
}

void build_blank_page(wxNotebook* notebook)
{
    auto* panel = new side_pane_page(notebook, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                     wxHSCROLL | wxVSCROLL | wxSUNKEN_BORDER, "panel");
    panel->SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
    panel->SetScrollRate(10, 10);
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(new wxStaticText(panel, wxID_ANY, "No reslice"), 0, wxALL, 5);
    panel->SetSizer(column);
    notebook->AddPage(panel, plan_of_view_page(view_page::blank).title, false);
}

// The panorama is deleted whatever entries are listed, so a page that needs one must have it made
// again by its plan.
void delete_engines(const std::vector<int>& entries)
{
    // Deleting a null pointer does nothing, so an entry without an engine needs no test.
    for (int entry : entries)
        delete reslice_engine(entry);  // the destructor detaches it from its entry
    delete res->panorama->read();      // its destructor clears RES_PANORAMA
}

void make_panorama(panorama_made kind)
{
    if (kind == panorama_made::none)
        return;
    // The constructor's flag is true for at_least_one_frame and false for free_height.
    res->panorama->write(new panorama_internals(kind == panorama_made::at_least_one_frame));
    base_res_t::make_pending_writes_happen();
}

// Leaves the centre window as the only pane, whichever arrangement was there before. Each step
// first tests the present state, so repeating the call changes nothing.
void arrange_single_view(MainFrame& f)
{
    wxSplitterWindow* splitter = f.lower_splitter;
    if (f.blank_window->IsShown())
        f.blank_window->Hide();
    if (f.corner_window->IsShown())
        f.corner_window->Hide();
    if (splitter->IsSplit())
        splitter->Unsplit();
    // Coming from the blank arrangement, the single pane still holds the blank window, and the
    // centre window has to take its place.
    if (splitter->GetWindow1() == f.blank_window)
        splitter->ReplaceWindow(f.blank_window, f.centre_window);
    if (!f.centre_window->IsShown())
        f.centre_window->Show();
}

void arrange_split_views(MainFrame& f)
{
    wxSplitterWindow* splitter = f.lower_splitter;
    if (f.blank_window->IsShown())
        f.blank_window->Hide();
    // SplitVertically refuses a splitter that is already split, hence the test. The centre window
    // becomes the left pane and the corner window the right one.
    if (!splitter->IsSplit()) {
        if (splitter->GetWindow1() == f.blank_window)
            splitter->ReplaceWindow(f.blank_window, f.centre_window);
        splitter->SplitVertically(f.centre_window, f.corner_window);
    }
    // Both views may still be hidden from an earlier blank or single arrangement.
    if (!f.centre_window->IsShown())
        f.centre_window->Show();
    if (!f.corner_window->IsShown())
        f.corner_window->Show();
}

void arrange_blank(MainFrame& f)
{
    wxSplitterWindow* splitter = f.lower_splitter;
    if (f.corner_window->IsShown())
        f.corner_window->Hide();
    if (f.centre_window->IsShown())
        f.centre_window->Hide();
    // Unsplitting comes before the swap: it removes the second pane, so that window 1 is the only
    // one left to replace with the blank window.
    if (splitter->IsSplit())
        splitter->Unsplit();
    if (splitter->GetWindow1() == f.centre_window)
        splitter->ReplaceWindow(f.centre_window, f.blank_window);
    if (!f.blank_window->IsShown())
        f.blank_window->Show();
    splitter->ClearBackground();
    splitter->Refresh();
}

void arrange_lower_views(MainFrame& f, lower_arrangement lower)
{
    switch (lower) {
    case lower_arrangement::blank:
        arrange_blank(f);
        break;
    case lower_arrangement::single:
        arrange_single_view(f);
        break;
    case lower_arrangement::split:
        arrange_split_views(f);
        break;
    }
    // Carries out the pending sizing now rather than in idle time, because OnViewPageChanged next
    // creates engines and passes on the splitter's client size.
    f.lower_splitter->UpdateSize();
}

// The pages' own steps once their engines exist.
void finish_entering(MainFrame& f, int page)
{
    // Called after the engines and any panorama have been made. Pages without a case here, such as
    // the ortho and reslice pages, need no further step.
    switch (page) {
    case view_page::panorama:
        if (auto* panorama = view_page_of<panorama_view_page>(f)) {
            res->redisplay_panorama->write_no_changeprocs();
            base_res_t::make_pending_writes_happen();
            panorama->show_data_kind();
            panorama->refit();
        }
        break;
    case view_page::pressure:
        // The redisplay is raised only if a panorama was made and is panoramic; entered() is
        // called in either case.
        if (const panorama_internals* built = res->panorama->read(); built != nullptr && built->is_panoramic()) {
            res->redisplay_panorama->write_no_changeprocs();
            base_res_t::make_pending_writes_happen();
        }
        if (auto* pressure = view_page_of<pressure_view_page>(f))
            pressure->entered();
        break;
    case view_page::thickness:
    case view_page::rf_scope:
    case view_page::spine:
        // The page number has already been checked against the page count by OnViewPageChanged, so
        // GetPage gets a valid position.
        if (auto* panel = dynamic_cast<view_page_panel*>(f.view_notebook->GetPage(static_cast<std::size_t>(page))))
            panel->refit();
        break;
    default:
        break;
    }
}

} // namespace

// The pages must be added in the order of their view_page numbers, because OnViewPageChanged uses
// the notebook position as the index of the plan. A page inserted in between would shift the plans
// of all that follow.
void MainFrame::CreateViewPages(wxNotebook* notebook)
{
    build_blank_page(notebook);
    base_functor* ortho = listener_of(*this, &MainFrame::OrthoViewChanged);
    watch(ortho, {res->toggle_live});
    live_guarded(new ortho_view_page(notebook, *this));
    watch(ortho, {res->reslice_opacity});
    watch_object_surfaces(ortho);
    watch(ortho, {res->object_flag, res->buf_frames});

    base_functor* reslice = listener_of(*this, &MainFrame::ResliceViewChanged);
    watch(reslice, {res->toggle_live});
    live_guarded(new reslice_view_page(notebook, *this));
    watch(reslice, {res->reslice_opacity, res->use_partitioning, res->sweep_adjustment, res->sweeps_flag,
                    res->use_single_sweep, res->sweep_disp_number});
    watch_object_surfaces(reslice);
    watch(reslice, {res->object_flag, res->buf_frames});

    watch(listener_of(*this, &MainFrame::IsocentreViewChanged),
          {res->toggle_live, res->isocentre_cal_date, res->isocentre_roll, res->isocentre_elevation,
           res->isocentre_azimuth, res->isocentre_ztrans, res->isocentre_ytrans, res->isocentre_xtrans,
           res->redisplay_reslice3, res->buf_frames});
    live_guarded(new isocentre_view_page(notebook, *this));

    watch(listener_of(*this, &MainFrame::PanoramaViewChanged), {res->toggle_live, res->buf_frames});
    live_guarded(new panorama_view_page(notebook, *this));

    watch(listener_of(*this, &MainFrame::PressureViewChanged), {res->toggle_live, res->correlation, res->buf_frames});
    live_guarded(new pressure_view_page(notebook, *this));

    watch(listener_of(*this, &MainFrame::ThicknessViewChanged),
          {res->thickness_disp_map, res->thickness_disp_col, res->thickness_scale_mm, res->thickness_scale_hu,
           res->thickness_zero_hu, res->thickness_scale_humm, res->thickness_smooth, res->thickness_smooth_fill,
           res->thickness_outlier_reject, res->thickness_distance_reject, res->thickness_disp_data,
           res->thickness_disp_func, res->thickness_disp_step, res->dicom_redraw, res->redisplay_thickness});
    // Neither this page nor the RF page goes through live_guarded, so both start enabled even
    // while live imaging is on.
    new thickness_view_page(notebook, *this);

    new rf_scope_view_page(notebook, *this);
    watch(listener_of(*this, &MainFrame::RFScopeViewChanged),
          {res->rf_vectors, res->rf_focii, res->rf_samples, res->toggle_live, res->vid_card, res->buf_rf,
           res->buf_frames, res->rf_freq, res->rf_filter, res->rf_new_probe});

    watch(listener_of(*this, &MainFrame::SpineViewChanged),
          {res->toggle_live, res->spine_disp_landmark_names, res->buf_frames, res->landmark});
    auto* spine = live_guarded(new spine_view_page(notebook, *this));
    // The Spine page is kept for the spine task's users only.
    if (!res->spine_task->read())
        notebook->RemovePage(static_cast<std::size_t>(notebook->FindPage(spine)));
    else
        spine->measure();
}

// Moves from one page's engines and views to the next: old engines go, the lower views are
// arranged, new engines are made, and then the page takes its own steps. The order matters, since
// engine creation relies on emptied entries and settled window sizes.
void MainFrame::OnViewPageChanged(wxBookCtrlEvent& event)
{
    const int page = event.GetSelection();
    if (page < 0 || page >= static_cast<int>(view_notebook->GetPageCount()))
        return;
    const long previous = res->current_visual_page->read();
    wxWindow* panel = view_notebook->GetPage(static_cast<std::size_t>(page));
    // The page and the notebook themselves: a script's progress window disables the main
    // window for the run, which must not refuse the script's choice of page.
    if (!panel->IsThisEnabled() || !view_notebook->IsThisEnabled()) {
        // SetSelection raises this event again, now with the page equal to the recorded one. If
        // that page is disabled too, the test fails and the nested call just returns, so the two
        // cannot chase each other.
        if (previous != page && previous < static_cast<long>(view_notebook->GetPageCount()))
            view_notebook->SetSelection(static_cast<std::size_t>(previous));
        return;
    }
    const view_page_plan& plan = plan_of_view_page(page);
    // Choosing the page already recorded rebuilds nothing unless its plan asks for it.
    if (page != previous || plan.runs_when_unchanged) {
        // Painted once the page change has been laid out: a paint now would draw the notebook
        // with the tab of a page that was out of sight still at no size.
        if (page != view_page::blank)
            panel->Refresh(true);
        // Must precede the creation loop, which fills other entries than 0 only where they are
        // empty. An entry listed as both deleted and created is thus rebuilt, while one that is
        // only created keeps an existing engine.
        delete_engines(plan.deleted_entries);
        arrange_lower_views(*this, plan.lower);
        // This kind is made before the reslice engines and the free-height kind after them; a plan
        // names one kind, so at most one panorama is made.
        if (plan.panorama == panorama_made::at_least_one_frame)
            make_panorama(plan.panorama);
        for (int entry : plan.created_entries) {
            // Entry 0 is created by the reslice page itself, without a test for an existing
            // engine, from the client size settled by arrange_lower_views().
            if (entry == 0)
                view_page_of<reslice_view_page>(*this)->create_engine(lower_splitter->GetClientSize());
            else if (reslice_engine(entry) == nullptr)
                new reslice_internals(entry, 0, 0);  // attaches itself to the entry, which owns it
        }
        if (plan.panorama == panorama_made::free_height)
            make_panorama(plan.panorama);
        finish_entering(*this, page);
    }
    // A plan without a help page leaves the previous one in force.
    if (plan.help_page != nullptr)
        help_page = plan.help_page;
    // Written last, so that during the steps above the resource still gives the page being left.
    res->current_visual_page->write(page);
}
