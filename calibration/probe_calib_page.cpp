/*
 * Builds the Probe calib page and keeps its controls in step with the shared resources. The
 * constructor lays out the numbered steps and fills them from the resources' present values; from
 * then on the main frame's handlers write resources, and refresh, run as their change procedure,
 * brings the controls up to date. Text and labels are updated when their resource changed in the
 * pass, while the detector's sliders and the invert toggle are compared with the stored values. An
 * installed hook decides whether the image scale comes from the image source or from two lines
 * marked by hand.
 */
#include "calibration/probe_calib_page.h"

#include "app/control_ids.h"
#include "app/main_frame.h"
#include "calibration/calibration_page_builder.h"
#include "resources/resource_record.h"

#include <wx/button.h>
#include <wx/notebook.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/tglbtn.h>

#include <cmath>
#include <initializer_list>

namespace {

// The label and value text share a row with the slider below it in the box. The position, in the
// slider's own units, and the value text come from the caller separately and must describe the
// same value.
probe_calib_page::parameter_control parameter(const calibration_page_builder& b, wxStaticBoxSizer* box,
                                              const wxString& label, const wxString& value, int id, int position,
                                              int low, int high)
{
    wxBoxSizer* r = b.row(box, wxALL);
    b.text(r, b.in(box), label);
    probe_calib_page::parameter_control control;
    control.value = b.text(r, b.in(box), value);
    control.slider = b.slider(box, b.in(box), id, position, low, high);
    return control;
}

// Slider positions round: 100 x 0.29 is 28.999..., which truncation would show as 28.
int tenths(double value)
{
    return static_cast<int>(std::lround(10.0 * value));
}

int hundredths(double value)
{
    return static_cast<int>(std::lround(100.0 * value));
}

// Cursors of the mouse tools in RES_TOOL order; Select keeps the cursor as it is.
const int review_cursor_of_tool[] = {cursor_drag, -1, cursor_mark, cursor_draw, cursor_measure, cursor_erase,
                                     cursor_drag_zoom};

} // namespace

calibration_page_hooks& installed_calibration_page_hooks()
{
    // A function-local static, so the one set of hooks exists from the first call whatever the
    // start-up order. Until something is installed image_scale is empty, and calling an empty
    // std::function throws, which is why the users test it first.
    static calibration_page_hooks hooks;
    return hooks;
}

wxString probe_calibration_status(const wxString& date)
{
    return calibration_status(date, "Probe calibrated on ", "No valid probe calibration");
}

