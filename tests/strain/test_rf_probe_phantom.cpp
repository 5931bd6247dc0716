// Known truths through the probe files: the phantom generator's recordings for each kind of
// probe, read back through their probe*.cfg, convert with their point targets at the pixels
// the geometry gives; the speckle pair is displaced by its shift.
#include "strain/probe_file_reader.h"
#include "strain/rf_conversion.h"
#include "strain/steered_compounding.h"
#include "tests/strain/rf_test_session.h"
#include "tools/rf_probe_phantom.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

class rf_probe_phantom_test : public rf_test_session {
protected:
    void TearDown() override
    {
        for (int a = 0; a < 16; ++a)
            rf_utility::set_angle_included(a, true);
        rf_test_session::TearDown();
    }

    // Writes the probe file, loads it as the program does and makes the recording.
    void load(const rf_probe_phantom& p)
    {
        write_file("probeP.cfg", rf_probe_phantom_file_text(p));
        make_rf_probe_recording(p);
        res->exec_dir->write(folder);
        base_res_t::make_pending_writes_happen();
        ASSERT_TRUE(rf_utility::read_probe_data());
    }

    std::vector<std::uint8_t> frame_image(int index) const
    {
        const image_handle h = frame_buffer->imagecp(index);
        std::vector<std::uint8_t> image(static_cast<std::size_t>(res->buf_width->read() * res->buf_height->read()));
        rf_utility::filter_rf_into(h.rf(), h.rf_size(), image.data(), static_cast<std::int32_t>(image.size()), false);
        return image;
    }

    // The centre of the brightest spot within 10 pixels of (x, y): the mean place of the
    // pixels within 12 levels of the brightest (a beam's samples are 3 pixels apart).
    std::pair<double, double> peak_near(const std::vector<std::uint8_t>& image, double x, double y) const
    {
        const long width = res->buf_width->read(), height = res->buf_height->read();
        const long x0 = std::max(0L, std::lround(x) - 10), x1 = std::min(width - 1, std::lround(x) + 10);
        const long y0 = std::max(0L, std::lround(y) - 10), y1 = std::min(height - 1, std::lround(y) + 10);
        int best = 0;
        for (long j = y0; j <= y1; ++j)
            for (long i = x0; i <= x1; ++i)
                best = std::max<int>(best, image[static_cast<std::size_t>(j * width + i)]);
        double sx = 0, sy = 0, n = 0;
        for (long j = y0; j <= y1; ++j)
            for (long i = x0; i <= x1; ++i)
                if (image[static_cast<std::size_t>(j * width + i)] >= best - 12) {
                    sx += static_cast<double>(i);
                    sy += static_cast<double>(j);
                    n += 1;
                }
        return {sx / n, sy / n};
    }
};

double spacing(const rf_probe_phantom& p)
{
    return 154000.0 / (2e6 * p.sample_rate);
}

// Where the conversion puts a point target, from the probe's geometry.
std::pair<double, double> target_pixel(const rf_probe_phantom& p, const rf_point_target& t)
{
    const double depth = t.sample * spacing(p);
    if (p.kind != rf_probe_kind::curved)
        return {t.position * p.pitch / p.pixel_size_cm, depth / p.pixel_size_cm};
    const double step = p.pitch / (2 * p.radius);
    const double half = step * p.positions * 0.5;
    const double apex = -std::cos(half) * p.radius / p.pixel_size_cm;
    const double angle = (t.position - p.positions / 2.0) * step;
    const double reach = (p.radius + depth) / p.pixel_size_cm;
    return {768 * 0.5 + reach * std::sin(angle), apex + reach * std::cos(angle)};
}

TEST_F(rf_probe_phantom_test, the_probe_file_reads_back_as_the_phantom_probe)
{
    for (rf_probe_kind kind : {rf_probe_kind::linear, rf_probe_kind::curved, rf_probe_kind::steered, rf_probe_kind::iq}) {
        rf_probe_phantom p;
        p.kind = kind;
        p.samples = 200;
        p.positions = 8;
        load(p);
        const probe_definition expected = rf_probe_phantom_probe(p);
        EXPECT_EQ(rf_probe.name, expected.name);
        EXPECT_DOUBLE_EQ(rf_probe.radius, expected.radius);
        EXPECT_EQ(rf_probe.steering_angles.size(), expected.steering_angles.size());
        ASSERT_EQ(rf_probe.rate_blocks.size(), 1u);
        EXPECT_TRUE(rf_probe.rate_blocks[0].valid);
        EXPECT_EQ(rf_probe.rate_blocks[0].filter_length, expected.rate_blocks[0].filter_length);
        for (std::size_t f = 0; f < expected.rate_blocks[0].filter_pairs.size(); ++f)
            EXPECT_EQ(rf_probe.rate_blocks[0].filter_pairs[f].real, expected.rate_blocks[0].filter_pairs[f].real);
    }
}

TEST_F(rf_probe_phantom_test, point_targets_land_within_a_pixel_for_every_probe_and_angle)
{
    struct view {
        rf_probe_kind kind;
        int only_angle;  // -1: every angle (the compound)
        const char* name;
    };
    const view views[] = {{rf_probe_kind::linear, -1, "linear"},   {rf_probe_kind::curved, -1, "curved"},
                          {rf_probe_kind::iq, -1, "I/Q"},          {rf_probe_kind::steered, 0, "-10 degrees"},
                          {rf_probe_kind::steered, 1, "0 degrees"}, {rf_probe_kind::steered, 2, "+10 degrees"},
                          {rf_probe_kind::steered, -1, "compound"}};
    for (const view& v : views) {
        rf_probe_phantom p;
        p.kind = v.kind;
        load(p);
        for (int a = 0; a < 3; ++a)
            rf_utility::set_angle_included(a, v.only_angle < 0 || a == v.only_angle);
        const std::vector<std::uint8_t> image = frame_image(0);
        for (const rf_point_target& t : rf_probe_phantom_targets(p)) {
            // Every angle's beams meet the target where it lies: the pixel is the same.
            const auto [x, y] = target_pixel(p, t);
            const auto [px, py] = peak_near(image, x, y);
            EXPECT_NEAR(px, x, 1.0) << v.name << " target " << t.position << "," << t.sample;
            EXPECT_NEAR(py, y, 1.0) << v.name << " target " << t.position << "," << t.sample;
        }
    }
}

TEST_F(rf_probe_phantom_test, the_speckle_pair_is_displaced_by_its_shift)
{
    rf_probe_phantom p;
    p.content = rf_probe_content::speckle_pair;
    p.positions = 24;
    p.samples = 600;
    const auto frames = rf_probe_phantom_frames(p);
    ASSERT_EQ(frames.size(), 2u);
    // Correlation of vector 10 of the first frame with the second frame at each trial shift.
    const auto correlation = [&](int dp, int ds) {
        double ab = 0, aa = 0, bb = 0;
        for (int s = 100; s < 500; ++s) {
            const double a = frames[0][static_cast<std::size_t>(10 * p.samples + s)];
            const double b = frames[1][static_cast<std::size_t>((10 + dp) * p.samples + s + ds)];
            ab += a * b;
            aa += a * a;
            bb += b * b;
        }
        return ab / std::sqrt(aa * bb);
    };
    EXPECT_GT(correlation(p.shift_positions, p.shift_samples), 0.99);
    EXPECT_LT(correlation(0, 0), 0.5);
    EXPECT_LT(correlation(p.shift_positions, p.shift_samples + 2), 0.9);
}

}  // namespace
