// The probe-pressure model: redrawing the previous frame, the row-similarity band and its
// diagonal peaks, runs, envelopes and row maps, shift transfer, and a sweep compressed in depth
// by known factors.
#include "reslice/image_correlation.h"
#include "reslice/row_deformation.h"
#include "tests/reslice/reslice_fixture.h"
#include "tests/reslice/textured_sweep.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

struct transfer_case {
    const char* name;
    float start;
    float step;
    bool subtract;
    std::vector<float> target;  // before
    std::vector<float> expected;
};

TEST(transfer_shifts, reads_the_source_along_the_map_and_clamps_to_the_frame)
{
    const std::vector<float> source = {0, 1, 2, 4};
    const std::vector<float> deformation = {10, 20, 30, 40};
    const transfer_case cases[] = {
        {"identity map adds the deformation", 0, 1, false, {0, 0, 0, 0}, {10, 21, 32, 44}},
        {"half-row offset interpolates", 0.5f, 1, false, {0, 0, 0, 0}, {10.5f, 21.5f, 33, 44}},
        {"a start below 0 clamps and carries on from 0", -3, 1, false, {0, 0, 0, 0}, {10, 21, 32, 44}},
        {"past the last row stays on it", 2, 2, false, {0, 0, 0, 0}, {12, 24, 34, 44}},
        {"subtracting leaves the deformation out", 1, 1, true, {5, 5, 5, 5}, {4, 3, 1, 1}},
    };
    for (const transfer_case& c : cases) {
        std::vector<float> target = c.target;
        transfer_shifts(source.data(), target.data(), deformation.data(), 4, c.start, c.step, c.subtract);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(target[i], c.expected[i], 1e-5) << c.name << " row " << i;
    }
}

TEST(redraw_frame, samples_inside_the_previous_frame_only)
{
    const int w = 6, h = 5;
    std::vector<std::uint8_t> frame(w * h);
    for (int i = 0; i < w * h; ++i)
        frame[i] = std::uint8_t(10 + i);
    std::vector<std::uint8_t> out(w * h);

    redraw_frame(frame.data(), w, h, plane_mapping{}, false, out.data());
    for (int v = 0; v < h; ++v)
        for (int u = 0; u < w; ++u) {
            // The last row and column have no neighbour below or right: left empty.
            const int expected = (u < w - 1 && v < h - 1) ? frame[v * w + u] : 0;
            EXPECT_EQ(out[v * w + u], expected) << u << "," << v;
        }

    plane_mapping half_down;
    half_down.v0 = 0.5;
    redraw_frame(frame.data(), w, h, half_down, false, out.data());
    EXPECT_EQ(out[0], (frame[0] + frame[w]) / 2);  // 10 and 16 blend to 13

    plane_mapping outside;
    outside.v0 = -3;  // rows 0..2 lie above the previous frame
    redraw_frame(frame.data(), w, h, outside, false, out.data());
    for (int u = 0; u < w; ++u)
        EXPECT_EQ(out[u], 0);
    EXPECT_EQ(out[3 * w + 1], frame[1]);

    // Doppler: a grey pixel beside a flow pixel is never blended with it.
    std::vector<std::uint8_t> doppler(w * h, 100);
    doppler[1] = 200;
    plane_mapping quarter_right;
    quarter_right.u0 = 0.25;
    redraw_frame(doppler.data(), w, h, quarter_right, true, out.data());
    EXPECT_EQ(out[0], 100);
    redraw_frame(doppler.data(), w, h, quarter_right, false, out.data());
    EXPECT_EQ(out[0], 125);
}

TEST(row_similarity, identical_frames_peak_on_the_diagonal_and_keep_no_run)
{
    const int w = 64, h = 60;
    std::vector<std::uint8_t> frame(w * h);
    for (int v = 0; v < h; ++v)
        for (int u = 0; u < w; ++u)
            frame[v * w + u] = std::uint8_t(std::lround(texture_value(u * 0.01, v * 0.01, 0)));
    const row_similarity_band S(frame.data(), frame.data(), w, h, false);
    EXPECT_EQ(S.at(5, 5), -1.0f);
    EXPECT_EQ(S.at(5, 5 + 17), 0.0f);  // outside the band
    const std::vector<float> peaks = diagonal_peaks(S, h);
    ASSERT_EQ(peaks.size(), std::size_t(h - 20));
    for (const float peak : peaks)
        EXPECT_EQ(peak, 10.0f);
    const std::vector<float> weights = consistency_weights(peaks);
    for (const float weight : weights)
        EXPECT_EQ(weight, 0.0f);
    EXPECT_TRUE(find_runs(peaks, weights).empty());
    std::vector<float> deformation(h, 0.25f);
    row_map({}, deformation.data(), h);
    EXPECT_EQ(deformation, std::vector<float>(h, 0.25f));
}

