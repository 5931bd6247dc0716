// The correction job's queries: corrected poses, corrected images and record lookup, with
// and without a finished record, valid and invalid.
#include "reslice/image_correlation.h"
#include "tests/reslice/reslice_fixture.h"

#include <cstring>

namespace {

class correction_queries : public reslice_test {
protected:
    void SetUp() override
    {
        reslice_test::SetUp();
        options.frames = 4;
        options.width = 8;
        options.height = 40;  // the least a job corrects
        load_analytic_sweep(options);
    }

    correction_record finished(int frame, pose_t pose, float shift)
    {
        correction_record record;
        record.frame = frame;
        record.image = frame_buffer->imagecp(frame);
        record.corrected_pose = pose;
        record.row_shifts = std::make_unique<float[]>(options.height);
        for (int j = 0; j < options.height; ++j)
            record.row_shifts[j] = j >= 6 ? shift : 0.0f;
        return record;
    }

    analytic_sweep_options options;
};

TEST_F(correction_queries, answers_from_finished_records_only_while_valid)
{
    image_correlation job(false, true);
    const pose_t moved{5, 6, 7, 1, 2, 3};
    job.finished_records.push_back(finished(2, moved, 1.0f));
    job.work_records.push_back(finished(3, moved, 1.0f));  // not finished: never read
    EXPECT_EQ(job.finished_index(2), 0);
    EXPECT_EQ(job.finished_index(3), -1);
    EXPECT_EQ(job.corrected_pose(2).pose()->x, 5.0f);
    EXPECT_EQ(job.corrected_pose(2).count(), 1);
    EXPECT_EQ(job.corrected_pose(3).pose()->x, frame_buffer->positioncp(3).pose()->x);

    job.valid = false;
    EXPECT_EQ(job.finished_index(2), -1);
    EXPECT_EQ(job.corrected_pose(2).pose()->x, frame_buffer->positioncp(2).pose()->x);
    std::vector<std::uint8_t> out(std::size_t(options.width) * options.height);
    job.corrected_image(2, out.data());
    EXPECT_EQ(std::memcmp(out.data(), frame_buffer->imagecp(2).image(), out.size()), 0);
}

TEST_F(correction_queries, corrected_image_shifts_the_rows_of_a_finished_frame)
{
    image_correlation job(false, true);
    job.finished_records.push_back(finished(1, {}, 1.0f));  // rows 6.. read one row further down
    std::vector<std::uint8_t> out(std::size_t(options.width) * options.height);
    job.corrected_image(1, out.data());
    const std::uint8_t* frame = frame_buffer->imagecp(1).image();
    const int w = options.width;
    // Row 10 is the reference: its shift (1) is taken off every row.
    EXPECT_EQ(std::memcmp(out.data() + 6 * w, frame + 6 * w, 5 * w), 0);  // rows 6..10 unchanged
    EXPECT_EQ(out[0], 0);  // row 0 would read row -1
    EXPECT_EQ(std::memcmp(out.data() + 1 * w, frame + 0 * w, 5 * w), 0);  // rows 1..5 read one row up
    // A frame without a record: a plain copy.
    job.corrected_image(0, out.data());
    EXPECT_EQ(std::memcmp(out.data(), frame_buffer->imagecp(0).image(), out.size()), 0);
}

TEST_F(correction_queries, the_job_reads_the_calibration_and_releases_its_images)
{
    image_handle image = frame_buffer->imagecp(0);
    const int held = image.count();
    {
        image_correlation job(false, true);
        EXPECT_DOUBLE_EQ(job.x_scale, options.pixel_cm);
        EXPECT_EQ(job.deformation.size(), std::size_t(options.height));
        const mtx product = mtx_multiply(job.calibration, job.inverse_calibration);
        EXPECT_NEAR(product.m[3][0], 0, 1e-9);
        EXPECT_NEAR(product.m[0][0], 1, 1e-9);
        job.finished_records.push_back(finished(0, {}, 0));
        job.work_records.push_back(finished(0, {}, 0));
        EXPECT_EQ(image.count(), held + 2);
    }
    EXPECT_EQ(image.count(), held);
}

} // namespace
