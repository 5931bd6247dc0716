// One window between two motor volumes: the window spans frames, and the elevational search
// finds how far the later volume's frames lie from the earlier one's, while the axial estimate
// keeps its truth. Volumes are synthetic: scatterers spread along the sweep, seen by each frame
// through a Gaussian elevational beam.
#include "strain/window_estimator.h"
#include "tests/strain/synthetic_rf.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

namespace {

constexpr int frames = 7;
constexpr double beam_frames = 0.7;  // elevational beam sigma

struct volume {
    std::vector<float> complex, envelope, phase;
    frame_signal signal() const { return {complex.data(), envelope.data(), phase.data()}; }
};

// Frame f sees a scatterer at elevation z (frames) with weight exp(-((z - shift - f)/beam)^2 / 2),
// its depth moved towards the probe by `axial` sub-sampled samples.
volume render_volume(const synthetic_rf& rf, const std::vector<scatterer>& scatterers, const std::vector<double>& z,
                     double shift, double axial, int algorithm)
{
    volume v;
    for (int f = 0; f < frames; ++f) {
        std::vector<scatterer> seen;
        for (std::size_t i = 0; i < scatterers.size(); ++i) {
            const double w = std::exp(-0.5 * std::pow((z[i] - shift - f) / beam_frames, 2));
            if (w > 1e-3)
                seen.push_back({scatterers[i].depth - axial, scatterers[i].lateral, scatterers[i].amplitude * w});
        }
        const rendered_frame r = render_frame(rf, seen, algorithm);
        v.complex.insert(v.complex.end(), r.complex.begin(), r.complex.end());
        v.envelope.insert(v.envelope.end(), r.envelope.begin(), r.envelope.end());
        v.phase.insert(v.phase.end(), r.phase.begin(), r.phase.end());
    }
    return v;
}

TEST(window_estimator_3d, an_elevational_half_frame_shift_comes_back_with_the_axial_truth)
{
    synthetic_rf rf;
    rf.omega = 2 * std::numbers::pi * 5.0 / 8.0;
    rf.density = 3.0 * (frames + 4) / (beam_frames * std::sqrt(2 * std::numbers::pi));
    const std::vector<scatterer> scatterers = make_scatterers(rf);
    std::mt19937 random(23);
    std::uniform_real_distribution<double> along(-2.0, frames + 2.0);
    std::vector<double> z(scatterers.size());
    for (double& e : z)
        e = along(random);
    const int algorithm = 5;
    const double axial = 0.6;
    // The later volume's frame k sees what the earlier one's sees half a frame further on.
    const volume earlier = render_volume(rf, scatterers, z, 0, 0, algorithm);
    const volume later = render_volume(rf, scatterers, z, 0.5, axial, algorithm);

    window_geometry g = window_geometry_of(rf, 10);
    g.frames = frames;
    g.elevational_half_window = 1;
    estimator_settings s;
    s.algorithm = algorithm;
    s.lateral = false;
    s.elevational = true;
    window_estimator estimator(g, s, later.signal(), earlier.signal());
    double axial_squares = 0, elevational_sum = 0;
    int measured = 0;
    for (int column = 2; column < rf.vectors - 2; ++column)
        for (int row = 2; row < 18; ++row) {
            window_request request{row, column, row * 10, static_cast<float>(axial), 0.0f, false, true};
            request.plane = frames / 2;
            const window_result r = estimator.measure(request);
            if (r.quality <= 0.5f)
                continue;
            axial_squares += std::pow(r.displacement - axial, 2);
            elevational_sum += r.elevational;
            EXPECT_TRUE(r.elevational_moved);
            EXPECT_GE(r.frame, frames / 2 - 1.0f);
            EXPECT_LE(r.frame, frames / 2 + 1.0f);
            ++measured;
        }
    ASSERT_GT(measured, 200);
    EXPECT_LT(std::sqrt(axial_squares / measured), 0.05);
    EXPECT_NEAR(elevational_sum / measured, 0.5, 0.1);
}

}  // namespace
