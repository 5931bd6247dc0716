// Strain within its noise: the noise's scale recovered from a grid whose windows carry their
// own weights, also where a tenth of it jumps between tissues; and the windows whose strain
// lies within ten standard errors masked, at the precision a filter gave them.
#include "strain/strain_noise_mask.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

struct noisy_grid {
    int rows = 40;
    std::int64_t lines = 30;
    std::vector<float> values, weights;

    // Strain `level` with noise of standard error scale / sqrt(weight); every `step_every`-th
    // line jumps to 5 times the level halfway down.
    noisy_grid(unsigned seed, double scale, double level, int step_every)
    {
        std::mt19937 random(seed);
        std::uniform_real_distribution<double> weight(0.2, 5);
        std::normal_distribution<double> noise(0, 1);
        for (std::int64_t line = 0; line < lines; ++line)
            for (int r = 0; r < rows; ++r) {
                const double w = weight(random);
                const bool stepped = step_every > 0 && line % step_every == 0 && r >= rows / 2;
                values.push_back(static_cast<float>((stepped ? 5 : 1) * level + scale / std::sqrt(w) * noise(random)));
                weights.push_back(static_cast<float>(w));
            }
    }
    strain_grid_view view() const { return {values.data(), weights.data(), rows, lines}; }
};

class strain_noise_scale_of : public testing::TestWithParam<unsigned> {};

TEST_P(strain_noise_scale_of, a_grid_recovers_the_scale_of_its_noise_also_across_tissues)
{
    for (int step_every : {0, 10}) {
        const noisy_grid g(GetParam(), 0.03, 1.0, step_every);
        const std::optional<double> scale = strain_noise_scale(g.view());
        ASSERT_TRUE(scale);
        EXPECT_NEAR(*scale, 0.03, 0.004) << "seed " << GetParam() << ", a step every " << step_every << " lines";
    }
}

INSTANTIATE_TEST_SUITE_P(seeds, strain_noise_scale_of, testing::Values(5u, 55u, 555u));

TEST(strain_noise_scale, too_few_windows_give_none)
{
    const std::vector<float> values(6, 1.0f), weights(6, 1.0f);
    EXPECT_FALSE(strain_noise_scale({values.data(), weights.data(), 3, 2}));
}

// Lines whose windows share a part of their noise with every line of their row, as lines
// sharing echoes do, averaged over three lines with the precision the Mean gives (the sum of
// their weights): the mean of three windows correlated by `shared` has the variance of one
// over 3 / (1 + 2 shared), so the scale grows by sqrt(1 + 2 shared), and by nothing where the
// lines share nothing.
TEST(filtered_noise_scale, grows_by_what_lines_sharing_their_noise_take_back_of_the_filter_s_gain)
{
    const int rows = 60;
    const std::int64_t lines = 60;
    for (const unsigned seed : {7u, 77u})
        for (const double shared : {0.0, 0.5, 1.0}) {
            std::mt19937 random(seed);
            std::normal_distribution<double> noise(0, 1);
            std::vector<double> row_noise(rows);
            for (double& n : row_noise)
                n = noise(random);
            std::vector<float> values, weights(static_cast<std::size_t>(rows * lines), 1.0f);
            for (std::int64_t line = 0; line < lines; ++line)
                for (int r = 0; r < rows; ++r)
                    values.push_back(static_cast<float>(
                        1.0 + 0.03 * (std::sqrt(shared) * row_noise[static_cast<std::size_t>(r)] +
                                      std::sqrt(1 - shared) * noise(random))));
            std::vector<float> mean(values.size()), precision(values.size());
            for (std::int64_t line = 0; line < lines; ++line)
                for (int r = 0; r < rows; ++r) {
                    double sum = 0, count = 0;
                    for (std::int64_t l = std::max<std::int64_t>(0, line - 1); l <= std::min(lines - 1, line + 1); ++l)
                        sum += values[static_cast<std::size_t>(r + rows * l)], ++count;
                    mean[static_cast<std::size_t>(r + rows * line)] = static_cast<float>(sum / count);
                    precision[static_cast<std::size_t>(r + rows * line)] = static_cast<float>(count);
                }
            const std::optional<double> unfiltered = strain_noise_scale({values.data(), weights.data(), rows, lines});
            ASSERT_TRUE(unfiltered.has_value());
            const double scale =
                filtered_noise_scale({mean.data(), precision.data(), rows, lines}, *unfiltered) / *unfiltered * 0.03;
            EXPECT_NEAR(scale / 0.03, std::sqrt(1 + 2 * shared), 0.1) << "seed " << seed << ", shared " << shared;
        }
}

