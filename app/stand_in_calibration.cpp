// The calibration seams the main window calls: the working object's life and the two
// scale-line toggles of the Probe calib page.
#include "app/stand_in_calibration.h"

#include "app/control_ids.h"
#include "app/main_frame.h"
#include "resources/resource_record.h"

#include <wx/tglbtn.h>

namespace {
// Raised by the constructor and lowered by the destructor below. It is a plain int, so objects
// must not be made and destroyed on several threads at once.
int live_objects = 0;
}

calib_internals::calib_internals()
{
    ++live_objects;
}

calib_internals::~calib_internals()
{
    --live_objects;
}

void calib_internals::end_region_definition() {}

int calib_internals::live_count()
{
    return live_objects;
}

namespace {

// Enables or disables the Probe calib page's controls that may not be used while a line is marked.
void enable_controls(wxWindow* frame, std::initializer_list<int> ids, bool enable)
{
    // An id that finds no window under the frame is passed over, so the remaining controls are
    // still switched.
    for (int id : ids)
        if (wxWindow* control = frame->FindWindow(id))
            control->Enable(enable);
}

void label_toggle(wxWindow* frame, int id, const wxString& label)
{
    if (wxWindow* toggle = frame->FindWindow(id))
        toggle->SetLabel(label);
}

} // namespace

// The new object is made and written to the record before the old one is deleted, so the record
// does not go on holding a deleted pointer. For that moment two objects are alive and live_count()
// is one higher. A null calib_object is fine, since deleting null does nothing.
void MainFrame::replace_calibration_object()
{
    auto* replacement = new calib_internals;
    res->calib_active->write_no_changeprocs(replacement);
    delete calib_object;
    calib_object = replacement;
}

void MainFrame::OnMarkFirstLine(wxCommandEvent& event)
{
    // A toggle's event carries 0 when it is released: marking has ended, and the ends are
    // collected. Pressing it skips this branch and starts the marking.
    if (event.GetInt() == 0) {
        enable_controls(this, {ID_MARK_SECOND_LINE, ID_CAL_DEFINE_ROI, ID_CAL_TEMPORAL_TOGGLE}, true);
        const scale_point_pos_t ends = res->calib_scale_points->read();
        // The first line fills elements 0 to 3 as x1, y1, x2, y2; the second fills 4 to 7.
        scale_line_ends[0] = ends.x1;
        scale_line_ends[1] = ends.y1;
        scale_line_ends[2] = ends.x2;
        scale_line_ends[3] = ends.y2;
        res->calib_defining_scaleline->write_no_changeprocs(false);
        res->cal_message_1->write_no_changeprocs(wxString(' ', 34));
        // The plain write comes last, so whatever it sets off finds the flag and the first message
        // already changed.
        res->cal_message_2->write(wxString(' ', 34));
        label_toggle(this, ID_MARK_FIRST_LINE, "   Mark ends of first line   ");
        return;
    }
    // Both lines share one points record and one flag, so the other line's toggle is disabled
    // until this marking ends.
    enable_controls(this, {ID_MARK_SECOND_LINE, ID_CAL_DEFINE_ROI, ID_CAL_TEMPORAL_TOGGLE}, false);
    if (calib_object)
        calib_object->end_region_definition();
    res->calib_defining_scaleline->write_no_changeprocs(true);
    res->cal_message_1->write_no_changeprocs("Left button sets one end of line.");
    res->cal_message_2->write("Right button sets other end.");
    label_toggle(this, ID_MARK_FIRST_LINE, " Finished locating ends of line");
}

void MainFrame::OnMarkSecondLine(wxCommandEvent& event)
{
    if (event.GetInt() == 0) {
        enable_controls(this, {ID_MARK_FIRST_LINE, ID_CAL_DEFINE_ROI, ID_CAL_TEMPORAL_TOGGLE}, true);
        // This is the record the first line was read from, so each line's ends must be copied out
        // before the other is marked.
        const scale_point_pos_t ends = res->calib_scale_points->read();
        scale_line_ends[4] = ends.x1;
        scale_line_ends[5] = ends.y1;
        scale_line_ends[6] = ends.x2;
        scale_line_ends[7] = ends.y2;
        res->calib_defining_scaleline->write_no_changeprocs(false);
        res->cal_message_1->write_no_changeprocs(wxString(' ', 34));
        res->cal_message_2->write(wxString(' ', 34));
        label_toggle(this, ID_MARK_SECOND_LINE, "   Mark ends of second line   ");
        return;
    }
    enable_controls(this, {ID_MARK_FIRST_LINE, ID_CAL_DEFINE_ROI, ID_CAL_TEMPORAL_TOGGLE}, false);
    if (calib_object)
        calib_object->end_region_definition();
    res->calib_defining_scaleline->write_no_changeprocs(true);
    res->cal_message_1->write_no_changeprocs("Left button sets one end of line.");
    res->cal_message_2->write("Right button sets other end.");
    label_toggle(this, ID_MARK_SECOND_LINE, " Finished locating ends of line");
}
