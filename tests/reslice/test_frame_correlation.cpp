// Frame-to-frame correlation: the peak finder, the outward shift search, the band line, and the
// correction of recorded poses from the images of a textured sweep with known true placements.
#include "reslice/frame_shift_search.h"
#include "reslice/image_correlation.h"
#include "tests/reslice/reslice_fixture.h"
#include "tests/reslice/textured_sweep.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Checks frame-to-frame correlation from its smallest parts up to whole jobs. Shift scores are
// negative sums kept in an array whose index 25 means no shift; find_peak turns them into a
// position between whole shifts, with 0 standing for failure. The search, the similarity sum and
// the line through the bands are tested on small inputs worked out by hand, then the lateral and
// depth scores on a texture moved by whole pixels. The last tests run image_correlation on
// textured sweeps and compare its transforms with the recorded or true ones.
struct peak_case {
    const char* name;
    std::vector<float> values;
    float position;
};

TEST(find_peak, follows_the_three_point_rule_and_fails_on_ends_and_zeros)
{
    // The offset from the highest score is the difference of the drops to its two neighbours,
    // divided by twice the larger drop. For -6, -2, -4 the drops are 4 and 2, so the peak lies (4
    // - 2) / (2 * 4) = 0.25 towards the higher right side, at 1.25. A tie gives drops of 3 and 0
    // and so the middle, 1.5.
    const peak_case cases[] = {
        {"first value zero", {0, -5, -3, -5}, 0},
        {"a zero inside", {-5, -3, 0, -4}, 0},
        {"maximum at the start", {-1, -2, -3}, 0},
        {"maximum at the end", {-3, -2, -1}, 0},
        {"equal neighbours give the index", {-5, -2, -5}, 1},
        {"right side higher", {-6, -2, -4, -9}, 1.25f},
        {"left side higher", {-9, -4, -2, -6}, 1.75f},
        {"first of tied maxima", {-5, -2, -2, -5}, 1.5f},
        {"abandoned scores on a side", {abandoned_score, -4, -2, -3, abandoned_score}, 2.0f + 1.0f / 4},
    };
    for (const peak_case& c : cases)
        EXPECT_NEAR(image_correlation::find_peak(c.values.data(), int(c.values.size())), c.position, 1e-6) << c.name;
}

struct search_case {
    const char* name;
    int peak;             // score(s) = -(1 + (s - peak)^2)
    bool flat;            // every score -3 instead
    // The exact order of the calls, not just the set of shifts.
    std::vector<int> visited;
};

TEST(shift_search, walks_outward_and_abandons_a_side_once_the_score_falls)
{
    std::vector<int> every;
    // A flat profile never falls, so neither side is abandoned: 25 up to 50, then 24 down to 0.
    for (int s = 25; s <= 50; ++s)
        every.push_back(s);
    for (int s = 24; s >= 0; --s)
        every.push_back(s);
    // For a peak at 27 the scores from 25 on are -5, -2, -1 and -2; the fall at 28 ends that side.
    // The other side starts again from the score at 25, and 24 with -10 is already lower, so it
    // ends after one step.
    const search_case cases[] = {
        {"peak at 27", 27, false, {25, 26, 27, 28, 24}},
        {"peak at 25", 25, false, {25, 26, 24}},
        {"peak at 22", 22, false, {25, 26, 24, 23, 22, 21}},
        {"flat profile", 0, true, every},
    };
    for (const search_case& c : cases) {
        std::vector<int> visited;
        shift_scores scores;
        // Filled with a value no score can take, so that entries the search leaves unwritten show
        // up below.
        scores.fill(123.0f);
        search_shifts(
            [&](int s) {
                visited.push_back(s);
                return c.flat ? -3.0f : -float(1 + (s - c.peak) * (s - c.peak));
            },
            scores);
        EXPECT_EQ(visited, c.visited) << c.name;
        for (int s = 0; s < shift_count; ++s) {
            const bool was_visited = std::find(visited.begin(), visited.end(), s) != visited.end();
            // Skipped shifts have to be marked, or find_peak would read old contents as scores.
            if (!was_visited) {
                EXPECT_EQ(scores[s], abandoned_score) << c.name << " shift " << s;
            }
        }
    }
}

TEST(run_similarity, counts_every_pair_unless_masked_zeros)
{
    const std::uint8_t a[] = {10, 0, 20, 5};
    const std::uint8_t b[] = {12, 7, 0, 5};
    int count = 0;
    // Each pair adds 1 plus its squared difference: 10 and 12 give 5, 0 and 7 give 50, 20 and 0
    // give 401, and 5 and 5 give 1. The 1 keeps a perfect match below zero, so that a score of 0
    // can mean that nothing was compared.
    EXPECT_EQ(run_similarity(a, b, 4, false, count), -(5 + 50 + 401 + 1));
    EXPECT_EQ(count, 4);
    // With masking, a pair with a zero on either side drops out of both the sum and the count; the
    // two middle pairs go.
    EXPECT_EQ(run_similarity(a, b, 4, true, count), -(5 + 1));
    EXPECT_EQ(count, 2);
    const std::uint8_t zeros[] = {0, 0};
    EXPECT_EQ(run_similarity(zeros, zeros, 2, true, count), 0);
    EXPECT_EQ(count, 0);
}

