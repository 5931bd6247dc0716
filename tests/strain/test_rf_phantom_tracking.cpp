// Displacement tracked between phantom frames against the phantom's known compression, for
// every estimator, from filtered RF and from in-phase and quadrature pairs.
#include "strain/frame_analysis.h"
#include "tests/strain/elastogram_fixture.h"

#include <cmath>

namespace {

struct tracking_case {
    int algorithm;
    bool iq;
    double strain;
};

class phantom_tracking : public elastogram_test, public testing::WithParamInterface<tracking_case> {};

TEST_P(phantom_tracking, axial_displacement_matches_the_compression_where_quality_is_high)
{
    const tracking_case c = GetParam();
    rf_phantom p;
    p.iq = c.iq;
    p.strain = c.strain;
    use_probe_of(p);
    res->strain_algorithm->write(c.algorithm);
    const strain_settings s = read_strain_settings();
    elastogram_call call;
    call.samples = p.samples;
    call.vectors = p.vectors;
    call.rows_out = rows();
    call.samples_per_row = samples_per_row();
    const auto g = derive_elastogram_geometry(call, s, rf_probe);
    ASSERT_TRUE(g);
    const std::vector<phantom_scatterer> scatterers = phantom_scatterers(p);
    const demodulation tables = demodulation_for(*g);
    std::vector<std::int16_t> filtered;
    analysed_frame reference, current;
    ASSERT_TRUE(analyse_rf_frame(phantom_frame(p, scatterers, 0).data(), *g, s, tables, filtered, reference));
    ASSERT_TRUE(analyse_rf_frame(phantom_frame(p, scatterers, 1).data(), *g, s, tables, filtered, current));

    const std::size_t count = static_cast<std::size_t>(g->grid_count());
    std::vector<float> displacement(count), weight(count), location(2 * count), lateral(count), moved(count);
    track_frame_pair(*g, s, current, reference,
                     {displacement.data(), weight.data(), location.data(), lateral.data(), moved.data()});

    const double cm_per_row = res->rf_scale->read();
    const double cm_per_sub_sample = p.cm_per_sample() * g->sub;
    double squared = 0;
    int good = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (weight[i] <= 7)  // quality 0.9
            continue;
        const double y1 = location[2 * i] * cm_per_row;      // depth in the compressed frame
        const double y0 = y1 / (1 - p.strain);
        const double truth = (y0 - y1) / cm_per_sub_sample;  // = 2 ε y0 fs_sub / c
        squared += (displacement[i] - truth) * (displacement[i] - truth);
        ++good;
    }
    ASSERT_GT(good, static_cast<int>(count) / 2) << "windows of quality above 0.9";
    EXPECT_LT(std::sqrt(squared / good), 0.05) << "RMS error in sub-sampled samples over " << good << " windows";
}

INSTANTIATE_TEST_SUITE_P(estimators_and_inputs, phantom_tracking,
                         testing::Values(tracking_case{0, false, 0.01}, tracking_case{1, false, 0.01},
                                         tracking_case{2, false, 0.01}, tracking_case{3, false, 0.01},
                                         tracking_case{4, false, 0.01}, tracking_case{5, false, 0.01},
                                         tracking_case{0, true, 0.01}, tracking_case{1, true, 0.01},
                                         tracking_case{2, true, 0.01}, tracking_case{3, true, 0.01},
                                         tracking_case{4, true, 0.01}, tracking_case{5, true, 0.01},
                                         tracking_case{5, false, 0.005}, tracking_case{5, true, 0.02}));

}  // namespace
