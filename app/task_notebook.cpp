// The task notebook: its fourteen pages and the page-change handler that keeps the
// task-dependent state of the window in order (calibration object, correction object, view
// pages allowed for the task, RF display, forced displays, help page).
#include "app/main_frame.h"

#include "app/control_ids.h"
#include "app/program_parts.h"
#include "app/strain_page_display.h"
#include "resources/resource_record.h"

#include <wx/log.h>
#include <wx/notebook.h>
#include <wx/tglbtn.h>

#include <array>

namespace {

// The values are the pages' positions in the task notebook and are compared with its selection, so
// the order here, in task_help_pages and of the calls in CreateTaskPages has to stay the same.
enum task_page : int {
    templates_page,
    record_page,
    probe_calib_page,
    isocentre_page,
    pointer_page,
    cal_with_pointer_page,
    pressure_page,
    draw_page,
    landmarks_page,
    strain_page,
    thickness_page,
    fit_model_page,
    scripts_page,
    spine_page,
};

constexpr std::array<const char*, 14> task_help_pages{
    "templates.htm", "record.htm",    "calibrate.htm", "isocentre.htm", "pointer.htm",
    "pointcal.htm",  "pressure.htm",  "draw.htm",      "landmarks.htm", "strain.htm",
    "thickness.htm", "fit_model.htm", "script.htm",    "spine_intro.htm"};

// Positions in the view notebook. The Spine page comes last, so leaving it out when the spine task
// is off does not shift the numbers of the others.
constexpr int pressure_view = 5;
constexpr int thickness_view = 6;
constexpr int spine_view = 8;

// Both pages work on one calibration object, so moving from one to the other keeps it; the
// page-change handler creates or deletes it when the edge of this pair is crossed.
bool is_calibration_page(int page)
{
    return page == probe_calib_page || page == cal_with_pointer_page;
}

// Whether the window and its parents up to the frame are enabled. The frame's own state does not
// count: a running script's progress dialog disables the frame while the script selects pages.
bool enabled_within_frame(const wxWindow* window)
{
    for (; window != nullptr && !window->IsTopLevel(); window = window->GetParent())
        if (!window->IsThisEnabled())
            return false;
    return true;
}

} // namespace

void MainFrame::CreateTaskPages(wxNotebook* notebook)
{
    CreateTemplatesTaskPage(notebook);
    CreateRecordTaskPage(notebook);
    CreateProbeCalibTaskPage(notebook);
    CreateIsocentreTaskPage(notebook);
    CreatePointerTaskPage(notebook);
    CreatePointCalTaskPage(notebook);
    CreatePressureTaskPage(notebook);
    CreateDrawTaskPage(notebook);
    CreateLandmarksTaskPage(notebook);
    CreateStrainTaskPage(notebook);
    CreateThicknessTaskPage(notebook);
    CreateFitModelTaskPage(notebook);
    CreateScriptsTaskPage(notebook);
    CreateSpineTaskPage(notebook);
}

void MainFrame::enable_view_pages(std::initializer_list<int> pages, bool enable)
{
    for (int page : pages) {
        // CreateViewPages removes the Spine page when the spine task is off; the count check below
        // also keeps GetPage within the pages present.
        if (page == spine_view && !res->spine_task->read())
            continue;
        if (page < static_cast<int>(view_notebook->GetPageCount()))
            view_notebook->GetPage(page)->Enable(enable);
    }
}

void MainFrame::create_calibration_object()
{
    calib_object = installed_program_parts().create_calibration_object();
    res->calib_active->write(calib_object);
}

// Marking still in progress is ended while the object exists, and the settings that belong to it
// are reset without change procedures before calib_active is cleared.
void MainFrame::delete_calibration_object()
{
    if (res->calib_defining_scaleline->read())
        end_scale_line_marking();
    scale_line_ends.fill(0.0);
    res->calib_scale_points->write_no_changeprocs(scale_point_pos_t{0.0, 0.0, 0.0, 0.0});
    res->calib_line_avail->write_no_changeprocs(false);
    res->calib_defining_roi->write_no_changeprocs(false);
    res->cal_message_1->write_no_changeprocs(wxString(' ', 27));
    // Every listener drops the object before it goes.
    res->calib_active->write(nullptr);
    installed_program_parts().delete_calibration_object(calib_object);
    calib_object = nullptr;
}

