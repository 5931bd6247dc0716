// Strain between motor volumes from the frame buffer: the known compression of a synthetic
// motor recording comes back, the last volume's frames get current pictures under a progress
// window, and the calls with nothing to do, a component not tracked, one volume, a cancel or no
// frame positions leave the frames as they should.
#include "resources/display_derivation.h"
#include "strain/motor_elastogram.h"
#include "tests/strain/elastogram_fixture.h"
#include "tools/rf_phantom_recording.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

// The window is handed over to the code under test, which also destroys it, so it logs through
// pointers into vectors of the fixture that outlive it.
struct scripted_window : build_progress {
    std::vector<wxString>* messages;
    std::vector<int>* values;
    int cancel_at;
    bool update(int value, const wxString& message) override
    {
        messages->push_back(message);
        values->push_back(value);
        // The log holds the opening message too, so cancel_at 2 cancels at the first update: there
        // are then 2 messages and 2 < 2 is false. A negative value never cancels.
        return cancel_at < 0 || static_cast<int>(messages->size()) < cancel_at;
    }
};

// Each test records a phantom, applies settings and then either calls generate_3d_elastogram for
// whole pictures or runs tracking and strain by themselves on a geometry.
class motor_elastogram : public elastogram_test {
protected:
    void SetUp() override
    {
        elastogram_test::SetUp();
        // The count outlives a single test; after this reset it reads -1 until a run sets it.
        elastography::reset_motor_completed_frames();
        // Frames are read as they stand: what the strain did not write stays visible.
        install_rf_display_conversion([](const std::int16_t*, std::int32_t, std::unique_ptr<std::uint8_t[]>&,
                                         std::int32_t&, std::int32_t&, bool) {});
        // The installed function captures this fixture, so TearDown has to put the defaults back
        // before the fixture goes.
        installed_reslice_services().open_progress = [this](const wxString& title, const wxString& first, int range) {
            ++windows;
            this->title = title;
            maximum = range;
            messages.push_back(first);
            auto w = std::make_unique<scripted_window>();
            w->messages = &messages;
            w->values = &values;
            w->cancel_at = cancel_at;
            return std::unique_ptr<build_progress>(std::move(w));
        };
    }

    void TearDown() override
    {
        install_default_reslice_services();
        install_rf_display_conversion({});
        elastogram_test::TearDown();
    }

    // Volumes of `per_volume` frames 0.5 mm apart, each compressed by ε against the one before.
    void record(int vectors, int samples, int per_volume, int volumes, double disc_radius = 0)
    {
        rf_phantom_recording r;
        r.phantom.vectors = vectors;
        r.phantom.samples = samples;
        r.phantom.strain = 0.01;
        r.phantom.disc_radius = disc_radius;
        r.phantom.disc_x = vectors * r.phantom.pitch / 2;
        r.phantom.disc_y = r.phantom.depth_cm() / 2;
        r.frames = per_volume * volumes;
        r.frames_in_volume = per_volume;
        r.frame_spacing_cm = 0.05;
        install_rf_phantom_probe(r.phantom);
        make_rf_phantom_recording(r);
        phantom = r.phantom;
        res->rf_display->write(3);
        res->strain_normalise->write(10);  // "Disabled": strain in percent
        // The writes above are queued; settings and geometry read before this call would miss
        // them.
        base_res_t::make_pending_writes_happen();
    }

    // The geometry of the recorded volumes under these settings, with their frame spacing.
    motor_volume_geometry recorded_geometry(long frames, long per_volume, const strain_settings& s) const
    {
        const int width = static_cast<int>(res->buf_width->read()), height = static_cast<int>(res->buf_height->read());
        // The result is dereferenced without a check, so this serves only recordings and settings
        // that do yield a geometry.
        return *derive_motor_volume_geometry(
            {frames, per_volume, width, height, motor_frame_spacing(per_volume, width, height, s.rf_scale)}, s,
            rf_probe);
    }

    // The clock stands still at 0, so no measured rate depends on how fast the test runs.
    elastography::strain_rate_timer timer{[] { return std::uint64_t{0}; }};
    // The count that a current picture carries as its stamp: stamp(k) == redraw() means that frame
    // k was painted since the count last rose.
    std::int32_t redraw() const { return static_cast<std::int32_t>(res->rf_redraw->raise_count_value()); }
    std::int32_t stamp(int k) const { return frame_buffer->imagecp(k).rf_stamp(); }
    std::vector<std::int32_t> stamps() const
    {
        std::vector<std::int32_t> all;
        for (int k = 0; k < res->buf_frames->read(); ++k)
            all.push_back(stamp(k));
        return all;
    }

