// The main window's handlers of the Isocentre page: the five grab buttons, Clear and
// Calibrate, and the page's change procedure.
#include "app/control_ids.h"
#include "app/main_frame.h"
#include "calibration/isocentre_page.h"
#include "resources/resource_record.h"

#include <array>

void MainFrame::CreateIsocentreTaskPage(wxNotebook* notebook)
{
    // One listener serves all three resources, and it is attached only once the page exists.
    auto* listener = frame_listeners.adopt(new pmf_functor<MainFrame>(this, &MainFrame::IsocentreChanged));
    isocentre_calib = new isocentre_task_page(notebook, *this);
    for (base_res_t* resource : std::array<base_res_t*, 3>{res->isocentre_cal_date, res->pointer_source,
                                                            res->pointer_cal_date})
        resource->add_proc(listener);
}

void MainFrame::IsocentreChanged()
{
    // Also runs for pointer readings, since the page attaches its own functor for this method
    // while a grab waits; refresh works out which resource changed.
    if (isocentre_calib)
        isocentre_calib->refresh();
}

void MainFrame::OnIsocentreGrab(wxCommandEvent& event)
{
    // Button ids follow direction order, so the difference is the direction; grab rejects values
    // outside 0 to 4.
    isocentre_calib->grab(event.GetId() - ID_ISOCENTRE_GRAB_FIRST);
}

void MainFrame::OnIsocentreClear(wxCommandEvent&)
{
    isocentre_calib->clear();
}

void MainFrame::OnIsocentreCalibrate(wxCommandEvent&)
{
    isocentre_calib->calibrate();
}
