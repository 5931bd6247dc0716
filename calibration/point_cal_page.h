#pragma once
// The Cal with pointer task page: the bath temperature, the points accepted from the point
// detector with the solve from the third on, and the probe's details and the acceptance. The
// page holds its controls and the calibration in progress; the main frame's handlers act on it.
#include "calibration/calib_point.h"
#include "calibration/point_solve.h"

#include "app/side_pane_page.h"

#include <memory>
#include <vector>

class MainFrame;
class wxButton;
class wxNotebook;
class wxStaticText;
class wxTextCtrl;

class point_cal_page final : public side_pane_page {
public:
    point_cal_page(wxNotebook* notebook, MainFrame& frame);

    // The page's change procedure, on what changed in the current pass.
    void refresh();
    void show_point_count();
    // Solves from three points on; with fewer, clears the result line and offers nothing.
    void solve_step();

    // The calibration in progress.
    std::vector<calib_point> pointcal_points;
    std::unique_ptr<point_solve> pointcal_solution;
    bool pointcal_solved = false;
    bool pointcal_probe_entered = false;
    bool pointcal_depth_entered = false;

    wxStaticText* status_text = nullptr;
    wxStaticText* message_1 = nullptr;
    wxStaticText* message_2 = nullptr;
    wxStaticText* message_3 = nullptr;
    wxTextCtrl* temperature_field = nullptr;
    wxStaticText* point_count = nullptr;
    wxButton* point_button = nullptr;
    wxButton* region_button = nullptr;
    wxTextCtrl* probe_field = nullptr;
    wxTextCtrl* depth_field = nullptr;
    wxButton* accept_button = nullptr;
};
