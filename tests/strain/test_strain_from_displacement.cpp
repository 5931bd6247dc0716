// Displacement to strain: resampling onto the grid, gradients with their normalisation, the
// signal-to-noise image, displacement scaling and persistence; and the chain from tracking to
// strain on a compressed synthetic phantom.
#include "strain/strain_from_displacement.h"

#include "strain/displacement_tracker.h"
#include "synthetic_rf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

namespace {

// Two identical columns (exactly on their vector positions) so that the lateral pass keeps
// what the axial pass made.
TEST(strain_resampling, measurements_move_onto_the_grid_rows)
{
    // Five rows 10 apart put the targets at 0, 10, 20, 30 and 40. The measured rows below fall
    // between them, so each target tests a different neighbourhood.
    const strain_grid grid{5, 2, 10, 1};
    const float rows[] = {3, 12, 25, 31, 44};
    const float values[] = {1, 2, 3, 4, 5};
    const float weights[] = {1, 2, 4, 0, 8};
    std::vector<float> axial, weight, lateral, location;
    for (int c = 0; c < 2; ++c)
        for (int r = 0; r < 5; ++r) {
            axial.push_back(values[r]);
            weight.push_back(weights[r]);
            // Ten times the axial value, so the last check in the loop below shows that the
            // lateral displacement is blended with the same fractions as the axial one.
            lateral.push_back(10 * values[r]);
            // Locations are interleaved per window, depth first and then vector, so the buffer
            // holds two floats for each measurement.
            location.push_back(rows[r]);
            location.push_back(static_cast<float>(c));
        }
    resample_to_window_grid(grid, axial.data(), weight.data(), location.data(), lateral.data());
    // Worked by hand from the rows above. Target 10 lies 7/9 of the way from 3 to 12, so the value
    // is 1 + 7/9. Target 20 lies 8/13 of the way from 12 to 25, where the weight grows from 2 to
    // 4. Target 30 lies between weights 4 and 0, so nothing is blended and the window at 31, 1
    // away against 5, is taken with its weight of 0.
    const struct {
        const char* what;
        float value, weight;
    } expected[] = {
        {"above the first measurement: its value, weight 0", 1, 0},
        {"between two weighted measurements: linear", 1 + 7.0f / 9, 1 + 7.0f / 9},
        {"between two weighted measurements again", 2 + 8.0f / 13, 2 + 2 * 8.0f / 13},
        {"next to an unweighted one: the nearer whole", 4, 0},
        {"the nearer of an unweighted pair, with its own weight", 5, 8},
    };
    for (int c = 0; c < 2; ++c)
        for (int r = 0; r < 5; ++r) {
            SCOPED_TRACE(expected[r].what);
            EXPECT_NEAR(axial[r + 5 * c], expected[r].value, 1e-5);
            EXPECT_NEAR(weight[r + 5 * c], expected[r].weight, 1e-5);
            EXPECT_NEAR(lateral[r + 5 * c], 10 * expected[r].value, 1e-4);
        }
}

// A window at the floor weight measured nothing trustworthy, such as a displacement a carrier
// period off: blended into a good neighbour's target, it would make that neighbour's strain
// wrong with the neighbour's own weight.
TEST(strain_resampling, a_window_at_the_floor_weight_lends_no_displacement)
{
    // The same floor is stored as a window's weight and passed to the resampling, so a weight
    // equal to the floor must already count as unmeasured. It is above 0, so a test for zero
    // weight alone would let it blend.
    const float floor = 1e-5f;
    for (const bool volume : {false, true}) {
        SCOPED_TRACE(volume ? "between volumes" : "between frames");
        const float rows[] = {3, 12, 25, 31, 44};
        // 4.6 stands out of the 1, 2, 3, 5 sequence so that a blend would show: linear
        // interpolation at row 30 would give 3 + 5/6 * 1.6 = 4.33 instead of 4.6.
        const float values[] = {1, 2, 3, 4.6f, 5};
        const float weights[] = {1, 2, 4, floor, 8};
        std::vector<float> axial, weight, location;
        for (int k = 0; k < (volume ? 2 : 1); ++k)  // identical columns (and planes), as above
            for (int c = 0; c < 2; ++c)
                for (int r = 0; r < 5; ++r) {
                    axial.push_back(values[r]);
                    weight.push_back(weights[r]);
                    location.push_back(rows[r]);
                    location.push_back(static_cast<float>(c));
                    // Between volumes a location has three floats, with the plane last. The stride
                    // differs from the two-float layout of the frame route, so the buffer must
                    // match the function called.
                    if (volume)
                        location.push_back(static_cast<float>(k));
                }
        if (volume)
            resample_to_volume_grid({5, 2, 2, 10, 1, 1}, axial.data(), weight.data(), location.data(), nullptr,
                                    nullptr, floor);
        else
            resample_to_window_grid({5, 2, 10, 1}, axial.data(), weight.data(), location.data(), nullptr, floor);
        EXPECT_NEAR(axial[2], 2 + 8.0f / 13, 1e-5) << "row 20, between two good windows: linear";
        EXPECT_NEAR(axial[3], 4.6f, 1e-6) << "row 30 takes the nearer window at 31 whole, with its weight";
        EXPECT_NEAR(weight[3], floor, 1e-9);
        EXPECT_NEAR(axial[4], 5, 1e-6) << "row 40 takes the nearer window at 44 whole";
        EXPECT_NEAR(weight[4], 8, 1e-6);
    }
}

// Two measurements at one depth leave an interval of length 0, which a plain interpolation would
// divide by. Targets past the last measurement keep its value but lose their weight, as those
// above the first one do.
TEST(strain_resampling, coincident_locations_give_finite_values_and_below_last_weight_zero)
{
    const strain_grid grid{3, 2, 10, 1};
    std::vector<float> axial{1, 2, 3, 1, 2, 3}, weight(6, 1.0f), location;
    for (int c = 0; c < 2; ++c)
        for (float y : {0.0f, 0.0f, 5.0f}) {
            location.push_back(y);
            location.push_back(static_cast<float>(c));
        }
    resample_to_window_grid(grid, axial.data(), weight.data(), location.data(), nullptr);
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(std::isfinite(axial[i]) && std::isfinite(weight[i])) << i;
    EXPECT_EQ(axial[2], 3.0f);  // row 2 at 20 lies below the last measurement at 5
    EXPECT_EQ(weight[2], 0.0f);
    // Of the values tried, 1, 3 and 5 ask for resampling while 0 and 2 do not.
    EXPECT_TRUE(measurements_need_resampling(1) && measurements_need_resampling(3) && measurements_need_resampling(5));
    EXPECT_FALSE(measurements_need_resampling(0) || measurements_need_resampling(2));
}

// One row of the gradient table. The last grid field, lat, is the spacing of the columns, which
// divides a lateral gradient.
struct gradient_case {
    const char* name;
    int component;
    int diff_offset;
    int lat;
    float expected;  // per cent with the model disabled
};

// A displacement growing linearly with depth (or across columns) has one strain everywhere.
TEST(strain_gradient, linear_displacement_gives_uniform_strain)
{
    // Axially the displacement grows by 0.02 a row and the scale of 0.1 turns that into 0.002, or
    // 0.2 %. Laterally it grows by 0.05 a column, and columns 2 apart make that 0.025, or 2.5 %.
    // The row spacing of 8 does not enter, since axial_scale carries the conversion.
    const gradient_case cases[] = {
        {"axial, plain differences", 0, 1, 1, 100 * 0.02f * 0.1f},
        {"axial, least squares over 4 windows", 0, 4, 1, 100 * 0.02f * 0.1f},
        {"quality display follows the axial path", 4, 2, 1, 100 * 0.02f * 0.1f},
        {"lateral", 2, 2, 2, 100 * 0.05f / 2},
    };
    for (const gradient_case& c : cases) {
        SCOPED_TRACE(c.name);
        const strain_grid grid{24, 10, 8, c.lat};
        std::vector<float> axial(grid.count()), lateral(grid.count()), weight(grid.count(), 1.0f);
        std::vector<float> location(2 * grid.count()), snr(grid.count());
        for (int col = 0; col < grid.n_cols; ++col)
            for (int r = 0; r < grid.n_rows; ++r) {
                // The constant 0.3 must drop out of the strain: a shift of the whole column is no
                // compression.
                axial[r + grid.n_rows * col] = 0.02f * r + 0.3f;
                lateral[r + grid.n_rows * col] = 0.05f * col;
            }
        gradient_settings s;
        s.component = c.component;
        s.diff_offset = c.diff_offset;
        s.lateral_half = 1;
        // The value 10 disables the model, so the strain comes back in per cent instead of
        // relative to a mean.
        s.normalise_model = 10;
        s.axial_scale = 0.1f;
        const float mean_snr = displacement_to_strain(grid, s, axial.data(), lateral.data(), weight.data(),
                                                      location.data(), snr.data());
        // The strain overwrites the displacement it was made from: the lateral buffer for
        // component 2, the axial one for the other components in the table.
        const std::vector<float>& strain = c.component == 2 ? lateral : axial;
        // The borders are left out because the differences, up to 4 windows long, and the lateral
        // averaging have fewer neighbours there.
        for (int col = 2; col < grid.n_cols - 2; ++col)
            for (int r = 4; r < grid.n_rows - 4; ++r)
                ASSERT_NEAR(strain[r + grid.n_rows * col], c.expected, 1e-3 * std::fabs(c.expected))
                    << "row " << r << " column " << col;
        EXPECT_TRUE(std::isfinite(mean_snr));
    }
}

TEST(strain_gradient, signal_to_noise_of_a_three_by_three_neighbourhood)
{
    const strain_grid grid{3, 3, 1, 1};
    const std::vector<float> axial{1, 2, 3, 4, 5, 6, 7, 8, 9};
    std::vector<float> weight(9, 1.0f), snr(9);
    // A zero weight blanks the window's own result but does not take its value out of its
    // neighbours' statistics: the centre below still counts all nine values, this 9 among them.
    weight[8] = 0;
    const float mean = signal_to_noise_image(grid, axial.data(), weight.data(), snr.data());
    // Mean over sample standard deviation, dividing by n - 1. The values 1 to 9 have mean 5 and
    // squared deviations summing to 60, so the variance is 60 / 8 = 7.5. The corner has mean 3 and
    // a sum of 10 over its four values, hence 10 / 3.
    EXPECT_NEAR(snr[4], 5 / std::sqrt(7.5), 1e-5);   // all nine
    EXPECT_NEAR(snr[0], 3 / std::sqrt(10.0 / 3), 1e-5);  // 1, 2, 4, 5
    EXPECT_EQ(snr[8], 0.0f);                          // no weight
    double sum = 0;
    for (float v : snr)
        sum += v;
    // The returned mean runs over all nine windows, counting the unweighted one as 0.
    EXPECT_NEAR(mean, sum / 9, 1e-5);

    // A constant neighbourhood has no deviation to divide by, and the ratio is set to 0 instead of
    // infinity.
    const std::vector<float> flat(9, 2.0f);
    signal_to_noise_image(grid, flat.data(), weight.data(), snr.data());
    for (float v : snr)
        EXPECT_EQ(v, 0.0f);
}

TEST(displacement_display, divisor_scales_values_and_weights_unless_unusable)
{
    // With a divisor of 2 the value 6 becomes 3 and the weight drops to 0.25. A divisor of zero,
    // NaN or infinity must leave both as they were, or one bad setting would spoil the whole
    // image.
    const struct {
        float divisor;
        float value, weight;
    } cases[] = {
        {2.0f, 3.0f, 0.25f},
        {0.0f, 6.0f, 1.0f},
        {std::numeric_limits<float>::quiet_NaN(), 6.0f, 1.0f},
        {std::numeric_limits<float>::infinity(), 6.0f, 1.0f},
    };
    for (const auto& c : cases) {
        float value = 6, weight = 1;
        scale_displacement(1, c.divisor, 4.0f, &value, &weight);
        EXPECT_EQ(value, c.value) << "divisor " << c.divisor;
        EXPECT_EQ(weight, c.weight) << "divisor " << c.divisor;
    }
    const strain_grid grid{12, 1, 1, 1};
    std::vector<float> values(12, 100.0f), weights(12, 1.0f);
    // A sixth of 12 rows is 2. Were both counted, the mean would be (10 * 100 - 2000) / 12 =
    // -83.3, and with one of them counted it would be 0.
    values[0] = values[1] = -1000;  // the top sixth does not count
    EXPECT_EQ(mean_displacement_below_top(grid, values.data(), weights.data()), 100.0f);
}

TEST(strain_persistence, kept_frames_fade_to_five_percent)
{
    // The decay is the n-th root of 0.05, so that n successive frames multiply to 5 %: 0.05^(1/20)
    // = 0.8609.
    EXPECT_NEAR(persistence_decay(20), 0.861, 5e-4);
    EXPECT_NEAR(std::pow(persistence_decay(7), 7), 0.05, 1e-6);
    // The current value is 4 and the kept one 2. The kept weight is first multiplied by the decay,
    // then the two are averaged by weight and the weights add up: (0.8609 * 2 + 4) / 1.8609 =
    // 3.07. With both weights 0 there is nothing to divide by, and the current value stays.
    const struct {
        int frames;
        float kept_weight, weight;
        float value, result_weight;
    } cases[] = {
        {1, 1, 1, 4, 1},                        // disabled
        {0, 1, 1, 4, 1},
        {-5, 1, 1, 4, 1},                       // a negative range from a file
        {20, 0, 0, 4, 0},                       // nothing to blend
        {20, 1, 0, 2, 0.860892f},               // only the kept frame
        {20, 1, 1, (0.860892f * 2 + 4) / 1.860892f, 1.860892f},
    };
    for (const auto& c : cases) {
        float value = 4, weight = c.weight;
        const float kept = 2, kept_weight = c.kept_weight;
        apply_persistence(1, c.frames, &value, &weight, &kept, &kept_weight);
        EXPECT_NEAR(value, c.value, 1e-4) << c.frames << " frames";
        EXPECT_NEAR(weight, c.result_weight, 1e-4) << c.frames << " frames";
    }
}

// Tracking, weights, resampling and the gradient with the model disabled read the strain of a
// compressed phantom in per cent.
TEST(strain_chain, compressed_phantom_reads_its_strain)
{
    for (double strain : {0.005, 0.01, 0.02}) {
        SCOPED_TRACE(strain);
        synthetic_rf rf;
        rf.omega = 2 * std::numbers::pi * 5.0 / 8.0;
        rf.vectors = 40;
        const std::vector<scatterer> scatterers = make_scatterers(rf);
        const rendered_frame reference = render_frame(rf, scatterers, 5);
        // Each scatterer moves to (1 - strain) times its depth, so the displacement grows linearly
        // with depth. Both frames are rendered from the same scatterers and differ by the
        // compression and what the last argument changes.
        const rendered_frame current = render_deformed(
            rf, scatterers, [&](const scatterer& s) { return scatterer{s.depth * (1 - strain), s.lateral, s.amplitude}; },
            5);
        // The spacing of 8 appears three times and must agree: here, in the grid's row spacing and
        // in axial_scale.
        const window_geometry g = window_geometry_of(rf, 8);
        estimator_settings es;
        es.lateral = false;
        // The current frame comes before the reference; swapping them would turn the sign of the
        // strain.
        window_estimator estimator(g, es, current.signal(), reference.signal());
        tracking_settings ts;
        ts.lateral = false;
        const strain_grid grid{25, rf.vectors, 8, 1};
        std::vector<float> axial(grid.count()), weight(grid.count()), location(2 * grid.count());
        displacement_tracker(g, ts, grid.n_rows, grid.n_cols, false)
            .track(estimator, {axial.data(), weight.data(), location.data(), nullptr, nullptr});
        // The tracker leaves qualities in this buffer. They have to become weights before the
        // resampling, which blends by them and decides from them which windows to leave out.
        qualities_to_weights(weight.data(), grid.count());
        resample_to_window_grid(grid, axial.data(), weight.data(), location.data(), nullptr);
        gradient_settings s;
        s.diff_offset = 3;
        s.normalise_model = 10;
        // The gradient is taken per row, and rows are 8 apart. At 1 % the displacement grows by
        // 0.08 a row, and 0.08 / 8 = 0.01 reads as 1 %.
        s.axial_scale = 1.0f / 8;
        displacement_to_strain(grid, s, axial.data(), nullptr, weight.data(), location.data(), nullptr);
        std::vector<float> inside;
        for (int c = 2; c < grid.n_cols - 2; ++c)
            for (int r = 3; r < grid.n_rows - 3; ++r)
                inside.push_back(axial[r + grid.n_rows * c]);
        // The median keeps a few badly tracked windows from deciding the result. The check allows
        // 5 % of the strain itself, so 0.95 to 1.05 % for a compression of 1 %.
        std::nth_element(inside.begin(), inside.begin() + inside.size() / 2, inside.end());
        EXPECT_NEAR(inside[inside.size() / 2], 100 * strain, 0.05 * 100 * strain);
    }
}

}  // namespace

