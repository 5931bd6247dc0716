// The correction job as a whole: what it refuses, the sweep-end fit on sweeps with known true
// placements, its limits and questions, and what Accept writes into the data set.
#include "reslice/image_correlation.h"
#include "resources/late_bound_delete.h"
#include "segmentation/contour_object.h"
#include "segmentation/landmarks.h"
#include "tests/reslice/reslice_fixture.h"
#include "tests/reslice/textured_sweep.h"
#include "tests/support/captured_log.h"

#include <cmath>
#include <limits>
#include <vector>

namespace {

// Drives whole correction jobs over synthetic sweeps held in frame_buffer: frames go in through
// correct_frame, finish_correction fits and judges the result, and apply_corrections writes an
// accepted job back. The fixture shares the sweep options and the two movements, in centimetres,
// that finishing a job returns. Questions and the progress window are replaced by scripted
// versions set in installed_reslice_services, so the tests can answer, cancel and look at what was
// shown. Refusals are read from the return value, the valid flag and the text of failure(). The
// tests of accepting skip the correlation and fill finished_records by hand, which makes the
// written values exactly predictable.
constexpr double not_a_number = std::numeric_limits<double>::quiet_NaN();

// Answers the "Correction unreliable" question and remembers what was asked.
struct scripted_answers {
    bool yes = true;
    std::vector<wxString> asked;

    // The stored function keeps a pointer to this object, so the object has to live as long as a
    // job that may still ask.
    void install()
    {
        installed_reslice_services().ask_yes_no = [this](const wxString& caption, const wxString& question) {
            EXPECT_EQ(caption, "Correction unreliable");
            asked.push_back(question);
            return yes;
        };
    }
};

// Tests change options first and load the sweep afterwards, because the loader takes its frames,
// poses and images from them. The helpers leave their results in the members.
class correction_job : public reslice_test {
protected:
    // Feeds frames first .. last and closes the sweep.
    static bool correct_sweep(image_correlation& job, int first, int last, double& position_out,
                              double& pressure_out)
    {
        // The range includes last, so 0 to -1 feeds nothing and goes straight to the end of the
        // sweep. Results of correct_frame are ignored on purpose here: after a cancel the
        // remaining frames are still offered, and the job has to refuse them itself.
        for (int k = first; k <= last; ++k)
            job.correct_frame(k);
        return job.finish_correction(&position_out, &pressure_out);
    }

    // Loads the sweep of `options` and corrects it as one sweep.
    void correct_whole_sweep()
    {
        sweep = load_textured_sweep(options);
        // The first argument asks for a progress window and the second for pressure mode; here
        // both are off.
        corrected = std::make_unique<image_correlation>(false, false);
        // A fatal assertion needs a function returning void, which is why the results come back
        // through members instead of a return value.
        ASSERT_TRUE(correct_sweep(*corrected, 0, options.frames - 1, position, pressure)) << corrected->failure();
    }
    double corner_rms(const std::vector<mtx>& placed, const std::vector<mtx>& truth) const
    {
        // The image size is turned from pixels into centimetres, so the distance is measured at
        // the corners of the real image and includes errors of rotation as well as of position.
        return corner_rms_cm(placed, truth, options.width * options.pixel_cm, options.height * options.pixel_cm);
    }

