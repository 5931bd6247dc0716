// Automatic position correction while recording: textured frames with jittered poses are
// published as the pairer publishes them, and the recorder's correction jobs correct and apply
// each sweep as it closes, without a window or a question, and leave a sweep that would move
// by more than 2 mm as recorded.
#include "acquisition/vid_stat.h"
#include "positions/position_source_types.h"
#include "positions/recording_control.h"
#include "positions/vidpos_stat.h"
#include "reslice/multi_sweeps.h"
#include "reslice/recording_position_correction.h"
#include "tests/reslice/reslice_fixture.h"
#include "tests/reslice/textured_sweep.h"

#include "fake_recording_tools.h"

#include <memory>
#include <vector>

namespace {

class recording_with_correction : public reslice_test {
protected:
    void SetUp() override
    {
        reslice_test::SetUp();
        install_recording_position_correction();
        installed_reslice_services().ask_yes_no = [](const wxString& caption, const wxString&) {
            ADD_FAILURE() << "asked " << caption.utf8_string() << " while recording";
            return false;
        };
        res->vid_card_list->write(new std::vector<vid_card_list_t>{{"Simulated frame grabber", 1}});
        res->position_source->write(sensor_fastrak);
        res->flapping->write(false);
        res->vid_rate->write(-4);  // multiple gated: the pairer's still cue closes each sweep
        res->auto_correct_pos->write(true);
    }
    void TearDown() override
    {
        control.reset();
        installed_recording_correction_factory() = [] { return std::unique_ptr<recording_correction>(); };
        reslice_test::TearDown();
    }

    // Loads the sweep, keeps its frames and recorded poses for publishing and empties the buffer.
    textured_sweep prepare(const textured_sweep_options& options)
    {
        const textured_sweep sweep = load_textured_sweep(options);
        images = frame_buffer->images;
        for (const pose_handle& pose : frame_buffer->positions)
            recorded.push_back(*pose.pose());
        frame_buffer->erase_frames(0, 0);
        res->buf_frames->write(0);
        control = std::make_unique<recording_control>(tools);
        tools.set_down(recording_tool::record, true);
        control->record(true);
        return sweep;
    }

    // Publishes frames first .. last paired with their recorded poses.
    void publish(int first, int last)
    {
        for (int i = first; i <= last; ++i) {
            vid_stat_t frame;
            frame.frame = images[i];
            frame.time = std::uint64_t(i + 1) * 330'000;
            frame.frame_no = i;
            vidpos_stat_t pair;
            pair.frame = &frame;
            pair.gate = true;
            pair.probe_pose = make_pose_handle(std::make_unique<pose_t>(recorded[i]));
            res->live_pos_capture_event->write(&pair);
        }
    }

    void stop()
    {
        tools.set_down(recording_tool::record, false);
        control->record(false);
    }

    std::vector<mtx> placed(int first, int last) const
    {
        const mtx calibration = mtx_from_pose(res->xtrans->read(), res->ytrans->read(), res->ztrans->read(),
                                              res->azimuth->read(), res->elevation->read(), res->roll->read());
        std::vector<mtx> transforms;
        for (int i = first; i <= last; ++i)
            transforms.push_back(mtx_multiply(mtx_from_pose_f(*frame_buffer->positions[i].pose()), calibration));
        return transforms;
    }

    fake_tools tools;
    std::unique_ptr<recording_control> control;
    std::vector<image_handle> images;
    std::vector<pose_t> recorded;
};

std::vector<mtx> part(const std::vector<mtx>& all, int first, int last)
{
    return {all.begin() + first, all.begin() + last + 1};
}

TEST_F(recording_with_correction, each_sweep_is_corrected_when_it_closes)
{
    textured_sweep_options options;
    options.frames = 48;
    options.jitter_cm = 0.03;
    options.spacing_cm = 0.0005;
    const textured_sweep sweep = prepare(options);
    ASSERT_TRUE(control->correcting());
    const double w = options.width * options.pixel_cm, h = options.height * options.pixel_cm;

    publish(0, 23);
    EXPECT_FALSE(res->corrected_pos->read());
    control->end_sweep();
    // The first sweep is corrected now; the second has not begun.
    EXPECT_TRUE(res->corrected_pos->read());
    const double first_before = corner_rms_cm(part(sweep.recorded, 0, 23), part(sweep.truth, 0, 23), w, h);
    const double first_after = corner_rms_cm(placed(0, 23), part(sweep.truth, 0, 23), w, h);
    EXPECT_LE(first_after, first_before / 2) << "before " << first_before << " after " << first_after;

    publish(24, 47);
    const std::vector<mtx> second_while_recording = placed(24, 47);
    EXPECT_LT(corner_rms_cm(second_while_recording, part(sweep.recorded, 24, 47), w, h), 1e-5)
        << "frames of the open sweep keep their recorded poses";
    stop();
    EXPECT_FALSE(control->correcting());
    ASSERT_EQ(frame_buffer->positions.size(), 48u);
    const double second_before = corner_rms_cm(part(sweep.recorded, 24, 47), part(sweep.truth, 24, 47), w, h);
    const double second_after = corner_rms_cm(placed(24, 47), part(sweep.truth, 24, 47), w, h);
    EXPECT_LE(second_after, second_before / 2) << "before " << second_before << " after " << second_after;
    EXPECT_FALSE(res->corrected_pressure->read());
}

TEST_F(recording_with_correction, a_sweep_that_would_move_over_2_mm_keeps_its_recorded_poses)
{
    textured_sweep_options options;
    options.frames = 12;
    prepare(options);
    // The recorded poses jump 1 cm along the image's x axis half-way; the images do not.
    for (int k = 6; k < options.frames; ++k)
        recorded[k] = moved_along_image_x(recorded[k], 1.0);
    publish(0, options.frames - 1);
    stop();
    for (int k = 0; k < options.frames; ++k) {
        const pose_t& kept = *frame_buffer->positions[k].pose();
        EXPECT_EQ(kept.x, recorded[k].x) << k;
        EXPECT_EQ(kept.roll, recorded[k].roll) << k;
    }
    EXPECT_FALSE(res->corrected_pos->read());
}

} // namespace
