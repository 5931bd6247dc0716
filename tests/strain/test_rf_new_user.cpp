// RF data as a new user meets it in the real main window: a phantom RF recording with its probe
// file beside it, opened from the File menu, shows its point targets as a B-scan; the Strain
// page comes forward for strain display and its Fast preset takes the probe's counts.
#include "tests/app/program_window_test.h"
#include "tools/rf_probe_phantom.h"

#include "resources/dynabuf.h"
#include "strain/gui/strain_task_page.h"
#include "strain/probe_definition.h"

#include <wx/checkbox.h>
#include <wx/image.h>
#include <wx/notebook.h>

namespace {

class rf_new_user : public program_window_test {
protected:
    rf_new_user() : program_window_test("qv-rf-new-user-", true) {}

    void menu(int id)
    {
        wxCommandEvent event(wxEVT_MENU, id);
        frame->ProcessWindowEvent(event);
        wxYield();
    }

    void save_picture(const std::uint8_t* image, const wxString& name) const
    {
        const int width = static_cast<int>(res->buf_width->read()), height = static_cast<int>(res->buf_height->read());
        wxImage picture(width, height);
        for (int i = 0; i < width * height; ++i)
            for (int c = 0; c < 3; ++c)
                picture.GetData()[3 * i + c] = image[i];
        if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr)
            wxImage::AddHandler(new wxPNGHandler);
        EXPECT_TRUE(picture.SaveFile(wxString(QV_TEST_OUTPUT_FOLDER) + "/" + name, wxBITMAP_TYPE_PNG));
    }
};

TEST_F(rf_new_user, a_phantom_rf_recording_shows_its_targets_then_strain_with_the_fast_preset)
{
    open_phantom("--rf-probe linear", 1);
    ASSERT_TRUE(res->buf_rf->read());
    EXPECT_EQ(rf_probe.name, "Phantom linear probe") << "the probe file beside the data file";

    // The B-scan: every point target bright on a dark background.
    const image_handle shown = frame_buffer->imagecp(0);
    const std::uint8_t* image = shown.image();
    ASSERT_NE(image, nullptr);
    const rf_probe_phantom phantom;
    const long width = res->buf_width->read();
    const double cm_per_sample = 154000.0 / (2e6 * phantom.sample_rate);
    for (const rf_point_target& t : rf_probe_phantom_targets(phantom)) {
        const long x = std::lround(t.position * phantom.pitch / phantom.pixel_size_cm);
        const long y = std::lround(t.sample * cm_per_sample / phantom.pixel_size_cm);
        EXPECT_GT(image[y * width + x], 180) << t.position << ", " << t.sample;
        EXPECT_LT(image[(y + 20) * width + x], 60) << "between targets";
    }
    save_picture(image, "rf_phantom_bscan.png");

    menu(ID_TASK_STRAIN);
    EXPECT_EQ(res->rf_display->read(), 3);
    EXPECT_EQ(frame->task_notebook->GetSelection(), 9);
    strain_task_page* page = strain_task_page::of(*frame);
    ASSERT_NE(page, nullptr);
    page->presets[0]->SetValue(true);
    wxCommandEvent fast(wxEVT_CHECKBOX, ID_STRAIN_PRESET_0);
    fast.SetInt(1);
    fast.SetEventObject(page->presets[0]);
    frame->GetEventHandler()->ProcessEvent(fast);
    // 40 MHz over a 3 MHz band; a 5 MHz wavelength of 0.1232 cm at 0.01 cm a pixel.
    EXPECT_EQ(res->strain_subsample->read(), 3);
    EXPECT_EQ(res->strain_skip_pixels->read(), 11);
    EXPECT_FALSE(res->strain_lateral->read());
}

}  // namespace
