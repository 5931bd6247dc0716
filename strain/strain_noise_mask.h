// Strain too small against its own noise to be read. The weights the tracking gives a strain
// grid are inverse variances up to a scale, which the grid itself shows: the differences
// between windows two rows apart along a column, weighed by their weights, spread as the
// noise does wherever the strain changes little, which is almost everywhere; the scale is the
// one that 80 % of them keep to, not half, since near the reach many windows scatter wider
// than their weights say. Where a window's strain after the post-filter, at the precision the
// filter gives it, is smaller than ten times its standard error, as in a stiff inclusion at a
// small compression, most of its values would lie more than 15 % off: the window is masked
// and the user told how much.
#pragma once

#include <wx/string.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

// A grid of `rows` windows along each of `lines` lines (columns, or columns x planes), rows
// fastest; weights 0 where there is no estimate.
struct strain_grid_view {
    const float* values;
    const float* weights;
    int rows;
    std::int64_t lines;
    std::int64_t count() const { return static_cast<std::int64_t>(rows) * lines; }
};

// The standard error of a strain of weight 1; nothing when too few windows measured.
std::optional<double> strain_noise_scale(const strain_grid_view& unfiltered);

// The standard error of a strain of precision 1 after the Mean or Gaussian filter, whose
// precision is the sum of the weights it averaged, as if their noise were each one's own. The
// lines of a row share their echoes (neighbours correlate about 0.6-0.85), so that the
// filter across them gains less than its precision says: `across_lines` is the unfiltered grid
// filtered across its lines alone, and the scale is the spread of its windows two rows apart
// against their precisions, as `strain_noise_scale` takes `unfiltered_scale` from the unfiltered
// grid (windows two rows apart share their noise neither before the filter across lines nor
// after it). What rows a
// row apart share is not counted: there they correlate about 0.37, and -0.31 two apart, which
// partly cancel over the filter's reach (the scale comes out within 1 % of what the filtered
// windows scatter; that the rows beside a window share its noise after a filter along the
// lines is met by judging it by rows beyond the filter's reach). Never below
// `unfiltered_scale`, which it is where too few windows measured.
double filtered_noise_scale(const strain_grid_view& across_lines, double unfiltered_scale);

// The scale of differences given as their squares over the variances their weights give them:
// the spread 80 % of them keep to; nothing for too few.
std::optional<double> spread_of_squares(std::vector<double> squares);

// The smallest strain, in standard errors, that is shown.
constexpr double least_strain_in_errors = 10;

// A grid's windows in `planes` planes of `rows` x `lines` (rows fastest), as the masks read
// their neighbours; a window is judged by the rows `judged_rows_apart` above and below it.
struct window_layout {
    int rows;
    std::int64_t lines;  // in a plane
    std::int64_t planes = 1;
    int judged_rows_apart = 1;
    std::int64_t count() const { return static_cast<std::int64_t>(rows) * lines * planes; }
};

// Takes the weight from every window whose strain lies within the least strain of its
// standard error at `precision` (the weights after the filter, as inverse variances of the
// noise scale); returns how many. The strain judged is that of the measured windows
// `judged_rows_apart` rows above and below it (one, or past a filter's reach along the lines:
// judged_rows_apart_after_filter), in its line and the lines either side in its plane,
// weighed by their precision (its own where none was measured): judged by its own value, a
// window whose strain lies a little within the least is shown only where its noise carried
// it out, every such value too large (a stiff core at 8.5 standard errors: 5 of 67 windows shown, 4 of
// them 15-30 % high). Where an edge runs between it and one of those rows, it is judged by
// the other (rows_across_an_edge).
std::int64_t mask_strain_within_noise(const window_layout& layout, const float* strain, const float* precision,
                                      double noise_scale, float* weight);

// The rows a window is judged by after a filter reaching `reach` rows along the lines (the
// Mean's half-width, the Gaussian's sigma, in windows): the nearest whose filtered strain
// draws nothing from the window's own (the Gaussian's tail past its sigma aside), as the
// unfiltered rows beside it do not. Judged by the rows beside it, which then average its own
// strain with theirs, a window is shown where its own noise carried them out (a sweep at
// 0.3 %, the Mean over 3 rows and 3 lines, windows 4 rows apart: the rows beside a window
// correlate 0.92 with it, a row two apart 0.01; a stiff core at about 9 of its errors
// showed 57 of 237 points, 12 beyond 15 %).
int judged_rows_apart_after_filter(int reach);

// Windows with an estimate before the post-filter, those masked for strain within its noise,
// those whose quality the display's noise mask hides, where the echoes decorrelated, and
// those whose phase slipped a period, where the tissue strains beyond `reach` (the strain the
// windows follow).
struct strain_masks {
    std::int64_t estimated = 0, within_noise = 0, decorrelated = 0, beyond_reach = 0;
    double reach = 0;
    std::int64_t beyond_filter = 0;  // weighted too low for the post-filter to keep their own strain
    strain_masks& operator+=(const strain_masks& o)
    {
        estimated += o.estimated;
        within_noise += o.within_noise;
        decorrelated += o.decorrelated;
        beyond_reach += o.beyond_reach;
        beyond_filter += o.beyond_filter;
        reach = std::max(reach, o.reach);
        return *this;
    }
};

// The windows with a quality above 0 that the display's noise mask ("Strain noise mask
// level:" `noise`) hides.
std::int64_t count_hidden(const float* quality, std::int64_t count, int noise);

// "3.1 % of <what> masked where the strain lies beyond the tracking's reach (5.5 %), 12.5 %
// where the strain is less than 10 times its noise, and 0.4 % where its echoes decorrelated";
// empty when nothing was masked.
wxString strain_mask_note(const strain_masks& masks, const wxString& what);