struct line_case {
    const char* name;
    std::vector<float> positions;
    // The number of bands close to the chosen line, with 0 when fewer than two bands are usable.
    int inliers;
    double slope;
    double intercept;
};

TEST(band_line, keeps_the_pair_line_with_most_close_bands)
{
    const line_case cases[] = {
        {"all bands agree", std::vector<float>(20, 25.0f), 20, 0, 25},
        {"one usable band", {0, 0, 26.0f, 0, 0}, 0, 0, 0},
        {"no usable band", std::vector<float>(20, 0.0f), 0, 0, 0},
        {"an outlier is left out", {25, 25.2f, 31, 25.6f, 25.8f}, 4, 0.2, 25},
        {"failed bands are skipped", {0, 27, 0, 27, 27}, 3, 0, 27},
    };
    for (const line_case& c : cases) {
        const band_line line = fit_band_line(c.positions.data(), int(c.positions.size()));
        EXPECT_EQ(line.inliers, c.inliers) << c.name;
        // Without two bands there is no line, so slope and intercept are not compared.
        if (c.inliers >= 2) {
            EXPECT_NEAR(line.slope, c.slope, 1e-5) << c.name;
            EXPECT_NEAR(line.intercept, c.intercept, 1e-5) << c.name;
        }
    }
}

// A texture frame and the same frame moved by whole pixels.
std::vector<std::uint8_t> texture_frame(int width, int height, int right, int down)
{
    std::vector<std::uint8_t> frame(std::size_t(width) * height);
    // Pixel u shows the texture that belongs at u - right, so positive values move the content
    // right and down. The texture is calculated for each pixel and not copied, so the borders hold
    // real content too.
    for (int v = 0; v < height; ++v)
        for (int u = 0; u < width; ++u)
            frame[std::size_t(v) * width + u] =
                std::uint8_t(std::lround(texture_value((u - right) * 0.01, (v - down) * 0.01, 0.0)));
    return frame;
}

TEST(shift_scores, peak_where_the_content_moved)
{
    const int width = 120, height = 100;
    const std::vector<std::uint8_t> previous = texture_frame(width, height, 0, 0);
    // Both directions and no movement: the peaks are expected near 22, 25 and 27.
    for (const int moved : {-3, 0, 2}) {
        const std::vector<std::uint8_t> across = texture_frame(width, height, moved, 0);
        const shift_scores lateral =
            lateral_shift_scores({previous.data(), across.data(), width, height, false}, 0, height - 1);
        EXPECT_NEAR(image_correlation::find_peak(lateral.data(), shift_count), 25 + moved, 0.2) << moved;
        const std::vector<std::uint8_t> down = texture_frame(width, height, 0, moved);
        const shift_scores depth = depth_shift_scores({previous.data(), down.data(), width, height, false});
        EXPECT_NEAR(image_correlation::find_peak(depth.data(), shift_count), 25 + moved, 0.2) << moved;
    }
    // Too narrow and too low to compare anything: every score 0, so no peak.
    const shift_scores narrow = lateral_shift_scores({previous.data(), previous.data(), 51, 20, false}, 0, 19);
    EXPECT_EQ(image_correlation::find_peak(narrow.data(), shift_count), 0.0f);
    const shift_scores low = depth_shift_scores({previous.data(), previous.data(), 100, 51, false});
    EXPECT_EQ(image_correlation::find_peak(low.data(), shift_count), 0.0f);
}

using frame_correlation = reslice_test;

TEST_F(frame_correlation, identical_frames_in_one_place_give_the_identity)
{
    textured_sweep_options options;
    options.frames = 2;
    options.spacing_cm = 0;
    load_textured_sweep(options);
    // The second frame is replaced by the image and pose of the first, so a deviation from the
    // identity can only come from the correlation itself.
    frame_buffer->erase_frames(1, 2);
    frame_buffer->push_image(frame_buffer->imagecp(0));
    frame_buffer->push_position(frame_buffer->positioncp(0));
    frame_buffer->push_timestamp(1);
    for (const bool pressure : {false, true}) {
        image_correlation job(false, pressure);
        feed_sweep(job, 2);
        // The checks below index into the records, so a missing one has to stop the test here.
        ASSERT_EQ(job.finished_records.size(), 2u);
        const correction_record& second = job.finished_records[1];
        // Shifts of +-1 compare nearly the same pairs: peaks within a few thousandths of 25.
        // With pressure the redrawn frame's empty last row and column add a hundredth of a pixel.
        EXPECT_LT(largest_difference(second.corrected_transform, second.recorded_transform), pressure ? 2e-4 : 5e-5)
            << pressure;
        EXPECT_LT(largest_difference(job.accumulated_correction, mtx_identity()), 5e-5);
        EXPECT_LT(largest_difference(job.accumulated_lateral_correction, mtx_identity()), 5e-5);
        EXPECT_NEAR(second.corrected_pose.x, frame_buffer->positioncp(1).pose()->x, 1e-4);
        EXPECT_NEAR(second.depth_shift, 0.0f, 0.005f);
    }
}

