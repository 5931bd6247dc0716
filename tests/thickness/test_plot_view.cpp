// The plot window's view arithmetic without a window: fits, zooms, scroll bars, ticks,
// clipping, info-box placement, time labels and the covariance ellipse.
#include "thickness/plot_view.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// An 800 x 400 window with the density plot's margins (top 30, right 30, bottom 50, left 80).
plot_view density_plot_window()
{
    // The margins leave a plot area of 800 - 80 - 30 = 690 by 400 - 30 - 50 = 320 pixels, columns
    // 80 to 770 and rows 30 to 350. The expected numbers in the tests below follow from these.
    plot_view view;
    view.view_width = 800;
    view.view_height = 400;
    view.top_margin = 30;
    view.right_margin = 30;
    view.bottom_margin = 50;
    view.left_margin = 80;
    return view;
}

TEST(PlotViewFit, PutsTheRectangleInsideTheMargins)
{
    plot_view view = density_plot_window();
    // The scales are 690 / 345 = 2 and 320 / 5 = 64 pixels per unit. left_x and top_y belong to
    // the window's corner, not the plot area's, so the margins are taken off in data units: 0 - 80
    // / 2 = -40 and 5 + 30 / 64 = 5.46875.
    fit_view(view, 0, 345, 0, 5, false);
    EXPECT_DOUBLE_EQ(view.x_scale, 2);
    EXPECT_DOUBLE_EQ(view.y_scale, 64);
    EXPECT_DOUBLE_EQ(view.left_x, -40);
    EXPECT_DOUBLE_EQ(view.top_y, 5.46875);
    EXPECT_EQ(view.column_of(0), 80);
    EXPECT_EQ(view.column_of(345), 770);
    EXPECT_EQ(view.row_of(0), 350);
    EXPECT_EQ(view.row_of(5), 30);
    EXPECT_DOUBLE_EQ(view.wanted_x_high, 345);
}

TEST(PlotViewFit, LockedAspectUsesTheSmallerScale)
{
    plot_view view = density_plot_window();
    // With the aspect locked, 5 units at scale 2 fill only 10 of the 320 rows, so the range is
    // centred: 2.5 lies on row 190, which puts the top edge at 2.5 + 190 / 2 = 97.5.
    fit_view(view, 0, 345, 0, 5, true);
    EXPECT_DOUBLE_EQ(view.x_scale, 2);
    EXPECT_DOUBLE_EQ(view.y_scale, 2);
    EXPECT_DOUBLE_EQ(view.top_y, 97.5);
}

TEST(PlotViewFit, AZeroRangeGivesScaleOne)
{
    plot_view view = density_plot_window();
    // Both ranges are empty, so dividing the pixels by them would give an infinite scale and spoil
    // every later conversion.
    fit_view(view, 3, 3, -2, -2, false);
    EXPECT_DOUBLE_EQ(view.x_scale, 1);
    EXPECT_DOUBLE_EQ(view.y_scale, 1);
    EXPECT_TRUE(std::isfinite(view.left_x));
    EXPECT_TRUE(std::isfinite(view.top_y));
}

TEST(PlotViewZoom, KeepsTheDataUnderThePixelAndUndoes)
{
    plot_view view = density_plot_window();
    fit_view(view, 0, 345, 0, 5, false);
    const plot_view before = view;
    const double x = view.x_of(300), y = view.y_of(120);
    // Zooming in multiplies both scales by 1.5. Column 300 shows x = -40 + 300 / 2 = 110, so
    // left_x must become 110 - 300 / 3 = 10 to hold that point still.
    zoom_view_about(view, 300, 120, true);
    EXPECT_DOUBLE_EQ(view.x_scale, 3);
    EXPECT_DOUBLE_EQ(view.y_scale, 96);
    EXPECT_NEAR(view.x_of(300), x, 1e-12);
    EXPECT_NEAR(view.y_of(120), y, 1e-12);
    // The wanted bounds start at the window's edge, not at the margin.
    EXPECT_DOUBLE_EQ(view.wanted_x_low, view.left_x);
    EXPECT_DOUBLE_EQ(view.wanted_y_high, view.top_y);
    // Zooming out divides by the same 1.5, so the pair cancels up to rounding; hence the small
    // tolerances instead of exact comparisons.
    zoom_view_about(view, 300, 120, false);
    EXPECT_NEAR(view.x_scale, before.x_scale, 1e-12);
    EXPECT_NEAR(view.left_x, before.left_x, 1e-9);
    EXPECT_NEAR(view.top_y, before.top_y, 1e-9);
}