    int windows = 0, maximum = 0, cancel_at = -1;
    wxString title;
    std::vector<wxString> messages;
    std::vector<int> values;
};

TEST_F(motor_elastogram, one_percent_between_volumes_reads_one_percent_and_a_third_in_the_sphere)
{
    record(128, 1000, 32, 2, 0.4);
    const strain_settings s = read_strain_settings();
    const motor_volume_geometry g = recorded_geometry(64, 32, s);
    ASSERT_TRUE(g.elevational_axis);
    elastography::motor_progress progress("", g.progress_maximum());
    const elastography::motor_strain_volumes v = elastography::compute_motor_strain(g, s, progress, timer);

    // Quality as the display weighs it ("Strain noise mask level:").
    const double gain = std::pow(10.0, (res->strain_noise->read() - 40) / 10.0);
    double background = 0, sphere = 0;
    int n_background = 0, n_sphere = 0;
    const double cm_per_row = s.rf_scale;
    for (int f = 4; f < 28; ++f)
        for (int x = 8; x < g.vectors - 8; ++x)
            for (int y = g.scanned_height / 6; y < g.scanned_height - 10; ++y) {
                // Strain and quality are stored with depth running fastest, then vector, then
                // frame, at full resolution and not on the tracking grid.
                const std::size_t i = y + std::size_t(g.scanned_height) * (x + std::size_t(g.vectors) * f);
                if (v.quality[i] * gain <= 0.9)
                    continue;
                const double dx = x * phantom.pitch - phantom.disc_x, dy = y * cm_per_row - phantom.disc_y;
                // Frame 16 is the middle of the 32 and frames are 0.05 cm apart, so r is the
                // distance in cm from the sphere's centre.
                const double dz = (f - 16) * 0.05, r = std::sqrt(dx * dx + dy * dy + dz * dz);
                // The sphere's edge is at 0.4 cm. The shell from 0.2 to 0.6 cm is left out,
                // because windows that straddle the edge mix both strains.
                if (r < 0.2) {
                    sphere += v.strain[i];
                    ++n_sphere;
                } else if (r > 0.6) {
                    background += v.strain[i];
                    ++n_background;
                }
            }
    ASSERT_GT(n_background, 10000);
    ASSERT_GT(n_sphere, 100);
    EXPECT_NEAR(background / n_background, 1.0, 0.05) << "100 ε";
    EXPECT_NEAR(sphere / n_sphere, 1.0 / 3, 0.2 / 3) << "100 ε / 3";
}

TEST_F(motor_elastogram, half_a_frame_along_the_sweep_comes_back_from_per_window_elevational_tracking)
{
    // Frames share speckle through the elevational beam; the second volume lies half a frame
    // further along the sweep and is not compressed.
    rf_phantom_recording r;
    r.phantom.vectors = 32;
    r.phantom.samples = 1000;
    // With no compression, the shift along the sweep is the only motion between the volumes.
    r.phantom.strain = 0;
    r.frames_in_volume = 8;
    r.frames = 16;
    r.frame_spacing_cm = 0.05;
    r.elevational_beam = 0.7;
    r.elevational_shift = 0.5;
    install_rf_phantom_probe(r.phantom);
    make_rf_phantom_recording(r);
    res->rf_display->write(3);
    res->strain_elevational->write(true);
    res->strain_latel_smooth->write(false);  // per window, not from the coarse estimate
    base_res_t::make_pending_writes_happen();
    const strain_settings s = read_strain_settings();
    const motor_volume_geometry g = recorded_geometry(16, 8, s);
    ASSERT_TRUE(g.elevational_axis);
    elastography::motor_progress progress("", g.progress_maximum());
    // Stops after tracking, so the displacements are read before any strain is taken from them.
    const elastography::motor_pair_tracking t = elastography::track_last_motor_pair(g, s, progress, timer);
    ASSERT_EQ(t.elevational.size(), static_cast<std::size_t>(g.grid_points()));

    // Well-measured points (weight 1 or more: quality at least 0.75) away from the volume's ends.
    double sum = 0;
    int measured = 0;
    for (int k = 1; k < g.planes - 1; ++k)
        for (int c = 0; c < g.cols; ++c)
            for (int row = 0; row < g.heights; ++row) {
                // Tracking results lie on the tracking grid, with row running fastest, then
                // column, then plane.
                const std::size_t i = row + std::size_t(g.heights) * (c + std::size_t(g.cols) * k);
                if (t.weight[i] < 1)
                    continue;
                sum += t.elevational[i];
                ++measured;
            }
    // More than a quarter of the grid has to be well measured, or a mean of a few lucky points
    // could pass.
    ASSERT_GT(measured, g.grid_points() / 4);
    EXPECT_NEAR(sum / measured, 0.5, 0.1) << "frames";
}