    textured_sweep_options options;
    textured_sweep sweep;
    std::unique_ptr<image_correlation> corrected;  // the job of correct_whole_sweep
    // Largest movements in centimetres, filled by finish_correction: 0.5 here is the 5 mm of the
    // messages.
    double position = 0;
    double pressure = 0;
};

TEST_F(correction_job, refuses_data_it_cannot_correct_and_says_why)
{
    struct row {
        const char* name;
        int height;
        bool positions;
        bool samples_16bit;
        bool pressure;
        double pixel_cm;
        const char* reason;  // empty: valid
    };
    // The rows come in pairs around a rule. 39 rows are refused and 40 accepted, and 16-bit frames
    // are refused only in pressure mode, where the image rows themselves would be corrected.
    const row rows[] = {
        {"39 rows", 39, true, false, false, 0.01, "too small"},
        {"40 rows", 40, true, false, false, 0.01, ""},
        {"no positions", 60, false, false, false, 0.01, "no positions"},
        {"16-bit frames, pressure", 60, true, true, true, 0.01, "16-bit"},
        {"16-bit frames, positions only", 60, true, true, false, 0.01, ""},
        {"no image scale", 60, true, false, false, 0.0, "scales are not set"},
    };
    for (const row& r : rows) {
        options.frames = 3;
        options.width = 60;
        options.height = r.height;
        options.pixel_cm = r.pixel_cm;
        load_textured_sweep(options);
        // Only the middle one of the three frames is replaced, so the job has to look beyond the
        // first frame to find the 16-bit samples.
        if (r.samples_16bit)
            frame_buffer->images[1] = make_16bit_image_handle(std::make_unique<std::uint16_t[]>(60 * r.height),
                                                              60 * r.height, std::make_unique<std::uint8_t[]>(60 * r.height));
        // Validity is decided while the job is constructed, so the flag has to be set before that.
        res->pos_rec->write(r.positions);
        image_correlation job(false, r.pressure);
        EXPECT_EQ(job.valid, *r.reason == 0) << r.name;
        EXPECT_TRUE(job.failure().Contains(r.reason)) << r.name << ": " << job.failure();
        // A refused job can still be called: it takes no frame, finishes nothing and finds no
        // record, so callers need no special path for it.
        if (!job.valid) {
            EXPECT_FALSE(job.correct_frame(0)) << r.name;
            double movement = 0;
            // Both results go into one variable because their values do not matter here.
            EXPECT_FALSE(job.finish_correction(&movement, &movement)) << r.name;
            EXPECT_EQ(job.finished_index(0), -1) << r.name;
        }
    }
}

TEST_F(correction_job, frames_outside_the_buffer_or_without_a_pose_or_whole_image_are_refused_without_changing_the_job)
{
    options.frames = 3;
    load_textured_sweep(options);
    image_correlation job(false, false);
    // With three frames the valid indices are 0 to 2, so 3 is the first one past the end.
    for (const int frame : {-1, 3, 100})
        EXPECT_FALSE(job.correct_frame(frame)) << frame;
    // The damage is done after the job was constructed and found valid, so it can only be noticed
    // by the checks made for each frame.
    frame_buffer->positions[1] = pose_handle();  // a frame that was never paired with a pose
    EXPECT_FALSE(job.correct_frame(1));
    frame_buffer->images[2] = make_image_handle(std::make_unique<std::uint8_t[]>(10), 10);  // a damaged record
    EXPECT_FALSE(job.correct_frame(2));
    EXPECT_TRUE(job.valid);
    // A refused frame must leave no record behind, or the next good frame would be correlated with
    // it.
    EXPECT_TRUE(job.work_records.empty());
    EXPECT_TRUE(job.correct_frame(0));
    // Frame 0 is taken as the first frame of the sweep even though two others were offered before
    // it.
    EXPECT_EQ(job.previous, 0);
}

// A progress window that remembers what it was shown and is cancelled at one frame.
struct scripted_progress_log {
    wxString title;
    int range = 0;
    std::vector<wxString> messages;
    // The value at which update asks for a cancel; -1 matches no frame, so the job runs to its
    // end.
    int cancel_at = -1;
    // Kept in the log and not in the window, since it is read after the window is gone.
    bool destroyed = false;
};

class scripted_progress final : public build_progress {
public:
    explicit scripted_progress(scripted_progress_log& log) : log_(log) {}
    ~scripted_progress() override { log_.destroyed = true; }
    bool update(int value, const wxString& message) override
    {
        log_.messages.push_back(message);
        // False tells the job that the user has cancelled.
        return value != log_.cancel_at;
    }

private:
    scripted_progress_log& log_;
};

TEST_F(correction_job, the_progress_window_follows_the_frames_and_a_cancel_drops_the_job)
{
    options.frames = 6;
    load_textured_sweep(options);
    for (const int cancel_at : {-1, 3}) {
        // Declared before the job, so it is destroyed after it and a window the job still holds
        // can safely write to it. A new log for each pass also keeps the messages of the two runs
        // apart.
        scripted_progress_log log;
        log.cancel_at = cancel_at;
        installed_reslice_services().open_progress = [&log](const wxString& title, const wxString& message,
                                                            int range) {
            log.title = title;
            log.range = range;
            log.messages.push_back(message);
            return std::unique_ptr<build_progress>(new scripted_progress(log));
        };
        image_correlation job(true, true);
        EXPECT_EQ(log.title, "Correcting positions and probe pressure from image data");
        EXPECT_EQ(log.range, options.frames);
        const bool kept = correct_sweep(job, 0, options.frames - 1, position, pressure);
        EXPECT_EQ(kept, cancel_at < 0);
        // The text for frame 0 comes twice: once as the opening message of the window and once
        // from the update for that frame. From there on message k + 1 belongs to frame k.
        EXPECT_EQ(log.messages[0], "Currently correcting frame 0 of 6.");
        EXPECT_EQ(log.messages[1], "Currently correcting frame 0 of 6.");
        EXPECT_EQ(log.messages[2], "Currently correcting frame 1 of 6.");
        if (cancel_at < 0) {
            EXPECT_EQ(log.messages.back(), "Optimising corrected positions to recorded positions");
            // The job is still in scope, so the window was closed by the end of the sweep and not
            // by the job's destructor.
            EXPECT_TRUE(log.destroyed) << "the sweep ended at the last frame";
        } else {
            // One opening message and the updates for frames 0, 1, 2 and 3 make five. Frames 4 and
            // 5 are still offered by correct_sweep but must not reach the window.
            EXPECT_EQ(log.messages.size(), 5u) << "frames 0 to 3, then nothing more";
            EXPECT_TRUE(job.failure().Contains("cancelled")) << job.failure();
            EXPECT_FALSE(job.correct_frame(4));
        }
    }
}

TEST_F(correction_job, a_sweep_of_one_frame_or_none_makes_the_job_invalid)
{
    options.frames = 3;
    load_textured_sweep(options);
    // With 0 the range is 0 to -1 and no frame is fed; with 1 it is frame 0 alone. Neither gives a
    // pair to correlate.
    for (const int frames : {0, 1}) {
        image_correlation job(false, false);
        EXPECT_FALSE(correct_sweep(job, 0, frames - 1, position, pressure)) << frames;
        EXPECT_FALSE(job.valid);
        EXPECT_TRUE(job.failure().Contains("fewer than two frames")) << job.failure();
    }
}

TEST_F(correction_job, two_frames_keep_the_unadjusted_correction_and_three_fit_only_degree_three)
{
    // Three frames serve both parts: the first job is fed only two of them, the second all three.
    options.frames = 3;
    options.jitter_cm = 0.02;
    load_textured_sweep(options);
    {
        image_correlation job(false, false);
        job.correct_frame(0);
        job.correct_frame(1);
        // Copied before the sweep ends, because finishing may change the record and the result is
        // then read from finished_records.
        const mtx before_fit = job.work_records[1].corrected_transform;
        ASSERT_TRUE(job.finish_correction(&position, &pressure));
        EXPECT_LT(largest_difference(job.finished_records[1].corrected_transform, before_fit), 1e-12);
        // The first frame has no predecessor to be compared with, so it keeps its recorded
        // placement and anchors the rest.
        EXPECT_LT(largest_difference(job.finished_records[0].corrected_transform,
                                     job.finished_records[0].recorded_transform),
                  1e-12);
    }
    // Created after the first job has finished, so the message found below comes from the
    // three-frame fit.
    captured_log log;
    image_correlation job(false, false);
    double movement = 0;
    ASSERT_TRUE(correct_sweep(job, 0, 2, movement, movement));
    EXPECT_TRUE(log.contains(wxLOG_Debug, "Used 3 degree polynomial"));
}

TEST_F(correction_job, jitter_is_taken_out_of_the_recorded_poses)
{
    options.frames = 50;
    options.jitter_cm = 0.03;  // +-0.3 mm from frame to frame
    // Fifty frames 0.0005 cm apart span only about 0.025 cm. The texture hardly changes through
    // the sweep, so the differences between images come almost wholly from the jitter.
    options.spacing_cm = 0.0005;
    correct_whole_sweep();
    const double before = corner_rms(sweep.recorded, sweep.truth);
    const double after = corner_rms(corrected_transforms(*corrected), sweep.truth);
    // The job never sees the true placements; at least half of the error has to go by using the
    // images alone.
    EXPECT_LE(after, before / 2) << "before " << before << " after " << after;
    EXPECT_GT(position, 0.0);
    // 0.2 cm is also the automatic limit of a job without a window: a larger movement would have
    // dropped this one.
    EXPECT_LT(position, 0.2);
    // Each corrected pose gives its corrected transform through the calibration.
    for (const correction_record& record : corrected->finished_records)
        ASSERT_LT(largest_difference(mtx_multiply(mtx_from_pose_f(record.corrected_pose), corrected->calibration),
                                     record.corrected_transform),
                  1e-4);
}

TEST_F(correction_job, a_smooth_drift_is_pulled_back_to_the_recorded_path)
{
    // The images show no drift, the recorded poses drift 2 mm sideways: the fit follows the
    // recorded path as a whole, so the drift stays.
    options.frames = 40;
    options.drift_cm = 0.2;
    options.spacing_cm = 0.0005;
    correct_whole_sweep();
    const double drift = corner_rms(sweep.recorded, sweep.truth);
    // Measured against the recorded poses and not the truth, because the fit is expected to give
    // the recorded path back.
    const double from_recorded = corner_rms(corrected_transforms(*corrected), sweep.recorded);
    EXPECT_LT(from_recorded, drift / 4) << "drift " << drift << " corrected off the recorded path " << from_recorded;
}

TEST_F(correction_job, a_sweep_standing_still_is_spaced_by_frame_and_stays_finite)
{
    options.frames = 6;
    options.spacing_cm = 0;  // every image centre in one place
    load_textured_sweep(options);
    image_correlation job(false, false);
    ASSERT_TRUE(correct_sweep(job, 0, options.frames - 1, position, pressure)) << job.failure();
    // With no distance between the image centres, a fit spaced by path length would divide zero by
    // zero. These checks catch such a value before it spreads into poses.
    EXPECT_TRUE(std::isfinite(position));
    EXPECT_TRUE(std::isfinite(pressure));
    for (const correction_record& record : job.finished_records)
        EXPECT_TRUE(std::isfinite(record.corrected_pose.x) && std::isfinite(record.corrected_pose.roll));
}

TEST_F(correction_job, a_pose_that_is_not_a_number_drops_the_job_and_nothing_is_written)
{
    options.frames = 6;
    load_textured_sweep(options);
    // A single bad number in one frame must be enough to drop the whole sweep, as the fit runs
    // over all its frames.
    frame_buffer->positions[3].pose()->y = std::numeric_limits<float>::quiet_NaN();
    // Copied before the first pass, so both passes compare with the pose as it was loaded.
    const pose_t kept = *frame_buffer->positions[2].pose();
    for (const bool show_progress : {false, true}) {
        scripted_answers answers;
        answers.install();  // a NaN movement must not reach the question either
        image_correlation job(show_progress, false);
        EXPECT_FALSE(correct_sweep(job, 0, options.frames - 1, position, pressure));
        EXPECT_TRUE(job.failure().Contains("no usable numbers")) << job.failure();
        EXPECT_TRUE(answers.asked.empty());
        // Accepting a dropped job has to do nothing, neither to the poses nor to the flag that
        // marks the data as corrected.
        job.apply_corrections();
        EXPECT_EQ(frame_buffer->positions[2].pose()->x, kept.x);
        EXPECT_FALSE(res->corrected_pos->read());
    }
}

TEST_F(correction_job, movement_limits_are_strict_and_not_a_number_is_never_within)
{
    struct row {
        bool pressure;
        double position, pressure_movement;
        bool asks;
    };
    // Exactly 0.5 cm of position or 2.0 cm of pressure movement is still accepted. Outside
    // pressure mode the second movement is held to 0.5 as well: 0.6 passes in pressure mode, but
    // 0.5001 asks without it. A plain test for greater than would be false for a value that is not
    // a number and let it through, so the last two rows must ask.
    const row rows[] = {
        {true, 0.5, 2.0, false},    {true, 0.5001, 0.1, true}, {true, 0.1, 2.0001, true},
        {true, 0.1, 0.6, false},    {false, 0.5, 0.5, false},  {false, 0.1, 0.5001, true},
        {false, not_a_number, 0, true}, {true, 0, not_a_number, true},
    };
    for (const row& r : rows) {
        const wxString question = unreliable_correction_question(r.pressure, r.position, r.pressure_movement);
        EXPECT_EQ(!question.empty(), r.asks) << r.pressure << " " << r.position << " " << r.pressure_movement;
    }
    // The 0.6 sets off the question, while the text gives the position movement: 0.1 cm becomes
    // 1.00 mm.
    EXPECT_EQ(unreliable_correction_question(false, 0.1, 0.6),
              "Maximum movement of data is:\n 1.00 mm due to positions.\n\nCorrections over 5 mm are unlikely to be "
              "reliable:\ncontinue with these results anyway?");
    // Both values are over their limits here, and 2.5 cm and 0.7 cm are shown as 25.00 mm and 7.00
    // mm.
    EXPECT_EQ(unreliable_correction_question(true, 0.7, 2.5),
              "Maximum movement of data is:\n 25.00 mm due to pressure\n 7.00 mm due to positions.\n\nCorrections over "
              "20 mm (pressure) or 5 mm (positions) are unlikely to be reliable:\ncontinue with these results anyway?");
    // The limit without a window is stricter, 0.2 cm for either movement. Exactly 0.2 is still
    // within, and one value beyond it is enough.
    EXPECT_FALSE(beyond_automatic_limit(0.2, 0.2));
    EXPECT_TRUE(beyond_automatic_limit(0.2001, 0));
    EXPECT_TRUE(beyond_automatic_limit(0, not_a_number));
}

// A sweep whose recorded poses jump 2 cm sideways half-way while the images move smoothly:
// no smooth fit can follow, so the data would move by far more than 5 mm.
class jumping_sweep : public correction_job {
protected:
    void SetUp() override
    {
        correction_job::SetUp();
        options.frames = 12;
        load_textured_sweep(options);
        // Only the poses of frames 6 to 11 are moved, by 2 cm; the images stay, so the image data
        // contradicts the jump between frames 5 and 6.
        for (int k = 6; k < options.frames; ++k)
            *frame_buffer->positions[k].pose() = moved_along_image_x(*frame_buffer->positions[k].pose(), 2.0);
    }
};

TEST_F(jumping_sweep, an_unreliable_result_is_asked_about_and_kept_only_on_yes)
{
    // Neither pass calls apply_corrections, which is the step that writes poses, so the second job
    // meets the same jump as the first.
    for (const bool yes : {true, false}) {
        scripted_answers answers;
        answers.yes = yes;
        answers.install();
        // The window is needed: without one the job decides by the automatic limit and does not
        // ask.
        image_correlation job(true, false);
        EXPECT_EQ(correct_sweep(job, 0, options.frames - 1, position, pressure), yes);
        // The movement is reported after a no as well, so a caller can still show how far the data
        // would have moved.
        EXPECT_GT(position, 0.5);
        ASSERT_EQ(answers.asked.size(), 1u);
        EXPECT_TRUE(answers.asked[0].StartsWith("Maximum movement of data is:\n")) << answers.asked[0];
        EXPECT_EQ(job.valid, yes);
        if (!yes) {
            EXPECT_TRUE(job.failure().Contains("unreliable")) << job.failure();
        }
    }
}

TEST_F(jumping_sweep, without_a_window_a_move_over_2_mm_is_dropped_silently)
{
    // The scripted answer is yes by default, so a job that asked after all would be kept and fail
    // the test in two places.
    scripted_answers answers;
    answers.install();
    image_correlation job(false, false);
    double movement = 0;
    EXPECT_FALSE(correct_sweep(job, 0, options.frames - 1, movement, movement));
    EXPECT_TRUE(answers.asked.empty());
    EXPECT_TRUE(job.failure().Contains("over 2 mm")) << job.failure();
}

TEST_F(correction_job, pressure_mode_gives_both_movements_and_accepting_straightens_the_images)
{
    options.frames = 12;
    options.spacing_cm = 0.0005;
    options.compression = compression_wave(options.frames, 0.05);
    load_textured_sweep(options);
    image_correlation job(false, true);
    ASSERT_TRUE(correct_sweep(job, 0, options.frames - 1, position, pressure)) << job.failure();
    EXPECT_TRUE(std::isfinite(position) && std::isfinite(pressure));
    const int pixels = options.width * options.height;
    // The straightened images are worked out before accepting, because apply_corrections replaces
    // the frames they are compared with.
    std::vector<std::vector<std::uint8_t>> expected;
    for (int i = 0; i < options.frames; ++i) {
        expected.emplace_back(pixels);
        job.corrected_image(i, expected.back().data());
    }
    job.apply_corrections();
    for (int i = 0; i < options.frames; ++i) {
        // Fetched after accepting, since a pointer taken earlier could belong to the image that
        // was replaced.
        const std::uint8_t* image = frame_buffer->images[i].image();
        EXPECT_TRUE(std::equal(image, image + pixels, expected[i].begin())) << "frame " << i;
    }
    EXPECT_TRUE(res->corrected_pos->read());
    EXPECT_TRUE(res->corrected_pressure->read());
}

// Accept on a hand-made job: every finished frame placed 1 mm further along its image's x
// axis, frame 1 with rows below 10 shifted by 2 in pressure mode.
class accepting : public correction_job {
protected:
    void SetUp() override
    {
        correction_job::SetUp();
        options.frames = 3;
        options.width = 60;
        options.height = 40;
        load_textured_sweep(options);
        // Two objects: one with contours, whose surface must go, and one without, whose surface
        // must stay.
        res->current_max_objects->write(2);
        // The surfaces in this test are really heap integers behind a cast pointer, so the
        // installed deleter has to cast them back before it frees them.
        late_bound_delete<surface_interp>::install([](surface_interp* s) { delete reinterpret_cast<int*>(s); });
    }
    void TearDown() override
    {
        // Taken out again so that later tests do not free real surfaces as integers.
        late_bound_delete<surface_interp>::install(nullptr);
        correction_job::TearDown();
    }