probe_calib_page::probe_calib_page(wxNotebook* notebook, MainFrame& frame)
    : side_pane_page(notebook, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxSUNKEN_BORDER | wxHSCROLL | wxVSCROLL)
{
    calibration_page_builder::style_page(this);
    const calibration_page_builder b{this, frame};
    auto* sizer = new wxBoxSizer(wxVERTICAL);

    b.heading(sizer, probe_calibration_status(res->cal_date->read()), status_text, message_1, message_2);

    wxStaticBoxSizer* temporal = b.group(sizer, "1. Temporal calibration");
    temporal_toggle = b.toggle(temporal, b.in(temporal), ID_CAL_TEMPORAL_TOGGLE, " Toggle temporal calibration ");
    wxBoxSizer* offset_row = b.row(temporal, wxTOP);
    b.text(offset_row, b.in(temporal), "Offset (ms):");
    // Read from the resource now, because refresh only rewrites this field when the offset
    // changes.
    offset_field = b.field(offset_row, b.in(temporal), ID_CAL_TEMPORAL_OFFSET_TEXT,
                           wxString::Format("%li", static_cast<long>(res->temp_calib->read())));

    temperature_field = b.water_temperature(sizer, "2. Set water temperature", ID_TEMPERATURE_TEXT, ID_SET_TEMPERATURE);

    wxStaticBoxSizer* scale = b.group(sizer, "3. Set image scale");
    first_line_toggle = b.toggle(scale, b.in(scale), ID_MARK_FIRST_LINE, "   Mark ends of first line   ");
    wxBoxSizer* first_row = b.row(scale, wxTOP | wxBOTTOM);
    b.text(first_row, b.in(scale), "First line length (in mm): ");
    first_length_text = b.text(first_row, b.in(scale), wxString::Format(" %5.1lf  ", 100.0));
    // Lengths run in tenths of a millimetre: 1000 matches the 100.0 shown above, and 50 to 2000
    // spans 5.0 to 200.0 mm.
    first_length_slider = b.slider(scale, b.in(scale), ID_CAL_FIRST_LINE_LENGTH, 1000, 50, 2000);
    second_line_toggle = b.toggle(scale, b.in(scale), ID_MARK_SECOND_LINE, "   Mark ends of second line  ");
    wxBoxSizer* second_row = b.row(scale, wxTOP | wxBOTTOM);
    b.text(second_row, b.in(scale), "Second line length (in mm): ");
    second_length_text = b.text(second_row, b.in(scale), wxString::Format(" %5.1lf  ", 100.0));
    second_length_slider = b.slider(scale, b.in(scale), ID_CAL_SECOND_LINE_LENGTH, 1000, 50, 2000);
    double x = 0.0, y = 0.0;
    const auto& image_scale = installed_calibration_page_hooks().image_scale;
    // Only whether the source reports a scale matters here, not the values. When it does, marking
    // lines would serve no purpose, so those controls start disabled.
    if (image_scale && image_scale(x, y))
        enable_scale_controls(false);

    wxStaticBoxSizer* lines = b.group(sizer, "4. Select line images");
    line_count = b.text(lines, b.in(lines), "Currently have 0 lines.", b.units(90));
    b.button(lines, b.in(lines), ID_CAL_DELETE_LINES, " Delete all accepted lines ", b.units(90));
    b.button(lines, b.in(lines), ID_CAL_DEFINE_ROI, " Define region of interest ", b.units(90));
    line_button = b.button(lines, b.in(lines), ID_CAL_ACCEPT, "         No valid line           ", b.units(90, 30));
    b.button(lines, b.in(lines), ID_CAL_SOLVE, " Solve for spatial calibration ", b.units(90));
    message_3 = b.text(lines, b.in(lines), res->cal_message_3->read());

    wxStaticBoxSizer* details = b.group(sizer, "5. Provide details and accept");
    wxBoxSizer* probe_row = b.row(details, wxTOP);
    b.text(probe_row, b.in(details), "US probe:");
    probe_field = b.field(probe_row, b.in(details), ID_CAL_PROBE_TEXT, res->cal_probe->read());
    wxBoxSizer* depth_row = b.row(details, wxTOP);
    b.text(depth_row, b.in(details), "Depth (cm):");
    depth_field = b.field(depth_row, b.in(details), ID_CAL_DEPTH_TEXT, wxString::Format("%.2lf", res->cal_depth->read()));
    accept_button = b.button(details, b.in(details), ID_CAL_ACCEPT_CALIBRATION, " Accept calibration ", b.units(90));
    // Enabled by the probe and depth handlers, once a solve has succeeded and both details were
    // entered after it.
    accept_button->Disable();

    wxStaticBoxSizer* detection = b.group(sizer, "Parameters of line detection algorithm");
    // The text and the slider are both made from the stored value; 5.0 gives position 50 in a
    // range of 10 to 100, that is 1.0 to 10.0.
    sigma = parameter(b, detection, "Variance of Gaussian kernel: ", wxString::Format(" %4.1lf  ", res->cal_sigma->read()),
                        ID_CAL_SIGMA, tenths(res->cal_sigma->read()), 10, 100);
    stripes = parameter(b, detection, "Vertical analysis bands: ",
                          wxString::Format(" %li  ", static_cast<long>(res->cal_stripes->read())), ID_CAL_STRIPES,
                          static_cast<int>(res->cal_stripes->read()), 5, 100);
    gradient = parameter(b, detection, "Gradient threshold: ", wxString::Format(" %4.1lf  ", res->cal_mingrad->read()),
                           ID_CAL_MIN_GRAD, tenths(res->cal_mingrad->read()), 10, 100);
    linearity = parameter(b, detection, "Pixel linearity threshold: ",
                            wxString::Format(" %li  ", static_cast<long>(res->cal_pixthresh->read())), ID_CAL_PIX_THRESH,
                            static_cast<int>(res->cal_pixthresh->read()), 1, 20);
    // This one works in hundredths, so its range of 10 to 100 covers 0.10 to 1.00 and a stored 0.6
    // gives position 60.
    ratio = parameter(b, detection, "Ransac accept threshold: ",
                        wxString::Format(" %4.2lf  ", res->cal_accept_ratio->read()), ID_CAL_ACCEPT_RATIO,
                        hundredths(res->cal_accept_ratio->read()), 10, 100);
    // The stored setting is not applied here; refresh compares it with the toggle and corrects
    // state and label together.
    invert_toggle = b.toggle(detection, b.in(detection), ID_CAL_INVERT, " Upside down image ");
    b.button(detection, b.in(detection), ID_CAL_DEFAULTS, " Parameters to default ", b.units(90));

    SetSizer(sizer);
    // Works out the scrollable area from the sizer, so the sizer must be set first.
    FitInside();
    notebook->AddPage(this, "Probe calib", false);
}