TEST(runs, the_first_run_is_kept_whatever_its_weight_and_weak_later_ones_are_not)
{
    std::vector<float> peaks(60, 11.0f), weights(60, 0.0f);
    for (int j = 20; j < 25; ++j)
        weights[j] = 10;  // 50 in all, far below 500
    peaks[40] = 13;
    weights[40] = 1000;  // strongest: seeds the first run, alone enough
    const std::vector<deformation_run> runs = find_runs(peaks, weights);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_DOUBLE_EQ(runs[0].value, 13);
    EXPECT_DOUBLE_EQ(runs[0].centre, 40 + 10);
}

TEST(runs, envelopes_choose_the_cheaper_monotone_direction)
{
    // Kept in this order: centres 20, 40, 60 with values 11, 9, 12.
    const std::vector<deformation_run> runs = {{40, 9}, {20, 11}, {60, 12}};
    const std::vector<deformation_run> chosen = monotone_runs({{20, 11}, {40, 9}, {60, 12}});
    ASSERT_EQ(chosen.size(), 3u);
    EXPECT_DOUBLE_EQ(chosen[0].value, 11);
    EXPECT_DOUBLE_EQ(chosen[1].value, 9);
    EXPECT_DOUBLE_EQ(chosen[2].value, 9);  // falling with depth costs 1.5, rising 2
    const std::vector<deformation_run> sorted = monotone_runs(runs);
    EXPECT_DOUBLE_EQ(sorted[0].centre, 20);
    EXPECT_DOUBLE_EQ(sorted[2].centre, 60);
}

TEST(row_map, lines_through_the_matched_rows)
{
    const int h = 80;
    const double g = 2 * 0.7071;
    std::vector<float> deformation(h, 99.0f);
    row_map({{30.2, 12}}, deformation.data(), h);  // one run: every row the same
    for (const float shift : deformation)
        EXPECT_NEAR(shift, 2 * g, 1e-5);

    // Rows 20.5 -> 20.5 and 60.5 - g -> 60.5 + g: one line, extended at both ends.
    row_map({{20, 10}, {60, 12}}, deformation.data(), h);
    const double slope = (60.5 + g - 20.5) / (60.5 - g - 20.5);
    for (const int r : {0, 20, 40, 79})
        EXPECT_NEAR(deformation[r], (r - 20.5) * slope + 20.5 - r, 1e-4) << r;

    // Two runs on one redrawn row give no slope: the second is skipped, not divided by.
    row_map({{20, 12}, {20.4, 12}}, deformation.data(), h);
    for (const float shift : deformation) {
        EXPECT_TRUE(std::isfinite(shift));
        EXPECT_NEAR(shift, 2 * g, 1e-5);
    }
}

double rmse_against(const std::vector<std::uint8_t>& image, const std::uint8_t* reference, int w, int first_row,
                    int last_row)
{
    double sum = 0;
    int count = 0;
    for (int v = first_row; v <= last_row; ++v)
        for (int u = 0; u < w; ++u) {
            const double d = double(image[std::size_t(v) * w + u]) - reference[std::size_t(v) * w + u];
            sum += d * d;
            ++count;
        }
    return std::sqrt(sum / count);
}

using pressure_sweep = reslice_test;

