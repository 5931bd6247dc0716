// Line detection without a window: the edge kernels, the column filter and its edge search,
// the least-squares line and the consensus search over rendered stripes.
#include "calibration/derivative_kernel.h"
#include "calibration/line_detection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <vector>

namespace {

// The length is twice the half length plus one, 2 * 18 + 1 = 37, so tap 18 is the centre. There
// the two density values are G(0.5) and G(-0.5), which are equal and cancel to exactly zero.
TEST(derivative_kernel, sigma_five_gives_37_antisymmetric_taps)
{
    derivative_kernel kernel;
    make_gaussian_derivative_kernel(5.0, kernel);
    ASSERT_EQ(kernel.length, 37);
    EXPECT_EQ(kernel.half_length, 18);
    ASSERT_EQ(kernel.taps.size(), 37u);
    EXPECT_EQ(kernel.taps[18], 0.0f);
    // The density rises towards its centre, so the differences before tap 18 are positive and
    // their partners, counted from the other end, are the same values negated.
    for (int t = 0; t < 18; ++t) {
        EXPECT_GT(kernel.taps[t], 0.0f) << t;
        EXPECT_FLOAT_EQ(kernel.taps[t], -kernel.taps[36 - t]) << t;
    }
    // Tap 17 is G(-0.5) - G(-1.5) of the normal density of sigma 5.
    const auto g = [](double u) { return std::exp(-u * u / 50.0) / (std::sqrt(2.0 * std::numbers::pi) * 5.0); };
    EXPECT_FLOAT_EQ(kernel.taps[17], static_cast<float>(g(-0.5) - g(-1.5)));

    derivative_kernel mirrored;
    make_mirrored_gaussian_derivative_kernel(5.0, mirrored);
    ASSERT_EQ(mirrored.length, 37);
    // Mirroring reverses the order of the taps. As the kernel is antisymmetric, this equals
    // changing its sign, so the mirrored kernel answers the opposite direction of brightness
    // change.
    for (int t = 0; t < 37; ++t)
        EXPECT_EQ(mirrored.taps[t], kernel.taps[36 - t]) << t;
}

TEST(derivative_kernel, settings_outside_the_sliders_range_are_clamped)
{
    struct sigma_case {
        double sigma;
        int length;
    };
    // Zero and -3 give the 7 taps of sigma 1, while 1e9 and infinity give the 75 taps of sigma 10.
    // NaN compares false with both limits, so a plain clamp would let it through; it ends up with
    // the 37 taps of sigma 5.
    const sigma_case cases[] = {
        {1.0, 7}, {2.5, 19}, {10.0, 75}, {0.0, 7}, {-3.0, 7}, {1e9, 75},
        {std::numeric_limits<double>::infinity(), 75}, {std::numeric_limits<double>::quiet_NaN(), 37},
    };
    for (const sigma_case& c : cases) {
        derivative_kernel kernel;
        make_gaussian_derivative_kernel(c.sigma, kernel);
        EXPECT_EQ(kernel.length, c.length) << c.sigma;
        EXPECT_EQ(static_cast<int>(kernel.taps.size()), c.length) << c.sigma;
    }
}

// A column of `height` rows: dark above row `band_top`, bright from it for `thickness` rows.
std::vector<std::uint8_t> column_with_band(int height, int band_top, int thickness, std::uint8_t bright = 200)
{
    std::vector<std::uint8_t> column(static_cast<std::size_t>(height), 20);
    // The band is clipped to the column: with 120 rows, a top of 110 and a thickness of 30, only
    // rows 110 to 119 become bright.
    for (int r = band_top; r < band_top + thickness && r < height; ++r)
        if (r >= 0)
            column[static_cast<std::size_t>(r)] = bright;
    return column;
}

// Runs the filter and the search over one full column and returns the whole row found. The
// upside_down setting has to choose the kernel here as well as reach the search, since the two
// must agree on the edge's direction.
int edge_of(const std::vector<std::uint8_t>& column, const edge_search_settings& settings, double sigma = 5.0)
{
    derivative_kernel kernel;
    if (settings.upside_down)
        make_mirrored_gaussian_derivative_kernel(sigma, kernel);
    else
        make_gaussian_derivative_kernel(sigma, kernel);
    const int height = static_cast<int>(column.size());
    std::vector<float> response;
    // The span's upper end comes first, so {height - 1, 0} admits every row.
    convolve_column(kernel, response, 0, column_span{height - 1, 0}, column.data(), 1, height);
    return find_column_edge(response, settings);
}

TEST(column_edge, the_top_edge_of_a_bright_band_is_found_at_its_step)
{
    // 120 rows, sigma 5 (half length 18): responses exist for rows 18 to 101, and a candidate
    // needs valid neighbours on both sides, so edges lie in rows 19 to 100. The response peaks
    // equally on both rows of the step; either may win by rounding.
    for (int top : {20, 30, 50, 100}) {
        const int edge = edge_of(column_with_band(120, top, 30), {});
        EXPECT_TRUE(edge == top - 1 || edge == top) << "band from row " << top << " gave " << edge;
    }
    // These steps lie outside the rows that can hold a candidate: a top of 18 would need row 17 or
    // 18, and a top of 103 row 102 or 103. Only those rows are ruled out; the search may still
    // return another row or none.
    for (int top : {5, 18, 103, 110}) {
        const int edge = edge_of(column_with_band(120, top, 30), {});
        EXPECT_TRUE(edge != top - 1 && edge != top) << "band from row " << top << " is too near the border";
    }
}

// A column whose band starts between rows: each pixel as bright as its part below the step.
std::vector<std::uint8_t> column_with_step_at(int height, double step, int thickness)
{
    std::vector<std::uint8_t> column(static_cast<std::size_t>(height));
    for (int r = 0; r < height; ++r) {
        // A pixel covers half a row on either side of its centre. With a step at 60.25, row 60
        // gets 60 - 60.25 + 0.5 = 0.25 and the value 20 + 50 = 70, while row 61 is fully covered
        // at 220. The second clamp takes the far edge off in the same way.
        const double below = std::clamp(r - step + 0.5, 0.0, 1.0) - std::clamp(r - step - thickness + 0.5, 0.0, 1.0);
        column[static_cast<std::size_t>(r)] = static_cast<std::uint8_t>(std::lround(20.0 + 200.0 * below));
    }
    return column;
}

TEST(column_edge, the_edge_between_rows_is_found_to_a_twentieth_of_a_row_also_near_the_far_edge_of_a_thin_band)
{
    derivative_kernel kernel;
    make_gaussian_derivative_kernel(5.0, kernel);
    // Thick bands, and bands thin enough for their far edge to pull at the filter's answer.
    for (int thickness : {60, 12, 8})
        for (double step = 60.0; step < 61.0; step += 0.125) {
            const double tolerance = thickness < 10 ? 0.1 : 0.05;  // a band of 1.6 sigma leaves a little
            const std::vector<std::uint8_t> column = column_with_step_at(160, step, thickness);
            std::vector<float> response;
            convolve_column(kernel, response, 0, column_span{159, 0}, column.data(), 1, 160);
            const int row = find_column_edge(response, {});
            EXPECT_NEAR(refine_edge_row(response, row, 5.0), step, tolerance) << "whole row " << row << ", band of "
                                                                          << thickness << " rows";
        }
    // A flat top or a row at the border keeps the whole row.
    EXPECT_EQ(refine_edge_row({1.0f, 4.0f, 4.0f, 4.0f}, 2, 5.0), 2.0);
    // Row 0 has no row before it, so no peak can be placed between neighbours and the row comes
    // back unchanged.
    EXPECT_EQ(refine_edge_row({1.0f, 4.0f, 2.0f}, 0, 5.0), 0.0);
}

TEST(column_edge, the_first_edge_above_the_threshold_wins_over_a_stronger_later_one)
{
    // The first band rises by 100 grey levels at row 40, the second by 230 at row 120, so a search
    // for the strongest response alone would pick the later one.
    std::vector<std::uint8_t> column = column_with_band(200, 40, 30, 120);
    const std::vector<std::uint8_t> strong = column_with_band(200, 120, 30, 250);
    for (int r = 120; r < 150; ++r)
        column[r] = strong[r];
    // A centre of 39.5 with a tolerance of 0.5 accepts rows 39 and 40, the two rows of the step
    // that respond equally.
    EXPECT_NEAR(edge_of(column, {false, 5.0}), 39.5, 0.5);
    EXPECT_NEAR(edge_of(column, {false, 1e6}), 119.5, 0.5) << "below the threshold the strongest maximum is kept";
}

TEST(column_edge, upside_down_the_flipped_column_gives_the_mirrored_row)
{
    std::vector<std::uint8_t> column = column_with_band(160, 60, 25);
    const int normal = edge_of(column, {});
    std::vector<std::uint8_t> flipped(column.rbegin(), column.rend());
    // In 160 rows, row r moves to 159 - r. One row of slack is needed because rounding may settle
    // the tie between the step's two rows differently in each direction.
    EXPECT_NEAR(edge_of(flipped, {true, 5.0}), 159 - normal, 1);
}

TEST(column_edge, rows_outside_the_span_never_give_an_edge)
{
    const std::vector<std::uint8_t> column = column_with_band(120, 50, 30);
    derivative_kernel kernel;
    make_gaussian_derivative_kernel(5.0, kernel);
    std::vector<float> response;
    // Review rows 0..40 hold image rows 79..120: the band's edge at row 49 lies outside.
    convolve_column(kernel, response, 0, column_span{40, 0}, column.data(), 1, 120);
    // Image row 49 is review row 119 - 49 = 70, above the span's end at 40, so it holds the marker
    // value instead of a filter response.
    EXPECT_EQ(response[49], outside_band_response);
    const int edge = find_column_edge(response, {});
    EXPECT_TRUE(edge != 49 && edge != 50) << edge;
    // This is the span the region stores for a column its polygon does not reach. With no row
    // admitted, the search returns -1, which callers must check before using the result as a row.
    convolve_column(kernel, response, 0, column_span{-1, -1}, column.data(), 1, 120);
    EXPECT_EQ(find_column_edge(response, {}), -1) << "a column outside the region";
}

TEST(least_squares_line, fits_exact_points_and_refuses_a_vertical_set)
{
    double intercept = 0, slope = 0;
    ASSERT_TRUE(fit_line_least_squares({{0, 10.25}, {10, 15.25}, {20, 20.25}}, intercept, slope));
    EXPECT_DOUBLE_EQ(slope, 0.5);
    EXPECT_DOUBLE_EQ(intercept, 10.25) << "rows between whole rows are kept";
    EXPECT_FALSE(fit_line_least_squares({}, intercept, slope));
    EXPECT_FALSE(fit_line_least_squares({{7, 1}}, intercept, slope));
    // Two points in one column leave the slope undefined: the denominator n * sum(x * x) -
    // sum(x)^2 is 2 * 98 - 14 * 14 = 0. An empty set and a single point fail the same way.
    EXPECT_FALSE(fit_line_least_squares({{7, 1}, {7, 50}}, intercept, slope));
}

TEST(least_squares_line, sums_of_a_wide_image_with_many_stripes_do_not_overflow)
{
    // 100 stripes over 1024 columns: the square of the summed columns passes 2^31.
    std::vector<stripe_point> points;
    // The columns 3, 13 up to 993 add up to 49800, whose square, 2480040000, is more than a signed
    // 32-bit integer can hold.
    for (int k = 0; k < 100; ++k)
        points.push_back({k * 10 + 3, (k * 10 + 3) / 2.0 + 100});
    double intercept = 0, slope = 0;
    ASSERT_TRUE(fit_line_least_squares(points, intercept, slope));
    EXPECT_NEAR(slope, 0.5, 1e-12);
    EXPECT_NEAR(intercept, 100.0, 1e-9);
}

// A region of the whole image with its stripes laid out.
calibration_roi whole_image(int width, int height, int stripes)
{
    calibration_roi roi;
    roi.resize(width, height);
    roi.update_stripes(stripes);
    return roi;
}

std::vector<stripe_point> stripes_on_line(const calibration_roi& roi, double slope, double intercept)
{
    std::vector<stripe_point> points;
    for (int k = 0; k < roi.stripe_count(); ++k) {
        // Every point sits on a real stripe column, 0, 39, 78 and so on up to 741 for 768 columns
        // and 20 stripes.
        const int x = roi.first_column() + k * roi.stripe_spacing();
        points.push_back({x, slope * x + intercept});
    }
    return points;
}

TEST(line_consensus, outliers_stay_out_and_the_line_spans_the_region)
{
    const calibration_roi roi = whole_image(768, 576, 20);
    std::vector<stripe_point> points = stripes_on_line(roi, 0.1, 300.0);
    // Stripe 3 should lie at row 311.7 and stripe 17 at 366.3, so both are far off the line, while
    // stripe 11 has no edge at all. That leaves 17 in agreement out of 19 with an edge.
    points[3].y = 50;
    points[11].y = no_edge;
    points[17].y = 500;
    const line_consensus result = find_line_consensus(points, roi, {3.0, 0.6});
    ASSERT_TRUE(result.fitted);
    EXPECT_TRUE(result.accepted);
    EXPECT_EQ(result.best_count, 17);
    EXPECT_EQ(result.support, 19) << "every stripe with an edge lies inside the whole-image region";
    EXPECT_NEAR(result.slope, 0.1, 1e-3);
    EXPECT_EQ(result.line[0], 0.0f);
    EXPECT_EQ(result.line[1], 768.0f) << "one past the last column, whatever the inliers";
    EXPECT_NEAR(result.line[2], 575 - 300, 1e-4) << "the ends are not cut to whole rows";
    // The line's rows count from the bottom of the image, while the points count from the top. At
    // column 768 the row is 300 + 0.1 * 768 = 376.8, which becomes 575 - 376.8 = 198.2.
    EXPECT_NEAR(result.line[3], 575 - (300 + 76.8), 1e-4);
}

TEST(line_consensus, too_few_edges_give_no_line_and_a_small_consensus_is_rejected)
{
    const calibration_roi roi = whole_image(768, 576, 20);
    std::vector<stripe_point> none = stripes_on_line(roi, 0.0, 0.0);
    for (stripe_point& p : none)
        p.y = no_edge;
    line_consensus result = find_line_consensus(none, roi, {3.0, 0.6});
    EXPECT_FALSE(result.fitted);
    EXPECT_FALSE(result.accepted);
    // Without a fit the line's end stays at zero, so the fitted flag has to be read before the
    // line is used.
    EXPECT_EQ(result.line[1], 0.0f);

    std::vector<stripe_point> one = none;
    one[4].y = 100;
    EXPECT_FALSE(find_line_consensus(one, roi, {3.0, 0.6}).fitted);

    std::vector<stripe_point> two = none;
    two[2].y = 100;
    two[9].y = 170;
    result = find_line_consensus(two, roi, {3.0, 0.6});
    EXPECT_TRUE(result.fitted);
    // The share is taken of the stripes that have an edge, not of all stripes: 2 of 2 passes 0.6,
    // whereas 2 of 20 would not.
    EXPECT_TRUE(result.accepted);
    EXPECT_EQ(result.best_count, 2);
    EXPECT_EQ(result.support, 2);

    // Half the edges on one line, half scattered: 10 of 20 agree, below 0.6.
    std::vector<stripe_point> broken = stripes_on_line(roi, 0.0, 200.0);
    // The odd stripes get rows 45, 95 up to 495, which climb evenly and so form a slanted line of
    // ten points themselves. Stripe 7 comes closest to the level line, at 195, yet five rows off
    // it is not counted there, so neither group exceeds ten.
    for (int k = 1; k < 20; k += 2)
        broken[k].y = 20 + k * 25;
    result = find_line_consensus(broken, roi, {3.0, 0.6});
    // Fitted and accepted are separate answers: a line exists here, but 10 of 20 is only 0.5, so a
    // caller that needs a reliable line must test accepted.
    EXPECT_TRUE(result.fitted);
    EXPECT_FALSE(result.accepted);
    EXPECT_EQ(result.best_count, 10);
    EXPECT_EQ(result.support, 20);
}

} // namespace
