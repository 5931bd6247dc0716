// The two-dimensional strain pipeline on recorded phantom frames: strain against the
// phantom's known compression, and the pipeline's choice of reference, reuse and refusals.
#include "strain/rf_review_services.h"
#include "strain/strain_settings.h"
#include "tests/strain/elastogram_fixture.h"
#include "tests/support/captured_log.h"

#include <cmath>

namespace {

// Runs the whole strain pipeline through the fixture: a test records phantom frames, writes
// settings into `res`, calls `run` on one frame and compares the strain grid, picture,
// signal-to-noise figure or alert text with what the phantom's compression implies. Two picture
// values tell the outcomes apart: 7, put there beforehand, means nothing was written, and 255
// means a refusal that filled the picture. Settings, recorded frames and the images kept from the
// last computation are shared state, so the order of recording, changing settings and running
// matters within a test.
constexpr int grid_rows = 24, grid_cols = 64;  // 192 display rows by 8, 127 vectors by 2
constexpr double window_rows_cm = 0.08, window_cols_cm = 0.06;

struct region_means {
    double background = 0, disc = 0;
};

// In centimetres, from the centre of the disc to the position of the window at row r and column c.
double distance_from_disc(const rf_phantom& p, int r, int c)
{
    return std::hypot(c * window_cols_cm - p.disc_x, r * window_rows_cm - p.disc_y);
}

// Leaves out the top sixth of the rows, the last two rows and three columns at each side, so rows
// 4 to 21 and columns 3 to 60 remain. Windows within 0.4 cm of the disc's edge do not count
// either.
bool background_window(const rf_phantom& p, int r, int c)
{
    return r >= grid_rows / 6 && r < grid_rows - 2 && c >= 3 && c < grid_cols - 3 &&
           (p.disc_radius <= 0 || distance_from_disc(p, r, c) > p.disc_radius + 0.4);
}

region_means means_of(const rf_phantom& p, const std::vector<float>& strain)
{
    double sums[2] = {0, 0};
    int counts[2] = {0, 0};
    for (int c = 0; c < grid_cols; ++c)
        for (int r = 0; r < grid_rows; ++r) {
            // Three outcomes: 0 background, 1 disc, -1 neither. For a radius of 0.5 the disc's
            // interior ends at 0.3 cm and the background begins at 0.9 cm, so windows that blend
            // both tissues enter neither mean.
            const int region = background_window(p, r, c) ? 0
                               : p.disc_radius > 0 && distance_from_disc(p, r, c) < p.disc_radius - 0.2 ? 1
                                                                                                          : -1;
            if (region < 0)
                continue;
            sums[region] += strain[static_cast<std::size_t>(r + grid_rows * c)];
            ++counts[region];
        }
    // A region without windows gives NAN, which fails an EXPECT_NEAR instead of passing as a
    // strain of 0.
    return {counts[0] ? sums[0] / counts[0] : NAN, counts[1] ? sums[1] / counts[1] : NAN};
}

struct known_strain_case {
    double strain;
    bool iq;
};

// GoogleTest finds this by argument-dependent lookup and prints it in failure messages in place of
// the raw bytes of the struct.
void PrintTo(const known_strain_case& c, std::ostream* os)
{
    *os << "strain " << c.strain << (c.iq ? " from I/Q pairs" : " from RF");
}

class known_strain : public elastogram_test, public testing::WithParamInterface<known_strain_case> {};

TEST_P(known_strain, unnormalised_strain_reads_the_compression_in_percent_and_the_stiff_disc_a_third_of_it)
{
    rf_phantom p;
    p.strain = GetParam().strain;
    p.iq = GetParam().iq;
    p.disc_radius = 0.5;
    record(p, 2);
    // With normalisation off the grid holds percent strain, which can be compared with the phantom
    // directly.
    res->strain_normalise->write(10);  // "Disabled"
    res->strain_postfilter_algorithm->write(1);  // "Mean"
    res->strain_filter_range->write(2);
    const output out = run(rf_of(1), true, grid_rows * grid_cols);
    ASSERT_TRUE(out.made);
    const region_means m = means_of(p, out.strain);
    // The tolerances are relative: for a strain of 0.01 the background must lie within 1.0 ± 0.05
    // and the disc within 0.333 ± 0.067.
    EXPECT_NEAR(m.background, 100 * p.strain, 0.05 * 100 * p.strain);
    EXPECT_NEAR(m.disc, 100 * p.strain / 3, 0.2 * 100 * p.strain / 3);
    // Every row through the disc's interior reads lower there than in the background.
    for (int r = 0; r < grid_rows; ++r) {
        // Comparing row by row catches a picture whose overall means are right while the contrast
        // is lost at some depths.
        double inside = 0, outside = 0;
        int n_inside = 0, n_outside = 0;
        for (int c = 3; c < grid_cols - 3; ++c) {
            const float e = out.strain[static_cast<std::size_t>(r + grid_rows * c)];
            const double d = distance_from_disc(p, r, c);
            if (d < p.disc_radius - 0.2) {
                inside += e;
                ++n_inside;
            } else if (d > p.disc_radius + 0.4) {
                outside += e;
                ++n_outside;
            }
        }
        // Rows that miss the disc have no inside windows and are skipped, as their mean would be 0
        // / 0.
        if (n_inside > 0 && n_outside > 0)
            EXPECT_LT(inside / n_inside, outside / n_outside) << "row " << r;
    }
}

INSTANTIATE_TEST_SUITE_P(compressions_and_inputs, known_strain,
                         testing::Values(known_strain_case{0.005, false}, known_strain_case{0.01, false},
                                         known_strain_case{0.02, false}, known_strain_case{0.01, true},
                                         known_strain_case{0.02, true}));

TEST_F(elastogram_test, gradient_length_zero_shows_the_displacement_in_millimetres_without_a_model)
{
    rf_phantom p;
    record(p, 2);
    res->strain_diff_offset->write(0);
    res->strain_normalise->write(10);
    res->strain_postfilter_algorithm->write(1);
    res->strain_filter_range->write(2);
    const output out = run(rf_of(1), true, grid_rows * grid_cols);
    ASSERT_TRUE(out.made);
    EXPECT_EQ(out.snr, -1.0f) << "no signal-to-noise figure without a gradient";
    // Rows near the surface are left out: the displacement there is close to 0, and a tolerance of
    // a tenth of it would be too tight to mean anything.
    for (int r = grid_rows / 4; r < grid_rows - 2; r += 4) {
        double sum = 0;
        for (int c = 20; c < 44; ++c)
            sum += out.strain[static_cast<std::size_t>(r + grid_rows * c)];
        const double depth_cm = r * window_rows_cm;
        // What now lies at a depth came from depth / (1 - strain), and the factor 10 turns
        // centimetres into millimetres. A strain of 0.01 at 1 cm gives 0.101 mm.
        const double expected_mm = 10 * p.strain * depth_cm / (1 - p.strain);
        // The mean over the 24 central columns, 20 to 43, is compared, so noise in a single window
        // matters less.
        EXPECT_NEAR(sum / 24, expected_mm, 0.1 * expected_mm) << "row " << r;
    }
}

// Leaves the normalisation setting alone, so the strain is read relative to the fitted model and
// not in percent.
TEST_F(elastogram_test, the_default_model_normalises_the_background_to_one)
{
    rf_phantom p;
    p.disc_radius = 0.5;
    record(p, 2);
    const output out = run(rf_of(1), true, grid_rows * grid_cols);
    ASSERT_TRUE(out.made);
    EXPECT_NEAR(means_of(p, out.strain).background, 1.0, 0.1);
}

TEST_F(elastogram_test, a_full_computation_reports_its_rate_and_paints_the_whole_picture)
{
    record(rf_phantom{}, 2);
    // Overwrites the alert first, so that the text found afterwards must come from this run.
    res->alert_string->write(" ");
    const output out = run(rf_of(1), false);
    ASSERT_TRUE(out.made);
    EXPECT_TRUE(res->alert_string->read().StartsWith("Strain images calculated at ")) << res->alert_string->read();
    // The picture must be neither untouched nor filled as for a refusal.
    EXPECT_FALSE(all_equal(out.picture, 7));
    EXPECT_FALSE(all_equal(out.picture, 255));
    EXPECT_GT(out.snr, 0.0f);
}

TEST_F(elastogram_test, the_same_frame_again_is_redrawn_from_the_kept_images_without_a_rate_report)
{
    record(rf_phantom{}, 2);
    const output first = run(rf_of(1), false);
    ASSERT_TRUE(first.made);
    // A marker text: it survives only if the second run does not compute the strain again.
    res->alert_string->write("unchanged");
    const output again = run(rf_of(1), false);
    EXPECT_TRUE(again.made);
    EXPECT_EQ(res->alert_string->read(), "unchanged");
    EXPECT_EQ(again.picture, first.picture);
    EXPECT_EQ(again.snr, -1.0f) << "the figure comes only from a full computation";

    res->strain_recalc->write();  // a changed setting defeats the reuse once
    run(rf_of(1), false);
    EXPECT_NE(res->alert_string->read(), "unchanged");
}

TEST_F(elastogram_test, a_redraw_of_other_display_settings_uses_the_kept_images)
{
    record(rf_phantom{}, 2);
    ASSERT_TRUE(run(rf_of(1), false).made);
    res->alert_string->write("unchanged");
    // Only what is displayed changes, not what is computed, so the kept images must do for the
    // redraw.
    res->rf_strain_display->write(4);  // "Quality value"
    const output quality = run(rf_of(1), false);
    EXPECT_TRUE(quality.made);
    EXPECT_EQ(res->alert_string->read(), "unchanged");
}

TEST_F(elastogram_test, frame_zero_takes_the_following_frame_as_its_reference)
{
    record(rf_phantom{}, 3);
    const output out = run(rf_of(0), true, grid_rows * grid_cols);
    ASSERT_TRUE(out.made);
    // Frame 1 is the more compressed one, so against it frame 0 reads a stretch: normalised
    // by the default model the background still reads about 1.
    EXPECT_NEAR(means_of(phantom, out.strain).background, 1.0, 0.1);
}

// One request the pipeline must turn down, with the settings that make it impossible.
struct refusal_case {
    const char* name;
    int frames;          // recorded frames
    int frame;           // the frame computed
    long tx_type;
    // Written to the display setting; the cases use 2 for lateral and 3 for elevational strain.
    long component;
    bool lateral;
    bool expect_picture_255;
};

void PrintTo(const refusal_case& c, std::ostream* os)
{
    *os << c.name;
}

class refusals : public elastogram_test, public testing::WithParamInterface<refusal_case> {};

TEST_P(refusals, return_false_and_fill_the_picture_where_no_strain_can_be_made)
{
    const refusal_case c = GetParam();
    record(rf_phantom{}, c.frames);
    res->texo_tx_type->write(c.tx_type);
    res->rf_strain_display->write(c.component);
    res->strain_lateral->write(c.lateral);
    const output out = run(rf_of(c.frame), false);
    EXPECT_FALSE(out.made);
    if (c.expect_picture_255)
        EXPECT_TRUE(all_equal(out.picture, 255));
    else
        EXPECT_TRUE(all_equal(out.picture, 7));
    EXPECT_EQ(out.snr, -1.0f);
}

// The reasons differ. A single frame has no other to compare with, and in tx type 5 the first
// frame is itself the reference, so frame 0 would be measured against itself. Elevational strain
// is refused in this setting, and lateral strain needs lateral tracking switched on. The names
// become part of the test names, so they must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    cases, refusals,
    testing::Values(refusal_case{"one_frame_recording", 1, 0, 0, 0, true, true},
                    refusal_case{"frame_zero_against_itself_in_tx_type_5", 3, 0, 5, 0, true, true},
                    refusal_case{"elevational_strain", 3, 1, 0, 3, true, true},
                    refusal_case{"lateral_strain_without_lateral_tracking", 3, 1, 0, 2, false, true}),
    [](const testing::TestParamInfo<refusal_case>& info) { return std::string(info.param.name); });

