/*
 * Collects pointer readings to fit the tip's offset, and grabs single tip positions as fiducial
 * landmarks. Starting a calibration or a grab attaches an activity to the pointer readings; the
 * frame passes each reading to add_reading() or grab_fiducial() according to pointer_state, which
 * both jobs share so that only one runs at a time. Calibration refits as readings arrive, but
 * stores its result only when stopped with an accepted fit. A grab ends after one reading.
 * refresh() then redraws the page from the resources that changed, and abandons the running job if
 * the pointer source changed.
 */
#include "calibration/pointer_page.h"

#include "app/control_ids.h"
#include "calibration/calibration_date.h"
#include "calibration/calibration_page_builder.h"
#include "calibration/isocentre_fit.h"
#include "positions/position_source_types.h"
#include "resources/resource_record.h"
#include "resources/settings_store.h"
#include "segmentation/landmarks.h"

#include <wx/notebook.h>

namespace {

// Lengths are held in cm and shown in mm: an x of 1.25 is shown as 12.50.
wxString tip_text_of(double x, double y, double z)
{
    return wxString::Format("Calibration: (%7.2lf, %7.2lf, %7.2lf) mm", 10.0 * x, 10.0 * y, 10.0 * z);
}

constexpr const char* no_location = "Location: (--.--, --.--, --.--) mm";

} // namespace

// Two of the sources each need their own calibration date: one for sensor_polaris does not permit
// a grab with sensor_pointer_only, nor the reverse. Other sources need no date here, but disabled
// recording blocks them all.
bool pointer_grab_allowed()
{
    const std::int32_t source = res->pointer_source->read();
    if (source == sensor_none)
        return false;
    if (source == sensor_polaris && res->pointer_cal_date->read().empty())
        return false;
    if (source == sensor_pointer_only && res->pointcal_cal_date->read().empty())
        return false;
    return !res->disable_recording->read();
}

wxString pointer_calibration_status(const wxString& date)
{
    return calibration_status(date, "Pointer calibrated on ", "No valid pointer calibration");
}

wxString tavelin_calibration_status(const wxString& date)
{
    return calibration_status(date, "Tavelin pointer calibrated on ", "No valid Tavelin pointer calibration");
}

// Builds the controls from the current resource values, because refresh() runs only on later
// changes. The activity is created here but not attached, so readings do not reach the page until
// a calibration or a grab begins.
pointer_task_page::pointer_task_page(wxNotebook* notebook, MainFrame& frame)
    : side_pane_page(notebook, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxSUNKEN_BORDER | wxHSCROLL | wxVSCROLL),
      frame_(frame), activity_(std::make_unique<pmf_functor<MainFrame>>(&frame, &MainFrame::PointerCalActivity))
{
    calibration_page_builder::style_page(this);
    const calibration_page_builder b{this, frame};
    auto* sizer = new wxBoxSizer(wxVERTICAL);

    pointer_date_text = b.wrapped(sizer, this, pointer_calibration_status(res->pointer_cal_date->read()));
    tavelin_date_text = b.wrapped(sizer, this, tavelin_calibration_status(res->pointcal_cal_date->read()));
    sensor_text = b.wrapped(sizer, this, pointer_sensor_text(res->pointer_source->read()));
    b.button(sizer, this, ID_PAGE_CONFIG_POSITION_SOURCE, " Configure position source ", b.units(90));
    tip_text = b.wrapped(sizer, this,
                      wxString::Format("Calibration: (%8.2lf, %8.2lf, %8.2lf) mm", 10.0 * res->pointer_xtrans->read(),
                                       10.0 * res->pointer_ytrans->read(), 10.0 * res->pointer_ztrans->read()));
    calibrate_button = b.button(sizer, this, ID_POINTER_CALIBRATE, " Start pointer calibration ", b.units(90));
    status_text = b.text(sizer, this, "\n\n");
    grab_button = b.button(sizer, this, ID_POINTER_GRAB, " Grab pointer location ", b.units(90));
    b.text(sizer, this, "Latest grabbed fiducial:");
    auto* name_row = new wxBoxSizer(wxHORIZONTAL);
    sizer->Add(name_row, 0, 0, 0);
    name_field = b.field(name_row, this, ID_FIDUCIAL_NAME, " ", wxTE_READONLY, b.units(70));
    auto* delete_button = new wxButton(this, ID_FIDUCIAL_DELETE, "Delete", wxDefaultPosition, b.units(30), wxBU_EXACTFIT);
    name_row->Add(delete_button, 0, wxALL, calibration_page_builder::border);
    location_text_control = b.wrapped(sizer, this, no_location);
    b.button(sizer, this, ID_FIDUCIAL_DELETE_ALL, "Delete all fiducial landmarks", b.units(90));

    SetSizer(sizer);
    FitInside();
    calibrate_button->Enable(res->pointer_source->read() != sensor_none);
    // The page joins the notebook only below, so the search through the notebook's pages cannot
    // find this button yet; enable_grab_buttons() therefore also sets it directly.
    enable_grab_buttons(pointer_grab_allowed());
    notebook->AddPage(this, "Pointer", false);
}

