// Tracking order and seeding over a whole window grid, and qualities turned into weights.
#include "strain/displacement_tracker.h"

#include "synthetic_rf.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

// Tracks rendered RF frames whose true displacement is known and compares the windows of high
// quality with it, then checks the choice of seed row and the mapping of qualities to weights.
// Each tracking test builds a geometry and an estimator from a pair of frames, hands them to a
// tracker and reads the results from a `grid`. The carrier turns 5/8 of a cycle per sample, a
// period of 1.6 samples, so a displacement beyond half of that is ambiguous by phase alone and the
// starting point matters.
const double omega = 2 * std::numbers::pi * 5.0 / 8.0;

// Owns the images the tracker writes, stored with rows fastest. `location` has two entries per
// window, the sample and then the vector. Displacement and quality start at values that tracking
// does not produce, so a window left unwritten cannot pass for a good one.
struct grid {
    int rows, cols;
    std::vector<float> displacement, quality, location, lateral, moved;
    grid(int r, int c)
        : rows(r), cols(c), displacement(r * c, -99.0f), quality(r * c, -1.0f), location(2 * r * c, -1.0f),
          lateral(r * c, 0.0f), moved(r * c, 0.0f)
    {
    }
    tracking_images images()
    {
        // The result points into this object's vectors, so the grid must outlive the call that
        // uses it.
        return {displacement.data(), quality.data(), location.data(), lateral.data(), moved.data()};
    }
};

struct tracking_case {
    const char* name;
    int vectors;
    int dropouts;
    bool from_top;
    bool from_zero;
    int algorithm;
    bool expect_sixteen_starts;
};

// A compressed phantom tracked from no prior knowledge: where the quality is high, the
// displacement is the one the compression put there, in every tracking mode.
TEST(displacement_tracker, tracks_a_compression_from_any_start)
{
    const double strain = 0.015;
    const tracking_case cases[] = {
        {"one pass from the top edge", 40, 0, true, false, 5, false},
        {"one pass from the bottom edge", 40, 0, false, false, 2, false},
        {"two passes from zero", 40, 3, true, true, 4, false},
        {"seed row with a start per column", 40, 3, true, false, 5, false},
        {"seed row counted from the bottom", 40, 3, false, false, 0, false},
        {"narrow image with sixteen trial starts", 12, 3, true, false, 5, true},
    };
    for (const tracking_case& c : cases) {
        SCOPED_TRACE(c.name);
        synthetic_rf rf;
        rf.omega = omega;
        rf.vectors = c.vectors;
        const std::vector<scatterer> scatterers = make_scatterers(rf);
        const rendered_frame reference = render_frame(rf, scatterers, c.algorithm);
        // Compressed about the bottom for the bottom-edge walk, so that its start is still zero.
        const double pivot = !c.from_top && c.dropouts == 0 ? rf.n_sub - 1.0 : 0.0;
        // Moves each scatterer towards the pivot: with the pivot at 0, one at depth 100 goes to
        // 98.5.
        const rendered_frame current = render_deformed(
            rf, scatterers,
            [&](const scatterer& s) { return scatterer{pivot + (s.depth - pivot) * (1 - strain), s.lateral, s.amplitude}; },
            c.algorithm);
        // Displacement is reference depth minus current depth, as a function of the current depth
        // n. What now lies at n came from n / (1 - strain) for a pivot of 0, so at n = 200 the
        // value is 200 * 0.015 / 0.985 = 3.05 samples, nearly two carrier periods.
        auto truth = [&](double n) { return (n - pivot) * strain / (1 - strain); };

        const window_geometry g = window_geometry_of(rf, 10);
        estimator_settings es;
        es.algorithm = c.algorithm;
        es.lateral = false;
        window_estimator estimator(g, es, current.signal(), reference.signal());
        tracking_settings ts;
        ts.dropouts = c.dropouts;
        ts.from_top = c.from_top;
        ts.from_zero = c.from_zero;
        ts.lateral = false;
        grid out(20, c.vectors);
        displacement_tracker tracker(g, ts, out.rows, out.cols, false);
        EXPECT_EQ(tracker.sixteen_starts(), c.expect_sixteen_starts);
        tracker.track(estimator, out.images());

        int good = 0;
        double squared_error = 0;
        for (int i = 0; i < out.rows * out.cols; ++i) {
            if (out.quality[i] <= 0.9f)
                continue;
            const double error = out.displacement[i] - truth(out.location[2 * i]);
            squared_error += error * error;
            ++good;
        }
        // Without this count, a tracker that marked only a few easy windows as good could still
        // pass the error limit below.
        EXPECT_GT(good, out.rows * out.cols / 2);
        EXPECT_LT(std::sqrt(squared_error / std::max(good, 1)), 0.05);
    }
}

