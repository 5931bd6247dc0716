// Between two motor volumes: one window spans frames, and the elevational search finds how far
// the later volume's frames lie from the earlier one's while the axial estimate keeps its
// truth; the walk over rows, columns and planes does the same over the whole grid. Volumes are
// synthetic: scatterers spread along the sweep, seen by each frame through a Gaussian
// elevational beam.
#include "strain/displacement_tracker.h"
#include "strain/window_estimator.h"
#include "tests/strain/synthetic_rf.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <utility>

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

struct volume_pair {
    volume earlier, later;
};

// The later volume's frame k sees what the earlier one's sees half a frame further on, its
// echoes `axial` sub-sampled samples nearer the probe.
volume_pair half_frame_apart(const synthetic_rf& rf, double axial, int algorithm)
{
    synthetic_rf dense = rf;
    dense.density = rf.density * (frames + 4) / (beam_frames * std::sqrt(2 * std::numbers::pi));
    const std::vector<scatterer> scatterers = make_scatterers(dense);
    std::mt19937 random(23);
    std::uniform_real_distribution<double> along(-2.0, frames + 2.0);
    std::vector<double> z(scatterers.size());
    for (double& e : z)
        e = along(random);
    return {render_volume(rf, scatterers, z, 0, 0, algorithm), render_volume(rf, scatterers, z, 0.5, axial, algorithm)};
}

synthetic_rf phantom()
{
    synthetic_rf rf;
    rf.omega = 2 * std::numbers::pi * 5.0 / 8.0;
    return rf;
}

window_geometry volume_geometry(const synthetic_rf& rf)
{
    window_geometry g = window_geometry_of(rf, 10);
    g.frames = frames;
    g.elevational_half_window = 1;
    return g;
}

estimator_settings elevational_tracking()
{
    estimator_settings s;
    s.algorithm = 5;
    s.lateral = false;
    s.elevational = true;
    return s;
}

