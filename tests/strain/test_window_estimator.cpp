// Window displacement estimators on synthetic frames with a known deformation.
#include "strain/window_estimator.h"

#include "synthetic_rf.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace {

// 5 MHz carrier sampled at 40 MHz and sub-sampled by 5.
const double omega = 2 * std::numbers::pi * 5.0 / 8.0;
// The carrier turns by omega = 3.93 radians per sub-sampled sample, so its period is 1.6 samples
// and half of it 0.8. A phase difference repeats each period, so a starting displacement has to
// lie within half a period of the truth for the phase to lead to the right cycle.
const double half_period = std::numbers::pi / omega;

synthetic_rf small_phantom()
{
    synthetic_rf rf;
    rf.omega = omega;
    return rf;
}

estimator_settings settings_for(int algorithm)
{
    estimator_settings s;
    s.algorithm = algorithm;
    // Off here so that the axial tests measure axial motion alone; the lateral tests switch it on
    // again after the call.
    s.lateral = false;
    return s;
}

struct pair_of_frames {
    rendered_frame reference, current;
};

pair_of_frames render_pair(const synthetic_rf& rf, const deformation& move, int algorithm)
{
    // Both frames come from one set of scatterers, so the deformation alone sets them apart.
    const std::vector<scatterer> scatterers = make_scatterers(rf);
    return {render_frame(rf, scatterers, algorithm), render_deformed(rf, scatterers, move, algorithm)};
}

struct known_truth_case {
    const char* name;
    int algorithm;
    double strain;  // compression from the probe face
    double shift;   // uniform axial shift towards the probe, sub-sampled samples
};

void PrintTo(const known_truth_case& c, std::ostream* os) { *os << c.name; }

class known_axial_truth : public ::testing::TestWithParam<known_truth_case> {};

// A current sample n matches the reference at n + k: k is what tracking must return.
TEST_P(known_axial_truth, displacement_matches_the_deformation_where_quality_is_high)
{
    const known_truth_case c = GetParam();
    const synthetic_rf rf = small_phantom();
    const pair_of_frames frames = render_pair(
        rf, [&](const scatterer& s) { return scatterer{s.depth * (1 - c.strain) - c.shift, s.lateral, s.amplitude}; },
        c.algorithm);
    // Inverts the deformation: what lies at n in the current frame came from depth (n + shift) /
    // (1 - strain). At n = 100 a strain of 0.02 gives 100 / 0.98 - 100 = 2.04 samples; without
    // strain the result is the shift, 2.3, at any depth.
    auto truth = [&](double n) { return (n + c.shift) / (1 - c.strain) - n; };

    window_estimator estimator(window_geometry_of(rf, 10), settings_for(c.algorithm), frames.current.signal(),
                               frames.reference.signal());
    double squared_error = 0;
    int measured = 0;
    for (int column = 2; column < rf.vectors - 2; ++column)
        for (int row = 2; row < 18; ++row) {
            const int centre = row * 10;
            // The start is 0.24 samples off the truth, so handing it back would miss the 0.05
            // bound, yet it stays well inside the 0.8 samples of half a period.
            window_request request{row, column, centre, static_cast<float>(truth(centre) + 0.3 * half_period),
                                   0.0f, false, true};
            const window_result r = estimator.measure(request);
            if (r.quality <= 0.9f)
                continue;
            // The truth is taken at the row the result reports, not at the requested centre,
            // because under strain it changes with depth, by about 0.02 samples per sample at two
            // percent.
            const double error = r.displacement - truth(r.row);
            squared_error += error * error;
            ++measured;
        }
    // Stops the test before the division below when no window passed the quality limit, and keeps
    // a handful of good windows from deciding the result.
    ASSERT_GT(measured, 100) << "too few windows with a high quality";
    EXPECT_LT(std::sqrt(squared_error / measured), 0.05);
}

