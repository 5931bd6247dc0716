// Strain against the phantom's known compression on the 2-D and freehand routes, over a table
// of compressions with the inclusion's size and stiffness and the speckle drawn at random, and
// the compressions beyond the tracking's reach on every route: the user gets a message and no
// strain at all, not a wrong map. The motor volumes' table is
// test_strain_motor_known_truths.cpp: it takes minutes unoptimised.
#include "tests/strain/strain_truth_fixture.h"

namespace {

TEST_P(strain_truth, the_background_and_the_inclusion_read_their_truths)
{
    for (const measured& m : measure_all()) {
        print(m);
        EXPECT_EQ(told().find("compressed too much"), std::string::npos) << told();
        ASSERT_GT(m.core.offered, 0) << "frame " << m.frame << ": the inclusion's core holds no point";
        expect_right_or_masked(m);
        EXPECT_GT(m.background.share(m.background.shown), 0.8) << "share of the background kept";
        EXPECT_LT(m.core.mean(), 0.6 * m.background.mean()) << "the inclusion must stay clearly stiffer";
    }
}

std::vector<truth_case> all_cases()
{
    std::vector<truth_case> cases;
    // The sweep's last frames at 5 % a frame strain 5.9 and 6.25 % against the one before,
    // beyond the tracking's reach: among the cases below.
    for (const truth_case& c : random_truth_table({route::two_d, route::freehand}, {0.5, 1, 2, 3, 4, 5}, 75))
        if (c.way != route::freehand || c.percent < 5)
            cases.push_back(c);
    // Windows half as far apart start each row nearer its neighbour's displacement and reach
    // further: 6 % a frame, beyond the default spacing's reach, is tracked.
    truth_case closer = random_truth_table({route::two_d}, {6}, 76).front();
    closer.spacing = 4;
    cases.push_back(closer);
    return cases;
}

INSTANTIATE_TEST_SUITE_P(routes_and_compressions, strain_truth, testing::ValuesIn(all_cases()));

// A smaller draw of test_strain_truth_table's 2-D pairs and freehand sweeps, every post-filter
// at its default and its widest range over compressions from 0.5 to 9 %: the table itself is
// optimised only, this draw runs in the sanitizer build too.
using strain_truth_draw = strain_truth;

TEST_P(strain_truth_draw, every_case_is_right_or_masked_with_a_word)
{
    expect_case_right_or_masked(measure_all());
}

std::vector<truth_case> smaller_draw()
{
    std::vector<truth_case> cases = drawn_truth_table(route::two_d, false, 95, 1);
    const std::vector<truth_case> sweeps = drawn_truth_table(route::freehand, false, 96, 1);
    for (std::size_t k = 0; k < sweeps.size(); k += 2)
        cases.push_back(sweeps[k]);
    return cases;
}

INSTANTIATE_TEST_SUITE_P(every_post_filter, strain_truth_draw, testing::ValuesIn(smaller_draw()));

// Decompression reads negative on both routes: as the tracking measured it, never turned into
// compression by the image's mean.
INSTANTIATE_TEST_SUITE_P(decompressions, strain_truth_draw,
                         testing::ValuesIn(random_truth_table({route::two_d, route::freehand}, {-0.5, -2, -4}, 97)));

// Probes sampling at 20 to 30 MHz, whose echoes the default sub-sampling would fold: pairs at
// 5 % and sweeps at 4 % a frame, inside the windows' quoted reach, read right.
std::vector<truth_case> slowly_sampled()
{
    std::vector<truth_case> cases;
    unsigned draw = 98;
    for (double rate : {20.0, 25.0, 30.0}) {
        std::vector<truth_case> drawn = random_truth_table({route::two_d}, {5, 5, 5}, draw++);
        for (const truth_case& c : random_truth_table({route::freehand}, {4, 4}, draw++))
            drawn.push_back(c);
        for (truth_case c : drawn) {
            c.sample_rate = rate;
            cases.push_back(c);
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(slowly_sampling_probes, strain_truth_draw, testing::ValuesIn(slowly_sampled()));

// Softer inclusions, a fifth to four fifths the background's stiffness: within the windows'
// reach they read their own strain; where the inclusion strains beyond it, the windows whose
// phase slipped are masked and the message names their share and that reason; no region shows
// the wrong sign, and the background around the inclusion keeps its strain.
using strain_softer_inclusion = strain_truth;

TEST_P(strain_softer_inclusion, reads_its_strain_or_is_masked_as_beyond_the_reach)
{
    const std::vector<measured> frames = measure_all();
    expect_case_right_or_masked(frames);
    const double reach = 5.5;  // percent, the default windows' at the default probe
    const bool beyond = std::abs(inclusion_truth(static_cast<int>(frames.size()))) > reach;
    static const std::regex reason("[0-9.]+ % (of [^\n]* masked )?where the strain lies beyond the tracking's reach");
    for (const measured& m : frames)
        if (!m.core.right_over_most() && beyond) {
            EXPECT_TRUE(std::regex_search(told(), reason)) << "frame " << m.frame << ": " << told();
        }
}

// Pairs and sweeps drawn from `seed` at `percents`, each with `field` drawn between `low` and
// `high` to a tenth.
std::vector<truth_case> with_one_value_drawn(std::initializer_list<double> percents, unsigned seed,
                                             double truth_case::*field, double low, double high)
{
    std::vector<truth_case> cases;
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> value(low, high);
    for (truth_case c : random_truth_table({route::two_d, route::two_d, route::freehand}, percents, seed)) {
        c.*field = std::round(value(random) * 10) / 10;
        cases.push_back(c);
    }
    return cases;
}

std::vector<truth_case> softer_inclusions()
{
    return with_one_value_drawn({1, 2, 3, 4}, 100, &truth_case::stiffness, 0.2, 0.8);
}

INSTANTIATE_TEST_SUITE_P(softer_inclusions, strain_softer_inclusion, testing::ValuesIn(softer_inclusions()));

// The probe sliding sideways by a fraction of a vector to two vectors a frame while it
// compresses: the lateral tracking follows the slide and the strain reads right.
std::vector<truth_case> lateral_slides()
{
    return with_one_value_drawn({1, 3}, 101, &truth_case::lateral_shift, -2, 2);
}

INSTANTIATE_TEST_SUITE_P(lateral_slides, strain_truth_draw, testing::ValuesIn(lateral_slides()));


// Slides that end between two vectors (a whole part of 0 or 1 and a fraction of 0.25 to 0.75,
// either way) at small compressions, where the strain is small beside the noise a reference
// half a vector off adds: pairs at 0.3 to 1 %, sweeps at 0.5 and 1 % a frame. Each case is
// right or masked with a word, and from 0.5 % up a pair's background reads right over most of
// the image, not masked as within its noise.
using strain_fractional_slide = strain_truth;

TEST_P(strain_fractional_slide, is_right_or_masked_and_a_pair_keeps_its_background)
{
    const std::vector<measured> frames = measure_all();
    expect_case_right_or_masked(frames);
    if (GetParam().way == route::two_d && GetParam().percent >= 0.5) {
        const region_count& background = frames.front().background;
        EXPECT_TRUE(background.right_over_most())
            << background.right << " of " << background.offered << " right: " << told();
    }
    const bool nothing_shown =
        std::all_of(frames.begin(), frames.end(), [](const measured& m) { return m.made && m.shown == 0; });
    if (GetParam().way == route::freehand && nothing_shown) {
        EXPECT_NE(told().find("are masked over every window, or all but fewer than 1 in 1,000 (the last, frame 4: "),
                  std::string::npos)
            << told();
        EXPECT_NE(told().find("where the strain is less than 10 times its noise"), std::string::npos) << told();
    }
}

std::vector<truth_case> fractional_slides()
{
    std::vector<truth_case> cases = random_truth_table({route::two_d, route::two_d}, {0.3, 0.5, 1}, 102);
    for (const truth_case& c : random_truth_table({route::freehand}, {0.5, 1}, 103))
        cases.push_back(c);
    // Sweeps at 0.3 % mask most or all of a frame as within its noise: a frame that shows
    // nothing must be counted in the sweep's warning as a dropped frame is.
    for (const truth_case& c : random_truth_table({route::freehand, route::freehand}, {0.3}, 104))
        cases.push_back(c);
    std::mt19937 random(102);
    std::uniform_real_distribution<double> fraction(0.25, 0.75), chance(0, 1);
    for (truth_case& c : cases) {
        const double whole = chance(random) < 0.5 ? 0 : 1, sign = chance(random) < 0.5 ? -1 : 1;
        c.lateral_shift = sign * std::round((whole + fraction(random)) * 10) / 10;
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(fractional_slides, strain_fractional_slide, testing::ValuesIn(fractional_slides()));

// A sweep at -4.6 % a frame from a probe sampling at 23 MHz with a 3.9 MHz centre, an
// inclusion half as stiff straining beyond the windows' reach, frame 4 dropped: most of the
// core's windows slip and are masked, the few left are faint. The Mean and Gaussian filters,
// which weigh them against the background around them, showed them at its strain unless
// masked; every weighing filter masks and names them, as the regularisation does.
// A freehand sweep of six frames from a probe sampling at `rate` MHz with a `centre` MHz centre.
truth_case sweep_from_probe(double percent, unsigned seed, double rate, double centre)
{
    truth_case c{route::freehand, percent, seed};
    c.sweep_frames = 6;
    c.sample_rate = rate;
    c.centre_freq = centre;
    return c;
}

std::vector<truth_case> faint_windows_of_a_softer_inclusion()
{
    std::vector<truth_case> cases;
    for (const double radius : {0.4, 0.5})
        for (const int filter : {1, 2, 3, 4}) {
            truth_case c = sweep_from_probe(-4.6, 2756, 23, 3.9);
            c.stiffness = 0.5;
            c.dropped_frame = 4;
            c.radius_cm = radius;
            c.filter = filter;
            cases.push_back(c);
        }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(faint_windows_of_a_softer_inclusion, strain_truth_draw,
                         testing::ValuesIn(faint_windows_of_a_softer_inclusion()));

// A case the probe table drew, as printed: its route and compression, the inclusion's radius
// and stiffness, the probe's sampling rate and centre, the slide, the post-filter and its
// slider, the window rows' spacing, the frame dropped (-1 none) and the phantom's seed.
struct drawn_case {
    route way;
    double percent, radius_cm, stiffness, rate, centre, slide;
    int filter, slider, spacing, dropped;
    unsigned seed;
};

std::vector<truth_case> cases_drawn(std::initializer_list<drawn_case> table)
{
    std::vector<truth_case> cases;
    for (const drawn_case& d : table) {
        truth_case c{d.way, d.percent, d.seed};
        c.sweep_frames = 6;
        c.radius_cm = d.radius_cm;
        c.stiffness = d.stiffness;
        c.sample_rate = d.rate;
        c.centre_freq = d.centre;
        c.lateral_shift = d.slide;
        c.filter = d.filter;
        c.slider = d.slider;
        c.spacing = d.spacing;
        c.dropped_frame = d.dropped;
        cases.push_back(c);
    }
    return cases;
}

// Regularised pairs and sweeps whose softer inclusion kept only a few windows, the rest slipped
// or decorrelated: those few weigh less than the terms drawing them toward their neighbours,
// and they read toward the background (1.9 %, 0.3 times as stiff: 6 of 7 shown core points
// 18 % low) unless masked and named.
std::vector<truth_case> regularised_few_core_windows()
{
    return cases_drawn({
        {route::two_d, 1.9, 0.58, 0.3, 69, 5.3, -1.2, 4, 50, 8, -1, 29911},
        {route::two_d, 3.8, 0.34, 0.6, 48, 6, 0.8, 4, 100, 8, -1, 35627},
        {route::freehand, -3.3, 0.44, 0.3, 27, 4.4, 0, 4, 50, 8, -1, 16882},
        {route::freehand, -4.4, 0.36, 0.5, 45, 5.7, 0, 4, 100, 8, -1, 13035},
        {route::freehand, 3.7, 0.44, 0.6, 40, 6.6, 0, 4, 100, 8, -1, 38662},
    });
}

INSTANTIATE_TEST_SUITE_P(regularised_few_core_windows, strain_truth_draw,
                         testing::ValuesIn(regularised_few_core_windows()));

// Windows 16 rows (1.6 mm) apart: the Mean and Gaussian filters, reaching one window, carried
// the tissue beside an inclusion into its core (-2.6 %, 3.3 times stiffer, Mean: each of the 3
// core points 19 % soft); they are left off there, and say so. A 5.6 times stiffer core at
// 0.7 % lies near its noise there: 1 of its 4 points shown lay beyond 15 % of 0.126 %. Softer
// cores a sweep squeezes (0.2 times as stiff at 2.5 % a frame; half as stiff at 6.3 %) strain
// far beyond the reach and are masked or refused as such; by the last frame their core lies
// between two rows of windows. Softer cores straining more than twice the reach (0.4 times as
// stiff at 2.1 and -2.5 %) showed 1-2 points read as the background, each taken between two
// faint windows beside windows masked as slipped: 2.3-2.5 % against 5.5 %. A stiff core within
// its noise (-1.5 % a frame, 3.6 times stiffer: -0.415 %) showed its top row, 2 mm inside the
// edge, at -0.48 to -0.50 %, judged with the row above that straddles the edge; it is masked.
std::vector<truth_case> filters_over_windows_far_apart()
{
    return cases_drawn({
        {route::two_d, -2.6, 0.33, 3.3, 66, 4.6, 0, 1, 50, 16, -1, 85839},
        {route::two_d, 2.3, 0.44, 5.6, 48, 4.2, 0, 1, 50, 16, -1, 18274},
        {route::two_d, 0.5, 0.38, 3.2, 44, 9.5, 0, 3, 100, 16, -1, 97343},
        {route::two_d, -0.6, 0.4, 4.5, 22, 6.3, 1.6, 3, 50, 16, -1, 31060},
        {route::freehand, 2, 0.31, 0.4, 25, 4.8, 0, 3, 100, 16, 2, 75806},
        {route::freehand, 0.7, 0.54, 5.6, 49, 7, 0, 1, 50, 16, -1, 61671},
        {route::freehand, 2.5, 0.34, 0.2, 22, 5.5, 0, 1, 50, 16, -1, 29350},
        {route::freehand, 6.3, 0.3, 0.5, 71, 3.9, -1.7, 3, 100, 16, -1, 75257},
        {route::freehand, -2.5, 0.4, 0.4, 69, 7.9, 0.1, 1, 100, 16, 4, 38581},
        {route::two_d, 2.1, 0.52, 0.4, 67, 8.7, 0, 3, 50, 16, -1, 58417},
        {route::freehand, -1.5, 0.45, 3.6, 31, 6.5, 1.2, 1, 50, 16, -1, 1238},
    });
}

INSTANTIATE_TEST_SUITE_P(filters_over_windows_far_apart, strain_truth_draw,
                         testing::ValuesIn(filters_over_windows_far_apart()));

// A stiff core whose strain lies a little within ten times its noise (2.5 %, 4.6 times stiffer,
// 0.55 % in the core): judged by their own values, the few windows shown were those whose
// noise carried them past the least strain shown, 4 of 5 beyond 15 % high; judged by their
// neighbours', what is shown scatters about the truth. Regularised at 100, the values shown
// share their neighbours' noise (5 of 16 beyond 15 % with the noise's scale a median took).
// Windows 4 rows apart after the Mean or Gaussian at their widest (3 times stiffer, 0.033 % in
// a pair's core at 0.1 %, 0.100 % in a sweep's at 0.3 %): the filter's precision took the
// nine windows it averages for independent, but the lines of a row share their echoes (0.84
// between neighbours), so that the background scattered 1.5 times wider than that precision
// said and the core, at 7 true errors, passed for 10; 40-58 of 234-236 core points were shown
// beyond 15 % (seeds 83360, 57624, 8825).
std::vector<truth_case> stiff_core_at_its_noise()
{
    return cases_drawn({
        {route::two_d, 2.5, 0.52, 4.6, 36, 9.4, -0.2, 0, 50, 8, -1, 88325},
        {route::two_d, 2.5, 0.52, 4.6, 36, 9.4, -0.2, 4, 100, 8, -1, 88325},
        {route::two_d, 0.1, 0.5, 3, 40, 5, 0, 1, 100, 4, -1, 83360},
        {route::two_d, 0.1, 0.5, 3, 40, 5, 0, 3, 100, 4, -1, 83360},
        {route::two_d, 0.1, 0.5, 3, 40, 5, 0, 1, 100, 4, -1, 57624},
        {route::two_d, 0.1, 0.5, 3, 40, 5, 0, 3, 100, 4, -1, 57624},
        {route::freehand, 0.3, 0.5, 3, 40, 5, 0, 3, 100, 4, -1, 8825},
    });
}

INSTANTIATE_TEST_SUITE_P(stiff_core_at_its_noise, strain_truth_draw, testing::ValuesIn(stiff_core_at_its_noise()));

// The same sweep with the Mean: its scale after the filter is what the windows scatter, but
// the rows beside a window, which judged it, averaged its own strain with theirs (their mean
// correlating 0.92 with it), so that a core window was shown where its own noise carried it
// out: frames 1-3 showed 12 of 235-237 core points beyond 15 %, against the 11.8 allowed.
// Judged by the rows past the filter's reach, 3 of 53.
std::vector<truth_case> stiff_core_at_its_noise_sharing_rows()
{
    return cases_drawn({
        {route::freehand, 0.3, 0.5, 3, 40, 5, 0, 1, 100, 4, -1, 8825},
    });
}

INSTANTIATE_TEST_SUITE_P(stiff_core_at_its_noise_sharing_rows, strain_truth_draw,
                         testing::ValuesIn(stiff_core_at_its_noise_sharing_rows()));

// A soft core straining 3.5 times a background that lies within its noise (0.2 %, 0.29 times
// as stiff, windows 16 rows apart): the background is masked and named, but the core's own
// strain lies 14-16 times its noise, and its windows beside the row straddling its edge are
// to be shown, not masked as "less than 10 times its noise". Over the pair's and the sweep's
// frames together the core reads right over most of its points (the pair: 2 of 2; the sweep:
// 29 of 35 with the rows' mean, 22 of 35 judged by the row of the smaller strain).
using strain_soft_core_beside_noise = strain_truth;

TEST_P(strain_soft_core_beside_noise, reads_its_core_right_over_most_of_its_points)
{
    const std::vector<measured> frames = measure_all();
    expect_case_right_or_masked(frames);
    long offered = 0, right = 0;
    for (const measured& m : frames)
        offered += m.core.offered, right += m.core.right;
    EXPECT_GE(right, 0.8 * static_cast<double>(offered))
        << right << " of the core's " << offered << " points right: " << told();
}

std::vector<truth_case> soft_cores_beside_noise()
{
    return cases_drawn({
        {route::two_d, 0.2, 0.31, 0.29, 77, 9.3, -0.8, 3, 50, 16, -1, 93311},
        {route::freehand, 0.2, 0.42, 0.29, 69, 6.2, 1.7, 2, 100, 16, -1, 27573},
    });
}

INSTANTIATE_TEST_SUITE_P(soft_cores_beside_noise, strain_soft_core_beside_noise,
                         testing::ValuesIn(soft_cores_beside_noise()));

// A softer core straining twice the reach of windows 16 rows apart (-2.1 % a frame, 0.3 times
// as stiff: -5.5 to -6.5 % against a reach of 2.65 %): every step down a column differs from
// the frame's own by more than half a period, no step tells a slip, and 1-2 core points a
// frame read -2.1 to -2.6 %, a period slipped inside their difference; the windows where the
// steps jump are masked as beyond the reach. With the Mean (left off there) and without.
std::vector<truth_case> softer_core_beyond_the_reach_of_windows_far_apart()
{
    return cases_drawn({
        {route::freehand, -2.1, 0.38, 0.3, 57, 7, 0, 1, 50, 16, 1, 55105},
        {route::freehand, -2.1, 0.38, 0.3, 57, 7, 0, 0, 50, 16, 1, 55105},
    });
}

INSTANTIATE_TEST_SUITE_P(softer_core_beyond_the_reach_of_windows_far_apart, strain_truth_draw,
                         testing::ValuesIn(softer_core_beyond_the_reach_of_windows_far_apart()));

// A sweep at -0.05 % a frame, windows 4 rows apart, sliding 1.6 vectors: every frame lies within
// its noise, but one or two of a frame's 6,096 windows pass the noise mask at its edge; such a
// frame shows nothing of its own and the sweep's warning counts it (it counted 4 of the 6,
// frame 0 among them, where frames 1 to 5 all showed nothing).
std::vector<truth_case> nearly_still_sweep()
{
    return cases_drawn({
        {route::freehand, -0.05, 0.45, 2.2, 32, 5.9, 1.6, 2, 50, 4, -1, 43674},
    });
}

INSTANTIATE_TEST_SUITE_P(nearly_still_sweep, strain_truth_draw, testing::ValuesIn(nearly_still_sweep()));

// Sweeps sliding 1.4 and 2 vectors a frame: frame k shows the phantom k slides sideways, up to
// 3 mm by frame 5, beyond the regions' margins. Measured where the phantom was not, the core
// took the inclusion's edge (Mean at 4: 2 of 20 core points at 0.168 % against 0.091 %; 3 %
// sliding 2 vectors: 5 of 25 at 1.7 % against 1.05 %); where the phantom is, each reads right.
std::vector<truth_case> sweeps_sliding_far()
{
    return cases_drawn({
        {route::freehand, 0.3, 0.37, 3.3, 40, 5, -1.4, 1, 4, 8, -1, 14793},
        {route::freehand, 3, 0.4, 3, 40, 5, 2, 0, 50, 8, -1, 14793},
        {route::freehand, 3, 0.4, 0.5, 40, 5, -2, 2, 50, 8, -1, 52233},
    });
}

INSTANTIATE_TEST_SUITE_P(sweeps_sliding_far, strain_truth_draw, testing::ValuesIn(sweeps_sliding_far()));

// Sweeps at 0.05 % either way with the Gaussian at its widest range: the measured middle of
// every frame lies within its noise and shows nothing, while the frames' shallowest windows
// (52 of 1,536) show their strain. A frame showing those is no frame showing nothing (the table
// counted only its middle, and asked the warning to count frames that show strain); what the
// edges show reads right, and the share masked within the noise is named. A core half as stiff
// at 0.05 % showed 3 of its 38 points 50 % high in four frames while the noise's scale took
// the median's spread.
using strain_still_sweep = strain_truth;

TEST_P(strain_still_sweep, shows_right_strain_where_it_shows_any_and_names_the_noise)
{
    const std::vector<measured> frames = measure_all();
    expect_case_right_or_masked(frames);
    for (const measured& m : frames) {
        std::printf("frame %d: %ld of the edges' %ld background points shown, %ld right, mean %.4f %%\n", m.frame, m.edge.shown,
                    m.edge.offered, m.edge.right, m.edge.mean());
        // The table's allowance: a window shown at ten times its noise scatters by a tenth.
        EXPECT_LE(m.edge.wrong(), std::max(0.2 * m.edge.shown, 0.05 * m.edge.offered)) << "frame " << m.frame;
        EXPECT_EQ(m.edge.wrong_sign, 0) << "frame " << m.frame;
    }
    static const std::regex noise("[0-9.]+ % of the frames' windows masked where the strain is less than 10 times "
                                  "its noise");
    EXPECT_TRUE(std::regex_search(told(), noise)) << told();
}

// The middle of a still sweep lies within its noise everywhere, at strain no edge parts: a
// window shown there was let through by its own noise. Set apart from one row by that noise
// and judged by the other, a background window was shown at -0.067 % against -0.050 % in
// every frame (seed 25808 decompressed), and a soft core point at 0.162 % against 0.100 %
// (seed 89423, frame 1); judged by both rows, nothing of either middle is shown.
TEST_P(strain_still_sweep, shows_nothing_wrong_where_its_noise_calls_an_edge)
{
    for (const measured& m : measure_all()) {
        print(m);
        EXPECT_EQ(m.background.wrong(), 0) << "frame " << m.frame << ": background shown at " << m.background.mean()
                                           << " % against " << m.background.low << " %";
        EXPECT_EQ(m.core.wrong(), 0) << "frame " << m.frame << ": core shown at " << m.core.mean() << " % against "
                                     << m.core.low << " %";
    }
}

std::vector<truth_case> still_sweeps_persisted_by_the_gaussian()
{
    return cases_drawn({
        {route::freehand, 0.05, 0.36, 3.3, 23, 9.1, 0, 3, 100, 8, -1, 25808},
        {route::freehand, -0.05, 0.36, 3.3, 23, 9.1, 0, 3, 100, 8, -1, 25808},
        {route::freehand, 0.05, 0.44, 0.5, 73, 3.6, -1.1, 3, 100, 8, -1, 89423},
    });
}

INSTANTIATE_TEST_SUITE_P(still_sweeps_persisted_by_the_gaussian, strain_still_sweep,
                         testing::ValuesIn(still_sweeps_persisted_by_the_gaussian()));

// A sweep at -4.8 % a frame from a probe sampling at 20 MHz with an 8 MHz centre: frames 1 to
// 3 lie beyond the windows' reach of 4.1 % and are refused; frames 4 and 5, just inside it,
// slip a period over part of their windows, which read -5.0 % against -3.95 % unless masked.
truth_case near_the_reach_at_20_megahertz()
{
    truth_case c = sweep_from_probe(-4.8, 47364, 20, 8);
    c.filter = 3;
    c.radius_cm = 0.33;
    c.stiffness = 3.6;
    return c;
}

// Unfiltered sweeps of a half as stiff inclusion from the same probe (the first and sixth draws
// of table 106): in frames 4 and 5, just inside the reach, background windows scattered from
// -2.1 to -5.8 % against -3.9 % (37 of 177 and 40 of 135 beyond 15 %) passed the noise mask.
std::vector<truth_case> near_the_reach_cases()
{
    std::vector<truth_case> cases = {near_the_reach_at_20_megahertz()};
    const std::vector<truth_case> drawn = random_truth_table({route::freehand}, {-4.8, -4.8, -4.8, -4.8, -4.8, -4.8}, 106);
    for (const std::size_t k : {0, 5}) {
        truth_case c = sweep_from_probe(-4.8, drawn[k].seed, 20, 8);
        c.radius_cm = drawn[k].radius_cm;
        c.stiffness = 0.5;
        c.filter = 0;
        cases.push_back(c);
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(near_the_reach, strain_truth_draw, testing::ValuesIn(near_the_reach_cases()));

// A frame that came through blank in a sweep: it and the frame tracked against it show no
// strain, and the sweep's warning counts them; the other frames read their own.
std::vector<truth_case> dropped_frames()
{
    std::vector<truth_case> cases;
    int dropped = 1;
    for (truth_case c : random_truth_table({route::freehand}, {1, 3}, 99)) {
        c.sweep_frames = 6;
        c.dropped_frame = dropped;
        dropped += 2;
        cases.push_back(c);
    }
    return cases;
}

using strain_dropped_frame = strain_truth;

TEST_P(strain_dropped_frame, is_counted_with_its_reason_and_the_others_read_their_own)
{
    expect_case_right_or_masked(measure_all());
    EXPECT_NE(told().find("are blank or compared with a blank frame (dropped while recording, or saturated)"), std::string::npos)
        << told();
}

INSTANTIATE_TEST_SUITE_P(dropped_frames, strain_dropped_frame, testing::ValuesIn(dropped_frames()));

// A frame without echoes, blank or saturated at either extreme, as the current frame of a 2-D
// pair or as its reference, or in a sweep: it shows no strain, and the user is told the true
// reason, not that it was compressed too much or nothing at all.
using strain_frame_without_echoes = strain_truth;

TEST_P(strain_frame_without_echoes, shows_no_strain_and_says_it_holds_no_echoes)
{
    const std::vector<measured> frames = measure_all();
    expect_case_right_or_masked(frames);
    EXPECT_EQ(told().find("compressed too much"), std::string::npos) << told();
    if (GetParam().way == route::two_d) {
        EXPECT_EQ(frames.front().shown, 0);
        EXPECT_NE(told().find(GetParam().dropped_frame == 1 ? "No strain image: the frame holds no echoes"
                                                             : "No strain image: the reference frame holds no echoes"),
                  std::string::npos)
            << told();
    } else {
        EXPECT_NE(told().find("are blank or compared with a blank frame"), std::string::npos) << told();
    }
}

std::vector<truth_case> frames_without_echoes()
{
    std::vector<truth_case> cases;
    const std::int16_t values[] = {0, 32767, -32768};
    int k = 0;
    for (truth_case c : random_truth_table({route::two_d, route::two_d, route::two_d, route::freehand}, {2, -3}, 105)) {
        c.dropped_value = values[k % 3];
        c.dropped_frame = c.way == route::two_d ? k % 2 : 2;
        c.stiffness = k % 2 == 0 ? c.stiffness : 1 / c.stiffness;
        c.sweep_frames = 6;
        ++k;
        cases.push_back(c);
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(frames_without_echoes, strain_frame_without_echoes,
                         testing::ValuesIn(frames_without_echoes()));

// Beyond the tracking's reach: a 2-D pair at 6 %, which gave 0.8 % at full weight, and at 10 %,
// and at 7.5 % with windows half as far apart; the sweep's last two frames at 5 % a frame,
// which strain 5.9 and 6.25 % against the one before, also with spatial persistence, which
// must not fill the refused frames from their neighbours; motor volumes at 8 %.
using strain_beyond_reach = strain_truth;

TEST_P(strain_beyond_reach, tells_the_user_and_shows_no_strain)
{
    const std::vector<measured> frames = measure_all();
    ASSERT_FALSE(frames.empty());
    const measured& m = frames.back();
    ASSERT_TRUE(m.made);
    const std::string expected[] = {"No strain image: the frame is compressed too much",
                                    "2 of 5 frames (40.0 % of the sweep), the first of them frame 3",
                                    "3D strain: in 1 of the 1 pairs"};
    EXPECT_NE(told().find(expected[static_cast<int>(GetParam().way)]), std::string::npos) << told();
    EXPECT_NE(told().find("compressed too much"), std::string::npos) << told();
    if (GetParam().way == route::freehand) {
        EXPECT_NE(told().find("show no strain of their own"), std::string::npos) << told();
    }
    EXPECT_EQ(m.shown, 0) << "points shown, background reading " << m.background.mean() << " %";
    if (GetParam().way == route::two_d) {
        EXPECT_TRUE(picture_blank) << "the picture holds strain";
    }
    // The refusal names the compression of the last frame (or volume) refused, however far
    // beyond the reach it lies.
    static const std::regex named("about (-?[0-9.]+) %");
    std::smatch compression;
    const std::string text = told();
    ASSERT_TRUE(std::regex_search(text, compression, named)) << text;
    EXPECT_NEAR(std::stod(compression[1].str()), background_truth(m.frame), 0.3) << text;
}

// A 2-D pair decompressed beyond the windows' reach (5.1 % at 32 MHz with a 5.9 MHz centre)
// while the probe slides sideways by a fraction of a vector: the envelopes judged the
// compression column against column and found none, so part of the background was shown up
// to 15 % off. Each column is now matched against the reference slid the way the speckle went.
truth_case decompressed_sliding(double slide)
{
    truth_case c{route::two_d, -5.5, 43674};
    c.radius_cm = 0.45;
    c.stiffness = 2.2;
    c.filter = 2;
    c.sample_rate = 32;
    c.centre_freq = 5.9;
    c.lateral_shift = slide;
    return c;
}

truth_case spatially_persisted(truth_case c)
{
    c.spatial = true;
    return c;
}

// Nine frames at 5 % a frame: frames 3 to 8 strain 5.9 to 8.3 % against the one before, all
// beyond the reach, however low their wrapped phases read; each is masked, and the warning
// counts them all. Frames 1 and 2 read their own compression.
class nine_frame_sweep : public strain_truth {};

TEST_P(nine_frame_sweep, masks_every_frame_beyond_the_reach_and_counts_them)
{
    const std::vector<measured> frames = measure_all();
    ASSERT_EQ(frames.size(), 8u);
    for (const measured& m : frames) {
        print(m);
        if (m.frame >= 3) {
            EXPECT_EQ(m.shown, 0) << "frame " << m.frame;
        } else {
            EXPECT_TRUE(m.background.right_over_most()) << "frame " << m.frame;
        }
    }
    EXPECT_NE(told().find("Freehand strain: 6 of 9 frames (66.7 % of the sweep), the first of them frame 3"),
              std::string::npos)
        << told();
}

truth_case nine_frames(truth_case c)
{
    c.sweep_frames = 9;
    return c;
}

INSTANTIATE_TEST_SUITE_P(five_percent_a_frame, nine_frame_sweep,
                         testing::Values(nine_frames({route::freehand, 5.0, 207}),
                                         nine_frames(spatially_persisted({route::freehand, 5.0, 208}))));

INSTANTIATE_TEST_SUITE_P(compressions_too_large, strain_beyond_reach,
                         testing::Values(truth_case{route::two_d, 6.0, 201}, truth_case{route::two_d, 10.0, 202},
                                         truth_case{route::two_d, 7.5, 205, 0.5, 16, 4},
                                         truth_case{route::freehand, 5.0, 203},
                                         spatially_persisted({route::freehand, 5.0, 206}),
                                         truth_case{route::motor, 8.0, 204}, decompressed_sliding(1.6),
                                         decompressed_sliding(-1.5), decompressed_sliding(0.5)));

}  // namespace
