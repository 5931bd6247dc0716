// Planimetry: volumes from non-parallel cross-sections, checked against exact solids.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

#include "reslice/multi_sweeps.h"
#include "segmentation/planimetry.h"
#include "tests/segmentation/segmentation_fixture.h"

namespace {

constexpr double pi = std::numbers::pi;

// An ellipsoid: centre, unit axes and semi-axes, in world centimetres.
struct ellipsoid {
    point3 centre;
    point3 axes[3];
    double semi[3];

    double volume() const { return 4.0 / 3.0 * pi * semi[0] * semi[1] * semi[2]; }
};

ellipsoid sphere(point3 centre, double r)
{
    return {centre, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {r, r, r}};
}

// Turned by `angle` radians in the x-z plane and by `angle2` in the x-y plane.
ellipsoid tilted(point3 centre, double a, double b, double c, double angle, double angle2)
{
    const double ca = std::cos(angle), sa = std::sin(angle), cb = std::cos(angle2), sb = std::sin(angle2);
    const point3 u{ca * cb, ca * sb, sa};
    const point3 v{-sb, cb, 0};
    const point3 w{-sa * cb, -sa * sb, ca};
    return {centre, {u, v, w}, {a, b, c}};
}

pose_t pose_of(double x, double y, double z, double azimuth, double elevation, double roll)
{
    return pose_t{float(x), float(y), float(z), float(azimuth), float(elevation), float(roll)};
}

// The exact cross-section of the ellipsoid by the image plane of the pose, as a polygon of
// many vertices in image pixels; no vertices when the plane misses it.
contour cross_section_of(const ellipsoid& e, const pose_t& pose, double xscale, double yscale)
{
    const mtx T = mtx_from_pose_f(pose);
    const point3 row0{T.m[0][0], T.m[0][1], T.m[0][2]};
    const point3 row1{T.m[1][0], T.m[1][1], T.m[1][2]};
    const point3 offset = point3_sub(point3{T.m[3][0], T.m[3][1], T.m[3][2]}, e.centre);
    // Image point (x, y) cm lies inside when sum_k ((x a_k + y b_k + c_k) / s_k)^2 <= 1.
    double m00 = 0, m01 = 0, m11 = 0, g0 = 0, g1 = 0, q = 0;
    for (int k = 0; k < 3; ++k) {
        const double a = point3_dot(row0, e.axes[k]) / e.semi[k];
        const double b = point3_dot(row1, e.axes[k]) / e.semi[k];
        const double c = point3_dot(offset, e.axes[k]) / e.semi[k];
        m00 += a * a;
        m01 += a * b;
        m11 += b * b;
        g0 += a * c;
        g1 += b * c;
        q += c * c;
    }
    const double det = m00 * m11 - m01 * m01;
    const double x0 = -(m11 * g0 - m01 * g1) / det;
    const double y0 = -(-m01 * g0 + m00 * g1) / det;
    const double k = 1 - (q + g0 * x0 + g1 * y0);
    contour section;
    section.closed = true;
    if (k <= 0)
        return section;
    const double l11 = std::sqrt(m00), l21 = m01 / l11, l22 = std::sqrt(m11 - l21 * l21);
    constexpr int vertices = 720;
    for (int n = 0; n < vertices; ++n) {
        const double t = 2 * pi * n / vertices;
        const double dy = std::sqrt(k) * std::sin(t) / l22;
        const double dx = (std::sqrt(k) * std::cos(t) - l21 * dy) / l11;
        section.points.push_back({(x0 + dx) / xscale, (y0 + dy) / yscale});
    }
    return section;
}

class planimetry : public segmentation_test {
protected:
    // Adds a frame at the pose whose contour is the solid's cross-section (when it has one).
    void add_section(const ellipsoid& e, const pose_t& pose, contour_object& o)
    {
        add_frame(pose);
        const contour c = cross_section_of(e, pose, xscale(), yscale());
        if (!c.points.empty())
            o.add_contour(static_cast<std::int32_t>(frame_buffer->images.size()) - 1, c);
    }
    double xscale() const { return res->xscale->current_value(); }
    double yscale() const { return res->yscale->current_value(); }

