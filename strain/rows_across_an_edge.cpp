#include "strain/rows_across_an_edge.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// A window and a row further apart than this many standard errors of their difference lie in
// different tissues.
constexpr double errors_across_an_edge = 3;

}  // namespace

rows_across_an_edge::rows_across_an_edge(const window_layout& g, const float* strain, const float* precision,
                                         const float* weight, double noise_scale)
    : g_(g), strain_(strain), precision_(precision), measured_(static_cast<std::size_t>(g.count()))
{
    for (std::int64_t i = 0; i < g.count(); ++i)
        measured_[static_cast<std::size_t>(i)] = weight[i] > 0 && precision[i] > 0;
    measure_scale(noise_scale);
}

rows_across_an_edge::row_strain rows_across_an_edge::row_beside(std::int64_t i, int dr) const
{
    return row_at(i, dr * g_.judged_rows_apart);
}

rows_across_an_edge::row_strain rows_across_an_edge::row_at(std::int64_t i, int dr) const
{
    row_strain row;
    const int r = static_cast<int>(i % g_.rows);
    const std::int64_t line = (i / g_.rows) % g_.lines;
    if (r + dr < 0 || r + dr >= g_.rows)
        return row;
    for (std::int64_t dl = -1; dl <= 1; ++dl) {
        if (line + dl < 0 || line + dl >= g_.lines)
            continue;
        const std::int64_t j = i + dr + dl * g_.rows;
        if (!measured_[static_cast<std::size_t>(j)])
            continue;
        row.weighed += static_cast<double>(precision_[j]) * strain_[j];
        row.weights += precision_[j];
    }
    return row;
}

// The variance of a window's difference from a row, at a noise scale of 1, as their
// precisions give it.
double rows_across_an_edge::variance_apart(std::int64_t i, const row_strain& row) const
{
    return 1 / static_cast<double>(precision_[i]) + 1 / row.weights;
}

// Differences between every measured window and its measured rows, each weighed by the
// variance their precisions give it: over most of a grid no edge runs between them. Never
// below the noise's own scale: where the rows share the window's noise through a filter
// across rows, they agree closer than their precisions say, and the least step taken for an
// edge would shrink below what the windows themselves can tell.
void rows_across_an_edge::measure_scale(double noise_scale)
{
    std::vector<double> squares;
    for (std::int64_t i = 0; i < g_.count(); ++i) {
        if (!measured_[static_cast<std::size_t>(i)])
            continue;
        for (const int dr : {-1, 1})
            if (const row_strain row = row_beside(i, dr); row.measured()) {
                const double d = strain_[i] - row.strain();
                squares.push_back(d * d / variance_apart(i, row));
            }
    }
    scale_ = std::max(noise_scale, spread_of_squares(std::move(squares)).value_or(noise_scale));
}

bool rows_across_an_edge::across(std::int64_t i, const row_strain& row) const
{
    return std::fabs(strain_[i] - row.strain()) > errors_across_an_edge * scale_ * std::sqrt(variance_apart(i, row));
}

bool rows_across_an_edge::edge_at(std::int64_t i) const
{
    const row_strain above = row_beside(i, -1), below = row_beside(i, 1);
    return measured_[static_cast<std::size_t>(i)] && above.measured() && below.measured() &&
           across(i, above) != across(i, below);
}

// A stiff core's top row 2 mm inside its edge, the row above straddling the edge at -0.75 %
// and the row below at -0.42 %, was judged by their mean and its -0.48 % shown against
// -0.415 % at 8 standard errors. Judged by the row of the smaller strain wherever the rows
// differed, a soft core's edge row at 14-16 errors beside a row straddling the edge at 8-10
// was masked as within its noise. Which row the window's tissue is, only its own value tells;
// choosing the row nearer it chose by its own noise (a still sweep's soft core within its
// noise showed 5-7 of 40 points 30 % high), so a row is set aside only where it lies beyond
// the window's noise and the other does not. Even so, over tissue within its noise an edge
// is now and then called by the window's noise alone, and the row it leaves agrees with that
// noise (a still sweep's background shown at -0.067 % against -0.050 %): a window the rows
// part is judged by whichever of its own row and their mean lies nearer nothing, so that
// setting a row aside can mask a window but never show one.
std::optional<double> rows_across_an_edge::judged_strain(std::int64_t i) const
{
    const row_strain above = row_beside(i, -1), below = row_beside(i, 1);
    if (!above.measured() && !below.measured())
        return std::nullopt;
    if (in_a_thin_layer(i, above, below))
        return judged_in_a_thin_layer(i, above, below);
    const double mean = (above.weighed + below.weighed) / (above.weights + below.weights);
    if (!edge_at(i))
        return mean;
    const double own_row = across(i, above) ? below.strain() : above.strain();
    return std::fabs(own_row) < std::fabs(mean) ? own_row : mean;
}

