// Displacement tracked between phantom frames against the phantom's known compression, for
// every estimator, from filtered RF and from in-phase and quadrature pairs.
#include "strain/frame_analysis.h"
#include "tests/strain/elastogram_fixture.h"

#include <cmath>
#include <optional>

namespace {

// Tracks simulated RF frame 1 against frame 0 and compares the displacement found with what the
// phantom's compression or sideways shift dictates. Each case picks an estimator, the input kind
// and a strain; the tests write the estimator to the shared settings first, because
// track_first_pair reads them when it starts. That helper derives the window grid, analyses both
// frames and returns the values for each window, of which the tests judge only those with a high
// weight.
struct tracking_case {
    int algorithm;
    bool iq;
    double strain;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// tracking_case; without it a failing case would be printed as raw bytes.
void PrintTo(const tracking_case& c, std::ostream* os)
{
    *os << "estimator " << c.algorithm << ", strain " << c.strain << (c.iq ? " from I/Q pairs" : " from RF");
}

class phantom_tracking : public elastogram_test, public testing::WithParamInterface<tracking_case> {
protected:
    // Frames 0 and 1 of the phantom tracked over the window grid at the current settings.
    struct tracked {
        std::optional<elastogram_geometry> geometry;
        std::vector<float> displacement, weight, location, lateral, moved;
    };
    tracked track_first_pair(const rf_phantom& p)
    {
        use_probe_of(p);
        const strain_settings s = read_strain_settings();
        elastogram_call call;
        call.samples = p.samples;
        call.vectors = p.vectors;
        call.rows_out = rows();
        call.samples_per_row = samples_per_row();
        tracked t;
        t.geometry = derive_elastogram_geometry(call, s, rf_probe);
        // EXPECT rather than ASSERT, since a fatal assertion needs a function returning void; the
        // early return leaves the geometry empty for the caller's own ASSERT to stop on.
        EXPECT_TRUE(t.geometry);
        if (!t.geometry)
            return t;
        const elastogram_geometry& g = *t.geometry;
        const std::vector<phantom_scatterer> scatterers = phantom_scatterers(p);
        const demodulation tables = demodulation_for(g);
        std::vector<std::int16_t> filtered;
        analysed_frame reference, current;
        EXPECT_TRUE(analyse_rf_frame(phantom_frame(p, scatterers, 0).data(), g, s, tables, filtered, reference));
        EXPECT_TRUE(analyse_rf_frame(phantom_frame(p, scatterers, 1).data(), g, s, tables, filtered, current));
        const std::size_t count = static_cast<std::size_t>(g.grid_count());
        for (std::vector<float>* image : {&t.displacement, &t.weight, &t.lateral, &t.moved})
            image->assign(count, 0.0f);
        // Two floats a window, the first being the depth in rows. All five images are sized before
        // their pointers are handed over, as a later resize could leave those dangling.
        t.location.assign(2 * count, 0.0f);
        track_frame_pair(g, s, current, reference,
                         {t.displacement.data(), t.weight.data(), t.location.data(), t.lateral.data(), t.moved.data()});
        return t;
    }
};

TEST_P(phantom_tracking, axial_displacement_matches_the_compression_where_quality_is_high)
{
    const tracking_case c = GetParam();
    rf_phantom p;
    p.iq = c.iq;
    p.strain = c.strain;
    res->strain_algorithm->write(c.algorithm);
    const tracked t = track_first_pair(p);
    ASSERT_TRUE(t.geometry);
    const std::size_t count = t.displacement.size();
    const double cm_per_row = res->rf_scale->read();
    const double cm_per_sub_sample = p.cm_per_sample() * t.geometry->sub;
    double squared = 0;
    int good = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (t.weight[i] <= 7)  // quality 0.9
            continue;
        const double y1 = t.location[2 * i] * cm_per_row;      // depth in the compressed frame
        // A point now at 1.98 cm under strain 0.01 began at 1.98 / 0.99 = 2 cm, so the expected
        // displacement is +0.02 cm, which the next line turns into sub-sampled samples.
        const double y0 = y1 / (1 - p.strain);
        const double truth = (y0 - y1) / cm_per_sub_sample;  // = 2 ε y0 fs_sub / c
        squared += (t.displacement[i] - truth) * (t.displacement[i] - truth);
        ++good;
    }
    ASSERT_GT(good, static_cast<int>(count) / 2) << "windows of quality above 0.9";
    EXPECT_LT(std::sqrt(squared / good), 0.05) << "RMS error in sub-sampled samples over " << good << " windows";
}

TEST_P(phantom_tracking, a_half_vector_lateral_shift_comes_back)
{
    rf_phantom p;
    p.iq = GetParam().iq;
    p.lateral_shift = 0.5;
    res->strain_algorithm->write(GetParam().algorithm);
    const tracked t = track_first_pair(p);
    ASSERT_TRUE(t.geometry);
    const int rows = t.geometry->n_rows, cols = t.geometry->n_cols;
    double sum = 0;
    int good = 0;
    // Three columns at each side stay out of the mean, yet the count is held against a third of
    // the whole grid: with 20 columns of 10 rows, 140 windows can count and at least 67 must.
    for (int c = 3; c < cols - 3; ++c)
        for (int r = 0; r < rows; ++r) {
            const std::size_t i = static_cast<std::size_t>(r + rows * c);
            if (t.weight[i] > 7) {
                sum += t.lateral[i];
                ++good;
            }
        }
    ASSERT_GT(good, rows * cols / 3);
    // The reference vector of current vector j is j - 0.5: the scatterers moved right.
    EXPECT_NEAR(sum / good, -0.5, 0.1);
}

// Six estimators with both inputs at 1 % strain, then estimator 5 at a lower and a higher one;
// each case runs both tests.
INSTANTIATE_TEST_SUITE_P(estimators_and_inputs, phantom_tracking,
                         testing::Values(tracking_case{0, false, 0.01}, tracking_case{1, false, 0.01},
                                         tracking_case{2, false, 0.01}, tracking_case{3, false, 0.01},
                                         tracking_case{4, false, 0.01}, tracking_case{5, false, 0.01},
                                         tracking_case{0, true, 0.01}, tracking_case{1, true, 0.01},
                                         tracking_case{2, true, 0.01}, tracking_case{3, true, 0.01},
                                         tracking_case{4, true, 0.01}, tracking_case{5, true, 0.01},
                                         tracking_case{5, false, 0.005}, tracking_case{5, true, 0.02}));

}  // namespace
