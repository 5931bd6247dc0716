// The measurement's sampling: the sample count, the bicubic reader and its borders, the
// bundle of lines in the frame and through the stack, the majority rule of the averaging, the
// fit weights, and a plate of cortex measured where its truth is known.
#include "tests/thickness/ct_volume_fixture.h"
#include "thickness/bicubic_sampling.h"
#include "thickness/profile_sampling.h"
#include "thickness/thickness.h"

#include <cmath>

namespace {

// A plate of cortex across x: tissue 0 HU below x0, cortex `density` for `thick` cm, marrow
// 100 HU beyond, blurred by a Gaussian of `sigma` cm across x.
std::function<double(double, double, double)> plate(double x0, double thick, double sigma, double density = 1600)
{
    return [=](double x, double, double) {
        const auto step = [&](double at) { return 0.5 * (1 + std::erf((x - at) / (std::sqrt(2.0) * sigma))); };
        return density * step(x0) + (100 - density) * step(x0 + thick);
    };
}

class thickness_measurement_test : public ct_volume_test {
protected:
    void measure(std::array<double, 3> centre, std::array<double, 3> direction, bool in_frame = true,
                 bool inner = false, bool outer = false, double density = 1e10, int frame = 1)
    {
        t.measure(frame, centre, direction, in_frame, inner, outer, density);
    }
    thickness t;
};

TEST(thickness_sample_count, the_line_over_half_the_finer_pixel_at_least_75)
{
    struct count_case {
        double length, x_scale, y_scale, slice;
        int n;
    };
    for (const count_case c : {count_case{1.8, 0.01, 0.01, 0, 360}, count_case{1.8, 0.1, 0.1, 0, 75},
                               count_case{1.8, 0.1, 0.1, 0.02, 180}, count_case{1.8, 0.02, 0.02, 0.5, 180},
                               count_case{1.8, 0.01, 0.03, 0, 180}, count_case{1.8, 0, 0, 0, 75}}) {
        EXPECT_EQ(thickness_sample_count(c.length, c.x_scale, c.y_scale, c.slice), c.n)
            << c.length << " " << c.x_scale << " " << c.y_scale << " " << c.slice;
    }
}

TEST(thickness_weights, one_at_the_surface_point_and_finite_for_an_edge_at_the_line_start)
{
    std::vector<double> w;
    thickness_weights(w, 75, 74 / 3.0);
    const double c = 74 / 3.0;
    for (int k : {0, 10, 40, 74}) {
        const double a = (k + c) / 74, b = (k - c) / 74;
        EXPECT_NEAR(w[std::size_t(k)], a / (b * b * 19 * 74 / c + a), 1e-15) << k;
    }
    thickness_weights(w, 75, 0.0);
    for (double v : w)
        EXPECT_TRUE(std::isfinite(v));
    EXPECT_NEAR(w[0], (0.5 / 74) / (std::pow(-0.5 / 74, 2) * 19 * 74 / 0.5 + 0.5 / 74), 1e-15) << "centre kept at 0.5";
}

TEST_F(thickness_measurement_test, bicubic_taps_weigh_1_18_8_9_1_18_and_the_border_rules_hold)
{
    load_volume(8, 6, 1, 0.1, 0.1, [](double x, double y, double) { return x > 0.3 && x < 0.4 && y > 0.3 && y < 0.4 ? 900 : 0; });
    const std::uint16_t* s = frame_buffer->images[0].data16();
    EXPECT_NEAR(thickness::bicubic16(s, 3, 3, 0, 0), 900 * 8.0 / 9 * 8.0 / 9, 1e-9);
    EXPECT_NEAR(thickness::bicubic16(s, 2, 3, 0, 0), 900 * 1.0 / 18 * 8.0 / 9, 1e-9);
    EXPECT_NEAR(thickness::bicubic16(s, 4, 4, 0, 0), 900 * 1.0 / 18 * 1.0 / 18, 1e-9);
    EXPECT_NEAR(thickness::bicubic16(s, 1, 3, 0, 0), 0, 1e-9) << "two columns away: no weight";
    // Borders: the last interpolating column repeats the last one; one further is the floor.
    load_volume(8, 6, 1, 0.1, 0.1, [](double x, double, double) { return x > 0.7 ? 500 : 0; });
    s = frame_buffer->images[0].data16();
    EXPECT_NEAR(thickness::bicubic16(s, 6, 2, 0.5, 0), 500 * (mitchell_weight(0.5) + mitchell_weight(1.5)), 1e-9);
    EXPECT_DOUBLE_EQ(thickness::bicubic16(s, 7, 2, 0, 0), -1024);
    EXPECT_DOUBLE_EQ(thickness::bicubic16(s, -1, 2, 0.5, 0), -1024);
    EXPECT_DOUBLE_EQ(thickness::bicubic16(s, 2, 5, 0, 0), -1024);
    EXPECT_NEAR(thickness::bicubic16(s, 0, 0, 0, 0), 0, 1e-9) << "the first row and column repeat";
}

TEST_F(thickness_measurement_test, lines_of_the_bundle_in_the_frame_and_through_the_stack)
{
    load_volume(200, 200, 5, 0.01, 0.01, plate(1.0, 0.2, 0.0425));
    struct bundle_case {
        int width;
        bool in_frame, outer_only;
        int lines, used;
        double fraction;
    };
    for (const bundle_case c : {bundle_case{0, true, false, 1, 1, 1.0 / 3}, bundle_case{1, true, false, 3, 3, 1.0 / 3},
                                bundle_case{1, false, false, 9, 5, 1.0 / 3}, bundle_case{0, true, true, 1, 1, 0.4},
                                bundle_case{2, false, true, 25, 13, 0.4}}) {
        set(res->thickness_width, long(c.width));
        measure({100, 100, 2}, {-1, 0, 0}, c.in_frame, false, c.outer_only, 1e10, 2);
        ASSERT_TRUE(t.valid) << c.width << c.in_frame;
        EXPECT_EQ(t.n_lines, c.lines);
        EXPECT_EQ(t.outer_fraction, c.fraction);
        int used = 0;
        for (const thickness_sampling_line& l : t.lines)
            used += !(l.z_start == -1 && l.z_end == -1);
        EXPECT_EQ(used, c.used) << c.width << c.in_frame;
        // Line 0 is the central line, from the outer side (x smaller) inward.
        EXPECT_NEAR(t.lines[0].start[0], 100 - c.fraction * 180, 1e-9);
        EXPECT_NEAR(t.lines[0].end[0], 100 + (1 - c.fraction) * 180, 1e-9);
        EXPECT_NEAR(t.lines[0].start[1], 100, 1e-9);
        EXPECT_EQ(t.n_samples, 360);
    }
    set(res->thickness_width, 1L);
    measure({100, 100, 2}, {-1, 0, 0}, true);
    EXPECT_NEAR(t.lines[1].start[1], 101, 1e-9) << "offset +1 along (dy, -dx)";
    EXPECT_NEAR(t.lines[2].start[1], 99, 1e-9) << "offset -1 last";
}

TEST_F(thickness_measurement_test, calls_that_measure_nothing_leave_no_result)
{
    load_volume(200, 200, 3, 0.01, 0.01, plate(1.0, 0.2, 0.0425));
    measure({100, 100, 0}, {-1, 0, 0});
    ASSERT_TRUE(t.valid);
    struct refusal {
        const char* what;
        std::function<void(thickness_measurement_test&)> arrange;
        int frame;
        std::array<double, 3> direction;
    };
    const double dz = 0.995, rest = std::sqrt(1 - dz * dz);
    const refusal cases[] = {
        {"normal out of the frame", [](thickness_measurement_test&) {}, 1, {-rest, 0, dz}},
        {"negative frame", [](thickness_measurement_test&) {}, -1, {-1, 0, 0}},
        {"frame past the last", [](thickness_measurement_test&) {}, 3, {-1, 0, 0}},
        {"not 16-bit data", [](thickness_measurement_test&) { set(res->buf_dicom, false); }, 1, {-1, 0, 0}},
        {"no import loaded", [this](thickness_measurement_test&) { facts.data_loaded = false; }, 1, {-1, 0, 0}},
    };
    for (const refusal& c : cases) {
        c.arrange(*this);
        measure({100, 100, 0}, c.direction, true, false, false, 1e10, c.frame);
        EXPECT_FALSE(t.valid) << c.what;
        EXPECT_FALSE(t.fit_ok) << c.what;
        EXPECT_TRUE(t.lines.empty()) << c.what;
        set(res->buf_dicom, true);
        facts.data_loaded = true;
    }
    // Just inside the frame's plane still measures.
    measure({100, 100, 0}, {-0.2, 0, std::sqrt(0.96)});
    EXPECT_TRUE(t.valid);
    EXPECT_GT(t.out_of_plane_length, 0);
}

TEST_F(thickness_measurement_test, a_sample_seen_by_half_the_lines_or_fewer_is_missing)
{
    // Three lines one pixel apart across y; a line above the first pixel row reads nothing.
    set(res->thickness_width, 1L);
    load_volume(300, 40, 3, 0.01, 0.01, plate(1.0, 0.2, 0.0425));
    struct majority_case {
        double y;
        bool seen;
    };
    for (const majority_case c : {majority_case{1.4, true}, majority_case{0.4, false}}) {
        measure({100, c.y, 0}, {-1, 0, 0});
        ASSERT_TRUE(t.valid) << c.y;
        for (double v : t.profile)
            if (c.seen)
                ASSERT_GT(v, -1024) << "two of three lines are more than half";
            else
                ASSERT_LE(v, -1024) << "one of three is not";
    }
}

TEST_F(thickness_measurement_test, a_plate_is_measured_to_its_thickness_in_the_frame_and_through_the_stack)
{
    // 0.1 mm pixels, cortex 2 mm thick, blur FWHM 1 mm.
    const double sigma = 0.1 / 2.3548;
    load_volume(300, 40, 5, 0.01, 0.01, plate(1.0, 0.2, sigma));
    for (const bool in_frame : {true, false}) {
        measure({100, 20, 0}, {-1, 0, 0}, in_frame, false, false, 1e10, 2);
        ASSERT_TRUE(t.valid) << in_frame;
        ASSERT_TRUE(t.fit_ok) << in_frame;
        EXPECT_NEAR(t.positions.first_edge, 0.6, 0.002) << in_frame;
        EXPECT_NEAR(t.positions.second_edge - t.positions.first_edge, 0.2, 0.002) << in_frame;
        EXPECT_NEAR(t.density.cortical, 1600, 20) << in_frame;
        EXPECT_NEAR(t.density.inner, 100, 5) << in_frame;
        EXPECT_NEAR(t.density.outer, 0, 5) << in_frame;
        EXPECT_NEAR(t.blur_sigma * 2.3548, 0.1, 0.01) << in_frame;
        EXPECT_LT(t.error.thickness, 0.01) << in_frame;
    }
    // remeasure repeats the last measurement with the current settings.
    set(res->thickness_threshold, true);
    t.remeasure();
    EXPECT_TRUE(t.fit_ok);
    EXPECT_EQ(t.blur_sigma, 0.0) << "the half-maximum technique";
}

TEST_F(thickness_measurement_test, a_plate_across_the_slices_is_measured_through_the_stack)
{
    // The plate lies across z this time: 100 slices 0.2 mm apart, the normal along the stack.
    load_volume(40, 40, 100, 0.01, 0.02, [](double, double, double z) { return plate(1.0, 0.2, 0.1 / 2.3548)(z, 0, 0); });
    for (const int width : {0, 1}) {
        set(res->thickness_width, long(width));
        measure({20, 20, 0}, {0, 0, -1}, false, false, false, 1e10, 50);
        ASSERT_TRUE(t.valid) << width;
        ASSERT_TRUE(t.fit_ok) << width;
        for (const thickness_sampling_line& l : t.lines)
            if (!(l.z_start == -1 && l.z_end == -1)) {
                EXPECT_TRUE(std::isfinite(l.start[0]) && std::isfinite(l.start[1])) << "a normal along z still has a disc";
                EXPECT_NEAR(l.z_start, -0.6, 1e-9);
                EXPECT_NEAR(l.z_end, 1.2, 1e-9);
            }
        EXPECT_NEAR(t.positions.first_edge, 0.6, 0.003) << width;
        EXPECT_NEAR(t.positions.second_edge - t.positions.first_edge, 0.2, 0.003) << width;
        // Samples past the last slice (0.98 cm beyond the measured one) are missing.
        EXPECT_LE(t.profile.back(), -1024) << width;
        EXPECT_GT(t.profile[std::size_t(t.n_samples / 2)], -1024) << width;
    }
}

TEST_F(thickness_measurement_test, display_bytes_are_read_without_samples_and_a_frame_without_an_image_measures_nothing)
{
    load_volume(300, 40, 3, 0.01, 0.01, plate(1.0, 0.2, 0.0425));
    // Frame 1 as display bytes only: the plate from 100 outside to 250 in the cortex and 120 inside.
    auto bytes = std::make_unique<std::uint8_t[]>(300 * 40);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 300; ++x) {
            const double hu = plate(1.0, 0.2, 0.0425, 1600)((x + 0.5) * 0.01, 0, 0);
            bytes[std::size_t(y) * 300 + x] = std::uint8_t(std::lround(100 + hu * 150 / 1600));
        }
    frame_buffer->images[1] = make_image_handle(std::move(bytes), 300 * 40);
    measure({100, 20, 0}, {-1, 0, 0});
    ASSERT_TRUE(t.valid);
    ASSERT_TRUE(t.fit_ok);
    EXPECT_NEAR(t.density.outer, 100 - 1024, 2) << "bytes through the rescale";
    EXPECT_NEAR(t.positions.second_edge - t.positions.first_edge, 0.2, 0.003);

    frame_buffer->images[1] = image_handle();
    measure({100, 20, 0}, {-1, 0, 0});
    EXPECT_FALSE(t.valid);
    EXPECT_FALSE(t.fit_ok);
    EXPECT_TRUE(t.lines.empty());
}

} // namespace