TEST(PlotViewZoom, WithoutAPointCentresOnThePlotArea)
{
    // The middle is that of the area inside the margins, 80 + 690 / 2 and 30 + 320 / 2, and not
    // the window's own middle at 400, 200.
    const auto middle = plot_area_middle(density_plot_window());
    EXPECT_EQ(middle[0], 425);
    EXPECT_EQ(middle[1], 190);
}

TEST(PlotViewZoom, OneDirectionMovesOnlyItsWantedBounds)
{
    plot_view view = density_plot_window();
    fit_view(view, 0, 345, 0, 5, false);
    const double x = view.x_of(200);
    // The wanted y bounds must keep the fitted 0 and 5 here. They change only with the vertical
    // zoom further down.
    zoom_view_horizontally_about(view, 200, true);
    EXPECT_DOUBLE_EQ(view.x_scale, 3);
    EXPECT_NEAR(view.x_of(200), x, 1e-12);
    EXPECT_DOUBLE_EQ(view.wanted_x_low, view.left_x);
    EXPECT_DOUBLE_EQ(view.wanted_y_low, 0);
    EXPECT_DOUBLE_EQ(view.wanted_y_high, 5);
    zoom_view_vertically_about(view, 100, false);
    EXPECT_DOUBLE_EQ(view.y_scale, 64 / 1.5);
    EXPECT_DOUBLE_EQ(view.wanted_y_high, view.top_y);
}

TEST(PlotViewScrollBars, SpanTheDataAndTheView)
{
    plot_view view = density_plot_window();
    fit_view(view, 0, 345, 0, 5, false);
    // The box is given as x low, x high, y low, y high. It reaches past the view on the left and
    // at the top, so both bars have something to scroll.
    const plot_box data{-10, 345, 0, 10};
    const scroll_bar_state h = horizontal_scroll_bar(view, data, 800);
    // Bar units are pixels at the current scale: the data span 355 units * 2 = 710, and the thumb
    // is the plot area's 690, not the window's 800.
    EXPECT_EQ(h.position, 20);  // the plot area starts 10 data units (20 px) right of the data
    EXPECT_EQ(h.thumb, 690);
    EXPECT_EQ(h.range, 710);
    // The vertical position counts down from the highest y, since rows grow downwards: (10 - 5) *
    // 64 = 320.
    const scroll_bar_state v = vertical_scroll_bar(view, data, 400);
    EXPECT_EQ(v.position, 320);  // 5 data units above the view at 64 px
    EXPECT_EQ(v.thumb, 320);
    EXPECT_EQ(v.range, 640);

    // Position 0 brings the start of the data to the edge of the plot area, so x = -10 lands on
    // column 80 and y = 10 on row 30, clear of the margins.
    scroll_view_horizontally_to(view, data, 0);
    EXPECT_DOUBLE_EQ(view.x_of(80), -10);
    scroll_view_vertically_to(view, data, 0);
    EXPECT_DOUBLE_EQ(view.y_of(30), 10);
}

TEST(PlotViewScrollBars, EventsPickTheirPositions)
{
    // The values are position, thumb and range. A page moves by the thumb, 50, a line by 10, and
    // the bottom is range - thumb = 350. Only thumb_track uses the tracked position, 77.
    const scroll_bar_state bar{100, 50, 400};
    const struct {
        scroll_request request;
        int expected;
    } cases[] = {
        {scroll_request::thumb_track, 77}, {scroll_request::page_up, 50},   {scroll_request::page_down, 150},
        {scroll_request::line_up, 90},     {scroll_request::line_down, 110}, {scroll_request::top, 0},
        {scroll_request::bottom, 350},
    };
    for (const auto& c : cases)
        EXPECT_EQ(scroll_target(c.request, bar, 77), c.expected);
    // Targets stay within 0 and range - thumb: 20 - 50 is raised to 0, and 345 + 10 = 355 is cut
    // to 350.
    EXPECT_EQ(scroll_target(scroll_request::page_up, {20, 50, 400}, 0), 0);
    EXPECT_EQ(scroll_target(scroll_request::line_down, {345, 50, 400}, 0), 350);
}

TEST(PlotTicks, StepIsAPowerOfTenAtMost128PixelsApart)
{
    // The step is the largest power of ten that spans at most 128 pixels. At scale 69, 128 / 69 =
    // 1.86 gives 1; at 0.5, 256 gives 100. Scales 128, 1280 and 12.8 sit exactly on the limit,
    // where rounding could pick the neighbouring power.
    const struct {
        double scale, step;
    } cases[] = {{69, 1}, {10, 10}, {0.5, 100}, {128, 1}, {1280, 0.1}, {12.8, 10}};
    for (const auto& c : cases)
        EXPECT_NEAR(tick_step(c.scale), c.step, c.step * 1e-12) << c.scale;
}