TEST_F(elastogram_test, steering_angle_lines_need_another_frame_as_reference)
{
    record(rf_phantom{}, 1);
    std::vector<std::uint16_t> picture(static_cast<std::size_t>(phantom.vectors) * rows(), 7);
    // The last but one of the seven integers after the row scale is 0 here, where the other direct
    // calls pass -1; this is what asks for a steering angle.
    EXPECT_FALSE(elastography::generate_elastogram(phantom.samples, phantom.vectors, rf_of(0), rows(), picture.data(),
                                                   0, samples_per_row(), 0, 0, 0, 0, 0, 0, 0, nullptr, nullptr,
                                                   nullptr));
    EXPECT_TRUE(all_equal(picture, 255)) << "not the frame against itself";
    const std::vector<phantom_scatterer> scatterers = phantom_scatterers(phantom);
    // Times are in units of 0.1 µs, so this frame follows 0.1 s after the first and is close
    // enough to serve as its partner.
    record_frame(phantom_frame(phantom, scatterers, 1), 1'000'000);
    std::vector<float> strain(grid_rows * grid_cols), quality(grid_rows * grid_cols);
    EXPECT_TRUE(elastography::generate_elastogram(phantom.samples, phantom.vectors, rf_of(1), rows(), picture.data(),
                                                  0, samples_per_row(), 0, 0, 0, 0, 0, 0, 0, strain.data(),
                                                  quality.data(), nullptr));
    EXPECT_NEAR(means_of(phantom, strain).background, 1.0, 0.1);
}