    // Builds the records that a finished sweep would leave, without correlation or fit, so that
    // accepting can be tested on exact numbers.
    void finish_by_hand(image_correlation& job)
    {
        // The sweep has three frames but only 0 and 1 get a record; frame 2 shows what happens to
        // a frame that was not corrected.
        for (int k = 0; k < 2; ++k) {
            correction_record record;
            record.frame = k;
            record.recorded_transform = mtx_multiply(mtx_from_pose_f(*frame_buffer->positions[k].pose()), job.calibration);
            record.corrected_transform = mtx_multiply(
                record.recorded_transform, mtx_translation(0.1 * record.recorded_transform.m[0][0],
                                                           0.1 * record.recorded_transform.m[0][1],
                                                           0.1 * record.recorded_transform.m[0][2]));
            double p[6];
            // The stored pose is that of the position sensor, so the calibration has to be taken
            // off the image's transform first.
            mtx_to_pose(mtx_multiply(record.corrected_transform, job.inverse_calibration), p[0], p[1], p[2], p[3],
                        p[4], p[5]);
            record.corrected_pose = {float(p[0]), float(p[1]), float(p[2]), float(p[3]), float(p[4]), float(p[5])};
            record.row_shifts = std::make_unique<float[]>(options.height);
            // Row 10 is the reference whose shift is taken off every row, so it is left at 0 and
            // rows 11 to 39 keep their full 2. The shifts are filled in both modes; outside
            // pressure mode accepting has to ignore them.
            for (int r = 0; r < options.height; ++r)
                record.row_shifts[r] = (k == 1 && r > 10) ? 2.0f : 0.0f;
            job.finished_records.push_back(std::move(record));
        }
    }