void probe_calib_page::enable_scale_controls(bool enable)
{
    // Both marking toggles and both lengths go together, since the scales are solved from the two
    // lines jointly.
    for (wxWindow* control : std::initializer_list<wxWindow*>{first_line_toggle, second_line_toggle, first_length_text,
                                                              second_length_text, first_length_slider,
                                                              second_length_slider})
        control->Enable(enable);
}

void probe_calib_page::show_line_count()
{
    // The count is not tracked by itself, so this has to be called after each change to cal_lines,
    // as the accept and delete handlers do.
    line_count->SetLabel(wxString::Format("Currently have %d lines.", static_cast<int>(cal_lines.size())));
}

namespace {

// Moves a slider to the value's position (and the value text with it) when they differ.
void follow(probe_calib_page::parameter_control& control, int position, const wxString& text)
{
    // After a drag the slider already stands at the position and its handler has set the text, so
    // nothing is touched. A change too small to move the slider is skipped too: 5.04 rounds to 50,
    // the same as 5.0. Setting the slider from code raises no scroll event, so the value is not
    // written back.
    if (control.slider->GetValue() == position)
        return;
    control.value->SetLabel(text);
    control.slider->SetValue(position);
}

} // namespace

wxString marked_line_text(const scale_point_pos_t& ends)
{
    // Absolute differences make the direction of marking irrelevant: from (110, 15) to (10, 20)
    // gives 100 pixels across and 5 down.
    return wxString::Format("Marked line: %.0f pixels across, %.0f down.", std::fabs(ends.x2 - ends.x1),
                            std::fabs(ends.y2 - ends.y1));
}

