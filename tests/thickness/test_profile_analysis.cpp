// The profile analysis on profiles made here: the model's own profiles recovered, the
// threshold techniques on an unblurred step, layers, ramp, metal and failures, and the small
// estimators of the analysis.
#include "tests/thickness/ct_volume_fixture.h"
#include "thickness/cortical_mass_fit.h"
#include "thickness/profile_model.h"
#include "thickness/profile_sampling.h"
#include "thickness/thickness.h"

#include <cmath>
#include <random>

namespace {

// Marks a setting that is not given, and an error that could not be determined. It is compared
// exactly, so it must be assigned and never computed.
constexpr double unset = 1e10;

// Each test builds a profile, passes it to analyse and reads the outcome from the member t.
// Positions in t are in units of the line length, and spmm turns them back into sample numbers for
// comparison.
class profile_analysis_test : public ct_volume_test {
protected:
    // The model's values for `p` over n samples, nothing missing.
    static std::vector<double> model_profile(int n, model_parameters p)
    {
        // This is one shared model object, so every switch that could carry over from an earlier
        // analysis is set again before evaluating.
        profile_model& s = the_profile_model();
        s.prepare(n);
        // The model keeps plain pointers to these buffers after the function returns, so they must
        // be static. Both are resized before their addresses are taken, as resizing may move them.
        static std::vector<double> flat, residual;
        flat.assign(std::size_t(n), 1e6);
        residual.assign(std::size_t(n), 0.0);
        s.profile = flat.data();
        s.residual = residual.data();
        s.floor = -1e9;
        s.local_peak = false;
        s.outer_layer_on = s.inner_layer_on = s.outer_layer_fixed = s.inner_layer_fixed = false;
        s.out_of_plane_half = 0;
        s.evaluate(p);
        // The values are returned as a copy, so a second call does not change the first profile;
        // the joint space test adds two of them.
        return s.model;
    }

    // A step profile: c outside, d in the cortex [p0, p1), e inside, at whole samples.
    static std::vector<double> step_profile(int n, double c, double d, double e, int p0, int p1)
    {
        // For (120, 0, 1200, 200, 40, 70) samples 0 to 39 hold 0, 40 to 69 hold 1200 and 70 to 119
        // hold 200. With p0 equal to p1 there is no cortex at all. p0 must not be negative.
        std::vector<double> v(std::size_t(n), c);
        for (int k = p0; k < n; ++k)
            v[std::size_t(k)] = k < p1 ? d : e;
        return v;
    }

    std::int32_t analyse(const std::vector<double>& profile, double length = 1.8, bool outer = false, bool inner = false)
    {
        const int n = int(profile.size());
        // Starting from a fresh object keeps results and flags of the previous case from passing
        // for results of this one.
        t = thickness{};
        t.n_samples = n;
        t.n_lines = 1;
        t.line_length = length;
        t.in_frame = true;
        t.outer_layer = outer;
        t.inner_layer = inner;
        // The fraction says how far along the line the cortex is expected. With only an outer
        // layer it moves from a third to 0.4, leaving room for the neighbouring bone.
        t.outer_fraction = outer && !inner ? 0.4 : 1.0 / 3;
        t.profile = profile;
        t.residual.assign(std::size_t(n), 0.0);
        t.model.assign(std::size_t(n), 0.0);
        // The weights are centred on a sample number, hence n - 1: for 120 samples a third of the
        // way is 39.67.
        thickness_weights(t.weights, n, (n - 1) * t.outer_fraction);
        // These settings are shared by all analyses, so both are written on every call; otherwise
        // a density fixed by one test would stay in force for the next.
        thickness_model_settings().floor = -1024;
        thickness_model_settings().cortical_fixed = cortical;
        return analyse_thickness_profile(t);
    }

    // n samples enclose n - 1 gaps, so 120 samples over a length of 1.8 give 66.1 samples per
    // unit. It is valid only once t has been filled in.
    double spmm() const { return (t.n_samples - 1) / t.line_length; }

