// The main window's handlers of the Probe calib page: temporal calibration, the bath
// temperature, the region of interest, the detection parameters, the accepted lines, the
// solve and the acceptance of the calibration.
#include "app/control_ids.h"
#include "app/main_frame.h"
#include "calibration/calibration_entries.h"
#include "calibration/calib_internals.h"
#include "calibration/calibration_date.h"
#include "calibration/point_cal_page.h"
#include "calibration/probe_calib_page.h"
#include "calibration/scale_lines.h"
#include "resources/resource_record.h"
#include "resources/resource_text.h"

#include <wx/button.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/tglbtn.h>

#include <array>

namespace {

// Watched by the page's change procedure, in registration order.
std::array<base_res_t*, 21> probe_calib_resources()
{
    // The array size must match this list: a size larger than the list would leave null pointers
    // at the end, which the registration loop would call through.
    return {res->cal_date,        res->cal_message_1,      res->cal_message_2,    res->temp_calib,
            res->cal_temperature, res->vid_card_list,      res->vid_card,         res->buf_rf,
            res->calib_line_avail, res->cal_message_3,     res->cal_probe,        res->cal_depth,
            res->cal_sigma,       res->cal_stripes,        res->cal_mingrad,      res->cal_pixthresh,
            res->cal_accept_ratio, res->cal_invert,        res->calib_defining_roi, res->calib_defining_scaleline,
            res->calib_scale_points};
}


} // namespace

void MainFrame::CreateProbeCalibTaskPage(wxNotebook* notebook)
{
    // One listener serves all the listed resources, so it is not told which of them changed;
    // refresh finds that out by asking each resource.
    auto* listener = frame_listeners.adopt(new pmf_functor<MainFrame>(this, &MainFrame::ProbeCalChanged));
    probe_calib = new probe_calib_page(notebook, *this);
    for (base_res_t* resource : probe_calib_resources())
        resource->add_proc(listener);
}

void MainFrame::ProbeCalChanged()
{
    if (probe_calib)
        probe_calib->refresh(*this);
}

void MainFrame::OnCalTemporalToggle(wxCommandEvent&)
{
    if (!calib_object)
        return;
    // Whether a calibration is running is asked of the calibration object, not of the toggle
    // button, so the button's own state never decides what a press does.
    if (calib_object->temporal_state().running()) {
        calib_object->stop_temporal_calibration();
        res->cal_message_1->write("Stopped temporal calibration");
    } else {
        calib_object->start_temporal_calibration();
    }
}

void MainFrame::OnCalTemporalOffsetText(wxCommandEvent&)
{
    const std::optional<std::int32_t> offset = parse_leading_long(probe_calib->offset_field->GetValue());
    // Without a number nothing is stored, and the field goes back to the offset in force.
    // ChangeValue raises no text event, so this handler is not entered again.
    if (!offset) {
        wxLogWarning("The offset must be a whole number of milliseconds");
        probe_calib->offset_field->ChangeValue(wxString::Format("%li", static_cast<long>(res->temp_calib->read())));
        return;
    }
    res->temp_calib->write(*offset);
    // Shows the number that was taken, so anything else typed around it disappears from the field.
    probe_calib->offset_field->ChangeValue(wxString::Format("%li", static_cast<long>(*offset)));
}

void MainFrame::OnTemperatureText(wxCommandEvent&)
{
    // The temperature is also shown on the point calibration page, so that page's field is passed
    // along, or null while the page does not exist.
    enter_bath_temperature(probe_calib->temperature_field,
                           {probe_calib->temperature_field, point_cal ? point_cal->temperature_field : nullptr});
}

void MainFrame::OnSetTemperature(wxCommandEvent& event)
{
    OnTemperatureText(event);
}

void MainFrame::OnCalDefineROI(wxCommandEvent&)
{
    if (!calib_object)
        return;
    calib_object->start_roi_definition();
    // These controls would start another use of the image while the region is being drawn. The
    // page's refresh enables them again once calib_defining_roi goes back to false.
    for (int id : {ID_CAL_TEMPORAL_TOGGLE, ID_MARK_FIRST_LINE, ID_MARK_SECOND_LINE})
        if (wxWindow* control = FindWindow(id))
            control->Disable();
    // The two prompts are written without running change procedures; the write of the flag after
    // them does run them, so prompts and flag are meant to arrive together.
    res->cal_message_1->write_no_changeprocs("Left mouse: define region.");
    res->cal_message_2->write_no_changeprocs("Right mouse: last point.");
    res->calib_defining_roi->write(true);
}