std::vector<known_truth_case> known_truth_cases()
{
    std::vector<known_truth_case> cases;
    static const char* names[] = {"epzs", "epzs_amc", "wps", "wps_amc", "ewps_amc", "ewps_amc_pv"};
    // A case holds only a pointer into its label, so the strings are static to live until the
    // tests run. The reserve covers 6 algorithms times 3 deformations = 18 labels; a push beyond
    // it would move the strings and could leave earlier pointers dangling, so it has to grow with
    // the cases.
    static std::vector<std::string> labels;
    labels.reserve(18);
    for (int a = 0; a <= 5; ++a) {
        labels.push_back(std::string(names[a]) + "_shift");
        cases.push_back({labels.back().c_str(), a, 0.0, 2.3});
        labels.push_back(std::string(names[a]) + "_strain_half_percent");
        cases.push_back({labels.back().c_str(), a, 0.005, 0.0});
        labels.push_back(std::string(names[a]) + "_strain_two_percent");
        cases.push_back({labels.back().c_str(), a, 0.02, 0.0});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(estimators, known_axial_truth, ::testing::ValuesIn(known_truth_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Windows that hold nothing to measure give no displacement and no quality.
struct degenerate_case {
    const char* name;
    int algorithm;
    // Given apart from the row index, so that a case can put the window beyond the data while its
    // row stays 10.
    int centre_sample;
    float lateral_start;
    bool zero_envelopes;
};

TEST(window_estimator_degenerate, empty_or_silent_windows_give_zero)
{
    const synthetic_rf rf = small_phantom();
    const pair_of_frames frames = render_pair(rf, [](const scatterer& s) { return s; }, 5);
    const std::vector<float> zeros(frames.current.envelope.size(), 0.0f);
    const degenerate_case cases[] = {
        {"axial range beyond the data", 2, rf.n_sub + 40, 0.0f, false},
        {"lateral start beyond the last vector", 0, 100, static_cast<float>(rf.vectors + 2), false},
        {"lateral start before the first vector", 4, 100, -static_cast<float>(rf.vectors + 4), false},
        {"silent wps", 2, 100, 0.0f, true},
        {"silent wps amc", 3, 100, 0.0f, true},
        {"silent ewps", 4, 100, 0.0f, true},
        {"silent ewps pv", 5, 100, 0.0f, true},
    };
    for (const degenerate_case& c : cases) {
        SCOPED_TRACE(c.name);
        // A copy of the frame's pointers: silencing the envelope for one case leaves the rendered
        // frame as it is for the next.
        frame_signal current = frames.current.signal();
        if (c.zero_envelopes)
            current.envelope = zeros.data();
        window_estimator estimator(window_geometry_of(rf, 10), settings_for(c.algorithm), current, frames.reference.signal());
        // The axial start of 0.4 is not zero, so an estimator that merely handed it back would
        // fail.
        const window_result r = estimator.measure({10, 5, c.centre_sample, 0.4f, c.lateral_start, false, true});
        EXPECT_EQ(r.displacement, 0.0f);
        EXPECT_EQ(r.quality, 0.0f);
        // The position is still reported for an empty window: row 10 at 10 samples a row is 100,
        // even where the centre sample is n_sub + 40.
        EXPECT_EQ(r.row, 100.0f);
        EXPECT_EQ(r.vector, 5.0f);
    }
}

// A correlation with an exactly zero imaginary part has no phase to follow.
TEST(window_estimator_degenerate, epzs_correlation_on_an_axis_gives_zero)
{
    const synthetic_rf rf = small_phantom();
    const std::size_t count = static_cast<std::size_t>(rf.n_sub) * rf.vectors;
    rendered_frame real{std::vector<float>(2 * count, 0.0f), std::vector<float>(count, 1.0f),
                        std::vector<float>(count, 0.0f)};
    // Only the real parts are filled, with 1 to 7 in turn (i = 9 gives 3), so the product of one
    // sample with the conjugate of another has a zero imaginary part and a positive real one. The
    // windows are therefore not silent; they only lack a phase.
    for (std::size_t i = 0; i < count; ++i)
        real.complex[2 * i] = 1.0f + static_cast<float>(i % 7);
    for (int algorithm : {0, 1}) {
        window_estimator estimator(window_geometry_of(rf, 10), settings_for(algorithm), real.signal(), real.signal());
        const window_result r = estimator.measure({10, 5, 100, 0.4f, 0.0f, false, true});
        EXPECT_EQ(r.displacement, 0.0f) << "algorithm " << algorithm;
        EXPECT_EQ(r.quality, 0.0f) << "algorithm " << algorithm;
    }
}

struct lateral_case {
    const char* name;
    double shift;          // vectors the scatterers move to the right
    float lateral_start;
    // Opposite in sign to the shift: when the scatterers move 0.5 to the right, current vector v
    // shows what the reference held at v - 0.5.
    double expected;       // reference vector offset of the best match
    double tolerance;
};

// The envelope correlation across neighbouring vectors finds the lateral offset; a peak on
// the outermost candidate is returned as that whole offset.
TEST(window_estimator_lateral, search_finds_the_lateral_offset)
{
    const synthetic_rf rf = small_phantom();
    const lateral_case cases[] = {
        {"half a vector to the right", 0.5, -0.2f, -0.5, 0.1},
        {"half a vector to the left", -0.5, 0.3f, 0.5, 0.1},
        {"no motion", 0.0, 0.0f, 0.0, 0.1},
        {"two vectors to the left, peak on the last candidate", -2.0, 0.0f, 2.0, 0.0},
    };
    for (const lateral_case& c : cases) {
        SCOPED_TRACE(c.name);
        const pair_of_frames frames = render_pair(
            rf, [&](const scatterer& s) { return scatterer{s.depth, s.lateral + c.shift, s.amplitude}; }, 5);
        estimator_settings settings = settings_for(5);
        settings.lateral = true;
        window_estimator estimator(window_geometry_of(rf, 10), settings, frames.current.signal(), frames.reference.signal());
        double sum = 0;
        int measured = 0;
        // Four vectors stay free at each side: from the last column, vectors - 5, a match two
        // vectors on is at vectors - 3, still inside the frame.
        for (int column = 4; column < rf.vectors - 4; ++column)
            for (int row = 3; row < 17; ++row) {
                const window_result r = estimator.measure({row, column, row * 10, 0.2f, c.lateral_start, false, true});
                if (c.tolerance == 0)
                    EXPECT_EQ(r.lateral, c.expected);
                sum += r.lateral;
                ++measured;
            }
        // The mean is judged, so single windows may scatter; the floor of 1e-6 keeps a tolerance
        // of zero from demanding an exact mean.
        EXPECT_NEAR(sum / measured, c.expected, std::max(c.tolerance, 1e-6));
    }
}

// With a smooth lateral field given, the reference is interpolated between vectors at the
// fractional lateral start, so a half-vector shift still tracks axially with a high quality.
TEST(window_estimator_lateral, interpolated_reference_follows_a_fractional_lateral_start)
{
    const synthetic_rf rf = small_phantom();
    const pair_of_frames frames = render_pair(
        rf, [](const scatterer& s) { return scatterer{s.depth - 1.3, s.lateral + 0.5, s.amplitude}; }, 5);
    for (int algorithm : {2, 3, 4, 5}) {
        SCOPED_TRACE(algorithm);
        estimator_settings settings = settings_for(algorithm);
        settings.lateral = true;
        // Has the estimator take the lateral start as given, which the exact comparison of
        // r.lateral below checks.
        settings.lateral_smooth = true;
        window_estimator estimator(window_geometry_of(rf, 10), settings, frames.current.signal(),
                                   frames.reference.signal());
        double error = 0, quality = 0;
        int measured = 0;
        for (int column = 4; column < rf.vectors - 4; ++column)
            for (int row = 3; row < 17; ++row) {
                // The axial start is 0.2 samples beyond the true 1.3, while -0.5 is the lateral
                // truth, since the scatterers moved half a vector to the right.
                const window_result r = estimator.measure({row, column, row * 10, 1.5f, -0.5f, false, true});
                EXPECT_EQ(r.lateral, -0.5f) << "the given lateral field is kept";
                error += std::fabs(r.displacement - 1.3);
                quality += r.quality;
                ++measured;
            }
        EXPECT_LT(error / measured, 0.05);
        if (algorithm != 5)  // the phase-variance quality has a scale of its own
            EXPECT_GT(quality / measured, 0.8);
    }
}

}  // namespace
