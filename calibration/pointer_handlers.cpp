// The main window's handlers of the Pointer page: the tip calibration's start and stop, the
// fiducial grab, and the renaming and deleting of fiducials; with the page's change procedure
// and its activity on the pointer readings.
#include "app/main_frame.h"
#include "calibration/calibration_page_builder.h"
#include "calibration/pointer_page.h"
#include "positions/position_source_types.h"
#include "resources/resource_record.h"
#include "segmentation/landmarks.h"

#include <array>

namespace {

// Watched by the page's change procedure, in registration order.
std::array<base_res_t*, 17> pointer_page_resources()
{
    // A resource that refresh() tests with has_changed() belongs here, or its change alone would
    // not bring the page up to date. The landmark list is not watched itself, which is why the
    // handlers that edit it write the fiducial resource afterwards.
    return {res->pointer_cal_date,    res->pointcal_cal_date,  res->pointer_source,      res->pointer_xtrans,
            res->pointer_ytrans,      res->pointer_ztrans,     res->pointcal_xtrans,     res->pointcal_ytrans,
            res->pointcal_ztrans,     res->disable_recording,  res->fiducial,            res->isocentre_xtrans,
            res->isocentre_ytrans,    res->isocentre_ztrans,   res->isocentre_azimuth,   res->isocentre_elevation,
            res->isocentre_roll};
}

} // namespace

void MainFrame::CreatePointerTaskPage(wxNotebook* notebook)
{
    // One listener serves all the watched resources; refresh() sorts out which of them changed.
    auto* listener = frame_listeners.adopt(new pmf_functor<MainFrame>(this, &MainFrame::PointerChanged));
    pointer_calib = new pointer_task_page(notebook, *this);
    for (base_res_t* resource : pointer_page_resources())
        resource->add_proc(listener);
}

void MainFrame::PointerChanged()
{
    if (pointer_calib)
        pointer_calib->refresh();
}

// Runs on pointer readings only while the page has its activity attached, and pointer_state
// decides who gets the reading. A pending grab also receives a null reading, so that it can report
// the miss and end; a calibration skips it.
void MainFrame::PointerCalActivity()
{
    if (!pointer_calib)
        return;
    pointer_task_page& page = *pointer_calib;
    const pos_stat_t* reading = res->pointer_capture_event->read();
    if (page.pointer_state == pointer_task_page::grab_pending)
        page.grab_fiducial(reading);
    else if (page.pointer_state >= 0 && reading)
        page.add_reading(*reading);
}

void MainFrame::OnPointerCalibrate(wxCommandEvent&)
{
    pointer_task_page& page = *pointer_calib;
    if (page.pointer_state == pointer_task_page::grab_pending)
        return;
    // A press starts a calibration only from idle with a source chosen; otherwise it goes to
    // stop_calibration(), which stores an accepted fit.
    if (res->pointer_source->read() != sensor_none && page.pointer_state == pointer_task_page::idle)
        page.start_calibration();
    else
        page.stop_calibration();
}

void MainFrame::OnPointerGrab(wxCommandEvent&)
{
    pointer_task_page& page = *pointer_calib;
    if (res->pointer_source->read() == sensor_none || page.pointer_state != pointer_task_page::idle)
        return;
    // Nothing is grabbed yet: the state is set before attaching so that the next reading is taken
    // as the grab and not as a calibration reading.
    page.pointer_state = pointer_task_page::grab_pending;
    page.attach_activity();
}

void MainFrame::OnFiducialName(wxCommandEvent&)
{
    pointer_task_page& page = *pointer_calib;
    const wxString name = page.name_field->GetValue();
    landmarks* list = res->landmarks->read();
    landmarks::position_t found;
    if (name == page.latest_fiducial_name || !list || !list->find_by_label(page.latest_fiducial_name, found))
        return;
    // A refused name changes nothing in the list, and the field goes back to the name still in
    // use.
    if (!list->check_name(name, found->type)) {
        show_in_field(page.name_field, page.latest_fiducial_name);
        return;
    }
    found->name = name;
    // Must follow the rename before the write below: show_latest_fiducial() looks the landmark up
    // by this name and would clear the field if it still held the old one.
    page.latest_fiducial_name = name;
    res->fiducial->write();
}

void MainFrame::OnFiducialDelete(wxCommandEvent&)
{
    landmarks* list = res->landmarks->read();
    landmarks::position_t found;
    // The lookup goes by label alone, so the type is checked to keep a landmark of another kind
    // from being erased.
    if (!list || !list->find_by_label(pointer_calib->latest_fiducial_name, found) || found->type != landmark_fiducial)
        return;
    list->entries.erase(found);
    // The refresh that follows no longer finds the name and empties the name and location fields.
    res->fiducial->write();
}

void MainFrame::OnFiducialDeleteAll(wxCommandEvent&)
{
    if (landmarks* list = res->landmarks->read())
        list->remove_fiducials();
    res->fiducial->write();
}