    thickness t;
    double cortical = unset;
};

TEST_F(profile_analysis_test, profiles_of_the_model_itself_are_recovered)
{
    struct recovery_case {
        const char* what;
        double sigma, c, d, e, p0, p1;
        double given_density;  // the density passed in, or unset
        double gauss;          // RES_THICKNESS_GAUSS in cm, or unset
        bool sides_given = false;  // RES_THICKNESS_A and _C set to c and e: only the edges are fitted
    };
    const int n = 200;
    // 199 gaps over 2.0 give 99.5 samples per cm, so a blur of 3 samples is passed as 3 / 99.5 =
    // 0.030 cm.
    const double length = 2.0, per_cm = (n - 1) / length;
    const recovery_case cases[] = {
        {"all free", 3.0, 20, 1500, 120, 66.3, 90.7, unset, unset},
        {"density given", 2.5, 5, 1800, 80, 60.6, 72.2, 1800, unset},
        {"thin and blurred", 4.0, 10, 1400, 60, 65.5, 74.0, unset, unset},
        {"blur given", 3.0, 2, 1600, 100, 64.0, 80.5, 1600, 3.0 / per_cm},
        {"all four given", 3.0, 2, 1600, 100, 64.0, 80.5, 1600, 3.0 / per_cm, true},
    };
    for (const recovery_case& c : cases) {
        model_parameters p;
        p.sigma = c.sigma, p.c = c.c, p.d = c.d, p.e = c.e, p.p0 = c.p0, p.p1 = c.p1;
        // The profile comes from the same model that is fitted, so the true parameters are known
        // and the tolerances can be tight.
        std::vector<double> profile = model_profile(n, p);
        // With only the edges free an exact fit leaves no residual, hence no variance and no
        // error: the measurement would count as undetermined. A hundredth of a HU gives it one.
        if (c.sides_given)
            for (std::size_t k = 0; k < profile.size(); ++k)
                profile[k] += k % 2 ? 0.01 : -0.01;
        set(res->thickness_gauss, c.gauss);
        set(res->thickness_post_blur, false);
        set(res->thickness_a, c.sides_given ? c.c : unset);
        set(res->thickness_c, c.sides_given ? c.e : unset);
        // analyse copies this into the shared settings, so it has to be set before the call. Like
        // the settings above it is written for every case, with unset clearing what the previous
        // case gave.
        cortical = c.given_density;
        const std::int32_t code = analyse(profile, length);
        // Codes below 4 are measurements of varying quality; 4 and above mean that the analysis
        // failed.
        ASSERT_LT(code, 4) << c.what;
        EXPECT_NEAR(t.positions.first_edge * per_cm, c.p0, 1e-3) << c.what;
        EXPECT_NEAR(t.positions.second_edge * per_cm, c.p1, 1e-3) << c.what;
        EXPECT_NEAR(t.density.cortical, c.d, 0.1) << c.what;
        EXPECT_NEAR(t.density.outer, c.c, 0.1) << c.what;
        EXPECT_NEAR(t.density.inner, c.e, 0.1) << c.what;
        EXPECT_NEAR(t.blur_sigma * per_cm, c.sigma, 1e-3) << c.what;
        // The alternating 0.01 added to the last case has an rms of exactly 0.01, which sets this
        // limit; the other cases leave almost nothing.
        EXPECT_LE(t.rms_residual, 0.0101) << c.what;
        EXPECT_LT(t.error.thickness, 1e-3) << c.what;
        if (c.sides_given) {
            // An error of 1 marks a parameter that was held fixed, as distinct from unset, which
            // marks one that could not be determined.
            EXPECT_EQ(t.error.cortical_density, 1) << "fixed, not fitted";
            EXPECT_EQ(t.error.inner_density, 1) << "fixed, not fitted";
            EXPECT_EQ(t.error.blur, 1) << "fixed, not fitted";
        }
    }
}

TEST_F(profile_analysis_test, half_maximum_edges_are_exact_on_an_unblurred_step)
{
    set(res->thickness_threshold, true);
    // Each edge lies where the profile crosses the mean of the peak and its own side. Level 600
    // falls midway between samples 39 and 40, and level 700 midway between 69 and 70, giving 39.5
    // and 69.5.
    const std::vector<double> profile = step_profile(120, 0, 1200, 200, 40, 70);
    ASSERT_EQ(analyse(profile), 1);
    EXPECT_NEAR(t.positions.first_edge * spmm(), 39.5, 1e-12);
    EXPECT_NEAR(t.positions.second_edge * spmm(), 69.5, 1e-12);
    EXPECT_DOUBLE_EQ(t.density.cortical, 1200);
    EXPECT_DOUBLE_EQ(t.density.outer, 0);
    EXPECT_DOUBLE_EQ(t.density.inner, 200);
    EXPECT_DOUBLE_EQ(t.rms_residual, 0);
    // A threshold has no fit to estimate an error from, so half the sample spacing is reported.
    EXPECT_DOUBLE_EQ(t.error.thickness, 1 / (2 * spmm()));
    EXPECT_EQ(t.blur_sigma, 0);
    // A set cortical density replaces the peak in the levels: the outer edge moves to the new crossing.
    set(res->thickness_b, 1000.0);
    // The ramp climbs 60 per sample from sample 30, so the level can be read from the edge: the
    // peak of 1200 would put it at 30 + 600 / 60 = 40, the set density of 1000 puts it at 38.33.
    // On the inner side level 600 is crossed at 69 + 600 / 1000.
    const std::vector<double> ramped = [] {
        std::vector<double> v(120, 0);
        for (int k = 30; k < 120; ++k)
            v[std::size_t(k)] = k < 50 ? 60.0 * (k - 30) : k < 70 ? 1200 : 200;
        return v;
    }();
    ASSERT_EQ(analyse(ramped), 1);
    EXPECT_NEAR(t.positions.first_edge * spmm(), 30 + 500 / 60.0, 1e-9) << "level (1000 + 0) / 2 on the ramp";
    EXPECT_NEAR(t.positions.second_edge * spmm(), 69.6, 1e-9) << "level (1000 + 200) / 2";
}

TEST_F(profile_analysis_test, the_line_fraction_technique_follows_the_share_of_lines_above_half_way)
{
    // Three lines, cortex 1000 HU from sample 40, ending at 70, 80 and 90 in turn.
    const int n = 120;
    // Lines are stored one after another, sample k of line l at l * n + k. Their mean is 1000 up
    // to sample 69, then 666.7 to 79, 333.3 to 89 and 0 beyond.
    std::vector<double> lines(3 * n, 0.0);
    for (int l = 0; l < 3; ++l)
        for (int k = 40; k < 70 + 10 * l; ++k)
            lines[std::size_t(l * n + k)] = 1000;
    set(res->thickness_threshold, true);
    set(res->thickness_endo_model, true);
    // The same data run twice: a share of lines means nothing with a single line, so that run must
    // fall back to the half-maximum technique and leave the extended edge at 0.
    for (const bool one_line : {false, true}) {
        t = thickness{};
        t.n_samples = n;
        t.n_lines = one_line ? 1 : 3;
        t.line_length = 1.8;
        t.profile.assign(std::size_t(n), 0.0);
        for (int k = 0; k < n; ++k)
            t.profile[std::size_t(k)] = (lines[std::size_t(k)] + lines[std::size_t(n + k)] + lines[std::size_t(2 * n + k)]) / 3;
        t.residual = t.model = t.profile;
        t.line_samples = lines;
        // Both layers are requested on purpose, to show that the technique switches them off
        // itself.
        t.outer_layer = t.inner_layer = true;
        thickness_weights(t.weights, n, (n - 1) / 3.0);
        thickness_model_settings().floor = -1024;
        if (one_line) {
            EXPECT_EQ(analyse_thickness_profile(t), 1) << "one line: the half-maximum technique";
            EXPECT_EQ(t.positions.extended_second_edge, 0);
            continue;
        }
        ASSERT_EQ(analyse_thickness_profile(t), 1);
        EXPECT_FALSE(t.outer_layer);
        EXPECT_FALSE(t.inner_layer);
        EXPECT_NEAR(t.positions.first_edge * spmm(), 39.5, 1e-9);
        // The inner edge is where the share drops to 98 percent: from 1000 at sample 69 to 666.7
        // at 70, level 980 is crossed at 69 + 20 / 333.3 = 69.06.
        EXPECT_NEAR(t.positions.second_edge * spmm(), 69 + 20.0 / (1000 - 2000.0 / 3), 1e-9);
        EXPECT_NEAR(t.positions.extended_second_edge * spmm(), 90.5, 1e-9);
        // The inner density is a mean over 40 samples, ten at 333.3 and thirty at 0, which gives
        // 83.3.
        EXPECT_NEAR(t.density.inner, 10 * 1000.0 / 3 / 40, 1e-9);
        EXPECT_DOUBLE_EQ(t.density.cortical, 1000);
        EXPECT_DOUBLE_EQ(t.error.thickness, 1 / (2 * spmm()));
        EXPECT_DOUBLE_EQ(t.profile[75], 2000.0 / 3) << "two of three lines above half-way";
    }
}

TEST_F(profile_analysis_test, an_outer_layer_gives_the_joint_space)
{
    // A neighbouring bone [10, 30), a gap to 50, the cortex to 70, marrow beyond; blurred a little.
    model_parameters p;
    p.sigma = 1.5, p.c = 0, p.d = 1500, p.e = 100, p.p0 = 50.2, p.p1 = 70.4;
    std::vector<double> profile = model_profile(150, p);
    // Copying p keeps the same blur. Both outer sides and the bone's inner side are 0, so adding
    // the profiles puts in the neighbour without lifting the gap or the cortex.
    model_parameters bone = p;
    bone.d = 1500, bone.e = 0, bone.p0 = 10.3, bone.p1 = 30.1;
    const std::vector<double> neighbour = model_profile(150, bone);
    for (std::size_t k = 0; k < profile.size(); ++k)
        profile[k] += neighbour[k];
    // With 150 samples and only the outer layer on, the expected place is 149 * 0.4 = 59.6,
    // between the cortex edges at 50.2 and 70.4.
    const std::int32_t code = analyse(profile, 1.8, true, false);
    ASSERT_LT(code, 4);
    // The analysis can switch a requested layer off, and outer_second is only worth reading if it
    // stayed on.
    ASSERT_TRUE(t.outer_layer);
    EXPECT_NEAR(t.positions.outer_second * spmm(), 30.1, 0.05);
    EXPECT_NEAR(t.positions.first_edge * spmm(), 50.2, 0.05);
    EXPECT_NEAR((t.positions.first_edge - t.positions.outer_second) * spmm(), 20.1, 0.1) << "joint space";
    EXPECT_LT(t.error.outer_layer, 1e10);
}

TEST_F(profile_analysis_test, an_endocortical_ramp_extends_the_inner_edge)
{
    model_parameters p;
    // The ramp starts at the inner edge p1 and is width samples long, so the extended edge is
    // expected near 66 + 14 = 80. Its tolerance is much wider than the outer edge's.
    p.sigma = 1.5, p.c = 0, p.d = 1500, p.e = 100, p.p0 = 50.2, p.p1 = 66.0, p.width = 14.0;
    const std::vector<double> profile = model_profile(150, p);
    set(res->thickness_endo_model, true);
    ASSERT_LT(analyse(profile), 4);
    EXPECT_GT(t.positions.extended_second_edge, t.positions.second_edge);
    EXPECT_NEAR(t.positions.first_edge * spmm(), 50.2, 0.05);
    EXPECT_NEAR(t.positions.extended_second_edge * spmm(), 80.0, 1.5);
}

TEST_F(profile_analysis_test, metal_ends_the_fit_range_also_with_smoothed_residuals)
{
    std::vector<double> profile = step_profile(150, 0, 1500, 100, 50, 70);
    for (int k = 110; k < 150; ++k)
        profile[std::size_t(k)] = 5000;
    set(res->thickness_metal, true);
    // The width sets the smoothing of the residuals, 0 for none. Both ways must stop before the
    // metal at sample 110 and find the same edges.
    for (const long width : {0L, 2L}) {
        set(res->thickness_width, width);
        const std::int32_t code = analyse(profile);
        EXPECT_TRUE(t.metal) << width;
        EXPECT_LT(code, 4) << width;
        // On an unblurred step any edge between samples 49 and 50 fits equally well, so the
        // tolerance of 0.6 around the middle just covers that gap.
        EXPECT_NEAR(t.positions.first_edge * spmm(), 49.5, 0.6) << width;
        EXPECT_NEAR(t.positions.second_edge * spmm(), 69.5, 0.6) << width;
    }
    // A second layer just before the metal: the range ends at its falling edge with no layer
    // fixed, so the smoothed residuals are used, and only the range's go to the solver.
    for (int k = 90; k < 100; ++k)
        profile[std::size_t(k)] = 1500;
    set(res->thickness_width, 2L);
    EXPECT_LT(analyse(profile), 4);
    EXPECT_TRUE(t.metal);
}

TEST_F(profile_analysis_test, implausible_profiles_fail_with_every_error_unset)
{
    struct failure_case {
        const char* what;
        std::vector<double> profile;
    };
    // The cases have no edges at all, a middle of 500 that lies between its sides of 0 and 1500,
    // and a single raised sample at the very end of the line.
    const failure_case cases[] = {
        {"flat", std::vector<double>(120, 300)},
        {"no cortex denser than both sides", step_profile(120, 0, 500, 1500, 40, 60)},
        {"cortex past the line's end", step_profile(120, 0, 0, 1500, 119, 119)},
    };
    for (const failure_case& c : cases) {
        EXPECT_GE(analyse(c.profile), 4) << c.what;
        // A failed analysis has to write unset into the errors. The zero of a fresh object would
        // read as a perfect measurement.
        EXPECT_EQ(t.error.thickness, unset) << c.what;
        EXPECT_EQ(t.error.blur, unset) << c.what;
        EXPECT_EQ(t.error.cortical_density, unset) << c.what;
    }
}

TEST(thickness_estimators, effective_blur_and_blur_from_sums)
{
    // Without a third value the second is returned as it is. Otherwise their squares are mixed
    // with weights 1 - s * s and s * s, so 0.6 gives sqrt(0.0016 + 0.0036) = 0.072, and 1 leaves
    // only the third.
    EXPECT_EQ(thickness::effective_blur(0.6, 0.05, 1e10), 0.05);
    EXPECT_NEAR(thickness::effective_blur(0.6, 0.05, 0.1), std::sqrt(0.64 * 0.0025 + 0.36 * 0.01), 1e-15);
    EXPECT_NEAR(thickness::effective_blur(1, 0.05, 0.1), 0.1, 1e-15);

    struct sums_case {
        const char* what;
        std::vector<std::array<double, 2>> points;  // (x, y), weight 1
        double first, second;
    };
    // A line is fitted through the points: first is the root of its slope, second the root of its
    // value at x = 1, so 4x + 5 gives 2 and 3. In the second case that value is 0.1, whose root is
    // below first / 3, so the floor applies. A falling line or a single x gives 0 for both.
    const sums_case cases[] = {
        {"y = 4x + 5", {{0, 5}, {1, 9}, {2, 13}}, 2, 3},
        {"small intercept: first / 3", {{0, -3.9}, {1, 0.1}, {2, 4.1}}, 2, 2.0 / 3},
        {"falling", {{0, 5}, {1, 3}}, 0, 0},
        {"one x only", {{1, 5}, {1, 6}}, 0, 0},
    };
    for (const sums_case& c : cases) {
        double sx = 0, sxy = 0, sxx = 0, sy = 0, s1 = 0;
        for (const auto& p : c.points)
            sx += p[0], sxy += p[0] * p[1], sxx += p[0] * p[0], sy += p[1], s1 += 1;
        // Starting at -1 shows that both results are written even when they are 0.
        double first = -1, second = -1;
        thickness::blur_from_sums(sx, sxy, sxx, sy, s1, first, &second);
        EXPECT_NEAR(first, c.first, 1e-12) << c.what;
        EXPECT_NEAR(second, c.second, 1e-12) << c.what;
        double only = -1;
        thickness::blur_from_sums(sx, sxy, sxx, sy, s1, only);
        EXPECT_NEAR(only, c.first, 1e-12) << c.what;
    }
}

TEST(thickness_estimators, the_density_against_mass_target)
{
    cortical_mass_bins bins;
    // The sums are already multiplied by the weights, so the bin means are 900, 1100 and 1300; the
    // empty bin has no mean and must not be divided by its weight.
    bins.weight = {2, 0, 1, 3};
    bins.weighted_sum = {2 * 900.0, 0, 1 * 1100.0, 3 * 1300.0};
    const double x[3] = {1500, 40, 0.5};
    double fvec[7];
    // The seven residuals are the four bins followed by three penalty terms. A bin's residual is
    // (mean - E * x[0] - x[1]) * weight, so bin 0 gives (900 - 40) * 2 = 1720.
    ASSERT_EQ(fcn_cortical_profile(&bins, 7, 3, x, fvec, 1), 0);
    EXPECT_DOUBLE_EQ(fvec[0], (900 - 40) * 2) << "bin 0 has E = 0";
    EXPECT_DOUBLE_EQ(fvec[1], 0) << "a bin without weight";
    // This rebuilds the table lookup: error function values rounded to six decimals, with straight
    // lines between them. For bin 2, q = 14.14, so the result lies 0.14 of the way from entry 14
    // to entry 15. An exact erf would miss the 1e-9 tolerance.
    const auto expected = [&](int i) {
        const double q = i * 150 / (std::sqrt(2.0) * 1500 * 0.5) / 0.02;
        const int k = int(q);
        const double a = std::round(std::erf(0.01 * k) * 1e6) / 1e6, b = std::round(std::erf(0.01 * (k + 1)) * 1e6) / 1e6;
        return a + (q - k) * (b - a);
    };
    EXPECT_NEAR(fvec[2], (1100 - expected(2) * 1500 - 40) * 1, 1e-9);
    EXPECT_NEAR(fvec[3], (1300 - expected(3) * 1500 - 40) * 3, 1e-9);
    // The first two penalties keep the density between 0 and 5000. At 1500 both are too small for
    // a double and come out as 0; they would reach 1 at the limits and grow quickly beyond them.
    EXPECT_DOUBLE_EQ(fvec[4], std::pow(10.0, -1500));
    EXPECT_DOUBLE_EQ(fvec[5], std::pow(10.0, 1500 - 5000));
    EXPECT_DOUBLE_EQ(fvec[6], std::pow(10.0, -5));
    // Past the table's end E is 1; no blur gives x = 1000 i.
    const double sharp[3] = {1500, 40, 0};
    ASSERT_EQ(fcn_cortical_profile(&bins, 7, 3, sharp, fvec, 1), 0);
    EXPECT_DOUBLE_EQ(fvec[2], 1100 - 1500 - 40);
    // A parameter that is not a number is reported with -1, so it does not spread silently through
    // the residuals.
    const double not_a_number[3] = {1500, std::nan(""), 0.5};
    EXPECT_EQ(fcn_cortical_profile(&bins, 7, 3, not_a_number, fvec, 1), -1);
}

} // namespace
