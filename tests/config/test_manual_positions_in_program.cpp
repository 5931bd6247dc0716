// Manual positions as a new user meets them: a straight elevational sweep recorded without a
// position sensor, given its frame spacing in the position source dialog, reslices exactly as
// the same sweep recorded with its poses.
#include "tests/app/program_window_test.h"

#include "config/config_controls.h"
#include "reslice/reslice_internals.h"

#include <wx/notebook.h>
#include <wx/textctrl.h>

#include <vector>

namespace {

constexpr int reslice_page = 2;

class manual_positions_in_program : public program_window_test {
protected:
    manual_positions_in_program() : program_window_test("qv_manual_positions", false) {}

    // A plane across the frames, along the sweep and down the middle of the images, shown on
    // the Reslice page; its image as the engine made it.
    std::vector<std::uint8_t> reslice_along_the_sweep()
    {
        res->buf_current_frame->write(20);
        frame->view_notebook->SetSelection(reslice_page);
        wxYield();
        const reslice_info& d = res->reslice->read()[0];
        reslice_internals* engine = d.owner;
        if (engine == nullptr)
            return {};
        // The images' middle column, where the stored calibration puts it beside the probe.
        const double middle_cm = res->buf_width->read() * res->xscale->read() / 2 + res->xtrans->read();
        const std::array<double, 3> centre{middle_cm, res->buf_height->read() * res->yscale->read() / 2, 1.0};
        const std::array<double, 3> up{centre[0], centre[1] - 1, centre[2]};
        engine->set_plane({1, 0, 0}, -middle_cm, centre, up, true);
        const std::uint8_t* image = engine->image();
        if (image == nullptr)
            return {};
        return std::vector<std::uint8_t>(image, image + std::size_t(d.width) * d.height);
    }
};

TEST_F(manual_positions_in_program, an_untracked_straight_sweep_given_its_spacing_reslices_as_the_tracked_one)
{
    open_phantom("--frames 40 --size 160x120 --straight 0.5");
    ASSERT_TRUE(res->pos_rec->read());
    const std::vector<std::uint8_t> tracked = reslice_along_the_sweep();
    ASSERT_FALSE(tracked.empty());
    ASSERT_GT(std::count_if(tracked.begin(), tracked.end(), [](std::uint8_t v) { return v != 0; }), 1000)
        << "the plane crosses the recorded frames";

    frame->view_notebook->SetSelection(0);
    wxYield();
    wxCommandEvent close(wxEVT_MENU, ID_FILE_NEW);  // Open is offered only without frames
    frame->ProcessWindowEvent(close);
    ASSERT_EQ(res->buf_frames->read(), 0);
    open_phantom("--frames 40 --size 160x120 --straight 0.5 --no-poses", 40, "untracked.qv");
    ASSERT_FALSE(res->pos_rec->read());
    config_controls* controls = current_config_controls();
    ASSERT_NE(controls, nullptr);
    controls->manual_out_of_frame->ChangeValue("0.5");
    wxCommandEvent enter(wxEVT_TEXT_ENTER, controls->manual_out_of_frame->GetId());
    enter.SetEventObject(controls->manual_out_of_frame);
    enter.SetString("0.5");
    controls->manual_out_of_frame->GetEventHandler()->ProcessEvent(enter);
    ASSERT_TRUE(res->pos_rec->read());
    ASSERT_TRUE(res->pos_manual->read());

    const std::vector<std::uint8_t> manual = reslice_along_the_sweep();
    ASSERT_EQ(manual.size(), tracked.size());
    std::size_t differing = 0;
    for (std::size_t i = 0; i < manual.size(); ++i)
        differing += manual[i] != tracked[i];
    EXPECT_EQ(differing, 0u) << "of " << manual.size() << " pixels";
}

} // namespace
