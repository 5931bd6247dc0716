// The DICOM display dialog on the real main frame: the raw values of air and water, the window
// sliders and their redraws, and the bone-density calibration of a synthetic CT phantom.
#include "app/control_ids.h"
#include "captured_log.h"
#include "config_dialog_fixture.h"
#include "resources/dynabuf.h"
#include "resources/image_handle.h"
#include "resources/resource_record.h"
#include "segmentation/landmarks.h"

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <cmath>
#include <memory>

namespace {

class dicom_display_test : public config_dialog_test {
protected:
    // Acts as typing followed by Enter: ChangeValue fills the box silently, so the one event that
    // reaches the frame is the Enter.
    static void enter_text(wxTextCtrl* field, const wxString& text)
    {
        field->ChangeValue(text);
        send_command(field, wxEVT_TEXT_ENTER, 0, text);
    }
    // A running count of the redraw requests; the tests compare it with an earlier reading, as its
    // start value doesn't matter.
    std::uint32_t redraws() const { return res->dicom_redraw->raise_count_value(); }
};

TEST_F(dicom_display_test, air_and_water_fix_the_line_and_the_boxes_show_it)
{
    // These are the raw values for a slope of 1 and an intercept of 0, where raw values and HU are
    // the same.
    EXPECT_EQ(controls().dicom_air->GetValue(), "-1000");
    EXPECT_EQ(controls().dicom_water->GetValue(), "0");
    struct row { const char* air; const char* water; double slope; double intercept; const char* air_shown; };
    // In the third row the line is computed from 24.6, while the box shows the raw value rounded
    // to 25.
    const row rows[] = {
        {"24", "1024", 1, -1024, "24"},
        {"-1000", "0", 1, 0, "-1000"},
        {"24.6", "1024", 1000 / 999.4, 1024 * 1000 / (24.6 - 1024), "25"},
        {" 0 ", "500", 2, -1000, "0"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.air);
        // Water is filled in silently first, because Enter in one box takes both. Entering it by
        // itself would pair it with the air value of the row before: water 0 against air 24 would
        // be refused.
        controls().dicom_water->ChangeValue(r.water);
        enter_text(controls().dicom_air, r.air);
        EXPECT_NEAR(res->dicom_hum->read(), r.slope, 1e-9);
        EXPECT_NEAR(res->dicom_hub->read(), r.intercept, 1e-9);
        EXPECT_EQ(controls().dicom_air->GetValue(), r.air_shown);
    }
}

TEST_F(dicom_display_test, refused_values_warn_store_nothing_and_put_the_box_back)
{
    // Sets a valid line of slope 1 and intercept -1024, which the refused entries below must leave
    // alone.
    controls().dicom_water->ChangeValue("1024");
    enter_text(controls().dicom_air, "24");
    struct row { bool air_box; const char* text; const char* warning; };
    // 1024 in the air box equals the water value and 10 in the water box is below the air value of
    // 24, so both break the same rule.
    const row rows[] = {
        {true, "1024", "Raw DICOM water value must be greater than air value"},
        {false, "10", "Raw DICOM water value must be greater than air value"},
        {true, "abc", "Raw DICOM air value not a number"},
        {true, "nan", "Raw DICOM air value not a number"},
        {false, "1e999", "Raw DICOM water value not a number"},
        {false, "12 HU", "Raw DICOM water value not a number"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.text);
        captured_log log;
        const std::uint32_t before = redraws();
        wxTextCtrl* box = r.air_box ? controls().dicom_air : controls().dicom_water;
        enter_text(box, r.text);
        EXPECT_TRUE(log.contains(wxLOG_Warning, r.warning));
        EXPECT_DOUBLE_EQ(res->dicom_hum->read(), 1);
        EXPECT_DOUBLE_EQ(res->dicom_hub->read(), -1024);
        // The box is filled again from the stored line, (-1000 + 1024) / 1 = 24 for air, and not
        // left with the refused text.
        EXPECT_EQ(box->GetValue(), r.air_box ? "24" : "1024");
        // A refused entry still asks for one redraw.
        EXPECT_EQ(redraws(), before + 1);
    }
}

TEST_F(dicom_display_test, a_line_without_a_slope_leaves_the_boxes_empty)
{
    // The boxes show (HU - intercept) / slope, which has no usable result for these slopes.
    for (double slope : {0.0, std::nan(""), HUGE_VAL}) {
        SCOPED_TRACE(slope);
        res->dicom_hum->write(slope);
        EXPECT_EQ(controls().dicom_air->GetValue(), "");
        EXPECT_EQ(controls().dicom_water->GetValue(), "");
        // The intercept was not touched, so a valid slope alone brings the boxes back.
        res->dicom_hum->write(1.0);
        EXPECT_EQ(controls().dicom_water->GetValue(), "0");
    }
}

TEST_F(dicom_display_test, sliders_show_values_outside_their_range_at_the_ends_and_redraw_on_every_event)
{
    res->dicom_win_width->write(5000.0);
    res->dicom_win_centre->write(-2000.0);
    EXPECT_EQ(controls().dicom_width->GetValue(), 4000);
    EXPECT_EQ(controls().dicom_centre->GetValue(), -1000);
    // The slider stops at 4000, but the refresh must not write that limit back into the resource.
    EXPECT_DOUBLE_EQ(res->dicom_win_width->read(), 5000);
    res->dicom_win_width->write(std::nan(""));
    EXPECT_EQ(controls().dicom_width->GetValue(), 1);

    const std::uint32_t before = redraws();
    move_slider(controls().dicom_centre, 40);
    // The same position a second time changes no value, yet its event counts as one of the four
    // redraws.
    move_slider(controls().dicom_centre, 40);
    move_slider(controls().dicom_width, 400);
    move_slider(controls().dicom_filter, 10);
    EXPECT_EQ(redraws(), before + 4);
    EXPECT_DOUBLE_EQ(res->dicom_win_centre->read(), 40);
    EXPECT_DOUBLE_EQ(res->dicom_win_width->read(), 400);
    EXPECT_EQ(res->dicom_filter->read(), 10);
    res->dicom_filter->write(3);
    EXPECT_EQ(controls().dicom_filter->GetValue(), 3);
}

TEST_F(dicom_display_test, calibrate_for_bmd_shows_the_phantom_found_in_a_synthetic_ct_slice)
{
    EXPECT_EQ(controls().dicom_phantom->GetLabel(), "No phantom detected.");
    EXPECT_EQ(controls().dicom_equation->GetLabel(), "BMD = (HU +0.000) / 1.000");
    // One 1 mm slice of soft tissue with the two compartments of a Siemens phantom, 240 and 40 HU.
    constexpr int width = 160, height = 120;
    res->buf_dicom->write(true);
    res->buf_width->write(width);
    res->buf_height->write(height);
    // The scale is in centimetres, so a pixel is 1 mm wide and pixel 60 lies at 6.0.
    res->xscale->write(0.1);
    res->yscale->write(0.1);
    // Air at 0 and water at 1000 give HU = raw - 1000. That lets the unsigned samples hold hu +
    // 1000, such as 1020 for the tissue.
    controls().dicom_water->ChangeValue("1000");
    enter_text(controls().dicom_air, "0");
    auto samples = std::make_unique<std::uint16_t[]>(std::size_t(width * height));
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c) {
            // Two discs of radius 8 pixels, centred 30 pixels apart in row 60, so they don't
            // overlap.
            const double hu = std::hypot(c - 60, r - 60) < 8 ? 240 : std::hypot(c - 90, r - 60) < 8 ? 40 : 20;
            samples[std::size_t(r * width + c)] = static_cast<std::uint16_t>(hu + 1000);
        }
    // The handle takes over the samples, so the pointer is empty afterwards. The image is in the
    // buffer before the frame count announces it.
    frame_buffer->push_image(make_16bit_image_handle(std::move(samples), width * height, nullptr));
    res->buf_frames->write(1);
    // The two marks lie at the centres of the discs, columns 60 and 90 times 0.1 cm, and tell the
    // calibration where to look.
    res->landmarks->current_value()->add({6.0, 6.0, 0.0}, "L", landmark_in_frame);
    res->landmarks->current_value()->add({9.0, 6.0, 0.0}, "L", landmark_in_frame);

    send_command(wxWindow::FindWindowById(ID_DICOM_CALIBRATE, dialog(config_dialog::dicom_display)), wxEVT_BUTTON);
    EXPECT_EQ(controls().dicom_phantom->GetLabel(), "Siemens Osteo HA phantom detected.");
    // With this equation the 240 HU compartment comes out as 200 and the 40 HU one as 0.
    EXPECT_EQ(controls().dicom_equation->GetLabel(), "BMD = (HU -40.000) / 1.000");
    save_picture(dialog(config_dialog::dicom_display), "config_dicom_display");
}

} // namespace
