// Moving the image origin keeps every pixel where it is in space, whatever the calibration,
// and commits the new crop and calibration together.
#include "acquisition/move_image_origin.h"
#include "resources/mtx.h"
#include "resources/resource_record.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// Counts the runs of a change procedure, to tell one commit from two.
struct counting_listener {
    int runs = 0;
    void changed() { ++runs; }
};

// Gives each test a fresh resource record through the global res, which the code under test uses,
// and clears the pointer afterwards so that no later test meets a deleted record.
class image_origin_test : public testing::Test {
protected:
    image_origin_test() { res = new resource_record(); }
    ~image_origin_test() override
    {
        delete res;
        res = nullptr;
    }

    // World position of full-image pixel (u, v) under the current crop and calibration.
    static point3 world_of_pixel(int u, int v)
    {
        const mtx calibration = mtx_from_pose(res->xtrans->read(), res->ytrans->read(), res->ztrans->read(),
                                              res->azimuth->read(), res->elevation->read(), res->roll->read());
        // Pixels are counted in the full image, while the calibration places the corner of the
        // crop, so the offset comes off first. With an offset of 100 and a scale of 0.01, pixel
        // 123 lies 0.23 along the image's x axis.
        const point3 local{(u - res->vid_xpos->read()) * res->xscale->read(),
                           (v - res->vid_ypos->read()) * res->yscale->read(), 0.0};
        return mtx_transform_point(calibration, local);
    }
};

TEST_F(image_origin_test, every_pixel_keeps_its_world_position_under_random_calibrations)
{
    // The fixed seed repeats the same 200 trials in every run, so a trial number in a failure can
    // be reproduced.
    std::mt19937 random(12345);
    std::uniform_real_distribution<double> angle(-180, 180), shift(-20, 20), scale(0.001, 0.1);
    std::uniform_int_distribution<int> pixel(0, 700), choice(0, 2);
    for (int trial = 0; trial < 200; ++trial) {
        SCOPED_TRACE(trial);
        res->xtrans->write_no_changeprocs(shift(random));
        res->ytrans->write_no_changeprocs(shift(random));
        res->ztrans->write_no_changeprocs(shift(random));
        res->azimuth->write_no_changeprocs(angle(random));
        res->elevation->write_no_changeprocs(angle(random));
        res->roll->write_no_changeprocs(angle(random));
        res->xscale->write_no_changeprocs(scale(random));
        res->yscale->write_no_changeprocs(scale(random));
        res->vid_xpos->write_no_changeprocs(pixel(random));
        // Only the last value goes in by a plain write, so listeners are not run on a half-set
        // calibration.
        res->vid_ypos->write(pixel(random));
        // These three pixels do not lie on one line, so if all of them stay in place the whole
        // image plane does. They may lie outside the crop.
        const int probes[][2] = {{0, 0}, {123, 456}, {700, 3}};
        point3 before[3];
        for (int i = 0; i < 3; ++i)
            before[i] = world_of_pixel(probes[i][0], probes[i][1]);
        // Either axis may be left alone (a negative coordinate).
        const int kind = choice(random);
        // Kind 1 leaves x alone, kind 2 leaves y alone and kind 0 moves both.
        move_image_origin(kind == 1 ? -1 : pixel(random), kind == 2 ? -1 : pixel(random));
        for (int i = 0; i < 3; ++i) {
            const point3 after = world_of_pixel(probes[i][0], probes[i][1]);
            EXPECT_NEAR(after.x, before[i].x, 1e-9);
            EXPECT_NEAR(after.y, before[i].y, 1e-9);
            EXPECT_NEAR(after.z, before[i].z, 1e-9);
        }
    }
}

TEST_F(image_origin_test, an_offset_step_moves_the_calibration_in_one_commit)
{
    res->xscale->write(0.01);
    counting_listener listener;
    pmf_functor<counting_listener> proc(&listener, &counting_listener::changed);
    // One procedure listens to both values, so its count shows whether they were committed
    // together.
    res->xtrans->read(&proc);
    res->vid_xpos->read(&proc);
    move_image_origin(50, -1);
    // The fresh record starts without translation or rotation, so 50 pixels of 0.01 come out as
    // 0.5 on x alone.
    EXPECT_DOUBLE_EQ(res->xtrans->read(), 0.5);
    EXPECT_EQ(res->vid_xpos->read(), 50);
    EXPECT_EQ(listener.runs, 1);
    // The record outlives this test body, so the local procedure must be removed from it here.
    res->xtrans->remove_proc(&proc);
    res->vid_xpos->remove_proc(&proc);
}

} // namespace