namespace {

void set_parameter(probe_calib_page::parameter_control& control, const wxString& text)
{
    control.value->SetLabel(text);
}

} // namespace

void MainFrame::OnCalSigma(wxScrollEvent& event)
{
    // The slider counts tenths: position 50 is 5.0. The label is set here because refresh leaves
    // it alone when the slider already stands at the stored value, as it does after a drag.
    const double value = event.GetPosition() / 10.0;
    set_parameter(probe_calib->sigma, wxString::Format(" %4.1lf  ", value));
    res->cal_sigma->write(value);
}

void MainFrame::OnCalStripes(wxScrollEvent& event)
{
    set_parameter(probe_calib->stripes, wxString::Format(" %d  ", event.GetPosition()));
    res->cal_stripes->write(event.GetPosition());
}

void MainFrame::OnCalMinGrad(wxScrollEvent& event)
{
    const double value = event.GetPosition() / 10.0;
    set_parameter(probe_calib->gradient, wxString::Format(" %4.1lf  ", value));
    res->cal_mingrad->write(value);
}

void MainFrame::OnCalPixThresh(wxScrollEvent& event)
{
    set_parameter(probe_calib->linearity, wxString::Format(" %d  ", event.GetPosition()));
    res->cal_pixthresh->write(event.GetPosition());
}

void MainFrame::OnCalAcceptRatio(wxScrollEvent& event)
{
    // This slider counts hundredths: position 60 is a ratio of 0.60.
    const double value = event.GetPosition() / 100.0;
    set_parameter(probe_calib->ratio, wxString::Format(" %4.2lf  ", value));
    res->cal_accept_ratio->write(value);
}

void MainFrame::OnCalInvert(wxCommandEvent& event)
{
    const bool pressed = event.GetInt() != 0;
    res->cal_invert->write(pressed);
    // The label names what the next press will do, not the present state. It is set here since
    // refresh only relabels the toggle when its state differs from the resource.
    probe_calib->invert_toggle->SetLabel(pressed ? " Configure for normal image" : " Configure for upside down image ");
}

void MainFrame::OnCalDefaults(wxCommandEvent&)
{
    // The six defaults are queued first and released by the last call, so the page does not
    // refresh on a half-reset set. Refresh then moves the sliders and the invert toggle to match.
    res->cal_sigma->write_no_changeprocs(5.0);
    res->cal_stripes->write_no_changeprocs(20);
    res->cal_mingrad->write_no_changeprocs(5.0);
    res->cal_pixthresh->write_no_changeprocs(3);
    res->cal_accept_ratio->write_no_changeprocs(0.6);
    res->cal_invert->write_no_changeprocs(false);
    base_res_t::make_pending_writes_happen();
}

void MainFrame::OnCalFirstLineLength(wxScrollEvent& event)
{
    // The position is in tenths of a millimetre, so 1000 reads 100.0. The length is not stored in
    // a resource; the solve reads it from the slider.
    probe_calib->first_length_text->SetLabel(wxString::Format(" %5.1lf  ", event.GetPosition() / 10.0));
    probe_calib->first_length_slider->SetValue(event.GetPosition());
}

void MainFrame::OnCalSecondLineLength(wxScrollEvent& event)
{
    probe_calib->second_length_text->SetLabel(wxString::Format(" %5.1lf  ", event.GetPosition() / 10.0));
    probe_calib->second_length_slider->SetValue(event.GetPosition());
}

void MainFrame::OnCalAccept(wxCommandEvent&)
{
    if (!calib_object || !res->calib_line_avail->read())
        return;
    const calib_line_status& latest = calib_object->latest_status();
    // The availability flag and the latest status are held separately, so the status is checked
    // again before its line may enter the solve.
    if (latest.decision != 1) {
        wxLogError("ERROR: res->calib_line_avail = %d, but cal_intern_ptr->latest_status.decision = %d, %d",
                   res->calib_line_avail->read() ? 1 : 0, latest.decision == 1 ? 1 : 0, latest.decision == 2 ? 1 : 0);
        return;
    }
    // A copy is kept, because later images replace the latest status.
    probe_calib->cal_lines.push_back(latest);
    probe_calib->show_line_count();
    res->cal_message_3->write(" ");
}

