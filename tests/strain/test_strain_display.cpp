// Post-filter, upsampling and the mapping of strain and quality to the strain colour scale.
#include "strain/strain_display.h"

#include "views/globcmap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using namespace elastography;

TEST(strain_upsampling, constant_and_linear_grids_are_reproduced_inside)
{
    const int in_lines = 5, in_samples = 6, out_lines = 10, out_samples = 24;
    // Sized for the output although the input fills only the front, because the same buffers serve
    // as both.
    std::vector<float> strain(out_lines * out_samples), quality(out_lines * out_samples);
    for (int i = 0; i < in_lines; ++i)
        for (int j = 0; j < in_samples; ++j) {
            // The input is packed with in_samples values a line, not spread at the output's line
            // length. The value 10 i + j is linear in both directions.
            strain[i * in_samples + j] = 10.0f * i + j;
            quality[i * in_samples + j] = 2.0f;
        }
    // In place: the inputs are the outputs.
    upsample_strain(out_lines, out_samples, in_lines, in_samples, 2.0f, 4, strain.data(), quality.data(),
                    strain.data(), quality.data());
    for (int l = 0; l < out_lines; ++l)
        for (int m = 0; m < out_samples; ++m) {
            EXPECT_NEAR(quality[l * out_samples + m], 2.0f, 1e-5);
            // Output position in input units: two output lines to an input line, four output
            // samples to an input sample.
            const float x = l / 2.0f, y = m / 4.0f;
            // Strain is compared only where the input has one grid point before and two after the
            // position in both directions. Nearer the edge a linear field need not continue, while
            // the constant quality must hold everywhere.
            if (x >= 1 && x < in_lines - 2 && y >= 1 && y < in_samples - 2)
                EXPECT_NEAR(strain[l * out_samples + m], 10 * x + y, 1e-4) << l << ", " << m;
        }
}

// Windows without an estimate (quality 0) hold strain 0; upsampled, they must not pull the
// strain around them down, and a run of them shows no strain.
TEST(strain_upsampling, windows_without_an_estimate_lend_no_strain)
{
    const int in_lines = 6, in_samples = 8, out_lines = 12, out_samples = 32;
    std::vector<float> strain(in_lines * in_samples, 3.0f), quality(strain.size(), 1.0f);
    for (int j = 3; j <= 5; ++j)
        strain[2 * in_samples + j] = quality[2 * in_samples + j] = 0;
    strain[4 * in_samples + 1] = quality[4 * in_samples + 1] = 0;
    std::vector<float> strain_out(out_lines * out_samples), quality_out(strain_out.size());
    upsample_strain(out_lines, out_samples, in_lines, in_samples, 2.0f, 4, strain.data(), quality.data(),
                    strain_out.data(), quality_out.data());
    int hidden = 0;
    for (std::size_t k = 0; k < strain_out.size(); ++k) {
        // Wherever quality remains, the strain must be the full 3; a blend with the zeros would
        // lie below it. Where quality is 0, only the count is kept.
        if (quality_out[k] > 0) {
            EXPECT_NEAR(strain_out[k], 3.0f, 1e-5) << k;
        } else {
            ++hidden;
        }
    }
    // The gaps must show somewhere, but may hide fewer than 38 of the 384 outputs: a filter that
    // blanked wide surroundings would pass the strain check and fail here.
    EXPECT_GT(hidden, 0);
    EXPECT_LT(hidden, out_lines * out_samples / 10);
}

// One window and where it should land: expected_e and expected_q are positions on the strain and
// quality axes, turned into a pixel by scale_index. A gradient_length of 0 marks the values as
// displacement.
struct display_case {
    const char* name;
    display_settings settings;
    int gradient_length;
    float strain, quality;
    float expected_e, expected_q;
};

