/*
 * Turns pointer readings into named landmarks and fits the isocentre from them. A grab attaches a
 * functor to the pointer capture event; the next reading reaches refresh through the main frame,
 * which ends the grab and places the landmark. The grabbed points are kept only in the landmark
 * list, so the button pictures, the point count and the fit all look them up by name. A converged
 * fit stores its origin as one more fiducial, and its date and pose in resources.
 */
#include "calibration/isocentre_page.h"

#include "app/control_ids.h"
#include "calibration/calibration_date.h"
#include "calibration/calibration_page_builder.h"
#include "calibration/isocentre_bitmaps.h"
#include "calibration/pointer_tip.h"
#include "positions/position_source_types.h"
#include "resources/resource_record.h"
#include "resources/settings_store.h"
#include "resources/timestamp.h"
#include "segmentation/landmarks.h"

#include <wx/bmpbuttn.h>
#include <wx/msgdlg.h>
#include <wx/notebook.h>

namespace {

// The direction points carry this name plus a number. Clearing looks up the numbered names, so the
// fitted origin stays.
constexpr const char* isocentre_name = "Fiducial Isocentre";
constexpr const char* direction_labels[isocentre_directions] = {"(0, 0, -z)", "(-x, 0, 0)", "(0, +y, 0)", "(+x, 0, 0)",
                                                                "(0, 0, +z)"};

// False when there is no landmark list as well as when the name is missing; use `found` only after
// true.
bool find_landmark(const wxString& name, landmarks::position_t& found)
{
    landmarks* list = res->landmarks->read();
    return list && list->find_by_label(name, found);
}

bool landmark_exists(const wxString& name)
{
    landmarks::position_t found;
    return find_landmark(name, found);
}

// Moves the named fiducial to the point, or adds it there.
void place_fiducial(const wxString& name, const point3& p)
{
    landmarks::position_t found;
    // Moving an existing landmark means that grabbing a direction again replaces its point instead
    // of adding a second of the same name. With no landmark list nothing is stored.
    if (find_landmark(name, found))
        found->position = {p.x, p.y, p.z};
    else if (landmarks* list = res->landmarks->read())
        list->add({p.x, p.y, p.z}, name, landmark_fiducial);
}

} // namespace

wxString isocentre_point_name(int direction)
{
    return wxString::Format("Fiducial Isocentre %i", direction);
}

isocentre_points grabbed_isocentre_points()
{
    isocentre_points points;
    for (int d = 0; d < isocentre_directions; ++d) {
        landmarks::position_t found;
        const auto i = static_cast<std::size_t>(d);
        points.used[i] = find_landmark(isocentre_point_name(d), found);
        // The index stays the direction number, and a missing direction leaves its point at the
        // default with `used` false.
        if (points.used[i])
            points.points[i] = {found->position[0], found->position[1], found->position[2]};
    }
    return points;
}

bool isocentre_grab_allowed()
{
    return res->pointer_source->read() == sensor_polaris && !res->pointer_cal_date->read().empty();
}

wxString isocentre_calibration_status(const wxString& date)
{
    return calibration_status(date, "Isocentre calibrated on ", "No valid isocentre calibration");
}

