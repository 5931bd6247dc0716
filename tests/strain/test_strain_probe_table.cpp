// The known-truth table over the probes, tissues and motions a recording may hold: compression
// and decompression from -6 to +9 % (at least 0.5 % either way), probes sampling at 20 to
// 80 MHz with centre frequencies of 3.5 to 10 MHz (the rate at least two and a half times the
// centre frequency, as a probe samples its band), inclusions 3 to 6 mm in radius from a fifth
// as stiff to six times stiffer, sideways slides of up to two vectors a frame, a frame dropped
// from a sweep, every post-filter at its default and its widest range, on 2-D pairs and
// freehand sweeps; each case drawn at random and printed. Each case is right, or what it shows
// is right and the share masked is named; no region shows the wrong sign. The full draw runs
// optimised; the unit test draws one case a filter and route.
#include "tests/strain/strain_truth_fixture.h"
#include "tests/support/test_form.h"

namespace {

using strain_probe_table = strain_truth;

TEST_P(strain_probe_table, every_case_is_right_or_masked_with_a_word)
{
    expect_case_right_or_masked(measure_all());
}

// The cases of one route, a draw of them per post-filter. With `every_tissue` the inclusion is
// as often softer (a fifth to four fifths as stiff) as stiffer (1.5 to 6 times), a case slides
// sideways now and then, and a sweep drops a frame now and then; without it, the first table's
// inclusions two to six times stiffer, drawn as they always were.
std::vector<truth_case> drawn_probe_table(route way, unsigned draw, int per_filter, bool every_tissue = false)
{
    std::mt19937 random(draw);
    std::uniform_real_distribution<double> percent(-6, 9), radius(0.3, 0.6), stiffness(2, 6), rate(20, 80),
        centre(3.5, 10), stiffer(1.5, 6), softer(0.2, 0.8), slide(-2, 2), chance(0, 1);
    std::uniform_int_distribution<unsigned> seed(1, 100000);
    std::uniform_int_distribution<int> dropped(1, 4);
    std::vector<truth_case> cases;
    for (const post_filter_choice& f : every_post_filter())
        for (int n = 0; n < per_filter; ++n) {
            double p = 0;
            while (std::abs(p) < 0.5)
                p = std::round(percent(random) * 10) / 10;
            truth_case c{way, p, seed(random)};
            c.sweep_frames = 6;
            c.radius_cm = std::round(radius(random) * 100) / 100;
            c.stiffness = std::round(stiffness(random) * 10) / 10;
            c.sample_rate = std::round(rate(random));
            c.centre_freq = 0;
            while (!(c.centre_freq > 0 && 2.5 * c.centre_freq <= c.sample_rate))
                c.centre_freq = std::round(centre(random) * 10) / 10;
            if (every_tissue) {
                c.stiffness = std::round((chance(random) < 0.5 ? softer(random) : stiffer(random)) * 10) / 10;
                // The phantom's inclusion compresses by its strain at every frame, which no
                // tissue does past its whole height: compressed, a sweep's softest keeps a
                // fifth of it by the last frame.
                const int frames = way == route::freehand ? c.sweep_frames : 1;
                if (p > 0)
                    c.stiffness = std::max(c.stiffness, std::ceil(frames * p / 100 / 0.8 * 10) / 10);
                if (chance(random) < 0.3)
                    c.lateral_shift = std::round(slide(random) * 10) / 10;
                if (way == route::freehand && chance(random) < 0.3)
                    c.dropped_frame = dropped(random);
            }
            c.filter = f.filter;
            c.slider = f.slider;
            cases.push_back(c);
        }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(pairs, strain_probe_table,
                         testing::ValuesIn(drawn_probe_table(route::two_d, 121, draws(4, 1))));
INSTANTIATE_TEST_SUITE_P(pairs_of_every_tissue, strain_probe_table,
                         testing::ValuesIn(drawn_probe_table(route::two_d, 122, draws(4, 1), true)));
INSTANTIATE_TEST_SUITE_P(sweeps_of_every_tissue, strain_probe_table,
                         testing::ValuesIn(drawn_probe_table(route::freehand, 123, draws(2, 1), true)));

}  // namespace