TEST(PlotTicks, LabelsKeepSixtyFourPixelsApart)
{
    // The label's own width of 30 is added to the gap of 64, so labelled ticks need 94 pixels
    // between them.
    EXPECT_EQ(label_tick_stride(30, 69, 1), 2);  // ceil(94 / 69)
    EXPECT_EQ(label_tick_stride(30, 128, 1), 1);
    EXPECT_EQ(label_tick_stride(0, 0, 1), 1);  // no usable scale: every tick
}

TEST(PlotTicks, ATinyStepNeverLoopsForEver)
{
    // 1e-20 does not change 1e6 in double precision: counting with an integer still ends.
    const auto ticks = tick_values(1e6, 1e-20, 2e6, 800);
    // Steps from tick_step are more than 12.8 pixels apart, so the window's width bounds the
    // count: 62 + 2 = 64 ticks here.
    EXPECT_EQ(ticks.size(), static_cast<std::size_t>(800 / 12.8) + 2);
    EXPECT_TRUE(tick_values(0, 0, 10, 800).empty());
    EXPECT_TRUE(tick_values(NAN, 1, 10, 800).empty());
    // The values are -2, -1, 0 and 1; the next one, 2, lies past the end at 1.5.
    const auto ordinary = tick_values(-2, 1, 1.5, 800);
    ASSERT_EQ(ordinary.size(), 4u);
    EXPECT_DOUBLE_EQ(ordinary.back(), 1);
}