TEST_F(motor_elastogram, a_sideways_move_between_volumes_comes_back_from_the_coarse_block_matched_estimate)
{
    // The second volume's speckle lies 2 vectors further right; smooth lateral tracking takes
    // every point's lateral displacement from the coarse estimate.
    rf_phantom_recording r;
    r.phantom.vectors = 64;
    r.phantom.samples = 1000;
    r.phantom.lateral_shift = 2;
    r.frames_in_volume = 8;
    r.frames = 16;
    r.frame_spacing_cm = 0.05;
    install_rf_phantom_probe(r.phantom);
    make_rf_phantom_recording(r);
    res->rf_display->write(3);
    res->strain_lateral->write(true);
    res->strain_latel_smooth->write(true);
    res->strain_elevational->write(false);
    base_res_t::make_pending_writes_happen();
    const strain_settings s = read_strain_settings();
    const motor_volume_geometry g = recorded_geometry(16, 8, s);
    elastography::motor_progress progress("", g.progress_maximum());
    const elastography::motor_pair_tracking t = elastography::track_last_motor_pair(g, s, progress, timer);
    ASSERT_EQ(t.lateral.size(), static_cast<std::size_t>(g.grid_points()));
    // With elevational tracking off the result is an empty vector, not a field of zeros.
    EXPECT_TRUE(t.elevational.empty());
    // Each point is checked, not the mean, so a single point that started from a wrong coarse
    // estimate would show.
    for (float v : t.lateral)
        ASSERT_NEAR(v, -2.0f, 0.1f) << "the earlier volume's match lies 2 vectors back";
}

TEST_F(motor_elastogram, the_last_volumes_frames_get_current_pictures_under_the_progress_window)
{
    // Frames 0 to 2 are the earlier volume and 3 to 5 the last one, whose pictures are painted.
    record(16, 400, 3, 2);
    const std::vector<std::int32_t> before = stamps();
    res->rf_redraw->write();
    // Raising the count during the run would make the stamps just written old at once, and the
    // next call would compute everything again.
    const std::uint32_t count = res->rf_redraw->raise_count_value();
    ASSERT_TRUE(elastography::generate_3d_elastogram());
    EXPECT_EQ(res->rf_redraw->raise_count_value(), count) << "the stamps stay current";
    EXPECT_EQ(windows, 1);
    EXPECT_EQ(title, "Calculating 3D strain data");
    EXPECT_EQ(messages.front(), "Calculating baseband analytic signal for frame 0 of 6.");
    EXPECT_EQ(messages[1], "Volume 0 of 1: Baseband analytic signal for frame 1 of 3.");
    EXPECT_EQ(messages.back(), "Display interpolation of frame 3 of 3.");
    EXPECT_NE(std::find(messages.begin(), messages.end(), "Volume 1 of 1: Pass 1 of 2: Displacement at height 1 of 10."),
              messages.end());
    // Progress values count from 0, so the last step of a full window is maximum - 1.
    EXPECT_EQ(values.back() + 1, maximum) << "the last frame displayed fills the window";
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(stamp(k), before[static_cast<std::size_t>(k)]) << "earlier volume " << k;
    for (int k = 3; k < 6; ++k)
        EXPECT_EQ(stamp(k), redraw()) << k;
    EXPECT_EQ(elastography::motor_completed_frames(), 6);
    EXPECT_TRUE(res->rf_redraw->is_queued());
    base_res_t::make_pending_writes_happen();
    EXPECT_EQ(res->rf_redraw->raise_count_value(), count) << "the views redraw without raising the count";

    // The stamps of the last volume still equal the count, so the call returns true and opens no
    // second window.
    ASSERT_TRUE(elastography::generate_3d_elastogram());
    EXPECT_EQ(windows, 1) << "a second call finds the pictures current";
}

// Settings under which no pair of volumes is to be computed. The expected result is false where
// the chosen component is not tracked and true where there is simply nothing to do.
struct call_case {
    const char* name;
    long frames_in_volume;
    int component;
    bool lateral, elevational;
    int persistence;
    bool result;
};