isocentre_task_page::isocentre_task_page(wxNotebook* notebook, MainFrame& frame)
    : side_pane_page(notebook, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxSUNKEN_BORDER | wxHSCROLL | wxVSCROLL),
      frame_(frame), reading_proc_(std::make_unique<pmf_functor<MainFrame>>(&frame, &MainFrame::IsocentreChanged))
{
    calibration_page_builder::style_page(this);
    const calibration_page_builder b{this, frame};
    constexpr int border = calibration_page_builder::border;
    auto* sizer = new wxBoxSizer(wxVERTICAL);

    date_text = b.text(sizer, this, isocentre_calibration_status(res->isocentre_cal_date->read()));
    sensor_text = b.text(sizer, this, pointer_sensor_text(res->pointer_source->read()));
    b.button(sizer, this, ID_PAGE_CONFIG_POSITION_SOURCE, " Configure position source ", b.units(90));

    // The cube net: the (0, 0, -z) face above the row of three, the (0, 0, +z) face below it.
    auto* grid = new wxFlexGridSizer(3);
    sizer->Add(grid, 0, wxALIGN_CENTER_HORIZONTAL, 0);
    // The grid fills row by row in threes, so these blank cells are what keeps the outer faces in
    // the middle column; dropping one would shift every later cell.
    const auto empty = [&](int flags) { grid->Add(new wxStaticText(this, wxID_ANY, ""), 0, flags, border); };
    const auto button_cell = [&](int d) {
        // Starts red whatever has been grabbed; show_grab_buttons sets the true picture at the end
        // of the constructor.
        grab_buttons[static_cast<std::size_t>(d)] =
            new wxBitmapButton(this, ID_ISOCENTRE_GRAB_FIRST + d, isocentre_bitmap(d, false));
        grid->Add(grab_buttons[static_cast<std::size_t>(d)], 0, wxALL | wxALIGN_CENTER_HORIZONTAL, border);
    };
    const auto label_cell = [&](int d) {
        grid->Add(new wxStaticText(this, wxID_ANY, direction_labels[d]), 0, wxBOTTOM | wxALIGN_CENTER_HORIZONTAL, border);
    };
    empty(wxALL);
    button_cell(0);
    empty(wxALL);
    empty(wxBOTTOM);
    label_cell(0);
    empty(wxBOTTOM);
    for (int d : {1, 2, 3})
        button_cell(d);
    for (int d : {1, 2, 3})
        label_cell(d);
    empty(wxALL);
    button_cell(4);
    empty(wxALL);
    empty(wxBOTTOM);
    label_cell(4);
    empty(wxBOTTOM);

    location = b.text(sizer, this, "");
    b.button(sizer, this, ID_ISOCENTRE_CLEAR, " Clear isocentre points ", b.units(90));
    calibrate_button = b.button(sizer, this, ID_ISOCENTRE_CALIBRATE, " Calibrate isocentre ", b.units(90));
    // Three lines tall from the start, as many as the message of a converged fit.
    result = b.text(sizer, this, "\n\n");

    SetSizer(sizer);
    FitInside();
    show_grab_buttons();
    // Stays off even if direction points already exist as landmarks; a completed grab turns it on.
    calibrate_button->Disable();
    notebook->AddPage(this, "Isocentre", false);
}

isocentre_task_page::~isocentre_task_page()
{
    // The capture event holds a raw pointer to the functor this page owns, so it must be detached
    // before the page goes.
    cancel_grab();
}

void isocentre_task_page::show_grab_buttons()
{
    const bool allowed = isocentre_grab_allowed();
    for (int d = 0; d < isocentre_directions; ++d) {
        wxBitmapButton* button = grab_buttons[static_cast<std::size_t>(d)];
        button->Enable(allowed);
        button->SetBitmapLabel(isocentre_bitmap(d, landmark_exists(isocentre_point_name(d))));
        button->Refresh();
    }
}

void isocentre_task_page::cancel_grab()
{
    // The flag lets this run when no grab waits, as the destructor and refresh may do.
    if (reading_proc_attached_)
        res->pointer_capture_event->remove_proc(reading_proc_.get());
    reading_proc_attached_ = false;
    isocentre_grab = no_grab;
}

void isocentre_task_page::grab(int direction)
{
    // A press while another grab waits is ignored, so the first direction stands until its reading
    // arrives or it is cancelled.
    if (res->pointer_source->read() != sensor_polaris || isocentre_grab != no_grab || direction < 0 ||
        direction >= isocentre_directions)
        return;
    // Set before the functor is attached, because refresh takes a reading only when a direction is
    // waiting.
    isocentre_grab = direction;
    res->pointer_capture_event->add_proc(reading_proc_.get());
    reading_proc_attached_ = true;
}

void isocentre_task_page::complete_grab(const pos_stat_t* reading)
{
    // Copied first, since cancel_grab resets the member. The grab ends before the reading is
    // checked, so after a missing pointer the button must be pressed again.
    const int direction = isocentre_grab;
    cancel_grab();
    if (!reading || !usable_pointer_reading(*reading)) {
        location->SetLabel("No reading - pointer missing");
        return;
    }
    const point3 p = pointer_tip_position(*reading->pose.pose(), pointer_tip_offset());
    place_fiducial(isocentre_point_name(direction), p);
    // Shown in the stored isocentre frame, so until a new fit is stored the numbers refer to the
    // previous calibration.
    location->SetLabel(location_text(isocentre_coordinates(p)));
    wxBitmapButton* button = grab_buttons[static_cast<std::size_t>(direction)];
    button->SetBitmapLabel(isocentre_bitmap(direction, true));
    button->Refresh();
    // Counts distinct directions: grabbing one direction four times still counts as one. Four
    // points give 12 residuals for the six unknowns.
    calibrate_button->Enable(grabbed_isocentre_points().count() >= 4);
    res->fiducial->write();
}