TEST(strain_display, values_map_onto_the_strain_scale)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // 35°: slope tan 55° at 0.
    const double h = std::tan(55.0 * M_PI / 180);
    // The curve 2 (√((h² - 1) x + 1) - 1) / (h - 1) - x runs from 0 to 1 with slope h at 0. For x
    // = 1.5 / 3 = 0.5 and h = 1.428 it gives about 0.588. At 45 degrees h is 1 and the formula
    // would divide by zero, so that angle needs the straight line.
    const float curved_half = static_cast<float>(2 * (std::sqrt((h * h - 1) * 0.5 + 1) - 1) / (h - 1) - 0.5);
    // The expected values can be followed by hand: 1.5 of range 3 is 0.5; quality 0.2 on the
    // quality display reads 1 - 0.2 = 0.8; a signed strain of -1 with range 2 gives 0.5 - 1 / 4 =
    // 0.25; a shear angle of pi / 2 is half of pi. With range 0 the value 0.4 is kept rather than
    // divided.
    const display_case cases[] = {
        {"linear at 45 degrees, quality gain 10", {50, 0, 3, 45, 8}, 1, 1.5f, 0.1f, 0.5f, 1.0f},
        {"curve at 35 degrees", {40, 0, 3, 35, 8}, 1, 1.5f, 0.3f, curved_half, 0.3f},
        {"noise 100: any estimate is full quality", {100, 0, 3, 45, 8}, 1, 0.75f, 0.01f, 0.25f, 1.0f},
        {"noise 100 leaves no estimate alone", {100, 0, 3, 45, 8}, 1, 0.75f, 0.0f, 0.25f, 0.0f},
        {"quality display", {40, 4, 3, 35, 8}, 1, 2.0f, 0.2f, 0.8f, 1.0f},
        {"signed strain when the model is disabled", {40, 0, 2, 45, 10}, 1, -1.0f, 0.5f, 0.25f, 0.5f},
        {"displacement is centred and shown fully", {40, 0, 2, 45, 10}, 0, 0.5f, 0.2f, 0.75f, 1.0f},
        {"shear: the angle pi/2 is mid-range", {40, 1, 3, 45, 8}, 1, static_cast<float>(M_PI / 2), 0.5f, 0.5f, 0.5f},
        {"no NaN reaches the scale", {40, 0, 3, 35, 8}, 1, nan, 0.5f, 0.0f, 0.0f},
        {"a zero range leaves the value unscaled", {40, 0, 0, 45, 8}, 1, 0.4f, 0.5f, 0.4f, 0.5f},
    };
    for (const display_case& c : cases) {
        SCOPED_TRACE(c.name);
        // A start value other than 0 makes sure that a cleared pixel, as expected for NaN, has
        // really been written.
        std::uint16_t pixel = 999;
        strain_to_display(1, 1, 1, 1, 0, 0, c.gradient_length, &c.strain, &c.quality, &pixel, c.settings);
        EXPECT_EQ(pixel, globcmap_t::scale_index(c.expected_e, c.expected_q));
    }
}

TEST(strain_display, a_small_grid_is_placed_and_the_rest_cleared)
{
    // Filled with 77 so that pixels outside the grid prove they were cleared. The buffer holds
    // exactly 6 x 5 pixels, and the grid's last sample would fall past its end.
    std::vector<std::uint16_t> image(6 * 5, 77);
    const std::vector<float> strain(2 * 3, 1.5f), quality(2 * 3, 1.0f);
    strain_to_display(2, 3, 6, 5, 3, 3, 1, strain.data(), quality.data(), image.data(), {40, 0, 3, 45, 8});
    const std::uint16_t inside = globcmap_t::scale_index(0.5f, 1.0f);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x) {
            // Lines run across the image and samples down it: the 2 lines take columns 3 and 4,
            // and of the 3 samples only the first two, rows 3 and 4, fit.
            const bool covered = x >= 3 && x < 5 && y >= 3;  // row 5 would lie below the image
            EXPECT_EQ(image[y * 6 + x], covered ? inside : 0) << x << ", " << y;
        }
}