class motor_elastogram_calls : public motor_elastogram, public testing::WithParamInterface<call_case> {};

TEST_P(motor_elastogram_calls, change_nothing_and_open_no_window)
{
    const call_case& c = GetParam();
    record(16, 400, 3, 2);
    // Overrides the 3 of the recording: 7 is more than the 6 frames present, and 6 makes a single
    // volume, so neither leaves a pair.
    res->frames_in_vol->write(c.frames_in_volume);
    res->rf_strain_display->write(c.component);
    res->strain_lateral->write(c.lateral);
    res->strain_elevational->write(c.elevational);
    res->strain_persistence->write(c.persistence);
    base_res_t::make_pending_writes_happen();
    const std::vector<std::int32_t> before = stamps();
    EXPECT_EQ(elastography::generate_3d_elastogram(), c.result);
    EXPECT_EQ(windows, 0);
    EXPECT_EQ(stamps(), before);
    EXPECT_EQ(elastography::motor_completed_frames(), -1);
}

// The names become part of the test names, so they may hold only letters, digits and underscores.
// Components 2 and 3 are the lateral and the elevational strain.
INSTANTIATE_TEST_SUITE_P(
    cases, motor_elastogram_calls,
    testing::Values(call_case{"more_frames_per_volume_than_recorded", 7, 0, true, true, 20, true},
                    call_case{"lateral_strain_without_lateral_tracking", 3, 2, false, true, 20, false},
                    call_case{"elevational_strain_without_elevational_tracking", 3, 3, true, false, 20, false},
                    call_case{"one_volume_by_persistence_0", 3, 0, true, true, 0, true},
                    call_case{"one_volume_recorded", 6, 0, true, true, 20, true}),
    [](const testing::TestParamInfo<call_case>& info) { return std::string(info.param.name); });

TEST_F(motor_elastogram, a_cancel_in_the_first_volume_keeps_the_old_pictures_for_the_next_call)
{
    record(16, 400, 3, 2);
    const std::vector<std::int32_t> before = stamps();
    cancel_at = 2;
    // A cancelled call still returns true and reports all 6 frames as completed; only the old
    // stamps show that the work is still to be done.
    ASSERT_TRUE(elastography::generate_3d_elastogram());
    EXPECT_EQ(stamps(), before);
    EXPECT_EQ(elastography::motor_completed_frames(), 6);
    EXPECT_TRUE(res->rf_redraw->is_queued());
    cancel_at = -1;
    ASSERT_TRUE(elastography::generate_3d_elastogram());
    EXPECT_EQ(windows, 2) << "the stamps were old, so it starts again";
    EXPECT_EQ(stamp(5), redraw());
}

TEST_F(motor_elastogram, a_buffer_of_part_volumes_paints_its_last_frames)
{
    record(16, 400, 3, 2);
    res->buf_frames->write(5);  // volumes 0 and 1 are frames 0 .. 2 and 3 .. 5; the last is partial
    res->frames_in_vol->write(2);
    base_res_t::make_pending_writes_happen();
    const std::vector<std::int32_t> before = stamps();
    ASSERT_TRUE(elastography::generate_3d_elastogram());
    // The last volume is counted back from the end of the buffer: 5 - 2 = 3, so frames 3 and 4 are
    // painted. Counted from the front, the last whole volume would be frames 2 and 3.
    EXPECT_EQ(stamp(2), before[2]);
    EXPECT_EQ(stamp(3), redraw());
    EXPECT_EQ(stamp(4), redraw());
}

