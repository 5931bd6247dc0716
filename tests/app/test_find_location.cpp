// Find location on a synthetic set of frames: parallel image planes one centimetre apart.
#include "frame_fixture.h"

#include "reslice/reslice_info.h"
#include "reslice/reslice_internals.h"
#include "resources/pose_handle.h"

#include <wx/log.h>
#include <wx/notebook.h>

#include <cmath>

namespace {

// Fills the frame buffer with parallel image planes at chosen heights, calls FindLocation with a
// point, and checks the chosen frame, the pixel, the placed reslice planes and the view page
// shown. record_planes has to run before find, because the search works on the recorded poses and
// the frame count. The outcome is read back from the shared resource records and, through plane,
// from the reslice entries.
pose_handle pose_at_height(float z)
{
    return make_pose_handle(std::make_unique<pose_t>(pose_t{0, 0, z, 0, 0, 0}));
}

class find_location_test : public ::testing::Test, public qv_test::frame_fixture {
protected:
    void SetUp() override
    {
        build_frame(1280, 900, [] { res->spine_task->write(true); });
        // At 0.1 per pixel on both axes, a pixel index is the coordinate times ten, cut to a whole
        // number.
        res->xscale->write(0.1);
        res->yscale->write(0.1);
        res->pos_rec->write(true);
    }
    // Frames whose image planes lie at the given heights; NAN leaves a frame without a pose.
    void record_planes(const std::vector<float>& heights)
    {
        // Some tests record twice, so the earlier frames have to go first.
        frame_buffer->erase_frames(0, 0);
        for (float z : heights) {
            frame_buffer->push_timestamp(0);
            frame_buffer->push_position(std::isnan(z) ? pose_handle() : pose_at_height(z));
        }
        // The count is a record of its own and must match the frames pushed; an empty list writes
        // 0.
        res->buf_frames->write(static_cast<std::int32_t>(heights.size()));
    }
    void find(double x, double y, double z)
    {
        const double location[3] = {x, y, z};
        frame->FindLocation(location);
    }
    // Gives the stored entry itself, so a test can set its fields in place. Entry 1 is the right
    // Ortho plane, 2 the left one and 4 the spine plane.
    reslice_info& plane(int entry) { return res->reslice->read()[entry]; }
};

TEST_F(find_location_test, the_nearest_plane_gives_the_frame_and_the_pixel)
{
    record_planes({0, 1, 2, 3, 4, 5});
    frame->view_notebook->SetSelection(2);
    // Height 3.2 is nearest to the plane at 3, hence frame 3. The pixel is 1.05 / 0.1 = 10.5, cut
    // to 10, and 2.0 / 0.1 = 20.
    find(1.05, 2.0, 3.2);
    EXPECT_EQ(res->buf_current_frame->read(), 3);
    EXPECT_EQ(res->find_location_x->read(), 10);
    EXPECT_EQ(res->find_location_y->read(), 20);
    EXPECT_EQ(frame->view_notebook->GetSelection(), 1) << "the Ortho view shows the location";

    // Left plane across the image y axis, right plane across the image x axis, both through the point.
    const reslice_info& left = plane(2);
    EXPECT_TRUE(left.placed);
    EXPECT_NEAR(left.normal[1], 1.0, 1e-9);
    // The constant is minus the normal times the point: -(1 * 2.0) here, and -(-1 * 1.05) = 1.05
    // for the right plane.
    EXPECT_NEAR(left.plane_constant, -2.0, 1e-9);
    EXPECT_NEAR(left.up_point[2], 2.2, 1e-9);
    EXPECT_EQ(left.width, res->buf_width->read());
    EXPECT_EQ(left.height, res->buf_height->read());
    const reslice_info& right = plane(1);
    EXPECT_NEAR(right.normal[0], -1.0, 1e-9);
    EXPECT_NEAR(right.plane_constant, 1.05, 1e-9);
    EXPECT_EQ(right.width, res->buf_height->read());
    EXPECT_NEAR(right.centre[2], 3.2, 1e-9);
}

TEST_F(find_location_test, ties_keep_the_lower_frame_and_frames_without_pose_are_skipped)
{
    record_planes({NAN, 7, 3, 9, NAN, 3});
    // Frames 2 and 5 both lie at height 3, and the lower index wins.
    find(0.05, -0.05, 3.0);
    EXPECT_EQ(res->buf_current_frame->read(), 2);
    // Half a pixel before the origin truncates toward zero.
    EXPECT_EQ(res->find_location_x->read(), 0);
    EXPECT_EQ(res->find_location_y->read(), 0);
}

TEST_F(find_location_test, nothing_happens_without_positions_or_frames)
{
    record_planes({0, 1, 2});
    res->buf_current_frame->write(1);
    res->pos_rec->write(false);
    // The plane at height 2 would move the current frame from 1 to 2 if the search ran.
    find(0, 0, 2);
    EXPECT_EQ(res->buf_current_frame->read(), 1);
    EXPECT_FALSE(plane(1).placed);
    res->pos_rec->write(true);
    record_planes({});
    find(0, 0, 2);
    EXPECT_FALSE(plane(1).placed);
}

TEST_F(find_location_test, no_pose_at_all_and_zero_scales_never_end_the_program)
{
    record_planes({NAN, NAN});
    find(0, 0, 1);
    EXPECT_FALSE(plane(1).placed);
    record_planes({0, 1});
    res->xscale->write(0.0);
    // A zero x scale gives pixel 0 instead of a division by zero, while y still works: 0.35 / 0.1
    // = 3.5, cut to 3.
    find(5, 0.35, 1);
    EXPECT_EQ(res->buf_current_frame->read(), 1);
    EXPECT_EQ(res->find_location_x->read(), 0);
    EXPECT_EQ(res->find_location_y->read(), 3);
}

TEST_F(find_location_test, with_the_ortho_view_shown_missing_engines_are_reported_not_fatal)
{
    record_planes({0, 1, 2});
    frame->view_notebook->SetSelection(1);
    // The page made its engines: take them away again.
    delete plane(1).owner;
    delete plane(2).owner;
    wxLogBuffer* log = new wxLogBuffer;
    wxLog* previous = wxLog::SetActiveTarget(log);
    find(0, 0, 2);
    const wxString messages = log->GetBuffer();
    // The earlier log target goes back before the buffer is deleted, so wxLog is not left pointing
    // at a dead object.
    wxLog::SetActiveTarget(previous);
    delete log;
    EXPECT_TRUE(messages.Contains("Ortho task selected but no RESLICE_ORTHO_RIGHT active"));
    EXPECT_EQ(res->buf_current_frame->read(), 2) << "the writes are committed all the same";
    EXPECT_EQ(frame->view_notebook->GetSelection(), 1);
}

TEST_F(find_location_test, the_spine_plane_moves_along_its_own_normal)
{
    record_planes({0, 1, 2});
    frame->view_notebook->SetSelection(8);
    // The plane without its engine, which would place it afresh.
    delete plane(4).owner;
    reslice_info& spine = plane(4);
    spine.normal = {0, 0, 1};
    spine.centre = {4, 5, 0};
    spine.up_point = {4, 6, 0};
    // The point lies 2 along the normal from the centre, so centre and up point both rise by 2 and
    // keep their x and y; the plane does not slide sideways to the point.
    find(1, 1, 2);
    EXPECT_EQ(frame->view_notebook->GetSelection(), 8);
    EXPECT_NEAR(spine.centre[0], 4, 1e-9);
    EXPECT_NEAR(spine.centre[2], 2, 1e-9);
    EXPECT_NEAR(spine.up_point[1], 6, 1e-9);
    EXPECT_NEAR(spine.up_point[2], 2, 1e-9);
    EXPECT_NEAR(spine.plane_constant, -2, 1e-9);
    EXPECT_TRUE(plane(1).placed) << "the Ortho planes are ready for the Ortho view";
}

} // namespace