// A window lies in a layer of tissue thinner than the rows past a filter's reach where an edge
// runs to one of those rows and its own strain lies beyond both on one side. Within the
// filter's reach of a layer's edge a row reads tissue across it: a soft core 4 rows tall, its
// middle row at 15 errors in a background at 3, lay beside a row at 7 across the edge and one
// inside the core at 11 (the Mean; 12.4 after the Gaussian, its tail reaching further), which
// lay within the window's noise of it, so that an edge was called to one row only and the
// window, judged by that row's mean with the other, was masked as within its noise. A core 3
// rows tall lies across from both rows, one 5 rows tall or more has a row past the reach
// within it on each side of its middle row. Where tissue runs on past the rows, the window's
// own noise sets it apart so on few windows (uniform tissue at 7-9.5 errors, a mean over 3
// rows and 3 lines: 0-13 more of 12,000 shown than where both rows had to lie across).
//
// Within the reach of the grid's first or last row one row past it is left, and a layer against
// that row lies across from it alone: judged by it, a soft layer 2-5 rows tall at 15 errors
// was masked and a stiff one at 4 shown by the tissue beyond it. Such a window is judged by
// its own tissue too, as is any window an edge runs to after a filter: judged by the mean of
// its own row with one across, a soft layer's second row at 13.3 errors after the Gaussian
// reaching 2, its own row at 13.3 and the other at 4.7, was masked at 9.
bool rows_across_an_edge::in_a_thin_layer(std::int64_t i, const row_strain& above, const row_strain& below) const
{
    if (g_.judged_rows_apart == 1)
        return false;
    if (above.measured() != below.measured())
        return across(i, above.measured() ? above : below);
    if (!above.measured())
        return false;
    if (across(i, above) != across(i, below))
        return true;
    return across(i, above) && (strain_[i] - above.strain()) * (strain_[i] - below.strain()) > 0;
}

// A window in a thin layer is judged by its own tissue: whichever of its own strain, that of
// the rows beside it within its noise and a row past the reach within its noise lies nearer
// nothing, so that what the rows beside share of its noise through the filter can mask it but
// never show it.
// Without the row within its noise a stiff core's window at 8.6 errors, its noise lifting it
// to 11.5 and its rows beside to 10 and setting it apart from the row below at 4.8, lay beyond
// the row above as well and was shown 33 % high; that row, drawing nothing from its noise,
// lay at 9.1. A row beside counts only where it reads the window's tissue: within a filter's
// reach of the layer's edges the rows beside read across them (a soft layer 3 rows tall
// stretched in compressed tissue after the Mean, its middle row at -15 errors beside rows at
// -9, was masked by them).
double rows_across_an_edge::judged_in_a_thin_layer(std::int64_t i, const row_strain& far_above,
                                                   const row_strain& far_below) const
{
    double judged = strain_[i];
    const auto nearer_nothing = [&judged](double strain) {
        if (std::fabs(strain) < std::fabs(judged))
            judged = strain;
    };
    row_strain beside;
    for (const int dr : {-1, 1})
        if (const row_strain row = row_at(i, dr); row.measured() && !across(i, row)) {
            beside.weighed += row.weighed;
            beside.weights += row.weights;
        }
    if (beside.measured())
        nearer_nothing(beside.strain());
    for (const row_strain* far : {&far_above, &far_below})
        if (far->measured() && !across(i, *far))
            nearer_nothing(far->strain());
    return judged;
}