void MainFrame::delete_correction_object()
{
    if (image_correlation* correction = res->correlation->read()) {
        installed_program_parts().delete_correction(correction);
        res->correlation->write(nullptr);
    }
}

// Gives back the pages that enter_task_views disabled for the same task: after Pressure these are
// 0 to 4, 6 and 8. Page 7 is in neither method's lists, so its state is left alone. The two
// methods have to be changed together.
void MainFrame::leave_task_views(int old_page)
{
    if (old_page == pressure_page) {
        delete_correction_object();
        enable_view_pages({0, 1, 2, 3, 4, 6, spine_view}, true);
    }
    if (old_page == spine_page)
        enable_view_pages({0, 1, 2, 3, 4, 6, 5}, true);
    if (old_page == thickness_page)
        enable_view_pages({0, 1, 2, 3, 4, 5, spine_view}, true);
}

// The task's own view page is enabled before it is selected, because OnViewPageChanged turns a
// selected page that is disabled back to the previous one.
void MainFrame::enter_task_views(int new_page)
{
    if (new_page == pressure_page) {
        enable_view_pages({pressure_view}, true);
        enable_view_pages({0, 1, 2, 3, 4, 6, spine_view}, false);
        select_view_page(pressure_view);
    } else if (new_page == spine_page) {
        enable_view_pages({spine_view}, true);
        enable_view_pages({0, 1, 2, 3, 4, 6, 5}, false);
        select_view_page(spine_view);
    } else if (new_page == thickness_page) {
        enable_view_pages({thickness_view}, true);
        enable_view_pages({0, 1, 2, 3, 4, 5, spine_view}, false);
        select_view_page(thickness_view);
    }
}

void show_rf_in_strain_display()
{
    // The earlier state is put back at the end rather than false, so a caller that had already
    // suppressed persistence keeps it suppressed.
    const bool persistence_was_suppressed = base_res_t::persistence_is_suppressed();
    base_res_t::suppress_persistence(true);
    // Written silently first, so that the change procedures run by the rf_display write find both
    // settings in place.
    res->rf_dual_display->write_no_changeprocs(true);
    res->rf_display->write(3);
    base_res_t::suppress_persistence(persistence_was_suppressed);
}

void MainFrame::OnTaskPageChanged(wxBookCtrlEvent& event)
{
    const int new_page = event.GetSelection();
    // The page left is taken from current_task_page, which is written at the end of this handler.
    // When a refused page is turned back by SetSelection(old_page), the event this raises finds
    // both numbers equal and stops here.
    const int old_page = res->current_task_page->read();
    if (new_page < 0 || new_page == old_page)
        return;
    if (!enabled_within_frame(task_notebook->GetPage(new_page))) {
        task_notebook->SetSelection(old_page);
        return;
    }

    if (is_calibration_page(new_page) && !is_calibration_page(old_page))
        create_calibration_object();
    if (!is_calibration_page(new_page) && is_calibration_page(old_page))
        delete_calibration_object();

    // The page left gives its view pages back before the page entered restricts them, so that a
    // view page the new task disables stays disabled.
    leave_task_views(old_page);
    enter_task_views(new_page);

    if (new_page == strain_page && res->buf_rf->read())
        show_rf_in_strain_display();

    // The tool in use can keep a display forced: going from Draw to Record with the erase tool
    // leaves the drawing as it was, while with the mark tool force_see_draw(false) is called.
    const int tool = static_cast<int>(res->tool->read());
    if (new_page == draw_page || new_page == thickness_page)
        force_see_draw(true);
    else if (tool != tool_draw && tool != tool_erase)
        force_see_draw(false);
    if (new_page == pointer_page || new_page == landmarks_page || new_page == spine_page) {
        force_see_mark(true);
        force_see_ssm(false);
    } else if (new_page == fit_model_page) {
        force_see_mark(true);
        force_see_ssm(true);
    } else {
        force_see_ssm(false);
        if (tool != tool_mark && tool != tool_erase)
            force_see_mark(false);
    }

    help_page = task_help_pages[new_page];
    res->current_task_page->write(new_page);
}