// Frame 2 is used because frame 0 would be its own reference in this mode, which is one of the
// refusals above.
TEST_F(elastogram_test, tx_type_5_measures_every_frame_against_the_first)
{
    record(rf_phantom{}, 3);
    res->texo_tx_type->write(5);
    EXPECT_TRUE(run(rf_of(2), false).made);
}

TEST_F(elastogram_test, a_live_frame_needs_a_previous_live_frame_as_its_reference)
{
    rf_phantom p;
    // Nothing is recorded in this test, so the probe has to be set up by hand.
    use_probe_of(p);
    const std::vector<phantom_scatterer> scatterers = phantom_scatterers(p);
    const std::vector<std::int16_t> first = phantom_frame(p, scatterers, 0), second = phantom_frame(p, scatterers, 1);
    // The buffer belongs to the test and not to the recording, which makes it a live frame. This
    // call is refused for want of a reference, yet it is what provides the reference for the next
    // one.
    const output before = run(first.data(), false);
    EXPECT_FALSE(before.made);
    EXPECT_TRUE(all_equal(before.picture, 255));
    EXPECT_TRUE(run(second.data(), false).made);
}

TEST_F(elastogram_test, a_gap_of_more_than_two_seconds_takes_the_following_frame_as_reference)
{
    rf_phantom p;
    use_probe_of(p);
    const std::vector<phantom_scatterer> scatterers = phantom_scatterers(p);
    // Frame 2 is compressed twice as much again as frame 1 was against frame 0.
    record_frame(phantom_frame(p, scatterers, 0), 0);
    // 30'000'000 units are 3 s, past the two-second limit, so frame 0 is ruled out as the
    // reference.
    record_frame(phantom_frame(p, scatterers, 1), 30'000'000);  // 3 s later
    // Holds compression step 3 although it is the recording's frame 2, and comes only 0.1 s after
    // frame 1.
    record_frame(phantom_frame(p, scatterers, 3), 31'000'000);
    res->strain_normalise->write(10);
    res->strain_postfilter_algorithm->write(1);
    res->strain_filter_range->write(2);
    const output out = run(rf_of(1), true, grid_rows * grid_cols);
    ASSERT_TRUE(out.made);
    // From step 1 to step 3 is two steps, hence 200 times the strain in percent. Had frame 0 been
    // the reference, the reading would be about half of this.
    EXPECT_NEAR(means_of(p, out.strain).background, 200 * p.strain, 20 * p.strain) << "frame 2 is the reference";
}