pointer_task_page::~pointer_task_page()
{
    // The resource holds a plain pointer to the functor that activity_ owns, so it must be removed
    // before that member is destroyed.
    detach_activity();
}

void pointer_task_page::enable_grab_buttons(bool enable)
{
    // This page's and the Landmarks page's grab buttons share their id.
    auto* notebook = dynamic_cast<wxNotebook*>(GetParent());
    const std::size_t pages = notebook ? notebook->GetPageCount() : 0;
    for (std::size_t i = 0; i < pages; ++i)
        if (wxWindow* button = notebook->GetPage(i)->FindWindow(ID_POINTER_GRAB))
            button->Enable(enable);
    grab_button->Enable(enable);
}

// The flag pairs each add_proc with one remove_proc, so attaching or detaching twice does no harm.
void pointer_task_page::attach_activity()
{
    if (activity_attached_)
        return;
    res->pointer_capture_event->add_proc(activity_.get());
    activity_attached_ = true;
}

void pointer_task_page::detach_activity()
{
    if (!activity_attached_)
        return;
    res->pointer_capture_event->remove_proc(activity_.get());
    activity_attached_ = false;
}

// Drops the job without storing anything, unlike stop_calibration(). It serves a pending grab as
// well as a calibration.
void pointer_task_page::cancel()
{
    detach_activity();
    pointer_poses.clear();
    pointer_transforms.clear();
    calibrate_button->SetLabel(" Start pointer calibration ");
    pointer_state = idle;
}

void pointer_task_page::start_calibration()
{
    pointer_poses.clear();
    pointer_transforms.clear();
    // Cleared so that stopping before the fourth usable reading cannot store the fit of an earlier
    // run.
    latest_fit = {};
    // Zero means running with no fit yet; from the first fit on, the state carries the fit's
    // status. PointerCalActivity passes readings on only while it is not negative.
    pointer_state = 0;
    calibrate_button->SetLabel(" Stop pointer calibration ");
    attach_activity();
    status_text->SetLabel("Waiting for pointer position\n\n");
}

void pointer_task_page::stop_calibration()
{
    // Detached first, so no further reading can alter the tip while it is being stored.
    detach_activity();
    calibrate_button->SetLabel(" Start pointer calibration ");
    if (pointer_state >= 0 && latest_fit.accepted()) {
        // The source decides which of the two calibrations is replaced; the other keeps its date
        // and tip. The date, x and y are written without change procedures and z last with them,
        // so listeners are told once the whole set is in place.
        const bool tavelin = res->pointer_source->read() == sensor_pointer_only;
        (tavelin ? res->pointcal_cal_date : res->pointer_cal_date)->write_no_changeprocs(calibration_date_today());
        (tavelin ? res->pointcal_xtrans : res->pointer_xtrans)->write_no_changeprocs(pointer_tip.x);
        (tavelin ? res->pointcal_ytrans : res->pointer_ytrans)->write_no_changeprocs(pointer_tip.y);
        (tavelin ? res->pointcal_ztrans : res->pointer_ztrans)->write(pointer_tip.z);
        flush_settings_store();  // a pointer calibration must survive a crash of the session
    }
    pointer_state = idle;
}

void pointer_task_page::add_reading(const pos_stat_t& reading)
{
    // Must come before the pose is dereferenced below. A rejected reading is skipped and the
    // calibration goes on.
    if (!usable_pointer_reading(reading))
        return;
    pointer_poses.push_back(reading.pose);
    pointer_transforms.push_back(mtx_from_pose_f(*reading.pose.pose()));
    // No fit is tried on fewer than four readings. After that, each usable one refits the whole
    // set: the tenth gives a fit over all ten, not an update of the previous result.
    if (pointer_transforms.size() < 4)
        return;
    latest_fit = fit_pointer_tip(pointer_transforms);
    pointer_state = latest_fit.status;
    // A fit that does not converge leaves the last converged tip in place.
    if (latest_fit.converged()) {
        pointer_tip = latest_fit.tip;
        // The offset goes onto a tip freshly copied from the fit, so it is applied once and does
        // not build up from reading to reading.
        if (res->pointer_source->read() == sensor_pointer_only)
            pointer_tip = with_tavelin_offset(pointer_tip, res->position_source->read());
    }
    status_text->SetLabel(pointer_fit_message(latest_fit, pointer_tip));
}