namespace {

// Measurements off their grid points (each axis's offset depending only on its own index) on a
// linear field come back on the grid exactly; a target before a line's first measurement gets
// weight 0.
TEST(volume_grid_resampling, measurements_move_onto_the_grid_along_all_three_axes)
{
    const volume_tracking_grid g{8, 6, 5, 4, 2, 3};
    const auto count = static_cast<std::size_t>(g.count());
    std::vector<float> axial(count), weight(count, 1.0f), location(3 * count), lateral(count), elevational(count);
    // The offset stays between 0.2 and 0.8, well under the spacing of 4, so the measurements keep
    // their order and row 0 is measured at 0.5, below its target at 0.
    auto row_at = [](int r) { return 4 * r + 0.5f + 0.3f * std::sin(static_cast<float>(r)); };
    auto vector_at = [](int c) { return 2 * c + 0.3f * std::cos(static_cast<float>(c)); };
    auto frame_at = [](int k) { return 3 * k + 0.4f * std::sin(k + 1.0f); };
    for (int k = 0; k < g.planes; ++k)
        for (int c = 0; c < g.cols; ++c)
            for (int r = 0; r < g.rows; ++r) {
                // Rows run fastest, then columns, then planes; the location buffer holds three
                // floats per window in the same order of axes.
                const std::size_t i = r + std::size_t(g.rows) * (c + std::size_t(g.cols) * k);
                location[3 * i] = row_at(r), location[3 * i + 1] = vector_at(c), location[3 * i + 2] = frame_at(k);
                // Linear in all three positions, so linear interpolation along one axis after
                // another reproduces it exactly, up to rounding.
                axial[i] = row_at(r) + 2 * vector_at(c) + 3 * frame_at(k);
                lateral[i] = vector_at(c);
                elevational[i] = frame_at(k);
            }
    resample_to_volume_grid(g, axial.data(), weight.data(), location.data(), lateral.data(), elevational.data());
    // The outermost targets may lie outside the measurements, where there is nothing to
    // interpolate between, so the exact values are checked on the inner points.
    for (int k = 1; k < g.planes - 1; ++k)
        for (int c = 1; c < g.cols - 1; ++c)
            for (int r = 1; r < g.rows - 1; ++r) {
                const std::size_t i = r + std::size_t(g.rows) * (c + std::size_t(g.cols) * k);
                // The field evaluated at the grid point itself: for r = c = k = 1 the position is
                // (4, 2, 3) and the value 4 + 2 * 2 + 3 * 3 = 17.
                ASSERT_NEAR(axial[i], 4 * r + 2 * 2 * c + 3 * 3 * k, 1e-4) << r << " " << c << " " << k;
                ASSERT_NEAR(lateral[i], 2 * c, 1e-5);
                ASSERT_NEAR(elevational[i], 3 * k, 1e-5);
                ASSERT_EQ(weight[i], 1.0f);
            }
    EXPECT_EQ(weight[std::size_t(g.rows) * (2 + std::size_t(g.cols) * 2)], 0.0f)
        << "row 0 lies before its column's first measurement";
}

}  // namespace

