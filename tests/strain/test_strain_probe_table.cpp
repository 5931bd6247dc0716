// The known-truth table of 2-D pairs over the probes and the directions of motion a recording
// may hold: compression and decompression from -6 to +9 % (at least 0.5 % either way), probes
// sampling at 20 to 80 MHz with centre frequencies of 3.5 to
// 10 MHz (the rate at least two and a half times the centre frequency, as a probe samples its
// band), inclusions 3 to 6 mm in radius two to six times stiffer, every post-filter at its
// default and its widest range; each case drawn at random and printed. Each case is right, or
// what it shows is right and the share masked is named; no region shows the wrong sign. The
// full draw runs optimised; the unit test draws one case a filter.
#include "tests/strain/strain_truth_fixture.h"
#include "tests/support/test_form.h"

namespace {

using strain_probe_table = strain_truth;

TEST_P(strain_probe_table, every_case_is_right_or_masked_with_a_word)
{
    expect_case_right_or_masked(measure_all());
}

std::vector<truth_case> drawn_probe_table(route way, unsigned draw, int per_filter)
{
    std::mt19937 random(draw);
    std::uniform_real_distribution<double> percent(-6, 9), radius(0.3, 0.6), stiffness(2, 6), rate(20, 80),
        centre(3.5, 10);
    std::uniform_int_distribution<unsigned> seed(1, 100000);
    std::vector<truth_case> cases;
    for (const post_filter_choice& f : every_post_filter())
        for (int n = 0; n < per_filter; ++n) {
            double p = 0;
            while (std::abs(p) < 0.5)
                p = std::round(percent(random) * 10) / 10;
            truth_case c{way, p, seed(random)};
            c.radius_cm = std::round(radius(random) * 100) / 100;
            c.stiffness = std::round(stiffness(random) * 10) / 10;
            c.sample_rate = std::round(rate(random));
            c.centre_freq = 0;
            while (!(c.centre_freq > 0 && 2.5 * c.centre_freq <= c.sample_rate))
                c.centre_freq = std::round(centre(random) * 10) / 10;
            c.filter = f.filter;
            c.slider = f.slider;
            c.sweep_frames = 6;
            cases.push_back(c);
        }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(pairs, strain_probe_table,
                         testing::ValuesIn(drawn_probe_table(route::two_d, 121, draws(4, 1))));

}  // namespace
