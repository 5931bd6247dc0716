// The Spine page's builder, change procedure and handlers: toggles select a missing spine
// landmark for the Mark tool or show an existing one, a row's Delete removes its landmarks, and
// the spine reslice gives the three reference landmarks.
#include "app/control_ids.h"
#include "app/main_frame.h"
#include "reslice/reslice_info.h"
#include "resources/resource_record.h"
#include "segmentation/landmarks.h"
#include "segmentation/spine_task_page.h"

#include <wx/msgdlg.h>
#include <wx/tglbtn.h>

#include <array>
#include <cmath>

namespace {

constexpr int mark_tool = 3;

using point = std::array<double, 3>;

landmarks& landmark_list()
{
    return *res->landmarks->current_value();
}


// Vertebra -1 stands for the reference row in the landmark list.
bool any_reference_landmark()
{
    landmarks::position_t found;
    for (int part = 0; part < spine_columns; ++part)
        if (landmark_list().find_spine_landmark(part, -1, found))
            return true;
    return false;
}

bool replacing_references_accepted(wxWindow* parent)
{
    wxMessageDialog question(parent,
                             "You have already defined some reference landmarks.\n"
                             "Using the reslice as a reference will delete these.\n"
                             "Do you want to continue?",
                             "Create reference from reslice", wxYES_NO | wxICON_QUESTION);
    return question.ShowModal() == wxID_YES;
}

point operator+(const point& a, const point& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
point operator-(const point& a, const point& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
point operator*(double s, const point& a) { return {s * a[0], s * a[1], s * a[2]}; }

point cross(const point& a, const point& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// A zero vector comes back unchanged, which avoids dividing by zero.
point normalised(const point& a)
{
    const double length = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
    return length == 0.0 ? a : (1.0 / length) * a;
}

} // namespace

void MainFrame::CreateSpineTaskPage(wxNotebook* notebook)
{
    auto* page = new spine_task_page(notebook, *this);
    // One procedure listens to the plane resources and to the landmarks; data_changed() then asks
    // the resources which of them changed.
    auto* procedure = page_listeners.adopt(new pmf_functor<spine_task_page>(page, &spine_task_page::data_changed));
    for (base_res_t* resource : spine_plane_resources())
        resource->add_proc(procedure);
    res->landmark->add_proc(procedure);
}

void MainFrame::OnSpineLandmarkToggle(wxCommandEvent& event)
{
    spine_task_page* page = spine_task_page::of(*this);
    const int index = event.GetId() - ID_SPINE_LANDMARK_TOGGLE_FIRST;
    // Ids run row by row with three toggles each, and row 0 is the reference row. Index 7 is part
    // 7 % 3 = 1 and vertebra 7 / 3 - 1 = 1; indices 0 to 2 give vertebra -1.
    const int part = index % spine_columns;
    const int vertebra = index / spine_columns - 1;
    // Releasing a toggle ends the pick, so the views no longer wait for a landmark.
    if (!page || !event.IsChecked()) {
        select_spine_landmark(-1, -1);
        return;
    }
    landmarks::position_t found;
    if (landmark_list().find_spine_landmark(part, vertebra, found)) {
        // The landmark exists, so there is nothing to mark: the pressed toggle is released with
        // the others and the views move to the landmark instead.
        page->release_toggles();
        const point location = found->position;
        select_spine_landmark(-1, -1);
        FindLocation(location.data());
        return;
    }
    page->release_toggles(index);
    select_tool(mark_tool);
    select_spine_landmark(part, vertebra);
}

void MainFrame::OnSpineDeleteRow(wxCommandEvent& event)
{
    // The first Delete button gives -1, the reference row.
    const int vertebra = event.GetId() - ID_SPINE_DELETE_ROW_FIRST - 1;
    landmarks& list = landmark_list();
    bool erased = false;
    for (int part = 0; part < spine_columns; ++part) {
        // Looked up anew for each part, so that no position is used after its entry was erased.
        landmarks::position_t found;
        if (list.find_spine_landmark(part, vertebra, found)) {
            list.entries.erase(found);
            erased = true;
        }
    }
    // Written once after the loop, so that deleting a row of three landmarks is reported as one
    // change, and an empty row as none.
    if (erased)
        res->landmark->write();
}

void MainFrame::OnSpineUseReslice(wxCommandEvent&)
{
    const reslice_info& plane = spine_reslice_plane();
    if (!plane.owner)
        return;
    // Asked before anything is altered; answering no leaves the landmarks as they were.
    if (any_reference_landmark() && !replacing_references_accepted(this))
        return;
    const point& centre = plane.centre;
    const point& normal = plane.normal;
    // Perpendicular to both the up direction and the normal. Normalising keeps the distance of the
    // up point from the centre out of the result.
    const point right = cross(normalised(plane.up_point - centre), normal);
    const double half_width = static_cast<double>(plane.width / 2) * res->xscale->read();
    landmarks& list = landmark_list();
    // Parts 0 and 2 lie at one side edge of the plane, 5 units before and behind it along the
    // normal, and part 1 at the opposite edge within it. With the centre at the origin, right (1,
    // 0, 0), normal (0, 0, 1) and half width 10 they are (10, 0, -5), (-10, 0, 0) and (10, 0, 5).
    list.set_spine_landmark(centre + half_width * right - 5.0 * normal, 0, -1);
    list.set_spine_landmark(centre - half_width * right, 1, -1);
    list.set_spine_landmark(centre + half_width * right + 5.0 * normal, 2, -1);
    res->landmark->write();
}