TEST(strain_noise_mask, windows_within_ten_standard_errors_lose_their_weight)
{
    // Fields of one strain and precision, the noise's scale 0.1: standard errors
    // 0.1 / sqrt(precision) of 0.1, 0.05 and 0.2; a window without precision has none.
    const struct {
        float strain, precision;
        bool kept;
    } cases[] = {{1.5f, 1, true},  {0.9f, 1, false}, {0.6f, 4, true},  {2.5f, 0.25f, true},
                 {-1.5f, 1, true}, {3.0f, 0, false}, {1.9f, 0.25f, false}};
    const window_layout layout{4, 3};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.strain << " at precision " << c.precision);
        const std::vector<float> strain(12, c.strain), precision(12, c.precision);
        std::vector<float> weight(12, 2.0f);
        weight[5] = 0;  // no estimate: neither judged nor counted
        const std::int64_t masked = mask_strain_within_noise(layout, strain.data(), precision.data(), 0.1, weight.data());
        EXPECT_EQ(masked, c.kept ? 0 : 11);
        for (std::size_t k = 0; k < weight.size(); ++k)
            EXPECT_EQ(weight[k], k == 5 || !c.kept ? 0.0f : 2.0f) << "window " << k;
    }
}

// Noisy fields of one strain a few standard errors either side of the least shown: judged by
// its own value, a window a little within the least was shown only where its noise carried it
// out, and so too large. Judged by its neighbours' strain, what is shown scatters about the
// truth, and a field well above the least is shown nearly whole.
TEST(strain_noise_mask, what_is_shown_is_not_chosen_by_its_own_noise)
{
    const window_layout layout{40, 30};
    for (const unsigned seed : {3u, 33u, 333u})
        for (const double errors : {8.5, 9.5, 10.5, 14.0}) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << ", strain of " << errors << " standard errors");
            std::mt19937 random(seed);
            std::normal_distribution<double> noise(0, 1.0 / errors);
            std::vector<float> values, precision(static_cast<std::size_t>(layout.count()), 1.0f);
            for (std::int64_t k = 0; k < layout.count(); ++k)
                values.push_back(static_cast<float>(1.0 + noise(random)));
            std::vector<float> weight = precision;
            mask_strain_within_noise(layout, values.data(), precision.data(), 1.0 / errors, weight.data());
            long shown = 0, high = 0, low = 0;
            double sum = 0;
            for (std::size_t k = 0; k < weight.size(); ++k) {
                if (!(weight[k] > 0))
                    continue;
                ++shown;
                sum += values[k];
                high += values[k] > 1.15;
                low += values[k] < 0.85;
            }
            if (shown > 0) {
                // Four standard errors of the mean of those shown.
                EXPECT_NEAR(sum / static_cast<double>(shown), 1.0, 4 / errors / std::sqrt(static_cast<double>(shown)))
                    << shown << " shown";
                EXPECT_LE(high, 3 * low + 5) << shown << " shown";
            }
            if (errors >= 14) {
                EXPECT_GT(shown, static_cast<long>(0.9 * static_cast<double>(layout.count())));
            }
        }
}