void MainFrame::OnCalDeleteLines(wxCommandEvent&)
{
    // An empty list needs no confirmation. A solution already worked out is left as it is; only
    // the lines go.
    if (!probe_calib->cal_lines.empty() &&
        wxMessageBox("Caution: If you really want to clear\nall the currently accepted lines,\npress OK.  Press Cancel to "
                     "keep\nthe currently accepted lines.\n",
                     "Clear calib lines?", wxOK | wxCANCEL | wxICON_EXCLAMATION, this) != wxOK)
        return;
    probe_calib->cal_lines.clear();
    probe_calib->show_line_count();
    res->cal_message_3->write(" ");
}

void MainFrame::OnCalSolve(wxCommandEvent&)
{
    probe_calib_page& page = *probe_calib;
    if (!calib_object || page.cal_lines.empty()) {
        wxLogError("You must accept some lines before solving for spatial calibration.");
        return;
    }
    // Dropped before the scales are worked out, so a failure below cannot leave the previous
    // solution ready to be accepted.
    page.cal_solution.reset();
    double x_scale = 0.0, y_scale = 0.0;
    const auto& image_scale = installed_calibration_page_hooks().image_scale;
    if (image_scale && image_scale(x_scale, y_scale)) {
        // The image source gave scales, so the marked lines are not consulted. The negated
        // comparisons turn away NaN as well as zero and negative scales.
        if (!(x_scale > 0.0) || !(y_scale > 0.0)) {
            wxLogError("The image stream must have been turned on in order to calculate the image scales.");
            return;
        }
    } else {
        // Without scales from the image source they come from the two marked lines, whose ends lie
        // one after the other, four numbers a line. Dividing a slider by 100 turns tenths of a
        // millimetre into centimetres: 1000 is 100.0 mm, or 10 cm.
        const scale_point_pos_t first{scale_line_ends[0], scale_line_ends[1], scale_line_ends[2], scale_line_ends[3]};
        const scale_point_pos_t second{scale_line_ends[4], scale_line_ends[5], scale_line_ends[6], scale_line_ends[7]};
        const scale_lines_result scales = scales_from_lines(first, second, page.first_length_slider->GetValue() / 100.0,
                                                            page.second_length_slider->GetValue() / 100.0);
        if (scales.outcome != scale_lines_outcome::solved) {
            wxLogError("%s", scale_lines_message(scales.outcome));
            return;
        }
        x_scale = scales.x_scale;
        y_scale = scales.y_scale;
    }
    page.cal_solution = std::make_unique<plane_solve>();
    if (page.cal_solution->run_plane_solve(page.cal_lines, x_scale, y_scale)) {
        page.cal_solved = true;
        // Probe and depth must be entered after each successful solve, so entries made for an
        // earlier one do not count.
        page.cal_probe_entered = false;
        page.cal_depth_entered = false;
    } else {
        page.cal_solved = false;
        page.accept_button->Disable();
    }
}

void MainFrame::OnCalProbeText(wxCommandEvent&)
{
    probe_calib_page& page = *probe_calib;
    res->cal_probe->write(page.probe_field->GetValue());
    // Any entry counts, even an empty name. Probe and depth may come in either order; whichever is
    // second enables the button.
    page.cal_probe_entered = true;
    if (page.cal_solved && page.cal_depth_entered)
        page.accept_button->Enable();
}

void MainFrame::OnCalDepthText(wxCommandEvent&)
{
    probe_calib_page& page = *probe_calib;
    // A depth that is refused does not count as entered, so the accept button stays as it was.
    if (!enter_calibration_depth(page.depth_field))
        return;
    page.cal_depth_entered = true;
    if (page.cal_solved && page.cal_probe_entered)
        page.accept_button->Enable();
}

void MainFrame::OnCalAcceptCalibration(wxCommandEvent&)
{
    probe_calib_page& page = *probe_calib;
    if (!page.cal_solution)
        return;
    // The date goes with the calibration in one commit, and only with a valid one.
    if (page.cal_solution->valid) {
        res->cal_date->write_no_changeprocs(calibration_date_today());
        page.cal_solution->apply_plane_solution();
    }
    // Valid or not, the solution is used up here; accepting again takes a new solve and new
    // details.
    page.cal_solution.reset();
    page.cal_solved = false;
    page.accept_button->Disable();
}
