// The main window's handlers of the sliders the Strain page shares with the RF display and
// strain settings dialogs (one control id, one handler), and of the RF display dialog's
// steering-angle check boxes.
#include "app/control_ids.h"
#include "app/main_frame.h"
#include "config/config_controls.h"
#include "config/config_dialog_frame.h"
#include "config/config_dialogs.h"
#include "config/rf_strain_rules.h"
#include "resources/resource_record.h"
#include "strain/steered_compounding.h"

#include <wx/event.h>

#include <cmath>
#include <optional>

void MainFrame::OnStrainFilterRange(wxScrollEvent& event)
{
    const int n = event.GetPosition() / 2;
    if (const std::optional<regularisation_set> set = regularisation_for(res->strain_postfilter_algorithm->read(), n))
        write_regularisation_set(*set);
    res->strain_filter_range->write_no_changeprocs(n);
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
    // The dialog's slider follows a move of the Strain page's twin.
    if (config_controls* c = current_config_controls(); c && c->bscan_opacity)
        set_slider_value(c->bscan_opacity, event.GetPosition());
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