void probe_calib_page::refresh(MainFrame& frame)
{
    // A change in any of these three can mean another image source, so whether it reports a scale
    // is asked again.
    if (res->buf_rf->has_changed() || res->vid_card_list->has_changed() || res->vid_card->has_changed()) {
        double x = 0.0, y = 0.0;
        const auto& image_scale = installed_calibration_page_hooks().image_scale;
        if (image_scale && image_scale(x, y)) {
            enable_scale_controls(false);
            // The source's scales are stored only while there is no calibration date and
            // buf_frames is 0, so that they do not replace scales that a calibration or existing
            // frames rely on. Zero or negative scales are not stored.
            if (res->cal_date->read().empty() && res->buf_frames->read() == 0 && x > 0.0 && y > 0.0) {
                res->xscale->write(x);
                res->yscale->write(y);
            }
        } else {
            // No scale from the source, so the user has to mark the two lines.
            enable_scale_controls(true);
        }
    }
    if (res->cal_date->has_changed())
        status_text->SetLabel(probe_calibration_status(res->cal_date->read()));
    if (res->calib_line_avail->has_changed())
        line_button->SetLabel(res->calib_line_avail->read() ? "  Accept line for calibration  "
                                                            : "         No valid line           ");

    // No test for a change is needed, as follow compares positions itself. This is also how the
    // defaults reach the sliders.
    follow(sigma, tenths(res->cal_sigma->read()), wxString::Format(" %4.1lf  ", res->cal_sigma->read()));
    follow(stripes, static_cast<int>(res->cal_stripes->read()),
           wxString::Format(" %li  ", static_cast<long>(res->cal_stripes->read())));
    follow(gradient, tenths(res->cal_mingrad->read()), wxString::Format(" %4.1lf  ", res->cal_mingrad->read()));
    follow(linearity, static_cast<int>(res->cal_pixthresh->read()),
           wxString::Format(" %li  ", static_cast<long>(res->cal_pixthresh->read())));
    follow(ratio, hundredths(res->cal_accept_ratio->read()), wxString::Format(" %4.2lf  ", res->cal_accept_ratio->read()));
    // Label and state change together here; after a press they already agree, and the handler has
    // set the label.
    if (res->cal_invert->read() != invert_toggle->GetValue()) {
        invert_toggle->SetValue(res->cal_invert->read());
        invert_toggle->SetLabel(res->cal_invert->read() ? " Configure for normal image" : " Configure for upside down image ");
    }

    // Each field is rewritten only when its own resource changed, so an unrelated change does not
    // wipe out an entry still being typed.
    if (res->cal_temperature->has_changed())
        show_in_field(temperature_field, wxString::Format("%f", res->cal_temperature->read()));
    if (res->cal_depth->has_changed())
        show_in_field(depth_field, wxString::Format("%.2lf", res->cal_depth->read()));
    if (res->temp_calib->has_changed())
        show_in_field(offset_field, wxString::Format("%li", static_cast<long>(res->temp_calib->read())));
    if (res->cal_probe->has_changed())
        show_in_field(probe_field, res->cal_probe->read());

    if (res->cal_message_1->has_changed())
        message_1->SetLabel(res->cal_message_1->read());
    if (res->cal_message_2->has_changed())
        message_2->SetLabel(res->cal_message_2->read());
    if (res->cal_message_3->has_changed())
        message_3->SetLabel(res->cal_message_3->read());
    // The line's extent in pixels is what its length in mm is worked out from.
    if (res->calib_scale_points->has_changed() && res->calib_defining_scaleline->read())
        message_2->SetLabel(marked_line_text(res->calib_scale_points->read()));

    // Undoes the disabling in OnCalDefineROI, but only on the pass in which the region definition
    // ends.
    if (res->calib_defining_roi->has_changed() && !res->calib_defining_roi->read())
        for (wxWindow* control : std::initializer_list<wxWindow*>{temporal_toggle, first_line_toggle, second_line_toggle})
            control->Enable();

    if (res->calib_defining_roi->has_changed() || res->calib_defining_scaleline->has_changed()) {
        // The marking cursor holds while either a region or a scale line is being defined; once
        // both are over, the cursor goes back to that of the current tool.
        int slot = cursor_mark;
        if (!res->calib_defining_roi->read() && !res->calib_defining_scaleline->read()) {
            const int tool = static_cast<int>(res->tool->read());
            // A tool number outside the table gives -1, just like Select, and the cursor then
            // stays as it is. Tool 0 gives the drag cursor, tool 2 the marking one.
            slot = tool >= 0 && tool < static_cast<int>(std::size(review_cursor_of_tool)) ? review_cursor_of_tool[tool] : -1;
        }
        // The slot must be checked before it is cast to an unsigned index, since -1 would become a
        // huge one. The review window may also be absent.
        if (slot >= 0 && frame.review_window)
            frame.review_window->SetCursor(frame.tool_cursors[static_cast<std::size_t>(slot)]);
    }
}