TEST(strain_post_filter, algorithms_smooth_or_copy)
{
    const int lines = 6, samples = 10;
    std::vector<float> strain(lines * samples, 1.0f), quality(lines * samples, 1.0f);
    strain[3 * samples + 5] = 13.0f;  // one outlier
    struct {
        const char* name;
        int algorithm, reg_type;
        float outlier, quality_scale;
    } cases[] = {
        {"none copies", 0, 1, 13.0f, 1.0f},
        {"median removes the outlier", 2, 1, 1.0f, 20.0f},
        {"mean spreads it", 1, 1, 1.0f + 12.0f / 15, 15.0f},
        {"regularise without post-filter regularisation keeps it, quality times 20", 4, 1, 13.0f, 20.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> s_out(strain.size()), q_out(quality.size());
        // The half-widths passed below are 1 line and 2 samples, a window of 3 x 5 = 15. The mean
        // therefore spreads the excess of 12 to 12 / 15 and sums fifteen unit weights to a quality
        // of 15.
        post_filter_settings settings{c.algorithm, false, {}};
        settings.regularisation.reg_type = c.reg_type;
        filter_strain(lines, samples, 1, 2, 1.0f, 2.0f, strain.data(), quality.data(), s_out.data(), q_out.data(), true,
                      settings);
        EXPECT_NEAR(s_out[3 * samples + 5], c.outlier, 1e-4);
        EXPECT_NEAR(q_out[1 * samples + 2], c.quality_scale, 1e-3);
    }
    // The weights are lowered to 0.001 so that the regularisation outweighs the data; with unit
    // weights the outlier could hold its value.
    std::vector<float> s_out(strain.size()), q_out(quality.size()), faint(quality.size(), 1e-3f);
    post_filter_settings regularising{4, false, {}};
    filter_strain(lines, samples, 1, 2, 1.0f, 2.0f, strain.data(), faint.data(), s_out.data(), q_out.data(), true,
                  regularising);
    // 7 is half way between the level of 1 and the outlier of 13, so the outlier must give up more
    // than half of its excess.
    EXPECT_LT(s_out[3 * samples + 5], 7.0f) << "the post-filter regularises for type 2";
    EXPECT_FALSE(lines_close_into_ring(0.0, 0.03, 128));
    EXPECT_FALSE(lines_close_into_ring(4.0, 0.03, 128));
    EXPECT_TRUE(lines_close_into_ring(0.5, 0.03, 400));  // half angle 6 > 15π/16
}

// A softer patch whose windows measured little reads as its surroundings once regularised or
// averaged by the Mean or Gaussian filter: windows below a sixteenth of the typical weight (the
// Mean and Gaussian) or below the regularisation terms holding them lose their estimate and are
// counted, those at a quarter of it keep theirs. The Median, which takes no weights, and the
// unfiltered grid keep them all.
TEST(strain_post_filter, filters_weighing_windows_mask_those_too_faint_to_keep_their_strain)
{
    const int lines = 12, samples = 20;
    std::vector<float> strain(lines * samples, 1.0f), quality(lines * samples, 1.0f);
    auto at = [&](int line, int sample) { return static_cast<std::size_t>(line * samples + sample); };
    // A patch of 4 x 4 windows with twice the strain. Its first two samples have quality 0.01,
    // below 1/16 = 0.0625 of the typical weight of 1, and the other two have 0.25, above it.
    for (int line = 4; line < 8; ++line)
        for (int sample = 8; sample < 12; ++sample) {
            strain[at(line, sample)] = 2.0f;
            quality[at(line, sample)] = sample < 10 ? 0.01f : 0.25f;
        }
    struct filter_case {
        const char* name;
        int algorithm;
        std::int64_t masked;
    };
    // Eight masked windows are the 4 lines by 2 faint samples. None and Median weigh nothing and
    // so report 0.
    for (const filter_case& c : {filter_case{"None", 0, 0}, filter_case{"Mean", 1, 8}, filter_case{"Median", 2, 0},
                                 filter_case{"Gaussian", 3, 8}, filter_case{"Regularise", 4, 8}}) {
        SCOPED_TRACE(c.name);
        post_filter_settings filter{c.algorithm, false, {}};
        // Type 2 makes the post-filter itself regularise; the previous test shows type 1 leaving
        // the strain as it was.
        filter.regularisation.reg_type = 2;
        std::vector<float> s_out(strain.size()), q_out(quality.size());
        const std::int64_t masked = filter_strain(lines, samples, 1, 2, 1.0f, 2.0f, strain.data(), quality.data(),
                                                  s_out.data(), q_out.data(), true, filter);
        EXPECT_EQ(masked, c.masked);
        for (int line = 4; line < 8; ++line)
            for (int sample = 8; sample < 12; ++sample) {
                // The returned count alone would not show which windows went, so the faint half is
                // checked for quality 0 and the other half for a remaining estimate.
                if (sample < 10 && c.masked > 0)
                    EXPECT_EQ(q_out[at(line, sample)], 0.0f) << line << ", " << sample;
                else
                    EXPECT_GT(q_out[at(line, sample)], 0.0f) << line << ", " << sample;
            }
        // A window far from the patch must keep its estimate, so masking everything cannot pass.
        EXPECT_GT(q_out[at(1, 1)], 0.0f);
    }
}

// Regularised at the strength bounded to the field's weights, windows at an eighth of the
// typical weight are held by their neighbours more than by their own strain and read half way
// to them: they are masked. A regularisation a tenth as strong holds them less than their own
// weight does, and keeps them.
TEST(strain_post_filter, regularisation_masks_windows_its_terms_hold_more_than_their_weight)
{
    const int lines = 16, samples = 24;
    std::vector<float> strain(lines * samples, 1.0f), quality(lines * samples, 1.0f);
    auto at = [&](int line, int sample) { return static_cast<std::size_t>(line * samples + sample); };
    for (int line = 6; line < 10; ++line)
        for (int sample = 10; sample < 14; ++sample) {
            strain[at(line, sample)] = 3.0f;
            // An eighth lies above the sixteenth at which the Mean and Gaussian give up a window,
            // so masking here must come from the regularisation terms.
            quality[at(line, sample)] = 0.125f;
        }
    post_filter_settings bounded{4, false, {}};
    bounded.regularisation.continuity = 100;
    // The bound is computed from this field's own weights, so it has to follow the filling of
    // quality.
    bounded.regularisation = bounded_regularisation(bounded.regularisation, quality.data(), lines * samples);
    // Copied after the bound is applied: the weak case is a tenth of the bounded strength, not of
    // the requested continuity of 100.
    post_filter_settings weak = bounded;
    weak.regularisation.continuity_scale /= 10;
    struct strength_case {
        const char* name;
        post_filter_settings filter;
        std::int64_t masked;
    };
    // The whole patch of 4 x 4 = 16 windows goes or stays, since all of them have the same weight.
    for (const strength_case& c : {strength_case{"bounded", bounded, 16}, strength_case{"a tenth of it", weak, 0}}) {
        SCOPED_TRACE(c.name);
        std::vector<float> s_out(strain.size()), q_out(quality.size());
        EXPECT_EQ(filter_strain(lines, samples, 1, 2, 1.0f, 2.0f, strain.data(), quality.data(), s_out.data(),
                                q_out.data(), true, c.filter),
                  c.masked);
        for (int line = 6; line < 10; ++line)
            for (int sample = 10; sample < 14; ++sample) {
                const std::size_t k = at(line, sample);
                // Kept windows must also still read true: above 2.55 of their strain of 3, where
                // the half-way value toward the surroundings would be 2.
                if (c.masked > 0)
                    EXPECT_EQ(q_out[k], 0.0f) << line << ", " << sample;
                else
                    EXPECT_GT(s_out[k], 0.85f * 3.0f) << line << ", " << sample << " kept but read toward 1";
            }
        EXPECT_GT(q_out[at(1, 1)], 0.0f);
    }
}

// When changes is false the values must come back exactly as they went in, not just with a similar
// spread.
struct regularisation_case {
    const char* name;
    regularisation_settings settings;
    bool changes;
};

// A flat field with noise comes out closer to its level with any regularisation switched on.
TEST(strain_regularisation, noise_is_reduced_unless_switched_off)
{
    const int lines = 24, samples = 30;
    // Weak weights: the default strengths then dominate the fidelity term.
    std::vector<float> noisy(lines * samples), weights(lines * samples, 1e-3f);
    // A fixed seed and unsigned arithmetic, which wraps by definition, give the same noise on each
    // platform with 32-bit unsigned. The upper bits are used because the low bits of such a
    // generator repeat quickly. Values run from 1.5 to just under 2.5.
    unsigned seed = 1;
    for (float& v : noisy) {
        seed = seed * 1103515245u + 12345u;
        v = 2.0f + ((seed >> 16) % 1000) / 1000.0f - 0.5f;
    }
    // Root mean square distance from the true level 2, not from the mean of the values, so a
    // result that is smooth but shifted also scores badly.
    auto spread = [](const std::vector<float>& v) {
        double s = 0;
        for (float x : v)
            s += (x - 2.0) * (x - 2.0);
        return std::sqrt(s / v.size());
    };
    // Continuity is on in both directions by default, so switching everything off takes both
    // flags, while the settings below only change what departs from the default.
    regularisation_settings off;
    off.continuity_along = off.continuity_across = false;
    regularisation_settings continuity;  // both directions: line smoother and multigrid
    regularisation_settings along_only;
    along_only.continuity_across = false;
    regularisation_settings smooth_both;
    smooth_both.smoothness = 70;
    smooth_both.smoothness_along = smooth_both.smoothness_across = true;
    // Continuity along the lines stays on here, so this case combines both terms in one direction.
    regularisation_settings smooth_one;
    smooth_one.continuity_across = false;
    smooth_one.smoothness = 70;
    smooth_one.smoothness_along = true;
    regularisation_settings before_gradient = continuity;
    before_gradient.reg_type = 0;
    const regularisation_case cases[] = {
        {"all switches off", off, false},
        {"continuity both ways", continuity, true},
        {"continuity along lines", along_only, true},
        {"smoothness both ways", smooth_both, true},
        {"smoothness along lines", smooth_one, true},
        {"before the gradient, 2000 times stronger", before_gradient, true},
    };
    double continuity_spread = 0;
    for (const regularisation_case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy for each case, because regularise_strain works in place and smoothing would
        // otherwise build up over the loop.
        std::vector<float> values = noisy;
        regularise_strain(lines, samples, values.data(), weights.data(), c.settings);
        // Checked before the spread, so a solver that diverged is reported as such. The assertion
        // is fatal and ends the whole test.
        for (float v : values)
            ASSERT_TRUE(std::isfinite(v));
        if (!c.changes) {
            EXPECT_EQ(values, noisy);
            continue;
        }
        EXPECT_LT(spread(values), 0.7 * spread(noisy));
        // The plain continuity case sets the mark for the stronger one, so it must stay at index 1
        // and ahead of the type 0 case; with the mark still at 0 that comparison could not
        // succeed.
        if (&c == &cases[1])
            continuity_spread = spread(values);
        if (c.settings.reg_type == 0)
            EXPECT_LT(spread(values), continuity_spread);
    }
}

}  // namespace