TEST_F(elastogram_test, geometry_too_small_or_without_a_rate_block_writes_nothing)
{
    record(rf_phantom{}, 2);
    // Only 100 entries, fewer than the 127 * 2 the call describes, so the refusal must come before
    // the first write.
    std::vector<std::uint16_t> picture(100, 7);
    EXPECT_FALSE(elastography::generate_elastogram(10, 127, rf_of(1), 2, picture.data(), 0, samples_per_row(), 0, 0,
                                                   0, 0, 0, -1, 0, nullptr, nullptr, nullptr));
    EXPECT_TRUE(all_equal(picture, 7));
    res->rf_freq->write(3);
    captured_log log;
    const output out = run(rf_of(1), false);
    EXPECT_FALSE(out.made);
    EXPECT_TRUE(all_equal(out.picture, 7));
}

struct bad_number_case {
    const char* name;
    double sample_rate, centre_freq, rf_scale;
};

void PrintTo(const bad_number_case& c, std::ostream* os)
{
    *os << c.name;
}

class bad_numbers : public elastogram_test, public testing::WithParamInterface<bad_number_case> {};

// These inputs are turned down before any drawing, so the picture keeps its 7s instead of being
// filled with 255.
TEST_P(bad_numbers, refuse_with_one_warning)
{
    const bad_number_case c = GetParam();
    rf_phantom p;
    record(p, 2);
    rf_probe.rate_blocks[0].sample_rate = c.sample_rate;
    rf_probe.centre_freq = c.centre_freq;
    res->rf_scale->write(c.rf_scale);
    captured_log log;
    std::vector<std::uint16_t> picture(static_cast<std::size_t>(p.vectors) * 190, 7);
    EXPECT_FALSE(elastography::generate_elastogram(p.samples, p.vectors, rf_of(1), 190, picture.data(), 0, 5.2f, 0, 0,
                                                   0, 0, 0, -1, 0, nullptr, nullptr, nullptr));
    // Exactly one, so the bad value is reported once per call and not for each vector or stage.
    EXPECT_EQ(log.count(wxLOG_Warning), 1u);
    EXPECT_TRUE(all_equal(picture, 7));
}

