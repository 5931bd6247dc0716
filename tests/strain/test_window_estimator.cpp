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
const double half_period = std::numbers::pi / omega;

synthetic_rf small_phantom()
{
    synthetic_rf rf;
    rf.omega = omega;
    return rf;
}

// Display rows are sub-sampled samples here, so a location's row is its sample.
window_geometry geometry_of(const synthetic_rf& rf)
{
    window_geometry g;
    g.n_sub = rf.n_sub;
    g.vectors = rf.vectors;
    g.half_window = 7;
    g.lateral_half_window = 1;
    g.lat = 1;
    g.skip = 10;
    g.sub = 1;
    g.omega = static_cast<float>(rf.omega);
    g.samples_per_row = 1;
    return g;
}

estimator_settings settings_for(int algorithm)
{
    estimator_settings s;
    s.algorithm = algorithm;
    s.lateral = false;
    return s;
}

struct pair_of_frames {
    rendered_frame reference, current;
};

pair_of_frames render_pair(const synthetic_rf& rf, const deformation& move, int algorithm)
{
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
    auto truth = [&](double n) { return (n + c.shift) / (1 - c.strain) - n; };

    window_estimator estimator(geometry_of(rf), settings_for(c.algorithm), frames.current.signal(),
                               frames.reference.signal());
    double squared_error = 0;
    int measured = 0;
    for (int column = 2; column < rf.vectors - 2; ++column)
        for (int row = 2; row < 18; ++row) {
            const int centre = row * 10;
            window_request request{row, column, centre, static_cast<float>(truth(centre) + 0.3 * half_period),
                                   0.0f, false, true};
            const window_result r = estimator.measure(request);
            if (r.quality <= 0.9f)
                continue;
            const double error = r.displacement - truth(r.row);
            squared_error += error * error;
            ++measured;
        }
    ASSERT_GT(measured, 100) << "too few windows with a high quality";
    EXPECT_LT(std::sqrt(squared_error / measured), 0.05);
}

std::vector<known_truth_case> known_truth_cases()
{
    std::vector<known_truth_case> cases;
    static const char* names[] = {"epzs", "epzs_amc", "wps", "wps_amc", "ewps_amc", "ewps_amc_pv"};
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

}  // namespace