void isocentre_task_page::clear()
{
    for (int d = 0; d < isocentre_directions; ++d) {
        landmarks::position_t found;
        // Each name is looked up just before its erase, so no position is kept across an earlier
        // removal.
        if (find_landmark(isocentre_point_name(d), found))
            res->landmarks->read()->entries.erase(found);
        wxBitmapButton* button = grab_buttons[static_cast<std::size_t>(d)];
        button->SetBitmapLabel(isocentre_bitmap(d, false));
        button->Refresh();
    }
    location->SetLabel("");
    calibrate_button->Disable();
    res->fiducial->write();
}

void isocentre_task_page::calibrate()
{
    const isocentre_points points = grabbed_isocentre_points();
    // Counted again from the landmarks rather than relying on the button's state.
    if (points.count() < 4) {
        result->SetLabel("No new calibration\nAt least four of the five points must be grabbed");
        return;
    }
    std::uint64_t now = 0;
    if (program_clock)
        program_clock->hundred_ns_time(now);
    calibration_random random;
    // The low 16 bits of the clock vary the random starts between runs; without a clock the seed
    // is 0.
    random.seed(static_cast<std::uint32_t>(now & 0xFFFFu));
    const isocentre_fit fit = fit_isocentre(points, random);
    // The warning is only for points that never fell on their sides. If they did but the driver's
    // status is outside 1 to 4, the result text alone reports it.
    if (!fit.sides_found)
        wxMessageBox(" Unable to determine the isocentre location.\n\n Please clear the current points and try again, "
                     "ensuring that the\ncorrect button is pressed for the pointer location each time.\n\n Note that "
                     "Quorvane expects a right-handed isocentre coordinate system.",
                     "Isocentre calibration", wxOK | wxICON_WARNING, &frame_);
    result->SetLabel(isocentre_fit_message(fit));
    // Leaving here keeps the previous origin, date and pose.
    if (!fit.converged())
        return;
    place_fiducial(isocentre_name, fit.origin);
    // The date and six pose numbers are written without change procedures, so that no listener
    // runs while only some of them are new.
    res->isocentre_cal_date->write_no_changeprocs(calibration_date_today());
    // Must follow the order of fit.pose: translations first, then azimuth, elevation and roll.
    double_res_t* const pose[6] = {res->isocentre_xtrans,  res->isocentre_ytrans,    res->isocentre_ztrans,
                                   res->isocentre_azimuth, res->isocentre_elevation, res->isocentre_roll};
    for (int i = 0; i < 6; ++i)
        pose[i]->write_no_changeprocs(fit.pose[i]);
    res->fiducial->write();  // commits the date and the pose with the landmarks in one pass
    flush_settings_store();
}

void isocentre_task_page::refresh()
{
    if (res->isocentre_cal_date->has_changed())
        date_text->SetLabel(isocentre_calibration_status(res->isocentre_cal_date->read()));
    // A changed pointer source or pointer calibration drops a waiting grab and turns Calibrate
    // off. The landmarks remain, so their buttons stay green, and one more completed grab can
    // enable Calibrate again.
    if (res->pointer_source->has_changed() || res->pointer_cal_date->has_changed()) {
        sensor_text->SetLabel(pointer_sensor_text(res->pointer_source->read()));
        cancel_grab();
        show_grab_buttons();
        calibrate_button->Disable();
        location->SetLabel("");
        result->SetLabel("\n\n");
    }
    // Comes after the reset above, so a reading that arrives together with a changed pointer finds
    // its grab cancelled and is not stored.
    if (isocentre_grab != no_grab && res->pointer_capture_event->has_changed())
        complete_grab(res->pointer_capture_event->read());
}