// NAN needs a case of its own because every ordered comparison with it is false: a test such as
// rate <= 0 would let it through.
INSTANTIATE_TEST_SUITE_P(
    cases, bad_numbers,
    testing::Values(bad_number_case{"zero_sample_rate", 0, 5, 0.01}, bad_number_case{"nan_sample_rate", NAN, 5, 0.01},
                    bad_number_case{"negative_centre_frequency", 40, -5, 0.01},
                    bad_number_case{"infinite_centre_frequency", 40, INFINITY, 0.01},
                    bad_number_case{"zero_scale", 40, 5, 0.0}, bad_number_case{"negative_scale", 40, 5, -0.01}),
    [](const testing::TestParamInfo<bad_number_case>& info) { return std::string(info.param.name); });

struct out_of_range_case {
    const char* name;
    long skip, subsample, half_cycles, persistence, filter_range;
};

void PrintTo(const out_of_range_case& c, std::ostream* os)
{
    *os << c.name;
}

class settings_out_of_range : public elastogram_test, public testing::WithParamInterface<out_of_range_case> {};

TEST_P(settings_out_of_range, are_clamped_where_used_and_give_no_undefined_picture)
{
    const out_of_range_case c = GetParam();
    record(rf_phantom{}, 2);
    res->strain_skip_pixels->write(c.skip);
    res->strain_subsample->write(c.subsample);
    res->strain_half_cycles->write(c.half_cycles);
    res->strain_persistence->write(c.persistence);
    res->strain_filter_range->write(c.filter_range);
    // Read back through the same function that gives the pipeline its settings, to see the limits
    // themselves as well as their effect.
    const strain_settings s = read_strain_settings();
    EXPECT_GE(s.skip_pixels, 1);
    EXPECT_GE(s.subsample, 1);
    EXPECT_GE(s.half_cycles, 1);
    EXPECT_GE(s.persistence, 0);
    EXPECT_GE(s.filter_range, 0);
    const output out = run(rf_of(1), false);
    // Unlike the bad probe numbers, a setting out of range is corrected and the picture is still
    // made.
    EXPECT_TRUE(out.made);
    for (std::uint16_t index : out.picture)
        ASSERT_LE(index, 255);
}