namespace {

// Buffers for one volume gradient run. The run writes the strain over axial and may clear weights,
// so each run that needs the original displacement has to start from a new object.
struct volume_grids {
    volume_tracking_grid g{24, 6, 5, 8, 2, 2};
    std::vector<float> axial, lateral, elevational, weight, scratch, snr;
    volume_grids()
    {
        const auto count = static_cast<std::size_t>(g.count());
        axial.resize(count), lateral.resize(count), elevational.resize(count), weight.assign(count, 1.0f);
        // The scratch buffer takes two floats per window, twice the size of the other grids.
        scratch.resize(2 * count), snr.resize(count);
        // Displacement growing by 0.02 samples per row: a uniform compression.
        for (std::size_t i = 0; i < count; ++i)
            axial[i] = 0.02f * static_cast<float>(i % g.rows);
    }
    float run(const volume_gradient_settings& s)
    {
        return volume_displacement_to_strain(g, s, axial.data(), lateral.data(), elevational.data(), weight.data(),
                                             scratch.data(), snr.data());
    }
};

TEST(volume_strain, a_uniform_compression_has_its_gradient_and_normalises_to_one)
{
    // The gradient must not depend on the length it is taken over: a uniform slope of 0.02 a row
    // reads the same over 1 and 3 rows.
    for (int D : {1, 3}) {
        volume_grids v;
        volume_gradient_settings s;
        s.gradient_length = D;
        // Model 0 divides the strain by its mean, which the run returns: 0.02 / 0.02 = 1 wherever
        // a weight is left.
        s.model = 0;
        EXPECT_NEAR(v.run(s), 0.02f, 1e-5) << D;
        for (std::size_t i = 0; i < v.axial.size(); ++i)
            if (v.weight[i] > 0)
                ASSERT_NEAR(v.axial[i], 1.0f, 1e-3) << D << " " << i;
    }
    volume_grids v;
    volume_gradient_settings s;
    s.model = 10;
    s.signal_to_noise_weights = true;
    v.run(s);
    // Index 24 * 7 + 10 is row 10 of column 1 in plane 1, since 7 = 1 + 6 * 1: a point away from
    // the borders.
    EXPECT_NEAR(v.axial[v.g.rows * 7 + 10], 100 * 0.02f, 1e-4) << "Disabled: the gradient in percent";
    EXPECT_GT(v.snr[v.g.rows * 7 + 10], 0.0f) << "the signal-to-noise grid is made";
}

TEST(volume_strain, no_weight_or_no_gradient_divides_nothing)
{
    volume_grids v;
    std::fill(v.weight.begin(), v.weight.end(), 0.0f);
    volume_gradient_settings s;
    s.gradient_length = 0;  // displacement shown: its mean slope has no weight to come from
    EXPECT_EQ(v.run(s), 0.0f);

    volume_grids flat;
    // A displacement that is the same everywhere has a mean gradient of 0, by which model 0 would
    // divide. The values must stay finite, and the weights go to 0 so that nothing is displayed as
    // strain.
    std::fill(flat.axial.begin(), flat.axial.end(), 0.5f);
    s.gradient_length = 1;
    s.model = 0;
    EXPECT_EQ(flat.run(s), 0.0f);
    for (std::size_t i = 0; i < flat.axial.size(); ++i) {
        ASSERT_TRUE(std::isfinite(flat.axial[i])) << i;
        ASSERT_EQ(flat.weight[i], 0.0f) << "no strain where the gradient is 0";
    }
}

}  // namespace
