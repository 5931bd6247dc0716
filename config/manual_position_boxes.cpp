// The manual positions and scales of the position source dialog: for data recorded without a
// sensor, a translation and a rotation spread over the frames become synthetic poses, and the
// pixel scales are set by hand. Tracked positions are never overwritten.
#include "app/control_ids.h"
#include "app/main_frame.h"
#include "config/config_controls.h"
#include "config/config_dialog_frame.h"
#include "config/config_dialogs.h"
#include "config/config_rules.h"
#include "config/manual_positions.h"
#include "resources/dynabuf.h"
#include "resources/resource_record.h"

#include <wx/choice.h>
#include <wx/log.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <memory>

namespace {

// Limits the position first shown when the dialog is built. The slider itself spans the wider
// size_range, and later refreshes use that one.
constexpr slider_range size_range_at_construction{10, 300};
constexpr slider_range size_range{5, 1000};

// Alternates from build to build, so every build changes the calibration and its watchers run.
double next_ztrans = 1e-10;

// The extent is in pixels and the scale in centimetres per pixel; the result is a slider position
// in whole millimetres.
int size_position(long_res_t* extent, double_res_t* scale, slider_range range)
{
    return manual_size_position(extent->read(), scale->read(), range);
}

void write_frame_poses(const std::vector<pose_t>& poses)
{
    // A reference to the buffer's own vector, so the size test and the indexing below follow what
    // push_position adds.
    std::vector<pose_handle>& held = frame_buffer->positions;
    for (std::size_t i = 0; i < poses.size(); ++i) {
        if (i >= held.size())
            frame_buffer->push_position(make_pose_handle(std::make_unique<pose_t>()));
        else if (held[i].is_null())
            held[i] = make_pose_handle(std::make_unique<pose_t>());
        // In place: every holder of the frame's pose record sees the new pose.
        *held[i].pose() = poses[i];
    }
}

// Spreads a length in millimetres over the pixels of one axis. The other axis keeps its scale, so
// width and height can be set apart.
void write_manual_scale(double_res_t* scale, long_res_t* extent, int millimetres)
{
    const long pixels = extent->read();
    // Stops before the division below when there are no pixels.
    if (pixels < 1) {
        wxLogWarning("No image to scale: the manual image size needs frames.");
        return;
    }
    // The factor 0.1 turns millimetres into centimetres: 100 mm over 500 pixels gives 0.02 cm per
    // pixel. The quiet write leaves it to the write of pos_manual to run the change procedures,
    // once the scale is in place.
    scale->write_no_changeprocs(millimetres * 0.1 / static_cast<double>(pixels));
    res->pos_manual->write(true);
}

wxSlider* add_slider_row(wxWindow* dialog, wxFlexGridSizer* grid, MainFrame& frame, const char* label, int id, int value,
                         slider_range range, int width)
{
    grid->Add(new wxStaticText(dialog, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL);
    wxSlider* slider = make_config_slider(dialog, id, value, range.min, range.max, frame_dialog_units(frame, width, -1), true);
    grid->Add(slider);
    return slider;
}

// Used both at building and in refreshes; an axis number outside the list clears the selection.
void select_axis(wxChoice* choice, long value)
{
    choice->SetSelection(value >= 0 && value < static_cast<long>(choice->GetCount()) ? static_cast<int>(value) : wxNOT_FOUND);
}

// The array's length is part of the parameter's type, so a list of other than four axes does not
// compile and the literal 4 below stays right.
wxChoice* add_axis_row(wxWindow* dialog, wxFlexGridSizer* grid, MainFrame& frame, const char* label, int id,
                       const wxString (&axes)[4], long value)
{
    grid->Add(new wxStaticText(dialog, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL);
    auto* choice = new wxChoice(dialog, id, wxDefaultPosition, frame_dialog_units(frame, 60, -1), 4, axes);
    select_axis(choice, value);
    grid->Add(choice);
    return choice;
}

// Two conditions apply: the positions must be open to manual editing, and an amount also needs an
// axis. With "none", axis 0, the span is disabled for translation, and the angle and offset for
// rotation.
void enable_manual_controls(config_controls& c)
{
    const bool editable =
        manual_positions_editable(res->buf_frames->read(), res->pos_manual->read(), res->pos_rec->read());
    for (wxWindow* control : std::initializer_list<wxWindow*>{c.manual_translate, c.manual_rotate, c.manual_width,
                                                               c.manual_height, c.manual_in_frame, c.manual_out_of_frame})
        control->Enable(editable);
    c.manual_span->Enable(editable && res->pos_manual_tran->read() > 0);
    c.manual_angle->Enable(editable && res->pos_manual_rot->read() > 0);
    c.manual_radius->Enable(editable && res->pos_manual_rot->read() > 0);
}

} // namespace

wxSizer* build_manual_position_boxes(MainFrame& frame, wxWindow* dialog, config_controls& c, base_functor* listener)
{
    // The indices are the stored axis numbers and the two lists differ in order: 1 is elevational
    // for a translation but lateral for a rotation.
    const wxString translation_axes[] = {"none", "elevational", "lateral", "axial"};
    const wxString rotation_axes[] = {"none", "lateral", "axial", "elevational"};
    auto* manual = new wxStaticBoxSizer(new wxStaticBox(dialog, wxID_ANY, "Manual:"), wxVERTICAL);
    auto* grid = new wxFlexGridSizer(2, 5, 5);
    c.manual_translate = add_axis_row(dialog, grid, frame, "Translate along:", ID_POS_MANUAL_TRANSLATE,
                                      translation_axes, res->pos_manual_tran->read(listener));
    c.manual_span = add_slider_row(dialog, grid, frame, "By (mm):", ID_POS_MANUAL_SPAN,
                                   clamp_to_int(res->pos_manual_span->read(listener)), {-1000, 1000}, 100);
    c.manual_rotate = add_axis_row(dialog, grid, frame, "Rotate around:", ID_POS_MANUAL_ROTATE,
                                   rotation_axes, res->pos_manual_rot->read(listener));
    c.manual_angle = add_slider_row(dialog, grid, frame, "By (deg):", ID_POS_MANUAL_ANGLE,
                                    clamp_to_int(res->pos_manual_angle->read(listener)), {-360, 360}, 100);
    c.manual_radius = add_slider_row(dialog, grid, frame, "Offset (mm):", ID_POS_MANUAL_RADIUS,
                                     clamp_to_int(res->pos_manual_radius->read(listener)), {-200, 200}, 90);
    // Registers the listener for resources that are read below without it, or only inside helpers,
    // so that a change in any of them still brings a refresh.
    for (base_res_t* resource : std::initializer_list<base_res_t*>{res->buf_width, res->xscale, res->buf_height, res->yscale,
                                                                    res->pos_rec, res->buf_frames, res->pos_manual})
        resource->add_proc(listener);
    c.manual_width = add_slider_row(dialog, grid, frame, "Image width (mm):", ID_POS_MANUAL_WIDTH,
                                    size_position(res->buf_width, res->xscale, size_range_at_construction), size_range, 80);
    c.manual_height = add_slider_row(dialog, grid, frame, "Image height (mm):", ID_POS_MANUAL_HEIGHT,
                                     size_position(res->buf_height, res->yscale, size_range_at_construction), size_range, 80);
    manual->Add(grid, 0, wxALL, 5);

    auto* scales = new wxStaticBoxSizer(new wxStaticBox(dialog, wxID_ANY, "Manual Scales (mm):"), wxHORIZONTAL);
    const wxSize width = frame_dialog_units(frame, 30, -1);
    // Shown in millimetres while the resource holds centimetres: 0.02 becomes "0.2000".
    c.manual_in_frame = make_config_text(frame, dialog, ID_POS_MANUAL_IN_FRAME_SCALE,
                                         wxString::Format("%.4lf", res->xscale->read() * 10), width);
    // Starts at zero because no resource holds this spacing; it is filled later by the user or
    // from the span slider.
    c.manual_out_of_frame = make_config_text(frame, dialog, ID_POS_MANUAL_OUT_OF_FRAME_SCALE, "0.0000", width);
    scales->Add(new wxStaticText(dialog, wxID_ANY, "In-frame:"), 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    scales->Add(c.manual_in_frame, 0, wxALL, 5);
    scales->Add(new wxStaticText(dialog, wxID_ANY, "Out-of-frame:"), 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    scales->Add(c.manual_out_of_frame, 0, wxALL, 5);

    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(manual, 0, wxEXPAND);
    column->Add(scales, 0, wxEXPAND | wxTOP, 5);
    // Must follow the creation of all the controls, as it uses every one of them.
    enable_manual_controls(c);
    return column;
}

// Touches only controls whose resources have changed, so it belongs in a change notification. The
// size sliders depend on two resources each, and either one moves them.
void refresh_manual_positions(config_controls& c)
{
    if (res->pos_manual_tran->has_changed())
        select_axis(c.manual_translate, res->pos_manual_tran->read());
    if (res->pos_manual_rot->has_changed())
        select_axis(c.manual_rotate, res->pos_manual_rot->read());
    if (res->pos_manual_span->has_changed())
        set_slider_value(c.manual_span, res->pos_manual_span->read());
    if (res->pos_manual_angle->has_changed())
        set_slider_value(c.manual_angle, res->pos_manual_angle->read());
    if (res->pos_manual_radius->has_changed())
        set_slider_value(c.manual_radius, res->pos_manual_radius->read());
    if (res->buf_width->has_changed() || res->xscale->has_changed())
        c.manual_width->SetValue(size_position(res->buf_width, res->xscale, size_range));
    if (res->buf_height->has_changed() || res->yscale->has_changed())
        c.manual_height->SetValue(size_position(res->buf_height, res->yscale, size_range));
    // ChangeValue sends no text event, so showing the scale does not come back as an entry by the
    // user.
    if (res->xscale->has_changed())
        c.manual_in_frame->ChangeValue(wxString::Format("%.4lf", res->xscale->read() * 10));
    // Lists every resource that enable_manual_controls reads; a new condition there needs its
    // resource here too.
    if (res->pos_rec->has_changed() || res->buf_frames->has_changed() || res->pos_manual->has_changed() ||
        res->pos_manual_tran->has_changed() || res->pos_manual_rot->has_changed())
        enable_manual_controls(c);
}

// Builds poses from the stored axes and amounts, so callers must write those first. It puts the
// poses and the calibration in place quietly and announces everything with one last write.
void MainFrame::make_manual_positions(double spacing_mm)
{
    // Both axes at "none" withdraw manual positions, but only if the present ones are manual;
    // otherwise pos_rec stays as it is. The manual flag is cleared quietly first, so the
    // procedures run by the second write find both flags false.
    if (res->pos_manual_tran->read() == 0 && res->pos_manual_rot->read() == 0) {
        if (res->pos_manual->read()) {
            res->pos_manual->write_no_changeprocs(false);
            res->pos_rec->write(false);
        }
        return;
    }
    const long frames = res->buf_frames->read();
    if (frames < 1)
        return;
    const manual_motion motion{res->pos_manual_tran->read(), res->pos_manual_span->read(), res->pos_manual_rot->read(),
                               res->pos_manual_angle->read(), res->pos_manual_radius->read()};
    // The width goes in as centimetres: 500 pixels at 0.02 give 10. The slider and axis handlers
    // pass a spacing of 0, having no typed one to offer.
    write_frame_poses(manual_poses(motion, frames, static_cast<double>(res->buf_width->read()) * res->xscale->read(), spacing_mm));
    // Manual poses go with a calibration of zeros, except for the tiny ztrans written next.
    for (double_res_t* zeroed : {res->xtrans, res->ytrans, res->azimuth, res->elevation, res->roll})
        zeroed->write_no_changeprocs(0.0);
    res->ztrans->write_no_changeprocs(next_ztrans);
    next_ztrans = -next_ztrans;
    res->pos_rec->write_no_changeprocs(true);
    // Comes last, so that the change procedures see the finished poses, calibration and pos_rec.
    res->pos_manual->write(true);
}

// Stores the axis before the poses are made, since make_manual_positions reads it back; the other
// handlers for axes and amounts keep the same order.
void MainFrame::OnPosManualTranslate(wxCommandEvent& event)
{
    res->pos_manual_tran->write(event.GetSelection());
    make_manual_positions(0);
}

void MainFrame::OnPosManualSpan(wxScrollEvent& event)
{
    res->pos_manual_span->write(event.GetPosition());
    // The out-of-frame text follows the span only for a purely elevational translation, axis 1
    // with no rotation. When no text can be formed, the box keeps what it has.
    if (res->pos_manual_tran->read() == 1 && res->pos_manual_rot->read() == 0)
        if (const std::optional<wxString> text = out_of_frame_text(res->pos_manual_span->read(), res->buf_frames->read()))
            current_config_controls()->manual_out_of_frame->ChangeValue(*text);
    make_manual_positions(0);
}

void MainFrame::OnPosManualRotate(wxCommandEvent& event)
{
    res->pos_manual_rot->write(event.GetSelection());
    make_manual_positions(0);
}

void MainFrame::OnPosManualAngle(wxScrollEvent& event)
{
    res->pos_manual_angle->write(event.GetPosition());
    make_manual_positions(0);
}

void MainFrame::OnPosManualRadius(wxScrollEvent& event)
{
    res->pos_manual_radius->write(event.GetPosition());
    make_manual_positions(0);
}

// The slider's position is the image's width in millimetres, and the height handler works the same
// way on the other axis.
void MainFrame::OnPosManualWidth(wxScrollEvent& event) { write_manual_scale(res->xscale, res->buf_width, event.GetPosition()); }
void MainFrame::OnPosManualHeight(wxScrollEvent& event) { write_manual_scale(res->yscale, res->buf_height, event.GetPosition()); }

void MainFrame::OnPosManualInFrameScale(wxCommandEvent& event)
{
    const std::optional<double> scale = in_frame_scale_cm(event.GetString());
    if (!scale) {
        wxLogWarning("In-frame scale: \"%s\" is not a number other than 0; the scales stay as they are.", event.GetString());
        return;
    }
    // One typed value sets both axes, making the pixels square, and neither write runs change
    // procedures. The write of pos_manual announces them together, so no watcher sees one new
    // scale beside an old one.
    res->xscale->write_no_changeprocs(*scale);
    res->yscale->write_no_changeprocs(*scale);
    res->pos_manual->write(true);
}

void MainFrame::OnPosManualOutOfFrameScale(wxCommandEvent& event)
{
    const std::optional<double> spacing = parse_level(event.GetString());
    if (!spacing) {
        wxLogWarning("Out-of-frame scale: \"%s\" is not a number; the positions stay as they are.", event.GetString());
        return;
    }
    const long frames = res->buf_frames->read();
    if (frames < 1) {
        wxLogWarning("Out-of-frame scale: there are no frames to place.");
        return;
    }
    // A typed spacing implies an elevational translation without rotation, so the axes are set to
    // match and the three writes precede the call that reads them.
    res->pos_manual_tran->write(1);
    // The span counts the gaps between frames, one fewer than the frames: 101 frames at 0.25 mm
    // cover 25 mm.
    res->pos_manual_span->write(truncate_to_int(static_cast<double>(frames - 1) * *spacing + 0.5));
    res->pos_manual_rot->write(0);
    // Passes the typed spacing itself because the stored span is in whole millimetres: 11 frames
    // at 0.33 mm cover 3.3 mm but are stored as 3.
    make_manual_positions(*spacing);
}