TEST(window_estimator_3d, an_elevational_half_frame_shift_comes_back_with_the_axial_truth)
{
    const synthetic_rf rf = phantom();
    const double axial = 0.6;
    const volume_pair v = half_frame_apart(rf, axial, 5);
    window_estimator estimator(volume_geometry(rf), elevational_tracking(), v.later.signal(), v.earlier.signal());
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

// Frames of unrelated speckle, as when a sweep's frames lie further apart than its elevational
// beam is wide; the later volume's echoes `axial` sub-sampled samples nearer the probe.
volume_pair unrelated_frames(const synthetic_rf& rf, double axial, int algorithm)
{
    volume_pair v;
    for (int f = 0; f < frames; ++f) {
        synthetic_rf frame = rf;
        frame.seed = rf.seed + static_cast<unsigned>(f);
        const std::vector<scatterer> scatterers = make_scatterers(frame);
        const rendered_frame earlier = render_frame(frame, scatterers, algorithm);
        const rendered_frame later = render_deformed(
            frame, scatterers, [&](const scatterer& s) { return scatterer{s.depth - axial, s.lateral, s.amplitude}; },
            algorithm);
        for (auto [to, from] : {std::pair{&v.earlier, &earlier}, std::pair{&v.later, &later}}) {
            to->complex.insert(to->complex.end(), from->complex.begin(), from->complex.end());
            to->envelope.insert(to->envelope.end(), from->envelope.begin(), from->envelope.end());
            to->phase.insert(to->phase.end(), from->phase.begin(), from->phase.end());
        }
    }
    return v;
}

// Windows whose lateral and elevational starts lie just short of 0, as their neighbours'
// measurements leave them: each search looks along its own axis from the other axis's
// nearest offset, 0, and finds no motion; searching from the whole offset below, a frame of
// unrelated speckle, it found an offset by chance.
TEST(window_estimator_3d, starts_just_short_of_no_motion_find_none_across_unrelated_frames)
{
    const synthetic_rf rf = phantom();
    const double axial = 0.6;
    const volume_pair v = unrelated_frames(rf, axial, 5);
    estimator_settings s = elevational_tracking();
    s.lateral = true;
    window_estimator estimator(volume_geometry(rf), s, v.later.signal(), v.earlier.signal());
    std::mt19937 random(31);
    std::uniform_real_distribution<float> short_of_zero(-0.3f, -0.01f);
    int measured = 0, lateral_off = 0, elevational_off = 0;
    for (int column = 3; column < rf.vectors - 3; ++column)
        for (int row = 2; row < 18; ++row) {
            window_request request{row, column, row * 10, static_cast<float>(axial), short_of_zero(random), false, true};
            request.plane = frames / 2;
            request.elevational_start = short_of_zero(random);
            const window_result r = estimator.measure(request);
            if (r.quality <= 0.5f)
                continue;
            lateral_off += std::fabs(r.lateral) > 0.5f;
            elevational_off += std::fabs(r.elevational) > 0.5f;
            ++measured;
        }
    ASSERT_GT(measured, 200);
    EXPECT_LT(lateral_off, measured / 20) << "of " << measured << " windows";
    EXPECT_LT(elevational_off, measured / 20) << "of " << measured << " windows";
}

TEST(displacement_tracker_3d, the_walk_over_rows_columns_and_planes_keeps_both_truths)
{
    const synthetic_rf rf = phantom();
    const double axial = 0.6;
    const volume_pair v = half_frame_apart(rf, axial, 5);
    const int rows = 20, cols = rf.vectors, planes = frames;
    const std::size_t count = static_cast<std::size_t>(rows) * cols * planes;
    std::vector<float> displacement(count), quality(count), location(3 * count), elevational(count), moved(count);
    tracking_settings t;
    t.lateral = false;
    t.elevational = true;
    t.between_volumes = true;
    window_estimator estimator(volume_geometry(rf), elevational_tracking(), v.later.signal(), v.earlier.signal());
    displacement_tracker tracker(volume_geometry(rf), t, rows, cols, false, planes);
    EXPECT_FALSE(tracker.sixteen_starts()) << "volumes always seed by depth";
    EXPECT_EQ(tracker.seed_row(), 10) << "160 pi 20 / omega / 200 = 12.8, at most half the rows";
    tracking_images images;
    images.displacement = displacement.data();
    images.quality = quality.data();
    images.location = location.data();
    images.elevational = elevational.data();
    images.elevational_moved = moved.data();
    tracker.track(estimator, images);

    double axial_squares = 0, elevational_sum = 0;
    int measured = 0;
    for (int k = 1; k < planes - 1; ++k)
        for (int c = 2; c < cols - 2; ++c)
            for (int r = 2; r < rows - 2; ++r) {
                const std::size_t i = r + std::size_t(rows) * (c + std::size_t(cols) * k);
                if (quality[i] <= 0.5f)
                    continue;
                axial_squares += std::pow(displacement[i] - axial, 2);
                elevational_sum += elevational[i];
                ASSERT_NEAR(location[3 * i + 2], k, 1.0) << "the location's frame";
                ++measured;
            }
    ASSERT_GT(measured, 1000);
    EXPECT_LT(std::sqrt(axial_squares / measured), 0.05);
    EXPECT_NEAR(elevational_sum / measured, 0.5, 0.1);
}

TEST(displacement_tracker_3d, qualities_under_two_thirds_weigh_a_ten_thousandth_between_volumes)
{
    EXPECT_EQ(quality_to_weight(0.6666f, 1e-4), 1e-4f);
    EXPECT_EQ(quality_to_weight(0.6666f), 1e-5f);
    EXPECT_EQ(quality_to_weight(0.0f, 1e-4), 0.0f);
    EXPECT_EQ(quality_to_weight(1.0f, 1e-4), 100000.0f);
    EXPECT_NEAR(quality_to_weight(0.9f, 1e-4), 7.0f, 1e-5);
}

}  // namespace