TEST_F(pressure_sweep, row_shifts_follow_the_known_compression_and_straighten_the_images)
{
    // The three-point peak overstates small sub-sample offsets, so slow changes add up to more
    // than they are: a dozen frames over the whole range of compression.
    textured_sweep_options options;
    options.frames = 12;
    options.spacing_cm = 0.0005;
    options.compression = compression_wave(options.frames, 0.05);
    load_textured_sweep(options);
    image_correlation job(false, true);
    feed_sweep(job, options.frames);
    ASSERT_EQ(job.finished_records.size(), std::size_t(options.frames));

    const int w = options.width, h = options.height;
    int reference = -1;
    for (int i = 0; i < options.frames && reference < 0; ++i)
        if (std::all_of(job.finished_records[i].row_shifts.get(), job.finished_records[i].row_shifts.get() + h,
                        [](float s) { return s == 0; }))
            reference = i;
    ASSERT_GE(reference, 0) << "the reference frame's shifts are all 0";

    const double reference_scale = 1 - options.compression[reference];
    const std::uint8_t* reference_image = frame_buffer->imagecp(reference).image();
    double before = 0, after = 0;
    std::vector<std::uint8_t> corrected(std::size_t(w) * h);
    for (int i = 0; i < options.frames; ++i) {
        const float* shifts = job.finished_records[i].row_shifts.get();
        const double relative = (1 - options.compression[i]) / reference_scale - 1;
        for (const int row : {20, 50, 80, h - 21})
            EXPECT_NEAR(shifts[row] - shifts[10], (row - 10) * relative, 1.0) << "frame " << i << " row " << row;
        job.corrected_image(i, corrected.data());
        const image_handle recorded = frame_buffer->imagecp(i);
        const std::vector<std::uint8_t> original(recorded.image(), recorded.image() + std::size_t(w) * h);
        before += rmse_against(original, reference_image, w, 10, h - 21);
        after += rmse_against(corrected, reference_image, w, 10, h - 21);
    }
    EXPECT_LE(after, before / 2) << "before " << before << " after " << after;
}

using pressure_reference = reslice_test;

TEST_F(pressure_reference, shifts_are_referred_to_the_most_compressed_frame_and_poses_follow)
{
    textured_sweep_options options;
    options.frames = 3;
    options.width = 60;
    options.height = 40;
    load_textured_sweep(options);
    image_correlation job(false, true);
    const int h = options.height;
    // Row 19 against row 10: frame 0 no compression, frame 1 0.9 rows, frame 2 0.45 rows.
    const double slopes[3] = {0, 0.1, 0.05};
    const float map_starts[3] = {0, 0.5f, 2.0f};
    std::vector<mtx> before;
    for (int k = 0; k < 3; ++k) {
        correction_record record;
        record.frame = k;
        record.corrected_pose = *frame_buffer->positioncp(k).pose();
        record.corrected_transform = mtx_multiply(mtx_from_pose_f(record.corrected_pose), job.calibration);
        record.row_shifts = std::make_unique<float[]>(h);
        for (int i = 0; i < h; ++i)
            record.row_shifts[i] = float(slopes[k] * i);
        record.depth_map_start = map_starts[k];
        record.depth_map_step = 1;
        before.push_back(record.corrected_transform);
        job.work_records.push_back(std::move(record));
    }
    job.normalise_pressure();

    const float* reference = job.work_records[1].row_shifts.get();
    EXPECT_TRUE(std::all_of(reference, reference + h, [](float s) { return s == 0; }));
    for (int i = 0; i < h; ++i) {
        // Before the reference: the map starts at -0.5, clamped to row 0.
        EXPECT_NEAR(job.work_records[0].row_shifts[i], -0.1 * i, 1e-5) << i;
        // After it: the reference read from row 2 on, held on its last row.
        EXPECT_NEAR(job.work_records[2].row_shifts[i], 0.05 * i - 0.1 * std::min(i + 2, h - 1), 1e-5) << i;
    }
    // Each pose moves up its depth axis by its row-10 shift plus the reference's old one (1 row).
    const double rows_moved[3] = {-1.0 + 1.0, 0.0 + 1.0, (0.5 - 1.2) + 1.0};
    for (int k = 0; k < 3; ++k) {
        const point3 was = mtx_transform_point(before[k], {0, 0, 0});
        const point3 now = mtx_transform_point(job.work_records[k].corrected_transform, {0, 0, 0});
        const point3 up{-before[k].m[1][0], -before[k].m[1][1], -before[k].m[1][2]};
        const double along = (now.x - was.x) * up.x + (now.y - was.y) * up.y + (now.z - was.z) * up.z;
        EXPECT_NEAR(along, rows_moved[k] * options.pixel_cm, 2e-6) << k;
    }
}

} // namespace