// Each case puts one setting out of range and keeps the others at 8, 5, 4, 20 and 25, so a failure
// points to that setting.
INSTANTIATE_TEST_SUITE_P(cases, settings_out_of_range,
                         testing::Values(out_of_range_case{"skip_zero", 0, 5, 4, 20, 25},
                                         out_of_range_case{"skip_negative", -3, 5, 4, 20, 25},
                                         out_of_range_case{"sub_sampling_zero", 8, 0, 4, 20, 25},
                                         out_of_range_case{"half_cycles_zero", 8, 5, 0, 20, 25},
                                         out_of_range_case{"negative_persistence", 8, 5, 4, -5, 25},
                                         out_of_range_case{"negative_filter_range", 8, 5, 4, 20, -4}),
                         [](const testing::TestParamInfo<out_of_range_case>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(elastogram_test, window_mode_paints_the_window_into_the_full_picture)
{
    record(rf_phantom{}, 2);
    const int full_rows = rows();
    std::vector<std::uint16_t> picture(static_cast<std::size_t>(phantom.vectors) * full_rows, 7);
    const int first_vector = 20, vectors = 60, first_sample = 300, samples = 400;
    // The window's height in display rows, rounded down: at 5.2 samples a row, 400 samples give 76
    // rows.
    const int window_rows = static_cast<int>(samples / samples_per_row());
    ASSERT_TRUE(elastography::generate_elastogram(samples, vectors, rf_of(1), window_rows, picture.data(), 0,
                                                  samples_per_row(), 0, first_vector, first_sample,
                                                  phantom.vectors, full_rows, -1, 0, nullptr, nullptr, nullptr));
    // Rounded to the nearest row: at 5.2 samples a row, sample 300 falls on row 58.
    const int row0 = static_cast<int>(0.5 + first_sample / samples_per_row());
    // The picture is stored row by row, unlike the strain grids, where the rows run fastest.
    auto at = [&](int row, int column) { return picture[static_cast<std::size_t>(row) * phantom.vectors + column]; };
    // Reads 0 and no longer 7: in window mode the picture around the window is cleared, not left
    // alone.
    EXPECT_EQ(at(row0 - 2, first_vector + 10), 0) << "outside the window";
    EXPECT_EQ(at(row0 + 10, first_vector - 2), 0) << "outside the window";
    EXPECT_NE(at(row0 + window_rows / 2, first_vector + vectors / 2), 0) << "inside the window";
    EXPECT_NE(at(row0 + window_rows / 2, first_vector + vectors / 2), 7);
}

TEST_F(elastogram_test, strain_grids_asked_for_skip_persistence)
{
    record(rf_phantom{}, 4);
    res->strain_normalise->write(10);
    const output second = run(rf_of(1), true, grid_rows * grid_cols);
    const output third = run(rf_of(2), true, grid_rows * grid_cols);
    ASSERT_TRUE(second.made && third.made);
    // Without persistence each frame's weights are its own, not the sum with the last frame's.
    double second_weight = 0, third_weight = 0;
    // If the third frame's weights had been added to the second's, the ratio would be near 2,
    // outside the tolerance of 0.5.
    for (std::size_t i = 0; i < second.quality.size(); ++i) {
        second_weight += second.quality[i];
        third_weight += third.quality[i];
    }
    EXPECT_NEAR(third_weight / second_weight, 1.0, 0.5);
}

TEST_F(elastogram_test, the_strain_signal_to_noise_figure_comes_from_the_whole_or_a_central_window)
{
    record(rf_phantom{}, 2);
    // Written by hand because this call takes no row count, unlike `generate_elastogram`.
    res->buf_height->write(rows());
    const float whole = elastography::strain_snr(rf_of(1), false);
    // Drops the kept images, so that the second figure comes from a new computation and not from
    // what the first call left behind.
    elastography::free_work_arrays();
    const float centred = elastography::strain_snr(rf_of(1), true);
    EXPECT_GT(whole, 0.0f);
    EXPECT_GT(centred, 0.0f);
    EXPECT_NE(whole, centred);
    EXPECT_EQ(elastography::strain_snr(nullptr, false), 0.0f);
}

TEST_F(elastogram_test, released_work_arrays_are_made_again_and_releasing_twice_is_harmless)
{
    record(rf_phantom{}, 2);
    ASSERT_TRUE(run(rf_of(1), false).made);
    elastography::free_work_arrays();
    elastography::free_work_arrays();
    // The marker must be gone after the next run: with the arrays released there is nothing to
    // redraw from.
    res->alert_string->write("unchanged");
    EXPECT_TRUE(run(rf_of(1), false).made);
    EXPECT_NE(res->alert_string->read(), "unchanged") << "computed afresh, not redrawn";
}

TEST_F(elastogram_test, the_raw_output_request_writes_the_grid_of_each_redraw)
{
    record(rf_phantom{}, 2);
    const wxString previous = wxGetCwd();
    // The file is written under a relative name, so the working directory decides where it lands.
    wxSetWorkingDirectory(folder);
    ASSERT_TRUE(run(rf_of(1), false).made);
    // Set only after the full computation, so the file can come only from the redraw that follows.
    strain_raw_output = true;
    captured_log log;
    const bool redrawn = run(rf_of(1), false).made;
    // The flag and the working directory belong to the whole process, so both are put back before
    // the checks.
    strain_raw_output = false;
    wxSetWorkingDirectory(previous);
    EXPECT_TRUE(redrawn);
    wxFileName values(folder, "strain_values.bin");
    // One 4-byte value per window: 4 * 24 * 64 = 6144 bytes.
    EXPECT_EQ(values.GetSize(), wxULongLong(4 * grid_rows * grid_cols));
}

}  // namespace