// Windows near the tracking's reach spread their phases over their own samples: a share of them
// scatters several times wider than their weights say, while the rest keep to theirs. The scale
// a median takes describes only the better half, and the mask showed the scattered windows
// (20 MHz at 8 MHz, 3.9 % against a reach of 4.1 %: 37 of 177 shown beyond 15 %; here 3 of
// these 5 grids showed 20-25 % beyond). With the scale taken from the grid and the mask judged
// by it, at least 80 % of what is shown lies within 15 % of the strain, or nothing is shown.
TEST(strain_noise_mask, windows_noisier_than_their_weights_say_are_not_shown_scattered)
{
    const window_layout layout{40, 30};
    const struct {
        unsigned seed;
        double noisier_share, times;
    } cases[] = {{7, 0.3, 15}, {77, 0.4, 15}, {777, 0.4, 12}, {7777, 0.5, 12}, {77777, 0.4, 15}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "seed " << c.seed << ", " << c.noisier_share << " of the windows "
                                        << c.times << " times noisier than their weights say");
        std::mt19937 random(c.seed);
        std::uniform_real_distribution<double> weight(0.2, 5), chance(0, 1);
        std::normal_distribution<double> noise(0, 1);
        const double scale = 1.0 / 30;  // a window of weight 1 at 30 standard errors
        std::vector<float> values, weights;
        for (std::int64_t k = 0; k < layout.count(); ++k) {
            const double w = weight(random);
            const double spread = chance(random) < c.noisier_share ? c.times : 1.0;
            values.push_back(static_cast<float>(1.0 + spread * scale / std::sqrt(w) * noise(random)));
            weights.push_back(static_cast<float>(w));
        }
        const std::optional<double> measured = strain_noise_scale({values.data(), weights.data(), layout.rows,
                                                                   layout.lines});
        ASSERT_TRUE(measured);
        std::vector<float> kept = weights;
        mask_strain_within_noise(layout, values.data(), weights.data(), *measured, kept.data());
        long shown = 0, right = 0;
        for (std::size_t k = 0; k < kept.size(); ++k)
            if (kept[k] > 0) {
                ++shown;
                right += std::abs(values[k] - 1.0) <= 0.15;
            }
        EXPECT_GE(right, 0.8 * static_cast<double>(shown)) << right << " of " << shown << " shown within 15 %";
    }
}

TEST(strain_noise_mask, the_shares_masked_are_named)
{
    EXPECT_EQ(strain_mask_note({200, 25, 0}, "the image"),
              "12.5 % of the image masked where the strain is less than 10 times its noise");
    EXPECT_EQ(strain_mask_note({100000, 3, 0}, "the image"),
              "less than 0.1 % of the image masked where the strain is less than 10 times its noise");
    EXPECT_EQ(strain_mask_note({200, 25, 1}, "the image"),
              "12.5 % of the image masked where the strain is less than 10 times its noise, and 0.5 % where its "
              "echoes decorrelated");
    EXPECT_EQ(strain_mask_note({200, 0, 4}, "the image"), "2.0 % of the image masked where its echoes decorrelated");
    EXPECT_EQ(strain_mask_note({200, 0, 0}, "the image"), "");
    EXPECT_EQ(strain_mask_note({200, 0, 0, 9, 0.0556}, "the image"),
              "4.5 % of the image masked where the strain lies beyond the tracking's reach (5.6 %)");
    EXPECT_EQ(strain_mask_note({200, 25, 1, 9, 0.0556}, "the frames' windows"),
              "4.5 % of the frames' windows masked where the strain lies beyond the tracking's reach (5.6 %), 12.5 % "
              "where the strain is less than 10 times its noise, and 0.5 % where its echoes decorrelated");
    EXPECT_EQ(strain_mask_note({200, 0, 0, 0, 0, 7}, "the image"),
              "3.5 % of the image masked where it measured too little for the post-filter to keep its own strain");
}

TEST(strain_noise_mask, the_display_s_noise_mask_hides_what_it_darkens_to_no_strain)
{
    // Noise level 40 weighs the quality as it is, 50 ten times; 100 shows every estimate.
    const std::vector<float> quality = {0, 0.1f, 0.12f, 0.02f, 0.5f};
    EXPECT_EQ(count_hidden(quality.data(), 5, 40), 2);
    EXPECT_EQ(count_hidden(quality.data(), 5, 50), 0);
    EXPECT_EQ(count_hidden(quality.data(), 5, 100), 0);
}

}  // namespace
