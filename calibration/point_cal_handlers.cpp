// The main window's handlers of the Cal with pointer page: the bath temperature, the accepted
// points with the solve that follows each change from the third on, the probe's details and
// the acceptance of the calibration.
#include "app/control_ids.h"
#include "app/main_frame.h"
#include "calibration/calibration_entries.h"
#include "calibration/calib_internals.h"
#include "calibration/calibration_date.h"
#include "calibration/point_cal_page.h"
#include "calibration/probe_calib_page.h"
#include "resources/resource_record.h"

#include <wx/button.h>
#include <wx/msgdlg.h>

#include <array>

namespace {

// Watched by the page's change procedure, in registration order.
std::array<base_res_t*, 8> point_cal_resources()
{
    return {res->cal_date,          res->cal_message_1, res->cal_message_2, res->cal_temperature,
            res->calib_point_avail, res->cal_message_3, res->cal_probe,     res->cal_depth};
}

} // namespace

// One listener serves all the watched resources, so the page has to find out for itself which of
// them changed.
void MainFrame::CreatePointCalTaskPage(wxNotebook* notebook)
{
    auto* listener = frame_listeners.adopt(new pmf_functor<MainFrame>(this, &MainFrame::PointCalChanged));
    point_cal = new point_cal_page(notebook, *this);
    for (base_res_t* resource : point_cal_resources())
        resource->add_proc(listener);
}

void MainFrame::PointCalChanged()
{
    // The pointer is tested because a change may be reported while no page exists.
    if (point_cal)
        point_cal->refresh();
}

void MainFrame::OnPointcalTemperatureText(wxCommandEvent&)
{
    // The probe calibration page may be absent; null then takes its field's place in the list.
    enter_bath_temperature(point_cal->temperature_field,
                           {probe_calib ? probe_calib->temperature_field : nullptr, point_cal->temperature_field});
}

void MainFrame::OnPointcalSetTemperature(wxCommandEvent& event)
{
    OnPointcalTemperatureText(event);
}

void MainFrame::OnPointcalAccept(wxCommandEvent&)
{
    // The object is tested before the availability flag, and a click without a valid point changes
    // nothing.
    if (!calib_object || !res->calib_point_avail->read())
        return;
    point_cal->pointcal_points.push_back(calib_object->latest_point());
    point_cal->show_point_count();
    // Solves again from the whole list, so the new point must already be in it.
    point_cal->solve_step();
}

void MainFrame::OnPointcalDeletePoints(wxCommandEvent&)
{
    point_cal_page& page = *point_cal;
    // Asks only when there are points to lose; with an empty list the reset below runs at once.
    if (!page.pointcal_points.empty() &&
        wxMessageBox("Caution: If you really want to clear\nall the currently accepted points,\npress OK.  Press Cancel to "
                     "keep\nthe currently accepted lines.\n",
                     "Clear calib points?", wxOK | wxCANCEL | wxICON_EXCLAMATION, this) != wxOK)
        return;
    page.pointcal_points.clear();
    page.show_point_count();
    // The probe and depth handlers enable the accept button from this flag, so disabling the
    // button alone would not be enough.
    page.pointcal_solved = false;
    page.accept_button->Disable();
    res->cal_message_3->write(" ");
}

void MainFrame::OnPointcalDeleteLast(wxCommandEvent&)
{
    point_cal_page& page = *point_cal;
    if (page.pointcal_points.empty())
        return;
    page.pointcal_points.pop_back();
    page.show_point_count();
    // Going from three points to two makes this step withdraw the solution instead of solving.
    page.solve_step();
}

void MainFrame::OnPointcalProbeText(wxCommandEvent&)
{
    point_cal_page& page = *point_cal;
    res->cal_probe->write(page.probe_field->GetValue());
    page.pointcal_probe_entered = true;
    // Probe and depth may be entered in either order; whichever handler completes the set enables
    // the button.
    if (page.pointcal_solved && page.pointcal_depth_entered)
        page.accept_button->Enable();
}

void MainFrame::OnPointcalDepthText(wxCommandEvent&)
{
    point_cal_page& page = *point_cal;
    // A refused depth leaves the entered flag as it was.
    if (!enter_calibration_depth(page.depth_field))
        return;
    page.pointcal_depth_entered = true;
    if (page.pointcal_solved && page.pointcal_probe_entered)
        page.accept_button->Enable();
}

void MainFrame::OnPointcalAcceptCalibration(wxCommandEvent&)
{
    point_cal_page& page = *point_cal;
    // The solution is released at the end, so a second click finds null and does nothing.
    if (!page.pointcal_solution)
        return;
    // The date goes with the calibration in one commit, and only with a valid one.
    if (page.pointcal_solution->valid) {
        res->cal_date->write_no_changeprocs(calibration_date_today());
        page.pointcal_solution->apply_point_solution();
    }
    // Released whether or not it was valid. The accepted points stay, and the next change to them
    // that leaves at least three solves afresh.
    page.pointcal_solution.reset();
    page.pointcal_solved = false;
    page.accept_button->Disable();
}
