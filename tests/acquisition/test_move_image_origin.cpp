// Moving the image origin carries the probe calibration to the new origin pixel.
#include "acquisition/move_image_origin.h"
#include "acquisition_test_support.h"

namespace {

using move_image_origin_test = acquisition_test;

TEST_F(move_image_origin_test, the_calibration_follows_the_new_origin_pixel)
{
    res->xscale->write(0.1);
    res->yscale->write(0.2);
    res->vid_xpos->write(5);
    res->vid_ypos->write(5);
    res->xtrans->write(1.0);
    res->ytrans->write(2.0);
    res->ztrans->write(3.0);
    // The origin moves 10 pixels in x and 5 in y, so the translations grow by 10 * 0.1 = 1.0 and 5
    // * 0.2 = 1.0, while z has no pixel offset.
    move_image_origin(15, 10);
    EXPECT_DOUBLE_EQ(res->xtrans->read(), 2.0);
    EXPECT_DOUBLE_EQ(res->ytrans->read(), 3.0);
    EXPECT_DOUBLE_EQ(res->ztrans->read(), 3.0);
    EXPECT_EQ(res->vid_xpos->read(), 15);
    EXPECT_EQ(res->vid_ypos->read(), 10);
}

TEST_F(move_image_origin_test, a_negative_coordinate_leaves_its_part_alone)
{
    res->xscale->write(0.1);
    res->vid_xpos->write(5);
    res->vid_ypos->write(7);
    // Were -1 taken as a position, xtrans would become (-1 - 5) * 0.1 = -0.6; y is given its
    // present value.
    move_image_origin(-1, 7);
    EXPECT_DOUBLE_EQ(res->xtrans->read(), 0.0);
    EXPECT_EQ(res->vid_xpos->read(), 5);
    EXPECT_EQ(res->vid_ypos->read(), 7);
}

TEST_F(move_image_origin_test, pending_writes_of_the_caller_are_committed_too)
{
    // This value is still pending when the move starts, and the commit made by the move takes it
    // along.
    res->buf_width->write_no_changeprocs(123);
    move_image_origin(0, 0);
    EXPECT_EQ(res->buf_width->read(), 123);
}

} // namespace
