// Every routine on runs, images and grids of 1, 2 and 3 samples and on single lines: no
// reads or writes outside the arrays (checked by the sanitizer builds), finite results.
#include "strain/band_smoother.h"
#include "strain/difference_gradient.h"
#include "strain/least_squares_gradient.h"
#include "strain/line_smoother.h"
#include "strain/smoothing_filters_1d.h"
#include "strain/strain_normalisation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Calls the filters, gradients, normalisation and smoothers on shapes so small that windows and
// differences reach past the ends, and checks only that the results are finite, not that they are
// accurate. The routines work in place, and several calls in a row share a buffer, so a later call
// often starts from an earlier one's output. A shape's three extents are passed in different
// orders by different routines, so the order at each call matters.
struct tiny_shape {
    int a, b, c;  // samples, lines, frames (or cols, rows, slices)
    int count() const { return a * b * c; }
};

// Besides the tiny shapes, a line of 40 runs along each axis in turn with the other two at 1, so a
// long axis meets axes that have no neighbours.
const tiny_shape shapes[] = {{1, 1, 1}, {2, 1, 1}, {3, 1, 1}, {1, 2, 1}, {1, 3, 1}, {2, 3, 1},
                             {3, 3, 3}, {1, 1, 3}, {40, 1, 1}, {1, 40, 1}, {1, 1, 40}};

// A steady slope of 0.5 a sample, so gradients have something to find: ramp(3, 1) is 1, 1.5, 2.
std::vector<float> ramp(int n, float start)
{
    std::vector<float> v(n);
    for (int i = 0; i < n; ++i)
        v[i] = start + 0.5f * i;
    return v;
}

// The assertion leaves only this helper at the first bad value; the calling test carries on with
// its next check.
void expect_finite(const std::vector<float>& v)
{
    for (float x : v)
        ASSERT_TRUE(std::isfinite(x));
}

}  // namespace

TEST(TinySizes, FiltersOnShortRuns)
{
    for (int count : {1, 2, 3}) {
        // Half-widths run from 0, where the Gaussian's width is 0 too, to 5, where the window is
        // wider than any of these runs.
        for (int half : {0, 1, 2, 5}) {
            SCOPED_TRACE(testing::Message() << count << " samples, half-width " << half);
            for (bool wrap : {false, true}) {
                // The weights are passed as writable, so they are checked along with the values.
                // The calls with nullptr then take the unweighted path.
                std::vector<float> v = ramp(count, 1), w(count, 1.0f);
                mean_filter_1d(v.data(), count, 1, half, 0, w.data(), wrap);
                gaussian_filter_1d(v.data(), count, 1, half * 0.7f, 0, w.data(), wrap);
                mean_filter_1d(v.data(), count, 1, half, 0, nullptr, wrap);
                gaussian_filter_1d(v.data(), count, 1, half * 0.7f, 0, nullptr, wrap);
                expect_finite(v);
                expect_finite(w);
            }
            // The median takes no wrap argument, so it stands outside that loop, on fresh data.
            std::vector<float> v = ramp(count, 1), w(count, 1.0f);
            median_filter_1d(v.data(), count, 1, half, 0, w.data());
            median_filter_1d(v.data(), count, 1, half, 0, nullptr);
            expect_finite(v);
        }
    }
}

TEST(TinySizes, GradientsAndNormalisation)
{
    for (const tiny_shape& s : shapes) {
        SCOPED_TRACE(testing::Message() << s.a << " x " << s.b << " x " << s.c);
        std::vector<float> v = ramp(s.count(), 1), w(s.count(), 1.0f);
        // The 2-D form gets lines and frames folded into one axis: 3 x 3 x 3 becomes 3 samples by
        // 9 lines.
        ls_gradient_2d(v.data(), s.a, s.b * s.c, 2, 1, true, true, 0, w.data());
        ls_gradient_2d(v.data(), s.a, s.b * s.c, 2, 1, false, false, 0, nullptr);
        for (int axis = 0; axis < 3; ++axis)
            ls_gradient_3d(v.data(), s.a, s.b, s.c, 1, 2, 3, axis, 0, axis == 1, w.data());
        expect_finite(v);
        expect_finite(w);

        std::vector<float> d = ramp(s.count(), 1), dw(s.count(), 2.0f);
        difference_gradient_3d(d.data(), s.a, s.b, s.c, dw.data());
        expect_finite(d);
        expect_finite(dw);

        // Strain, shear and quality are made anew for each model, so one model's output never
        // feeds the next. The 3-D call takes the extents in reverse, frames first and samples
        // last.
        for (int model = 0; model <= 10; ++model) {
            std::vector<float> strain = ramp(s.count(), 0.01f), shear(s.count(), 0.1f), quality(s.count(), 1.0f);
            normalise_strain_3d(strain.data(), shear.data(), s.c, s.b, s.a, 1, nullptr, quality.data(), model);
            normalise_strain_2d(strain.data(), shear.data(), s.b * s.c, s.a, 1, nullptr, quality.data(), model);
            expect_finite(strain);
            expect_finite(quality);
            expect_finite(shear);
        }
    }
}

TEST(TinySizes, Smoothers)
{
    for (const tiny_shape& s : shapes) {
        SCOPED_TRACE(testing::Message() << s.a << " x " << s.b << " x " << s.c);
        // With every weight zero, no sample holds the solution to its own value, the hardest case
        // for a solver to keep finite.
        const std::vector<float> w(s.count(), 0.0f);
        std::vector<float> v = ramp(s.count(), 1);
        line_smoother_3d(s.b, s.a, s.c, 1, 1, 1, w.data(), 0.1f).solve(v.data());
        band_smoother_3d(s.b, s.a, s.c, 1, 1, 1, 0.5f, 0.5f, 0.5f, w.data(), 0.1f).solve(v.data());
        expect_finite(v);
    }
}
