#pragma once
// The Pointer task page: the pointer's tip calibration by pivoting it about one point, and
// fiducial landmarks grabbed at the tip, the latest of which can be renamed or deleted. The
// page holds its controls and the calibration or grab in progress; the main frame's handlers
// and its activity on the pointer readings act on it.
#include "calibration/pointer_tip.h"
#include "resources/base_functor.h"
#include "resources/pose_handle.h"

#include "app/side_pane_page.h"

#include <memory>
#include <vector>

class MainFrame;
class wxButton;
class wxNotebook;
class wxStaticText;
class wxTextCtrl;

class pointer_task_page final : public side_pane_page {
public:
    static constexpr int idle = -1;
    static constexpr int grab_pending = -2;

    pointer_task_page(wxNotebook* notebook, MainFrame& frame);
    ~pointer_task_page() override;

    // The page's change procedure, on what changed in the current pass.
    void refresh();

    // The activity on the pointer readings, attached while a calibration or a grab needs them.
    void attach_activity();
    void detach_activity();
    // Ends a calibration or grab in progress without storing anything.
    void cancel();
    // Starts collecting readings for a tip calibration.
    void start_calibration();
    // Stops collecting and stores the latest fit when it was accepted.
    void stop_calibration();
    // One pointer reading while collecting: kept when usable, and refitted from the fourth on.
    void add_reading(const pos_stat_t& reading);
    // The reading a grab waited for: a fiducial at the tip, or a note that there was none.
    void grab_fiducial(const pos_stat_t* reading);
    // Shows the latest grabbed fiducial's place, or that there is none.
    void show_latest_fiducial();

    // -1 idle, -2 a grab waits for the next reading, 0 or more collecting (the latest fit's status).
    int pointer_state = idle;
    point3 pointer_tip;  // cm: the latest converged fit, Tavelin offset included
    pointer_tip_fit latest_fit;
    wxString latest_fiducial_name;
    // The collected readings and their transforms, built once per reading.
    std::vector<pose_handle> pointer_poses;
    std::vector<mtx> pointer_transforms;

    wxStaticText* pointer_date_text = nullptr;
    wxStaticText* tavelin_date_text = nullptr;
    wxStaticText* sensor_text = nullptr;
    wxStaticText* tip_text = nullptr;
    wxButton* calibrate_button = nullptr;
    wxStaticText* status_text = nullptr;
    wxButton* grab_button = nullptr;
    wxTextCtrl* name_field = nullptr;
    wxStaticText* location_text_control = nullptr;

private:
    void enable_grab_buttons(bool enable);

    MainFrame& frame_;
    std::unique_ptr<pmf_functor<MainFrame>> activity_;
    bool activity_attached_ = false;
};

// The grab buttons are usable: a pointer is present, calibrated where it must be (a Polaris
// or the Tavelin pointer), and recording is not disabled.
bool pointer_grab_allowed();

// "Pointer calibrated on <date>" and the like for the three dated calibrations of the pointer pages.
wxString pointer_calibration_status(const wxString& date);
wxString tavelin_calibration_status(const wxString& date);