    // A landmark at pixel (u, v) of frame k, `off` cm off its plane.
    static landmarks::point landmark_at(const mtx& T, double u, double v, double off)
    {
        // The factor 0.01 is the sweep's pixel size: pixel (30, 20) lies at 0.30 cm and 0.20 cm in
        // the image plane.
        const point3 p = mtx_transform_point(T, {u * 0.01, v * 0.01, off});
        return {p.x, p.y, p.z};
    }
};

TEST_F(accepting, writes_poses_moves_near_landmarks_and_contour_rows_and_drops_surfaces)
{
    for (const bool pressure : {false, true}) {
        // The first pass overwrites poses, so each pass needs a freshly loaded sweep and cleared
        // flags.
        load_textured_sweep(options);
        res->corrected_pos->write(false);
        res->corrected_pressure->write(false);
        contour_object* objects = res->object->read();
        objects[0].clear();
        objects[1].clear();
        contour outline;
        outline.points = {{5, 5}, {20, 20}, {5, 30}};
        objects[0].add_contour(1, outline);
        objects[0].add_contour(2, outline);  // frame 2 has no record: never moved
        // Any value other than -1 would do; it makes the reset after accepting visible.
        objects[0].volume = 3;
        res->surface(0)->write(reinterpret_cast<surface_interp*>(new int(1)));
        res->surface(1)->write(reinterpret_cast<surface_interp*>(new int(2)));  // object 1 has no contour

        image_correlation job(false, pressure);
        finish_by_hand(job);
        // A copy of the old placement, needed after accepting to work out where the unmoved
        // landmarks belong.
        const mtx T1 = job.finished_records[1].recorded_transform;
        ::landmarks& marks = *res->landmarks->read();
        marks.entries.clear();
        marks.add(landmark_at(T1, 30, 20, 0.004), "on frame 1", landmark_3d);       // 0.4 pixel off
        marks.add(landmark_at(T1, 30, 20, 0.2), "between frames", landmark_3d);     // far from every plane
        marks.add(landmark_at(T1, 30, 20, 0), "fiducial", landmark_fiducial);       // never moved
        const std::uint32_t cont_before = res->cont->raise_count_value();
        const std::uint32_t landmark_before = res->landmark->raise_count_value();

        job.apply_corrections();

        for (int k = 0; k < 2; ++k) {
            const pose_t& written = *frame_buffer->positions[k].pose();
            EXPECT_EQ(written.x, job.finished_records[k].corrected_pose.x) << pressure << " frame " << k;
            EXPECT_EQ(written.roll, job.finished_records[k].corrected_pose.roll) << pressure << " frame " << k;
        }
        const mtx& C1 = job.finished_records[1].corrected_transform;
        // Row 20 lies in the shifted part: in pressure mode the landmark moves 2 rows up.
        const double row = pressure ? 18 : 20;
        // When landmarks are snapped, the moved one ends on the image plane; otherwise it keeps
        // its 0.004 cm distance from it.
        const landmarks::point moved = landmark_at(C1, 30, row, res->snap_landmarks->read() ? 0 : 0.004);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(marks.entries[0].position[i], moved[i], 1e-6) << pressure;
        const landmarks::point far = landmark_at(T1, 30, 20, 0.2);
        const landmarks::point fiducial = landmark_at(T1, 30, 20, 0);
        for (int i = 0; i < 3; ++i) {
            // Compared far more tightly than the moved landmark, because these two should not have
            // been touched at all.
            EXPECT_DOUBLE_EQ(marks.entries[1].position[i], far[i]) << pressure;
            EXPECT_DOUBLE_EQ(marks.entries[2].position[i], fiducial[i]) << pressure;
        }
        EXPECT_EQ(res->landmark->raise_count_value(), landmark_before + 1);

        // The object lists only frames that have contours, so entry 0 is frame 1 and entry 1 is
        // frame 2.
        const contour& in_frame_1 = objects[0].frames[0].contours[0];
        EXPECT_DOUBLE_EQ(in_frame_1.points[0].y, 5);  // above row 10: no shift
        EXPECT_DOUBLE_EQ(in_frame_1.points[1].y, pressure ? 18 : 20);
        EXPECT_DOUBLE_EQ(objects[0].frames[1].contours[0].points[1].y, 20);
        // Contour points are stored in image pixels, so moving a pose leaves them alone; only
        // shifted rows change them and raise the count.
        EXPECT_EQ(res->cont->raise_count_value(), cont_before + (pressure ? 1 : 0));
        // The volume is dropped in both modes, because moved poses change it even where the
        // contour points stay the same.
        EXPECT_EQ(objects[0].volume, -1.0);
        EXPECT_EQ(res->surface(0)->read(), nullptr);
        EXPECT_NE(res->surface(1)->read(), nullptr);  // an object without contours keeps its surface
        // The surface that was kept still belongs to the test, which frees it and empties the slot
        // before the next pass fills it again.
        delete reinterpret_cast<int*>(res->surface(1)->read());
        res->surface(1)->write(nullptr);
        EXPECT_TRUE(res->corrected_pos->read());
        EXPECT_EQ(res->corrected_pressure->read(), pressure);
    }
}

} // namespace
