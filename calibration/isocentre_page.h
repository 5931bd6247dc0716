#pragma once
// The Isocentre task page: five grab buttons, one per axis direction, each taking the next
// Polaris pointer reading as that direction's point, the clearing of those points, and the fit
// of the isocentre frame from at least four of them. The page holds its controls and the grab
// in progress; the main frame's handlers and change procedure act on it.
#include "calibration/isocentre_fit.h"
#include "positions/pos_stat.h"
#include "resources/base_functor.h"

#include "app/side_pane_page.h"

#include <array>
#include <memory>

class MainFrame;
class wxBitmapButton;
class wxButton;
class wxNotebook;
class wxStaticText;

class isocentre_task_page final : public side_pane_page {
public:
    static constexpr int no_grab = -1;

    isocentre_task_page(wxNotebook* notebook, MainFrame& frame);
    ~isocentre_task_page() override;

    // The page's change procedure: on its resources, and on a reading while a grab waits.
    void refresh();
    // Waits for the next pointer reading as the point of `direction`.
    void grab(int direction);
    // Removes the five direction points; the fitted isocentre and its pose stay.
    void clear();
    // Fits the frame from the direction points and stores it.
    void calibrate();

    int isocentre_grab = no_grab;

    std::array<wxBitmapButton*, isocentre_directions> grab_buttons{};
    wxStaticText* date_text = nullptr;
    wxStaticText* sensor_text = nullptr;
    wxStaticText* location = nullptr;
    wxButton* calibrate_button = nullptr;
    wxStaticText* result = nullptr;

private:
    void complete_grab(const pos_stat_t* reading);
    void cancel_grab();
    void show_grab_buttons();

    MainFrame& frame_;
    std::unique_ptr<pmf_functor<MainFrame>> reading_proc_;
    bool reading_proc_attached_ = false;
};

// The name of a direction's point: "Fiducial Isocentre %i".
wxString isocentre_point_name(int direction);
// The direction points that exist as landmarks.
isocentre_points grabbed_isocentre_points();
// The grab buttons work with a calibrated Polaris pointer only.
bool isocentre_grab_allowed();
wxString isocentre_calibration_status(const wxString& date);
