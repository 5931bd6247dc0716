// The Probe calib page's two scale-line toggles: while one is pressed, review-view clicks mark
// the ends of a line of known length; releasing it keeps the marked ends.
#include "app/control_ids.h"
#include "app/main_frame.h"
#include "resources/resource_record.h"

#include <wx/tglbtn.h>

#include <array>
#include <initializer_list>

namespace {

void enable_controls(wxWindow* frame, std::initializer_list<int> ids, bool enable)
{
    // An id without a window under the frame is skipped.
    for (int id : ids)
        if (wxWindow* control = frame->FindWindow(id))
            control->Enable(enable);
}

void label_toggle(wxWindow* frame, int id, const wxString& label)
{
    if (wxWindow* toggle = frame->FindWindow(id))
        toggle->SetLabel(label);
}

struct scale_line_toggle {
    int id;
    int other;
    // Four consecutive elements belong to each line, so the first line fills 0 to 3 and the second
    // 4 to 7 of the same array.
    std::size_t first_end;  // index of the line's first coordinate in the stored ends
    const char* released_label;
};

constexpr scale_line_toggle first_line{ID_MARK_FIRST_LINE, ID_MARK_SECOND_LINE, 0, "   Mark ends of first line   "};
constexpr scale_line_toggle second_line{ID_MARK_SECOND_LINE, ID_MARK_FIRST_LINE, 4, "   Mark ends of second line   "};

// Handles both edges of a toggle: pressing opens the marking mode, releasing copies the marked
// ends into this line's half of ends and closes it.
void mark_scale_line(wxWindow* frame, std::array<double, 8>& ends, const scale_line_toggle& toggle, bool pressed)
{
    // Both lines are marked through the same calib_scale_points record and the same defining flag,
    // so the other toggle stays disabled until this one is released.
    enable_controls(frame, {toggle.other, ID_CAL_DEFINE_ROI, ID_CAL_TEMPORAL_TOGGLE}, !pressed);
    if (!pressed) {
        const scale_point_pos_t marked = res->calib_scale_points->read();
        ends[toggle.first_end] = marked.x1;
        ends[toggle.first_end + 1] = marked.y1;
        ends[toggle.first_end + 2] = marked.x2;
        ends[toggle.first_end + 3] = marked.y2;
        // The flag and the first message are stored without change procedures; the plain write of
        // the second message comes last, when both are already in place.
        res->calib_defining_scaleline->write_no_changeprocs(false);
        res->cal_message_1->write_no_changeprocs(wxString(' ', 34));
        res->cal_message_2->write(wxString(' ', 34));
        label_toggle(frame, toggle.id, toggle.released_label);
        return;
    }
    res->calib_defining_scaleline->write_no_changeprocs(true);
    res->cal_message_1->write_no_changeprocs("Left button sets one end of line.");
    res->cal_message_2->write("Right button sets other end.");
    label_toggle(frame, toggle.id, " Finished locating ends of line");
}

} // namespace

void MainFrame::OnMarkFirstLine(wxCommandEvent& event)
{
    // The event's integer is nonzero when the toggle has gone down.
    mark_scale_line(this, scale_line_ends, first_line, event.GetInt() != 0);
}

void MainFrame::OnMarkSecondLine(wxCommandEvent& event)
{
    mark_scale_line(this, scale_line_ends, second_line, event.GetInt() != 0);
}
