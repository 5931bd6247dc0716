#include "strain/strain_noise_mask.h"

#include "strain/rows_across_an_edge.h"
#include "strain/share_text.h"
#include "strain/strain_display.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace {

// The share of pairs whose spread the scale describes, and that quantile of a chi-square
// variable of one degree of freedom. Where the weights tell each window's noise, any quantile
// gives the same scale; near the tracking's reach a good share of the windows scatter several
// times wider than their weights say, and the median described only the better half, letting
// the rest through the mask. Above this share lie the pairs across a tissue's edge.
constexpr double described_share = 0.8;
constexpr double chi_square_quantile = 1.642374;
// Pairs needed before the spread is trusted.
constexpr std::size_t fewest_pairs = 20;

}  // namespace

std::optional<double> spread_of_squares(std::vector<double> squares)
{
    if (squares.size() < fewest_pairs)
        return std::nullopt;
    const auto quantile =
        squares.begin() + static_cast<std::ptrdiff_t>(described_share * static_cast<double>(squares.size() - 1));
    std::nth_element(squares.begin(), quantile, squares.end());
    return std::sqrt(*quantile / chi_square_quantile);
}

namespace {

// Windows two rows apart share no displacement in their differences: those differences, each
// squared over the variance the weights give it.
std::vector<double> squares_two_rows_apart(const strain_grid_view& g)
{
    std::vector<double> squares;
    for (std::int64_t line = 0; line < g.lines; ++line)
        for (int r = 0; r + 2 < g.rows; ++r) {
            const std::int64_t a = r + g.rows * line, b = a + 2;
            if (!(g.weights[a] > 0 && g.weights[b] > 0))
                continue;
            const double d = static_cast<double>(g.values[a]) - g.values[b];
            squares.push_back(d * d / (1.0 / g.weights[a] + 1.0 / g.weights[b]));
        }
    return squares;
}

}  // namespace

std::optional<double> strain_noise_scale(const strain_grid_view& g)
{
    return spread_of_squares(squares_two_rows_apart(g));
}

double filtered_noise_scale(const strain_grid_view& across_lines, double unfiltered_scale)
{
    const std::optional<double> after = spread_of_squares(squares_two_rows_apart(across_lines));
    if (!after || !(unfiltered_scale > 0))
        return unfiltered_scale;
    return std::max(unfiltered_scale, *after);
}

int judged_rows_apart_after_filter(int reach)
{
    return 1 + std::max(0, reach);
}

std::int64_t mask_strain_within_noise(const window_layout& g, const float* strain, const float* precision,
                                      double noise_scale, float* weight)
{
    // The rows are read as measured before any window is masked.
    const rows_across_an_edge rows(g, strain, precision, weight, noise_scale);
    std::int64_t masked = 0;
    for (std::int64_t i = 0; i < g.count(); ++i) {
        if (!(weight[i] > 0))
            continue;
        const double judged = rows.judged_strain(i).value_or(static_cast<double>(strain[i]));
        const double error = precision[i] > 0 ? noise_scale / std::sqrt(static_cast<double>(precision[i])) : INFINITY;
        if (std::fabs(judged) < least_strain_in_errors * error) {
            weight[i] = 0;
            ++masked;
        }
    }
    return masked;
}

std::int64_t count_hidden(const float* quality, std::int64_t count, int noise)
{
    const elastography::noise_mask mask(noise);
    std::int64_t hidden = 0;
    for (std::int64_t i = 0; i < count; ++i)
        hidden += quality[i] > 0 && !mask.shows(quality[i]);
    return hidden;
}

wxString strain_mask_note(const strain_masks& m, const wxString& what)
{
    struct reason {
        std::int64_t windows;
        wxString where;
    };
    const reason reasons[] = {
        {m.beyond_reach, wxString::Format("where the strain lies beyond the tracking's reach (%.1f %%)", 100 * m.reach)},
        {m.within_noise, wxString::Format("where the strain is less than %g times its noise", least_strain_in_errors)},
        {m.decorrelated, "where its echoes decorrelated"},
        {m.beyond_filter, "where it measured too little for the post-filter to keep its own strain"}};
    std::vector<wxString> parts;
    for (const reason& r : reasons)
        if (r.windows > 0)
            parts.push_back(share_text(r.windows, m.estimated) + (parts.empty() ? " of " + what + " masked " : " ") +
                            r.where);
    wxString note;
    for (std::size_t k = 0; k < parts.size(); ++k)
        note += (k == 0 ? "" : k + 1 == parts.size() ? ", and " : ", ") + parts[k];
    return note;
}
