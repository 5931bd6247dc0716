// The RF display dialog as a new user meets it: a steered phantom RF recording opened from the
// File menu, then the dialog shown from the Configure menu offers the probe's filters with
// compounding and exactly the recorded steering angles, and its scale sets the pixel size of
// the data once they carry no calibration.
#include "tests/app/program_window_test.h"

#include "config/config_controls.h"
#include "resources/resource_record.h"
#include "strain/steered_compounding.h"

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/slider.h>

namespace {

class rf_display_in_program : public program_window_test {
protected:
    rf_display_in_program() : program_window_test("qv-rf-display-", true) {}
    ~rf_display_in_program() override
    {
        for (int k = 0; k < 15; ++k)
            rf_utility::set_angle_included(k, true);
    }
};

TEST_F(rf_display_in_program, a_steered_recording_offers_its_filters_and_angles)
{
    open_phantom("--rf-probe steered", 1);
    ASSERT_TRUE(res->buf_rf->read());
    wxCommandEvent menu(wxEVT_MENU, ID_CONFIG_RF_DISPLAY);
    frame->ProcessWindowEvent(menu);
    wxDialog* dialog = frame->config_dialogs[static_cast<int>(config_dialog::rf_display)];
    EXPECT_TRUE(dialog->IsShown());
    config_controls& c = *current_config_controls();

    const wxString filters[] = {"Low", "High", "compounding"};
    ASSERT_EQ(c.rf_filter->GetCount(), std::size(filters));
    for (unsigned i = 0; i < std::size(filters); ++i)
        EXPECT_EQ(c.rf_filter->GetString(i), filters[i]);
    EXPECT_EQ(c.rf_filter->GetSelection(), res->rf_filter->read());
    EXPECT_TRUE(c.rf_display->IsEnabled());
    for (int k = 0; k < 15; ++k)
        EXPECT_EQ(c.rf_steering[static_cast<std::size_t>(k)]->IsEnabled(), k < 3) << k;

    // Leaving an angle out asks for the frames to be converted again.
    const std::uint32_t redraws = res->rf_redraw->raise_count_value();
    c.rf_steering[2]->SetValue(false);
    wxCommandEvent untick(wxEVT_CHECKBOX, c.rf_steering[2]->GetId());
    untick.SetEventObject(c.rf_steering[2]);
    c.rf_steering[2]->GetEventHandler()->ProcessEvent(untick);
    EXPECT_FALSE(rf_utility::angle_included(2));
    EXPECT_EQ(res->rf_redraw->raise_count_value(), redraws + 1);

    // The calibrated recording keeps its pixel size; without a calibration it follows the scale.
    const double xscale = res->xscale->read(), yscale = res->yscale->read();
    for (const char* date : {"synthetic", ""}) {
        SCOPED_TRACE(date);
        res->cal_date->write(date);
        c.rf_scale->SetValue(250);
        wxScrollEvent moved(wxEVT_SCROLL_THUMBRELEASE, c.rf_scale->GetId(), 250, wxHORIZONTAL);
        moved.SetEventObject(c.rf_scale);
        c.rf_scale->GetEventHandler()->ProcessEvent(moved);
        EXPECT_DOUBLE_EQ(res->rf_scale->read(), 0.025);
        EXPECT_DOUBLE_EQ(res->xscale->read(), *date ? xscale : 0.025);
        EXPECT_DOUBLE_EQ(res->yscale->read(), *date ? yscale : 0.025);
    }
    dialog->Hide();
}

}  // namespace
