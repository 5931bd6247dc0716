/*
 * Builds the page for calibrating with a pointer and keeps the accepted points with the state of
 * their solve. The main window's handlers change the list of points and then call solve_step,
 * which solves from the complete list and sets the flags that decide when the accept button may be
 * enabled. In the other direction, refresh copies changed resources into the controls.
 */
#include "calibration/point_cal_page.h"

#include "app/control_ids.h"
#include "calibration/calibration_page_builder.h"
#include "calibration/probe_calib_page.h"
#include "resources/resource_record.h"

#include <wx/notebook.h>

point_cal_page::point_cal_page(wxNotebook* notebook, MainFrame& frame)
    : side_pane_page(notebook, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxSUNKEN_BORDER | wxHSCROLL | wxVSCROLL)
{
    calibration_page_builder::style_page(this);
    const calibration_page_builder b{this, frame};
    auto* sizer = new wxBoxSizer(wxVERTICAL);

    // The controls are filled from the resources' present values here, because refresh later shows
    // only what has changed.
    b.heading(sizer, probe_calibration_status(res->cal_date->read()), status_text, message_1, message_2);
    temperature_field = b.water_temperature(sizer, "1. Set water temperature", ID_POINTCAL_TEMPERATURE_TEXT,
                                            ID_POINTCAL_SET_TEMPERATURE);

    wxStaticBoxSizer* points = b.group(sizer, "2. Select points");
    point_count = b.text(points, b.in(points), "Currently have 0 points.", b.units(90));
    b.button(points, b.in(points), ID_POINTCAL_DELETE_POINTS, " Delete all accepted points ", b.units(90));
    b.button(points, b.in(points), ID_POINTCAL_DELETE_LAST, " Delete last accepted point ", b.units(90));
    region_button = b.button(points, b.in(points), ID_CAL_DEFINE_ROI, " Define region of interest ", b.units(90));
    point_button = b.button(points, b.in(points), ID_POINTCAL_ACCEPT, "         No valid point           ", b.units(90, 30));
    message_3 = b.text(points, b.in(points), res->cal_message_3->read() + "\n");

    wxStaticBoxSizer* details = b.group(sizer, "3. Provide details and accept");
    wxBoxSizer* probe_row = b.row(details, wxTOP);
    b.text(probe_row, b.in(details), "US probe:");
    probe_field = b.field(probe_row, b.in(details), ID_POINTCAL_PROBE_TEXT, res->cal_probe->read());
    wxBoxSizer* depth_row = b.row(details, wxTOP);
    b.text(depth_row, b.in(details), "Depth (cm):");
    depth_field = b.field(depth_row, b.in(details), ID_POINTCAL_DEPTH_TEXT,
                          wxString::Format("%.2lf", res->cal_depth->read()));
    accept_button = b.button(details, b.in(details), ID_POINTCAL_ACCEPT_CALIBRATION, " Accept calibration ", b.units(90));
    // Stays disabled until a solve has succeeded and both details have been entered.
    accept_button->Disable();

    SetSizer(sizer);
    // Sets the scrollable area from the sizer's minimum size, so it has to follow SetSizer.
    FitInside();
    notebook->AddPage(this, "Cal with pointer", false);
}

void point_cal_page::show_point_count()
{
    point_count->SetLabel(wxString::Format("Currently have %d points.", static_cast<int>(pointcal_points.size())));
}

void point_cal_page::solve_step()
{
    // Three points are the least the solve is given. Below that, as after deleting the third, the
    // old message and the right to accept are withdrawn.
    if (pointcal_points.size() < 3) {
        res->cal_message_3->write(" ");
        pointcal_solved = false;
        accept_button->Disable();
        return;
    }
    // A new object for each attempt, so nothing carries over from the previous solve; the former
    // solution is destroyed here.
    pointcal_solution = std::make_unique<point_solve>();
    if (pointcal_solution->run_point_solve(pointcal_points, 0.0)) {
        pointcal_solved = true;
        // With both flags back at false, the text handlers enable the button only after probe and
        // depth have been entered following this solve.
        pointcal_probe_entered = false;
        pointcal_depth_entered = false;
    } else {
        pointcal_solved = false;
        accept_button->Disable();
    }
}

// Runs for a change in any of the watched resources, so each is asked separately and the unchanged
// controls are left alone.
void point_cal_page::refresh()
{
    if (res->cal_date->has_changed())
        status_text->SetLabel(probe_calibration_status(res->cal_date->read()));
    if (res->calib_point_avail->has_changed())
        point_button->SetLabel(res->calib_point_avail->read() ? "  Accept point for calibration  "
                                                              : "         No valid point           ");
    if (res->cal_temperature->has_changed())
        show_in_field(temperature_field, wxString::Format("%f", res->cal_temperature->read()));
    if (res->cal_depth->has_changed())
        show_in_field(depth_field, wxString::Format("%.2lf", res->cal_depth->read()));
    if (res->cal_probe->has_changed())
        show_in_field(probe_field, res->cal_probe->read());
    if (res->cal_message_1->has_changed())
        message_1->SetLabel(res->cal_message_1->read());
    if (res->cal_message_2->has_changed())
        message_2->SetLabel(res->cal_message_2->read());
    if (res->cal_message_3->has_changed())
        message_3->SetLabel(res->cal_message_3->read());
    // The region cannot be defined while the scale line is being defined. A change of either state
    // reads the scale line's flag again.
    if (res->calib_defining_roi->has_changed() || res->calib_defining_scaleline->has_changed())
        region_button->Enable(!res->calib_defining_scaleline->read());
}