void pointer_task_page::grab_fiducial(const pos_stat_t* reading)
{
    // Detached and set idle before any check, so a missing pointer or an absent landmark list ends
    // the grab too, and the user has to press the button again.
    detach_activity();
    pointer_state = idle;
    if (!reading || !usable_pointer_reading(*reading)) {
        status_text->SetLabel("No reading - pointer missing");
        return;
    }
    landmarks* list = res->landmarks->read();
    if (!list)
        return;
    // The tip is the stored offset carried through the pose of this one reading, so the landmark
    // depends on the calibration in force at the grab.
    const point3 tip = pointer_tip_position(*reading->pose.pose(), pointer_tip_offset());
    const landmark& added = list->new_landmark({tip.x, tip.y, tip.z}, landmark_fiducial);
    // Set before the fiducial write, since the refresh it causes finds the landmark by this name.
    latest_fiducial_name = added.name;
    show_in_field(name_field, latest_fiducial_name);
    name_field->SetEditable(true);
    res->fiducial->write();
}

// Looks the landmark up by name each time instead of keeping a position in the list, so a deletion
// made elsewhere is noticed. If the name is empty or gone, the field is emptied and locked against
// renaming.
void pointer_task_page::show_latest_fiducial()
{
    landmarks::position_t found;
    landmarks* list = res->landmarks->read();
    if (!latest_fiducial_name.empty() && list && list->find_by_label(latest_fiducial_name, found)) {
        location_text_control->SetLabel(
            location_text(isocentre_coordinates({found->position[0], found->position[1], found->position[2]})));
        return;
    }
    latest_fiducial_name.clear();
    show_in_field(name_field, "");
    name_field->SetEditable(false);
    location_text_control->SetLabel(no_location);
}

void pointer_task_page::refresh()
{
    if (res->pointer_cal_date->has_changed())
        pointer_date_text->SetLabel(pointer_calibration_status(res->pointer_cal_date->read()));
    if (res->pointcal_cal_date->has_changed())
        tavelin_date_text->SetLabel(tavelin_calibration_status(res->pointcal_cal_date->read()));
    if (res->pointer_source->has_changed()) {
        sensor_text->SetLabel(pointer_sensor_text(res->pointer_source->read()));
        // Readings from two sources must not enter one fit, so a change of source drops whatever
        // is in progress, a pending grab included.
        if (pointer_state != idle)
            cancel();
    }
    // Checked on every pass and not just when the source changes, because the right to grab also
    // depends on the calibration dates and on disabled recording.
    if (res->pointer_source->read() == sensor_none) {
        calibrate_button->Disable();
        enable_grab_buttons(false);
        status_text->SetLabel("\n\n");
    } else {
        calibrate_button->Enable();
        enable_grab_buttons(pointer_grab_allowed());
    }
    if (res->pointer_xtrans->has_changed() || res->pointer_ytrans->has_changed() || res->pointer_ztrans->has_changed())
        tip_text->SetLabel(tip_text_of(res->pointer_xtrans->read(), res->pointer_ytrans->read(), res->pointer_ztrans->read()));
    // Both calibrations share one text line. If both change in the same pass, this later one is
    // what stays on show.
    if (res->pointcal_xtrans->has_changed() || res->pointcal_ytrans->has_changed() || res->pointcal_ztrans->has_changed())
        tip_text->SetLabel(
            tip_text_of(res->pointcal_xtrans->read(), res->pointcal_ytrans->read(), res->pointcal_ztrans->read()));
    // The location is shown relative to the isocentre, so moving or turning the isocentre changes
    // the text even though the landmark itself stays put.
    if (res->fiducial->has_changed() || res->isocentre_xtrans->has_changed() || res->isocentre_ytrans->has_changed() ||
        res->isocentre_ztrans->has_changed() || res->isocentre_azimuth->has_changed() ||
        res->isocentre_elevation->has_changed() || res->isocentre_roll->has_changed())
        show_latest_fiducial();
}
