// Where RF samples lie in the displayed image for linear, steered, curved and full-circle
// probes, the way back, and the refusal of scales that are not positive.
#include "tests/support/captured_log.h"

#include "resources/resource_record.h"
#include "strain/probe_definition.h"
#include "views/rf_image_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

class rf_image_geometry_test : public testing::Test {
protected:
    rf_image_geometry_test() { res = new resource_record(); }
    // res is a global, so it is set to null after the delete and no later test is left with a
    // dangling pointer.
    ~rf_image_geometry_test() override
    {
        delete res;
        res = nullptr;
    }

    // 0.02 cm between vectors at 0.01 cm per pixel, sampled at 38.5 MHz: 5 samples per pixel.
    static rf_image_geometry linear()
    {
        rf_image_geometry g;
        g.vectors = 128;
        g.vector_scale = g.effective_vector_scale = 0.02;
        g.sample_rate = 38.5;
        g.rf_scale = 0.01;
        g.samples = 1000;
        g.image_width = 400;
        g.image_height = 300;
        return g;
    }
    // Both scales are set alike, so a curved case differs from the linear one only in radius,
    // vector count and spacing.
    static rf_image_geometry curved(double radius, int vectors, double scale)
    {
        rf_image_geometry g = linear();
        g.radius = radius;
        g.vectors = vectors;
        g.vector_scale = g.effective_vector_scale = scale;
        return g;
    }
};

// Offsets are added in RF units before scaling and the video origin is taken off in pixels
// afterwards: x is 12.5 * 2 - 4 = 21 and y is 50 / 5 - 6 = 4.
TEST_F(rf_image_geometry_test, linear_probes_place_vectors_across_and_samples_down)
{
    rf_image_geometry g = linear();
    EXPECT_DOUBLE_EQ(g.samples_per_pixel(), 5.0);
    g.vid_x = 4;
    g.vid_y = 6;
    g.vector_offset = 2;
    g.sample_offset = 10;
    const image_point p = g.to_image(10.0, 40.0, 0.5);
    EXPECT_DOUBLE_EQ(p.x, (2 + 10 + 0.5) * 2 - 4);
    EXPECT_DOUBLE_EQ(p.y, (10 + 40) / 5.0 - 6);
    // The way back uses a fraction of 0.0, since the half vector added above would otherwise be
    // part of the result.
    const image_point back = g.to_rf(g.to_image(10.0, 40.0, 0.0));
    EXPECT_NEAR(back.x, 10.0, 1e-9);
    EXPECT_NEAR(back.y, 40.0, 1e-9);
}

TEST_F(rf_image_geometry_test, steered_vectors_lean_by_their_angle)
{
    rf_image_geometry g = linear();
    g.steering_angles = {0.2, -0.2};
    g.focal_zones = 2;
    // All vectors are shifted right by the sideways lean at full depth, about 40.5 pixels, so that
    // those leaning left stay inside the image.
    const double d = 5.0, lead = std::tan(0.2) * 1000 / d;
    struct steer_case {
        double vector;
        double angle;
    };
    // Even vectors take the first angle and odd ones the second. With two angles sharing the
    // width, each vector advances 1 pixel and not 2, so vectors 4 and 5 start at 4 and 5 before
    // the shift.
    for (const steer_case& c : {steer_case{4.0, 0.2}, steer_case{5.0, -0.2}}) {
        const image_point p = g.to_image(c.vector, 100.0, 0.0);
        const double y = std::cos(c.angle) * 100.0 / d;
        EXPECT_NEAR(p.y, y, 1e-9) << c.vector;
        EXPECT_NEAR(p.x, (c.vector / 2) * 2 + lead - std::tan(c.angle) * y, 1e-9) << c.vector;
    }
}

TEST_F(rf_image_geometry_test, curved_and_full_circle_probes_map_round_their_apex_and_back)
{
    struct curve_case {
        double radius;
        int vectors;
        double scale, start_angle;
    };
    // 128 vectors of 0.02 cm on a 4 cm radius span 0.32 rad either side; 600 vectors round a
    // 1 cm radius make a full circle, whose apex lies at the middle of the image.
    for (const curve_case& c : {curve_case{4.0, 128, 0.02, 0.0},
                                curve_case{1.0, 600, 4 * std::numbers::pi / 600, 30.0}}) {
        rf_image_geometry g = curved(c.radius, c.vectors, c.scale);
        g.start_angle = c.start_angle;
        // The angle between vectors is the scale over twice the radius. Half the span is therefore
        // 0.0025 * 64 = 0.16 rad for the first case and pi for the second, which closes the
        // circle.
        const double half = c.scale / (2 * c.radius) * c.vectors * 0.5;
        // For a sector the apex lies above the image, at about -395 pixels, so that the outermost
        // vectors begin at the top edge.
        const double apex = half < std::numbers::pi / 2 ? -std::cos(half) * c.radius / 0.01 : 150.0;
        // The middle vector runs straight down from the apex, so its first sample lies at half the
        // image width, one radius below.
        const image_point centre = g.to_image(c.vectors / 2.0, 0.0, 0.0);
        if (half < std::numbers::pi / 2) {
            EXPECT_NEAR(centre.x, 200.0, 1e-9);
            EXPECT_NEAR(centre.y, apex + c.radius / 0.01, 1e-9);
        }
        for (const double vector : {5.0, c.vectors / 2.0, c.vectors - 10.0})
            for (const double sample : {0.0, 250.0}) {
                const image_point back = g.to_rf(g.to_image(vector, sample, 0.0));
                EXPECT_NEAR(back.x, vector, 1e-6) << c.radius << " cm, vector " << vector;
                EXPECT_NEAR(back.y, sample, 1e-6) << c.radius << " cm, sample " << sample;
            }
    }
}

// Each case spoils one value and keeps the others usable, so the warning must name that value. NaN
// needs its own case because a test for "zero or less" is false for it.
TEST_F(rf_image_geometry_test, sample_rates_and_scales_that_are_not_positive_are_refused_with_a_message)
{
    struct refusal_case {
        double sample_rate, vector_scale, rf_scale;
        const char* named;
    };
    rf_probe = probe_definition{};
    rf_probe.rate_blocks.resize(1);
    for (const refusal_case& c : {refusal_case{0.0, 0.02, 0.01, "sample rate"},
                                  refusal_case{40.0, -0.02, 0.01, "vector scale"},
                                  refusal_case{40.0, 0.02, 0.0, "RES_RF_SCALE"},
                                  refusal_case{40.0, 0.02, std::nan(""), "RES_RF_SCALE"}}) {
        // A fresh log for each case keeps an earlier warning from satisfying a later one; two
        // cases expect the same name.
        captured_log log;
        rf_probe.rate_blocks[0].sample_rate = c.sample_rate;
        rf_probe.vector_scale = rf_probe.effective_vector_scale = c.vector_scale;
        res->rf_scale->write(c.rf_scale);
        EXPECT_FALSE(rf_image_geometry::current().has_value()) << c.named;
        EXPECT_TRUE(log.contains(wxLOG_Warning, c.named)) << c.named;
    }
    // With good values the same set-up yields a geometry, which shows that the refusals came from
    // the spoilt values.
    rf_probe.rate_blocks[0].sample_rate = 40.0;
    rf_probe.vector_scale = rf_probe.effective_vector_scale = 0.02;
    res->rf_scale->write(0.01);
    EXPECT_TRUE(rf_image_geometry::current().has_value());
    // This fixture's destructor does not reset the global probe, so the test does it before
    // ending.
    rf_probe = probe_definition{};
}

} // namespace