TEST_F(frame_correlation, corrects_in_plane_jitter_of_the_recorded_poses)
{
    // Out-of-plane motion changes the texture slowly, which reads as a smooth in-plane drift (the
    // sweep-end fit takes that back): here the sweep moves slowly enough for the pairs to show.
    textured_sweep_options options;
    options.jitter_cm = 0.03;
    options.spacing_cm = 0.0005;
    const textured_sweep sweep = load_textured_sweep(options);
    image_correlation job(false, false);
    feed_sweep(job, options.frames);
    const double width_cm = options.width * options.pixel_cm, height_cm = options.height * options.pixel_cm;
    const double before = corner_rms_cm(sweep.recorded, sweep.truth, width_cm, height_cm);
    const double after = corner_rms_cm(corrected_transforms(job), sweep.truth, width_cm, height_cm);
    // Makes sure the sweep really has an error to correct; otherwise halving it would prove
    // little.
    EXPECT_GT(before, 0.01);
    EXPECT_LE(after, before / 2) << "before " << before << " after " << after;
    // The corrected pose gives the corrected transform through the calibration.
    const correction_record& last = job.finished_records.back();
    EXPECT_LT(largest_difference(mtx_multiply(mtx_from_pose_f(last.corrected_pose), job.calibration),
                                 last.corrected_transform),
              1e-4);
}

TEST_F(frame_correlation, pressure_mode_keeps_depth_motion_with_its_frame)
{
    // The second frame's content lies 2 pixels deeper; the third is placed like the second.
    textured_sweep_options options;
    options.frames = 3;
    options.spacing_cm = 0;
    load_textured_sweep(options);
    const int w = options.width, h = options.height;
    auto deeper = std::make_unique<std::uint8_t[]>(std::size_t(w) * h);
    const std::uint8_t* first = frame_buffer->imagecp(0).image();
    // Row v takes row v - 2 of the first frame. The clamp repeats the top row in rows 0 to 2,
    // where the source would lie above the image.
    for (int v = 0; v < h; ++v)
        for (int u = 0; u < w; ++u)
            deeper[std::size_t(v) * w + u] = first[std::size_t(std::max(0, v - 2)) * w + u];
    image_handle moved = make_image_handle(std::move(deeper), w * h);
    frame_buffer->erase_frames(1, 3);
    for (int i = 1; i < 3; ++i) {
        frame_buffer->push_image(moved);
        // All three frames share one pose, so the depth motion shows in the images alone.
        frame_buffer->push_position(frame_buffer->positioncp(0));
        frame_buffer->push_timestamp(i);
    }
    image_correlation job(false, true);
    job.work_records.clear();
    // Only the per-pair step: the depth shift shows on the second frame and is not carried on.
    for (int k = 0; k < 2; ++k) {
        correction_record record;
        record.frame = k;
        record.image = frame_buffer->imagecp(k);
        record.recorded_transform = mtx_multiply(mtx_from_pose_f(*frame_buffer->positioncp(k).pose()), job.calibration);
        record.corrected_transform = record.recorded_transform;
        // The job's state is set by hand in the order the pair step needs: current and its record
        // before correlate, previous after it. The first frame has no partner and is only
        // recorded.
        job.current = k;
        job.work_records.push_back(std::move(record));
        if (k > 0)
            job.correlate();
        job.previous = k;
    }
    // Content two rows deeper: the frame belongs two rows higher, a shift of -2 pixels.
    EXPECT_NEAR(job.work_records[1].depth_shift, -2.0f, 0.2f);
    // The lateral correction carried on has nothing along the image's depth axis.
    const mtx& lateral = job.accumulated_lateral_correction;
    const mtx& T = job.work_records[1].recorded_transform;
    // The dot product of the carried translation with the image's depth axis. A depth shift comes
    // from probe pressure in this mode, so passing it on would push the later frames as well.
    EXPECT_NEAR(lateral.m[3][0] * T.m[1][0] + lateral.m[3][1] * T.m[1][1] + lateral.m[3][2] * T.m[1][2], 0.0, 1e-6);
    const point3 corrected = mtx_transform_point(job.work_records[1].corrected_transform, {0, 0, 0});
    const point3 recorded = mtx_transform_point(job.work_records[1].recorded_transform, {0, 0, 0});
    // The frame's own transform does contain the shift: 2 pixels of 0.01 cm are 0.02 cm, and the
    // tolerance is again 0.2 pixel.
    EXPECT_NEAR(std::hypot(corrected.x - recorded.x, corrected.y - recorded.y, corrected.z - recorded.z), 0.02, 0.002);
}

} // namespace