TEST(PlotAxes, LinesFollowTheirAlignment)
{
    plot_view view = density_plot_window();
    fit_view(view, 0, 345, 0, 5, false);
    // Both functions get the same align code but read it for their own direction: 0 gives the top
    // row 30 and the right column 770. Setting outside moves the row 10 pixels down, and the
    // column 30 pixels left at the right edge or 20 at the left one.
    const struct {
        int align;
        bool outside;
        int row, column;
    } cases[] = {
        {0, false, 30, 770}, {0, true, 40, 740}, {1, false, 350, 80}, {2, false, 350, 80},
        {2, true, 360, 60},  {4, false, 399, 1}, {5, false, 1, 799},  {3, false, 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(horizontal_axis_row(view, c.align, c.outside), c.row) << c.align;
        EXPECT_EQ(vertical_axis_column(view, c.align, c.outside), c.column) << c.align;
    }
}

TEST(PlotAxes, VerticalFormatFollowsTheLargerBound)
{
    EXPECT_STREQ(vertical_label_format(-5, 20000), "%.1e");
    EXPECT_STREQ(vertical_label_format(0, 2000), "%.2f");
    // With two decimals 0.0005 would print as 0.00, so small ranges need the exponent as large
    // ones do.
    EXPECT_STREQ(vertical_label_format(0, 0.0005), "%.1e");
    EXPECT_STREQ(vertical_label_format(-3000, 20), "%.2f");
}

TEST(PlotAxes, TimeLabels)
{
    EXPECT_EQ(time_label(75, false), "01:15.000");
    EXPECT_EQ(time_label(3725, true), "01:02:05");
    EXPECT_EQ(time_label(0, true), "00:00:00");
    // The sign takes the place of the leading zero, so the hours field stays two characters wide.
    EXPECT_EQ(time_label(-3725, true), "-1:02:05");
    EXPECT_EQ(date_label(-5, false), "");  // before 1970: no calendar date
}

// The out values are checked for refused segments too: those must come back with their end points
// unchanged.
struct clip_case {
    const char* name;
    int c0, r0, c1, r1;
    bool drawn;
    int out_c0, out_r0, out_c1, out_r1;
};

TEST(PlotClipping, SegmentsAreClippedToTheBounds)
{
    // A cut end slides along the segment and loses its fraction. The line from (100, 130) to (200,
    // 0) meets row 30 at 100 + 100 * 100 / 130 = 176.9, so column 176 is expected.
    const plot_bounds bounds{80, 30, 770, 350};
    const clip_case cases[] = {
        {"inside", 100, 100, 200, 200, true, 100, 100, 200, 200},
        {"rises above the top", 100, 130, 200, 0, true, 100, 130, 176, 30},
        {"comes down from above", 200, 0, 300, 130, true, 223, 30, 300, 130},
        {"both above", 100, 0, 200, 10, false, 100, 0, 200, 10},
        {"both below", 100, 360, 200, 400, false, 100, 360, 200, 400},
        {"starts right of the area", 800, 100, 700, 100, false, 800, 100, 700, 100},
        {"ends left of the area", 0, 100, 50, 100, false, 0, 100, 50, 100},
        {"crosses the left edge", 40, 100, 120, 200, true, 80, 150, 120, 200},
        {"crosses the right edge", 700, 100, 800, 200, true, 700, 100, 770, 170},
    };
    for (const auto& c : cases) {
        int c0 = c.c0, r0 = c.r0, c1 = c.c1, r1 = c.r1;
        EXPECT_EQ(clip_plot_segment(c0, r0, c1, r1, bounds), c.drawn) << c.name;
        EXPECT_EQ(c0, c.out_c0) << c.name;
        EXPECT_EQ(r0, c.out_r0) << c.name;
        EXPECT_EQ(c1, c.out_c1) << c.name;
        EXPECT_EQ(r1, c.out_r1) << c.name;
    }
}

TEST(PlotClipping, AZeroHeightAreaDividesByNothing)
{
    // Top and bottom are the same row. The start moves down to row 50, at column 10 + 10 * 50 / 50
    // = 20, where it meets the end; the remaining single point still counts as drawn.
    const plot_bounds flat{0, 50, 100, 50};
    int c0 = 10, r0 = 0, c1 = 20, r1 = 50;
    EXPECT_TRUE(clip_plot_segment(c0, r0, c1, r1, flat));
    EXPECT_EQ(r0, 50);
    EXPECT_EQ(c0, 20);
}

TEST(PlotInfoBox, KeepsItsRelativePlaceOnResize)
{
    // The remembered window size starts at 1 x 1. Scaling from that to 800 would throw the box to
    // x = 480000, so the first call must leave x and y alone.
    info_box_place legend{600, 100, 1, 1};
    EXPECT_TRUE(follow_window_size(legend, 800, 400));  // the first plot only records the size
    EXPECT_EQ(legend.x, 600);
    EXPECT_EQ(legend.y, 100);
    EXPECT_TRUE(follow_window_size(legend, 400, 200));
    EXPECT_EQ(legend.x, 300);
    EXPECT_EQ(legend.y, 50);
    EXPECT_TRUE(follow_window_size(legend, 800, 400));
    EXPECT_EQ(legend.x, 600);
    EXPECT_EQ(legend.y, 100);
    // The result tells whether the window size changed, so a repeated size gives false.
    EXPECT_FALSE(follow_window_size(legend, 800, 400));
    EXPECT_TRUE(follow_window_size(legend, 0, 0));  // a window of no size counts as 1 x 1
    EXPECT_EQ(legend.window_width, 1);
}

TEST(PlotEllipse, AxesFollowTheEigenvectors)
{
    // The arguments are the two variances, the covariance, the quantile and the point count. The
    // half axes are 2 * sqrt(4) = 4 and 2 * sqrt(1) = 2, and the fifth point repeats the first to
    // close the outline.
    const ellipse_outline e = covariance_ellipse(4, 1, 0, 2, 5);
    ASSERT_TRUE(e.error.empty());
    const double expected[][2] = {{4, 0}, {0, 2}, {-4, 0}, {0, -2}, {4, 0}};
    ASSERT_EQ(e.xs.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        EXPECT_NEAR(e.xs[i], expected[i][0], 1e-8) << i;
        EXPECT_NEAR(e.ys[i], expected[i][1], 1e-8) << i;
    }
}

TEST(PlotEllipse, RefusalsAndDegenerateCases)
{
    // The first three refusals return no points. The fourth, with determinant 1 - 2 * 2 = -3,
    // reports its error but still returns all 8 points, so callers must look at the error and not
    // at the size.
    const struct {
        double a, d, b, q;
        int n;
        const char* error;
        std::size_t points;
    } cases[] = {
        {1, 1, 0, -1, 8, "[mpCovarianceEllipse] Error: quantiles must be non-negative", 0},
        {-1, 1, 0, 1, 8, "[mpCovarianceEllipse] Error: cov(0,0) must be non-negative", 0},
        {1, -1, 0, 1, 8, "[mpCovarianceEllipse] Error: cov(1,1) must be non-negative", 0},
        {1, 1, 2, 1, 8, "[mpCovarianceEllipse] Error: cov is not positive definite", 8},
        {1, 1, 0, 1, 1, "", 0},  // one point closes no outline
    };
    for (const auto& c : cases) {
        const ellipse_outline e = covariance_ellipse(c.a, c.d, c.b, c.q, c.n);
        EXPECT_EQ(e.error, c.error);
        EXPECT_EQ(e.xs.size(), c.points);
    }
}

TEST(PlotEllipse, AnIsotropicCovarianceIsACircle)
{
    // With equal eigenvalues every direction is an eigenvector, so only the radius 3 * sqrt(1) is
    // checked, not where the outline starts.
    const ellipse_outline e = covariance_ellipse(1, 1, 0, 3, 9);
    ASSERT_EQ(e.xs.size(), 9u);
    for (std::size_t i = 0; i < e.xs.size(); ++i)
        EXPECT_NEAR(std::hypot(e.xs[i], e.ys[i]), 3, 1e-9) << i;
}

}  // namespace
