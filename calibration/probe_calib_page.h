#pragma once
// The Probe calib task page: temporal calibration, the bath temperature, the image scale from
// two marked lines, the accepted line images and the solve, the probe's details and the
// acceptance, and the line detector's parameters. The page holds its controls and the state of
// the calibration in progress; the main frame's handlers act on it.
#include "calibration/calib_internals.h"
#include "calibration/plane_solve.h"
#include "resources/resource_value_types.h"

#include "app/side_pane_page.h"

#include <functional>
#include <memory>
#include <vector>

class MainFrame;
class wxButton;
class wxNotebook;
class wxSlider;
class wxStaticText;
class wxTextCtrl;
class wxToggleButton;

// What the page asks of the rest of the program; installed at start-up.
struct calibration_page_hooks {
    // Centimetres per pixel of the selected image source; false when it reports none.
    std::function<bool(double& x, double& y)> image_scale;
};
calibration_page_hooks& installed_calibration_page_hooks();

class probe_calib_page final : public side_pane_page {
public:
    probe_calib_page(wxNotebook* notebook, MainFrame& frame);

    // A detection parameter: its value text and slider, and how the slider reads the value.
    struct parameter_control {
        wxStaticText* value = nullptr;
        wxSlider* slider = nullptr;
    };

    // The page's change procedure, on what changed in the current pass.
    void refresh(MainFrame& frame);
    void enable_scale_controls(bool enable);
    void show_line_count();

    // The calibration in progress.
    std::vector<calib_line_status> cal_lines;
    std::unique_ptr<plane_solve> cal_solution;
    bool cal_solved = false;
    bool cal_probe_entered = false;
    bool cal_depth_entered = false;

    wxStaticText* status_text = nullptr;
    wxStaticText* message_1 = nullptr;
    wxStaticText* message_2 = nullptr;
    wxStaticText* message_3 = nullptr;
    wxStaticText* line_count = nullptr;
    wxToggleButton* temporal_toggle = nullptr;
    wxTextCtrl* offset_field = nullptr;
    wxTextCtrl* temperature_field = nullptr;
    wxToggleButton* first_line_toggle = nullptr;
    wxToggleButton* second_line_toggle = nullptr;
    wxStaticText* first_length_text = nullptr;
    wxStaticText* second_length_text = nullptr;
    wxSlider* first_length_slider = nullptr;
    wxSlider* second_length_slider = nullptr;
    wxButton* line_button = nullptr;
    wxButton* accept_button = nullptr;
    wxTextCtrl* probe_field = nullptr;
    wxTextCtrl* depth_field = nullptr;
    parameter_control sigma, stripes, gradient, linearity, ratio;
    wxToggleButton* invert_toggle = nullptr;
};

// The status line: the calibration date, or that there is none.
wxString probe_calibration_status(const wxString& date);
// The extent of a scale line being marked, as the page shows it.
wxString marked_line_text(const scale_point_pos_t& ends);
