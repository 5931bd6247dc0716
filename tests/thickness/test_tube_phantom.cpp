// Known truth: a tube of cortex round a marrow cavity, 1 to 4 mm thick round its circumference,
// imaged with 0.5 mm pixels, 1 mm slices, a Gaussian blur of FWHM 1.0 mm in-plane and 20 HU of
// noise, measured along its normals with the cortical density given.
#include "tests/thickness/ct_volume_fixture.h"
#include "tests/thickness/tube_phantom.h"
#include "thickness/thickness.h"

#include <cmath>
#include <map>
#include <random>

namespace {

using tube::centre;
using tube::cortex_at;
using tube::outer_radius;
using tube::pi;
using tube::pixel;

class tube_phantom_test : public ct_volume_test {
protected:
    void SetUp() override
    {
        ct_volume_test::SetUp();
        std::mt19937 random(41);
        load_volume(tube::size, tube::size, 5, pixel, 0.1, tube::hounsfield(random));
    }

    struct result {
        double truth, thickness, surface_offset, fwhm;
    };

    // Measurements at 144 angles round the tube; those that failed are left out (and counted).
    std::vector<result> measure_round(bool threshold)
    {
        set(res->thickness_threshold, threshold);
        std::vector<result> results;
        thickness t;
        for (int k = 0; k < 144; ++k) {
            const double angle = -pi + (k + 0.5) * 2 * pi / 144;
            const double nx = std::cos(angle), ny = std::sin(angle);
            const std::array<double, 3> at = {(centre + outer_radius * nx) / pixel, (centre + outer_radius * ny) / pixel, 0};
            t.measure(2, at, {nx, ny, 0}, true, false, false, 1600);
            if (!t.fit_ok) {
                ++failures;
                continue;
            }
            results.push_back({cortex_at(angle), t.positions.second_edge - t.positions.first_edge,
                               t.positions.first_edge - t.outer_fraction * t.line_length, 2.3548 * t.blur_sigma});
        }
        return results;
    }

    int failures = 0;
};

TEST_F(tube_phantom_test, thickness_surface_and_blur_are_found_within_their_limits)
{
    const std::vector<result> fitted = measure_round(false);
    EXPECT_LE(failures, 2);
    tube::error_bands bands;  // error in mm per 0.5 mm band of the truth
    double offset = 0, blur = 0;
    for (const result& r : fitted) {
        tube::add_to_band(bands, r.truth * 10, (r.thickness - r.truth) * 10);
        offset += r.surface_offset * 10;
        blur += r.fwhm * 10;
    }
    tube::expect_bands_within(bands, 0.1, 0.2);
    EXPECT_NEAR(offset / double(fitted.size()), 0, 0.1) << "surface offset, mm";
    EXPECT_NEAR(blur / double(fitted.size()), 1.0, 0.15) << "fitted FWHM, mm";
}

TEST_F(tube_phantom_test, the_half_maximum_error_at_1_mm_is_over_twice_the_fit_error)
{
    const auto error_near_1mm = [](const std::vector<result>& results) {
        double sum = 0;
        int count = 0;
        for (const result& r : results)
            if (r.truth < 0.125)
                sum += std::fabs(r.thickness - r.truth) * 10, ++count;
        return count ? sum / count : 1e10;
    };
    const double fit = error_near_1mm(measure_round(false));
    const double half_maximum = error_near_1mm(measure_round(true));
    EXPECT_GT(half_maximum, 2 * fit) << "fit " << fit << " mm, half maximum " << half_maximum << " mm";
}

} // namespace
