// The main window's handlers of the sliders the Strain page shares with the RF display and
// strain settings dialogs (one control id, one handler), and of the RF display dialog's
// steering-angle check boxes.
#include "app/control_ids.h"
#include "app/main_frame.h"
#include "resources/resource_record.h"
#include "strain/steered_compounding.h"

#include <wx/event.h>

#include <cmath>

void MainFrame::OnStrainFilterRange(wxScrollEvent& event)
{
    const long n = event.GetPosition() / 2;
    if (res->strain_postfilter_algorithm->read() == 4) {
        // Regularisation: the range sets the continuity along all three axes.
        res->strain_reg_cont->write(2 * n);
        res->strain_reg_type->write(2);
        res->strain_reg_smooth->write(0);
        for (bool_res_t* cont : {res->strain_reg_cont_ax, res->strain_reg_cont_lat, res->strain_reg_cont_el})
            cont->write(true);
        for (bool_res_t* smooth : {res->strain_reg_smooth_ax, res->strain_reg_smooth_lat, res->strain_reg_smooth_el})
            smooth->write(false);
    }
    if (res->rf_display->read() <= 3)
        res->strain_filter_range->write(n);
    base_res_t::make_pending_writes_happen();
}

void MainFrame::OnStrainPersistence(wxScrollEvent& event)
{
    res->strain_persistence->write(event.GetPosition());
    base_res_t::make_pending_writes_happen();
}

void MainFrame::OnStrainNormRange(wxScrollEvent& event)
{
    res->strain_norm_range->write(event.GetPosition() / 100.0);
    base_res_t::make_pending_writes_happen();
}

void MainFrame::OnStrainNoise(wxScrollEvent& event)
{
    res->strain_noise->write(event.GetPosition());
    base_res_t::make_pending_writes_happen();
}

void MainFrame::OnBscanOpacity(wxScrollEvent& event)
{
    res->bscan_opacity->write(event.GetPosition() / 100.0);
    base_res_t::make_pending_writes_happen();
}

void MainFrame::OnRFDynamicRange(wxScrollEvent& event)
{
    res->rf_log_mult->write(event.GetPosition());
    base_res_t::make_pending_writes_happen();
}

void MainFrame::OnRFGamma(wxScrollEvent& event)
{
    res->rf_log_gamma->write(std::pow(10.0, (event.GetPosition() - 50) / 50.0));
    base_res_t::make_pending_writes_happen();
}

void MainFrame::OnRFSteeringAngle(wxCommandEvent& event)
{
    // The table's id range reaches one past the dialog's boxes: that id is no steering angle.
    const int angle = event.GetId() - ID_RF_STEERING_ANGLE_FIRST;
    if (angle < 0 || angle >= rf_steering_angle_boxes)
        return;
    rf_utility::set_angle_included(angle, event.IsChecked());
    res->rf_redraw->write();
    base_res_t::make_pending_writes_happen();
}