    void parallel_frames(const ellipsoid& e, contour_object& o, double from, double to, double step)
    {
        for (double z = from; z <= to + 1e-9; z += step)
            add_section(e, pose_of(0, 0, z, 0, 0, 0), o);
    }
    // A fan of frames rolled about the world x axis.
    void fan_frames(const ellipsoid& e, contour_object& o, double from_degrees, double to_degrees, double step)
    {
        for (double angle = from_degrees; angle <= to_degrees + 1e-9; angle += step)
            add_section(e, pose_of(0, 0, 0, 0, 0, angle), o);
    }
};

// A rectangle of w x h pixels with its top-left corner at (x, y).
contour rectangle(double x, double y, double w, double h)
{
    contour c;
    c.closed = true;
    c.points = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
    return c;
}

TEST_F(planimetry, one_frame_or_none_measures_nothing)
{
    contour_object o;
    EXPECT_EQ(planimetry_volume(o), 0.0);
    add_frame(pose_of(0, 0, 0, 0, 0, 0));
    o.add_contour(0, rectangle(0, 0, 10, 20));
    EXPECT_EQ(planimetry_volume(o), 0.0);
}

struct parallel_case {
    const char* what;
    int frames;
    bool reversed;
    double expected;
};

class parallel_frames : public planimetry, public testing::WithParamInterface<parallel_case> {};

// Areas of 2 cm2 (200 pixels of 0.1 cm) on frames 1 cm apart along their normal: the prism
// reaches half a spacing beyond each end section, so every section stands for one spacing.
TEST_P(parallel_frames, with_equal_areas_measure_area_times_spacing_per_section)
{
    res->xscale->write(0.1);
    res->yscale->write(0.1);
    const parallel_case& c = GetParam();
    contour_object o;
    for (int k = 0; k < c.frames; ++k) {
        add_frame(pose_of(0, 0, c.reversed ? c.frames - 1 - k : k, 0, 0, 0));
        o.add_contour(k, rectangle(5, 5, 10, 20));
    }
    EXPECT_NEAR(planimetry_volume(o), c.expected, 1e-9) << c.what;
}

INSTANTIATE_TEST_SUITE_P(cases, parallel_frames,
                         testing::Values(parallel_case{"two frames: the trapezoid rule and the caps", 2, false, 4.0},
                                         parallel_case{"five frames", 5, false, 10.0},
                                         parallel_case{"five frames swept backwards", 5, true, 10.0}));

TEST_F(planimetry, entries_are_measured_on_demand_as_when_measured_before)
{
    res->xscale->write(0.1);
    res->yscale->write(0.1);
    contour_object o;
    for (int k = 0; k < 4; ++k) {
        add_frame(pose_of(0, 0, 0.5 * k, 0, 0, 0));
        o.add_contour(k, rectangle(5, 5, 10 + k, 20));
    }
    contour_object measured = o;
    for (frame_contours& e : measured.frames)
        e.rasterise(1, true);
    const double on_demand = planimetry_volume(o);
    EXPECT_GT(on_demand, 0.0);
    EXPECT_DOUBLE_EQ(on_demand, planimetry_volume(measured));
    EXPECT_DOUBLE_EQ(o.frames[2].area, 240.0);
}

TEST_F(planimetry, sweeps_are_measured_apart_and_added)
{
    res->xscale->write(0.1);
    res->yscale->write(0.1);
    contour_object o;
    // Sweep 0 forwards over z 0..3, sweep 1 backwards from z 10 down to 7.
    for (int k = 0; k < 8; ++k) {
        add_frame(pose_of(0, 0, k < 4 ? k : 14 - k, 0, 0, 0));
        o.add_contour(k, rectangle(5, 5, 10, 20));
    }
    multi_sweeps& sweeps = *res->sweeps->current_value();
    sweeps.sweeps = {sweep_record{3, {}, {}}, sweep_record{7, {}, {}}};
    EXPECT_NEAR(planimetry_volume(o), 8.0 + 8.0, 1e-9) << "no stretch joins frame 3 to frame 4";
}

// An entry enclosing nothing would put a zero cross-section at the image origin.
TEST_F(planimetry, entries_that_enclose_nothing_are_left_out)
{
    res->xscale->write(0.1);
    res->yscale->write(0.1);
    contour_object with_empty, without;
    // Frame 2 has no closed contour; frame 4 a bow-tie whose two loops cancel out.
    const double z[] = {0, 1, 1.5, 2, 2.5, 3};
    for (int k = 0; k < 6; ++k) {
        add_frame(pose_of(0, 0, z[k], 0, 0, 0));
        if (k == 2) {
            contour open = rectangle(5, 5, 10, 20);
            open.closed = false;
            with_empty.add_contour(k, open);
        } else if (k == 4) {
            contour bow_tie;
            bow_tie.closed = true;
            bow_tie.points = {{0, 0}, {10, 10}, {10, 0}, {0, 10}};
            with_empty.add_contour(k, bow_tie);
        } else {
            with_empty.add_contour(k, rectangle(5, 5, 10, 20));
            without.add_contour(k, rectangle(5, 5, 10, 20));
        }
    }
    EXPECT_NEAR(planimetry_volume(with_empty), 8.0, 1e-9);
    EXPECT_DOUBLE_EQ(planimetry_volume(with_empty), planimetry_volume(without));
}

TEST_F(planimetry, the_calibration_turns_the_frames_with_their_poses)
{
    // A calibration that turns the image plane about x by 90 degrees makes frames 1 cm apart
    // along z lie in planes through the z axis: all cross-sections coincide in a line of planes.
    res->xscale->write(0.1);
    res->yscale->write(0.1);
    contour_object o;
    for (int k = 0; k < 3; ++k) {
        add_frame(pose_of(0, k, 0, 0, 0, 0));
        o.add_contour(k, rectangle(5, 5, 10, 20));
    }
    EXPECT_NEAR(planimetry_volume(o), 0.0, 1e-9) << "frames moved within their own plane";
    res->roll->write(90);
    EXPECT_NEAR(planimetry_volume(o), 6.0, 1e-6) << "the calibration turns their normal onto the motion";
}

struct solid_case {
    const char* what;
    bool ellipsoidal;
    bool fan;
};

class exact_solids : public planimetry, public testing::WithParamInterface<solid_case> {};

TEST_P(exact_solids, measure_their_volume_within_one_percent)
{
    const solid_case& c = GetParam();
    contour_object o;
    if (!c.fan) {
        const ellipsoid e = c.ellipsoidal ? tilted({3, 3, 0}, 2.0, 1.5, 1.0, 0.5, 0.3) : sphere({3, 3, 0}, 2.0);
        parallel_frames(e, o, -2.475, 2.475, 0.05);
        ASSERT_GT(o.frames.size(), 30u);
        EXPECT_NEAR(planimetry_volume(o), e.volume(), 0.01 * e.volume()) << c.what;
    } else {
        // The fan turns about the x axis, 5 cm from the solid's centre.
        const ellipsoid e = c.ellipsoidal ? tilted({3, 5, 0}, 2.0, 1.5, 1.0, 0.5, 0.3) : sphere({3, 5, 0}, 2.0);
        fan_frames(e, o, -30, 30, 0.5);
        ASSERT_GT(o.frames.size(), 30u);
        EXPECT_NEAR(planimetry_volume(o), e.volume(), 0.01 * e.volume()) << c.what;
    }
}

INSTANTIATE_TEST_SUITE_P(cases, exact_solids,
                         testing::Values(solid_case{"sphere, parallel frames", false, false},
                                         solid_case{"tilted ellipsoid, parallel frames", true, false},
                                         solid_case{"sphere, fan", false, true},
                                         solid_case{"tilted ellipsoid, fan", true, true}));

struct spaced_sphere_case {
    double radius_mm;
    double spacing_mm;
    double tolerance;
};

class spaced_spheres : public planimetry, public testing::WithParamInterface<spaced_sphere_case> {};

// Exact sections of a sphere on parallel frames, the sweep starting at a random place: the
// object reaches beyond its end sections by a cap the sections point to.
TEST_P(spaced_spheres, measure_their_volume_with_the_caps_beyond_the_end_sections)
{
    const spaced_sphere_case& c = GetParam();
    const double r = c.radius_mm / 10, step = c.spacing_mm / 10;
    for (const unsigned seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        std::mt19937 random(seed);
        const double phase = std::uniform_real_distribution<double>(0, step)(random);
        const ellipsoid e = sphere({3, 3, 0}, r);
        contour_object o;
        frame_buffer->erase_frames(0, 0);
        parallel_frames(e, o, -r - step + phase, r + step, step);
        EXPECT_NEAR(planimetry_volume(o), e.volume(), c.tolerance * e.volume());
    }
}

INSTANTIATE_TEST_SUITE_P(cases, spaced_spheres,
                         testing::Values(spaced_sphere_case{4, 1.2, 0.03}, spaced_sphere_case{6, 1.2, 0.02},
                                         spaced_sphere_case{9, 1.2, 0.02}, spaced_sphere_case{4, 0.1, 0.005},
                                         spaced_sphere_case{9, 0.1, 0.005}));

TEST_F(planimetry, a_disc_swept_by_a_fan_follows_pappus)
{
    // A disc of radius 1 cm whose centre lies 4 cm from the fan's axis, turned through 60 degrees.
    contour disc;
    disc.closed = true;
    const double r = 1.0 / xscale(), cx = 2.0 / xscale(), cy = 4.0 / yscale();
    for (int n = 0; n < 720; ++n)
        disc.points.push_back({cx + r * std::cos(2 * pi * n / 720), cy + r * std::sin(2 * pi * n / 720)});
    contour_object o;
    for (int k = 0; k <= 60; ++k) {
        add_frame(pose_of(0, 0, 0, 0, 0, k));
        o.add_contour(k, disc);
    }
    const double area = std::abs(disc.signed_area()) * xscale() * yscale();
    // 61 sections, each standing for one degree of the turn.
    const double expected = area * 4.0 * (61 * pi / 180);
    EXPECT_NEAR(planimetry_volume(o), expected, 0.005 * expected);
}

TEST(planimetry_splines, catmull_rom_runs_from_the_second_point_to_the_third)
{
    point3 out[4];
    catmull_rom_coefficients({0, 0, 0}, {1, 2, 3}, {4, 4, 4}, {5, 9, 1}, out);
    const auto at = [&](double t) {
        return point3{out[0].x * t * t * t + out[1].x * t * t + out[2].x * t + out[3].x,
                      out[0].y * t * t * t + out[1].y * t * t + out[2].y * t + out[3].y,
                      out[0].z * t * t * t + out[1].z * t * t + out[2].z * t + out[3].z};
    };
    EXPECT_DOUBLE_EQ(at(0).y, 2.0);
    EXPECT_DOUBLE_EQ(at(1).x, 4.0);
    EXPECT_DOUBLE_EQ(at(1).z, 4.0);
    EXPECT_DOUBLE_EQ(out[2].x, 2.0) << "the tangent at the start is half the chord from q0 to q2";
}

} // namespace