// Rows whose window centre lies beyond the data carry the row before them with quality 0.
TEST(displacement_tracker, rows_beyond_the_data_copy_the_row_before)
{
    synthetic_rf rf;
    rf.omega = omega;
    rf.vectors = 8;
    rf.n_sub = 120;
    const std::vector<scatterer> scatterers = make_scatterers(rf);
    const rendered_frame reference = render_frame(rf, scatterers, 5);
    // Everything moves 0.4 samples up in the current frame, which is a displacement of +0.4 by the
    // convention of reference minus current.
    const rendered_frame current = render_deformed(
        rf, scatterers, [](const scatterer& s) { return scatterer{s.depth - 0.4, s.lateral, s.amplitude}; }, 5);
    const window_geometry g = window_geometry_of(rf, 10);
    estimator_settings es;
    es.lateral = false;
    window_estimator estimator(g, es, current.signal(), reference.signal());
    tracking_settings ts;
    ts.dropouts = 0;
    ts.lateral = false;
    grid out(16, rf.vectors);  // rows 12 to 15 lie below the 120 samples
    displacement_tracker(g, ts, out.rows, out.cols, false).track(estimator, out.images());
    for (int c = 0; c < out.cols; ++c) {
        // Row 11 is centred on sample 110, the last centre inside the 120 samples; row 12 would be
        // centred on sample 120. The rows below are compared for exact equality because they are
        // copies, not measurements.
        const float last_measured = out.displacement[11 + out.rows * c];
        EXPECT_NEAR(last_measured, 0.4f, 0.1f);
        for (int r = 12; r < out.rows; ++r) {
            const int i = r + out.rows * c;
            EXPECT_EQ(out.displacement[i], last_measured) << "row " << r << " column " << c;
            EXPECT_EQ(out.quality[i], 0.0f);
            // The location is not copied: it still gives the row's own nominal centre.
            EXPECT_EQ(out.location[2 * i], static_cast<float>(r * 10));
            EXPECT_EQ(out.location[2 * i + 1], static_cast<float>(c));
        }
    }
}

TEST(displacement_tracker, seed_row_depends_on_size_curvature_and_direction)
{
    window_geometry g;
    g.omega = static_cast<float>(omega);
    // The per-column seed lies int(π 160 rows / ω / n_sub) rows in, at least 8, at most rows/2.
    const struct {
        int rows, cols, n_sub;
        bool from_top, curved;
        int seed;
        bool sixteen;
    } cases[] = {
        {60, 40, 500, true, false, 15, false},
        {60, 40, 500, false, false, 44, false},
        {40, 40, 1000, true, false, 8, false},
        {20, 40, 200, true, false, 10, false},
        {15, 40, 200, true, false, 7, true},
        {40, 31, 200, true, false, 20, true},
        {40, 40, 200, true, true, 20, true},
        {40, 40, 200, false, true, 19, true},
    };
    // Here π / ω is 0.8, so 60 rows over 500 samples give int(128 * 60 / 500) = 15, or 60 - 1 - 15
    // = 44 counted from the bottom. 40 rows over 1000 samples give 5, raised to 8, and 20 rows
    // over 200 give 12, cut to 10. Too few rows, too few vectors or a curved probe switch to
    // sixteen starts on the middle row.
    for (const auto& c : cases) {
        g.n_sub = c.n_sub;
        tracking_settings ts;
        ts.from_top = c.from_top;
        const displacement_tracker tracker(g, ts, c.rows, c.cols, c.curved);
        EXPECT_EQ(tracker.seed_row(), c.seed) << c.rows << " x " << c.cols << " of " << c.n_sub;
        EXPECT_EQ(tracker.sixteen_starts(), c.sixteen) << c.rows << " x " << c.cols;
    }
    // A first argument of 0 counts as flat, not as infinitely curved.
    EXPECT_FALSE(probe_strongly_curved(0.0, 0.03, 128));
    EXPECT_FALSE(probe_strongly_curved(4.0, 0.03, 128));  // 0.5 x 0.03 / 8 x 128 = 0.24
    EXPECT_TRUE(probe_strongly_curved(0.3, 0.03, 128));   // 3.2 > π/2
}

TEST(displacement_tracker, qualities_become_weights)
{
    // Between the limits the weight is (3 rho - 2) / (1 - rho): 0.9 gives 0.7 / 0.1 = 7, and at
    // 2/3 or below the floor of 1e-5 takes over. A rho of exactly 0 gives weight 0, with no
    // tolerance in the check. From 1 upwards the formula breaks down, as 1.5 would give -5, and
    // the cap applies instead.
    const struct {
        float rho, weight;
    } cases[] = {
        {0.0f, 0.0f}, {0.5f, 1e-5f}, {2.0f / 3.0f, 1e-5f}, {0.75f, 1.0f}, {0.9f, 7.0f},
        {1.0f, 100000.0f}, {1.5f, 100000.0f}, {0.999999f, 100000.0f}, {-0.2f, 1e-5f},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(quality_to_weight(c.rho), c.weight, c.weight * 1e-4) << "rho " << c.rho;
}

}  // namespace