// The echoes of one window, a window across and no more, that moved three eighths of a
// carrier period unlike the tissue around them (a strong reflector caught apart from its
// surroundings): the window tracks them with a full weight, and the strains taken on either
// side of it would read some three times the compression and less than none. Shown without a
// post-filter, every strain around it must read the compression or be masked. Windows twice
// the usual spacing apart keep the neighbours' echoes clear of the patch.
TEST_F(motor_elastogram, a_window_that_moved_unlike_its_column_leaves_no_wrong_strain_around_it)
{
    constexpr int per_volume = 16;
    record(64, 800, per_volume, 2);
    res->strain_postfilter_algorithm->write(0);
    res->strain_skip_pixels->write(16);
    base_res_t::make_pending_writes_happen();
    const strain_settings s = read_strain_settings();
    const motor_volume_geometry g = recorded_geometry(2 * per_volume, per_volume, s);
    // With at least 1, the window takes in frames on both sides of its own, and the patch below
    // has to cover them too.
    ASSERT_GE(g.el_half, 1);
    const int row = g.heights / 2, column = g.cols / 2, plane = g.planes / 2;
    // Turns the middle grid point into a sample and a vector of the recording: row * skip is a
    // depth in the result volumes, and spp scales it to samples.
    const int centre = static_cast<int>(std::lround(g.spp * row * g.skip)), vector = column * g.lat_step;
    const int frame = plane * g.el_step, period = static_cast<int>(std::lround(phantom.sample_rate / phantom.centre_freq));
    // The first term is the true displacement at this depth, for example 0.01 * 396 / 0.99 = 4
    // samples at a centre of 396; the second adds the extra three eighths of a period.
    const int shift = static_cast<int>(std::lround(phantom.strain * centre / (1 - phantom.strain))) + 3 * period / 8;
    const int reach = g.hm * g.ds + 12;  // the window's samples and the complex filter's half length
    for (int f = frame - g.el_half; f <= frame + g.el_half; ++f) {
        const std::int16_t* earlier = rf_of(f);
        std::int16_t* later = frame_buffer->images[static_cast<std::size_t>(per_volume + f)].rf();
        // Overwrites the window's echoes in the later volume with those lying shift samples deeper
        // in the earlier one. This has to happen before the strain is computed, and the patch must
        // stay far enough from the ends for n + shift to remain inside its vector.
        for (int v = vector - g.lat_half; v <= vector + g.lat_half; ++v)
            for (int n = centre - reach; n <= centre + reach; ++n)
                later[v * phantom.samples + n] = earlier[v * phantom.samples + n + shift];
    }
    elastography::motor_progress progress("", g.progress_maximum());
    const elastography::motor_strain_volumes v = elastography::compute_motor_strain(g, s, progress, timer);

    // Displacement is taken per sample of the later, compressed volume, so a compression of 0.01
    // reads 100 * 0.01 / 0.99 = 1.0101 percent.
    const double truth = 100 * phantom.strain / (1 - phantom.strain);
    // A mask level of 40 leaves the quality as it is, and each 10 above that multiplies it by 10.
    const double gain = std::pow(10.0, (res->strain_noise->read() - 40) / 10.0);
    int shown = 0, wrong = 0;
    // The box reaches one frame, two vectors and three grid rows to either side of the moved
    // window, where its displacement can enter the gradients.
    for (int f = frame - 1; f <= frame + 1; ++f)
        for (int x = vector - 2; x <= vector + 2; ++x)
            for (int y = (row - 3) * g.skip; y <= (row + 3) * g.skip; ++y) {
                const std::size_t i = y + std::size_t(g.scanned_height) * (x + std::size_t(g.vectors) * f);
                if (v.quality[i] * gain < 1.0 / 9)
                    continue;
                ++shown;
                wrong += std::abs(v.strain[i] - truth) > 0.15 * truth;
            }
    // Without this, masking the whole box would pass as no wrong strain.
    EXPECT_GT(shown, 0);
    EXPECT_EQ(wrong, 0) << "of " << shown << " points shown";
}

TEST_F(motor_elastogram, frames_without_positions_track_in_plane_only)
{
    record(16, 400, 3, 2);
    // Without positions the geometry has no elevational axis. Component 3 then has nothing to
    // show, while component 0 still works from the image planes.
    for (auto& pose : frame_buffer->positions)
        pose = pose_handle{};
    res->rf_strain_display->write(3);
    base_res_t::make_pending_writes_happen();
    EXPECT_FALSE(elastography::generate_3d_elastogram()) << "no elevational axis to show";
    EXPECT_EQ(windows, 0);
    res->rf_strain_display->write(0);
    base_res_t::make_pending_writes_happen();
    EXPECT_TRUE(elastography::generate_3d_elastogram());
    EXPECT_EQ(stamp(5), redraw());
}

}  // namespace

namespace {

TEST_F(motor_elastogram, three_volumes_persist_both_pairs_weights_and_their_strain)
{
    record(32, 600, 4, 3);
    res->strain_postfilter_algorithm->write(0);  // no filter: resampling is linear in the weights
    base_res_t::make_pending_writes_happen();
    const strain_settings s = read_strain_settings();
    const int width = static_cast<int>(res->buf_width->read()), height = static_cast<int>(res->buf_height->read());
    const motor_volume_geometry all = *derive_motor_volume_geometry(
        {12, 4, width, height, motor_frame_spacing(4, width, height, s.rf_scale)}, s, rf_probe);
    ASSERT_EQ(all.count, 3);
    // Works on a copy of the shared geometry in which only the range of volumes differs, so the
    // three runs lie on the same grid and can be compared point by point.
    auto strain_of = [&](long first, long count) {
        motor_volume_geometry g = all;
        g.first = first;
        g.count = count;
        elastography::motor_progress progress("", g.progress_maximum());
        elastography::strain_rate_timer timer([] { return std::uint64_t{0}; });
        return elastography::compute_motor_strain(g, s, progress, timer);
    };
    // The runs cover the pair of volumes 0 and 1, the pair 1 and 2, and both pairs together.
    const elastography::motor_strain_volumes earlier = strain_of(0, 2), later = strain_of(1, 2), both = strain_of(0, 3);
    double strain = 0, weight = 0, pairs = 0;
    for (std::size_t i = 0; i < both.quality.size(); ++i) {
        // The combined strain is expected to be a mean weighted by quality: strains 1 and 2 with
        // qualities 3 and 1 would give (3 + 2) / 4 = 1.25.
        pairs += earlier.strain[i] * earlier.quality[i] + later.strain[i] * later.quality[i];
        // Where either pair has too few estimates around a point to show one, its share of the
        // sum is hidden.
        if (earlier.quality[i] > 0 && later.quality[i] > 0) {
            // Persistence adds up the weights of the pairs. The small constant keeps the tolerance
            // usable where both weights are tiny.
            ASSERT_NEAR(both.quality[i], earlier.quality[i] + later.quality[i],
                        1e-4 * (earlier.quality[i] + later.quality[i]) + 1e-12)
                << i;
        }
        strain += both.strain[i] * both.quality[i];
        weight += both.quality[i];
    }
    ASSERT_GT(weight, 0);
    EXPECT_NEAR(strain / weight, pairs / weight, 0.05 * std::abs(pairs / weight)) << "the pairs' weighted mean";
}

}  // namespace

namespace {

// Each route through tracking, gradient, filtering and display paints the last volume.
struct route_case {
    const char* name;
    // A plain function pointer, so the lambdas below capture nothing and reach the settings
    // through res.
    void (*set)();
};

class motor_elastogram_routes : public motor_elastogram, public testing::WithParamInterface<route_case> {};

TEST_P(motor_elastogram_routes, paint_the_last_volume)
{
    record(16, 400, 3, 3);
    // Runs after record(), which writes strain_normalise itself and would override the case that
    // changes it, and before the pending writes are applied.
    GetParam().set();
    base_res_t::make_pending_writes_happen();
    ASSERT_TRUE(elastography::generate_3d_elastogram());
    EXPECT_EQ(windows, 1);
    // The maximum must count the steps of each route, with one pass or two and with or without a
    // filter, or the window would end early or overrun.
    EXPECT_EQ(values.back() + 1, maximum);
    for (int k = 6; k < 9; ++k)
        EXPECT_EQ(stamp(k), redraw()) << k;
}

// Each case changes one setting of the recording; a skip of 0 pixels must still paint.
INSTANTIATE_TEST_SUITE_P(
    cases, motor_elastogram_routes,
    testing::Values(route_case{"one_pass_without_dropouts", [] { res->strain_dropouts->write(0); }},
                    route_case{"algorithm_0", [] { res->strain_algorithm->write(0); }},
                    route_case{"algorithm_2", [] { res->strain_algorithm->write(2); }},
                    route_case{"displacement_shown", [] { res->strain_diff_offset->write(0); }},
                    route_case{"low_strain_weights", [] { res->strain_weighting->write(false); }},
                    route_case{"axial_shear", [] { res->rf_strain_display->write(1); }},
                    route_case{"lateral_strain", [] { res->rf_strain_display->write(2); }},
                    route_case{"elevational_strain", [] { res->rf_strain_display->write(3); }},
                    route_case{"quality", [] { res->rf_strain_display->write(4); }},
                    route_case{"coarse_starts", [] { res->strain_latel_smooth->write(true); }},
                    route_case{"mean_filter", [] { res->strain_postfilter_algorithm->write(1); }},
                    route_case{"median_filter", [] { res->strain_postfilter_algorithm->write(2); }},
                    route_case{"gaussian_filter", [] { res->strain_postfilter_algorithm->write(3); }},
                    route_case{"mean_gradient_model", [] { res->strain_normalise->write(0); }},
                    route_case{"skip_0_clamped", [] { res->strain_skip_pixels->write(0); }}),
    [](const testing::TestParamInfo<route_case>& info) { return std::string(info.param.name); });

}  // namespace
