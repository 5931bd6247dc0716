// How far the post-filters may reach. A filter averages strain over a neighbourhood; reaching
// further than the strain windows themselves, it carries one tissue's strain over the next,
// and a stiff inclusion a few millimetres across reads as its surroundings. The Strain page's
// range slider sets the Mean, Median and Gaussian filters' range in windows and the
// regularisation's strength: at its default the Mean filter spans 25 windows, the whole depth
// of a few centimetres, and the map comes out flat. Each filter is bounded to the reach of the
// window grid's own scale, and the user is told.
#pragma once

#include <wx/string.h>

#include <cstdint>
#include <vector>

namespace elastography {

// The farthest a post-filter reaches from a window, in windows: the Mean and Median filters'
// half-width, the Gaussian's sigma (its kernel exp(-(d/sigma)^2) falls to 2 % at twice that),
// four times the regularisation's smoothing length (where its kernel has fallen to 2 %). One
// window: with the strain windows' own length and the gradient's, what the strain of a
// window draws on then stays within some 2 mm, and the core of an inclusion 3 mm across
// keeps its own strain.
constexpr int widest_filter_reach = 1;

// That window is 0.8 mm (8 rows of 0.1 mm). Windows further apart, the Mean and Gaussian
// filters, which average a window with its neighbours, would carry the strain of the tissue
// beside an inclusion into its core even over one window (windows 16 rows apart: a core 3.3
// times stiffer read 19 % soft); they reach no further than this.
constexpr double widest_filter_reach_mm = 0.8;

// The range in windows the filter `algorithm` (1 "Mean", 2 "Median", 3 "Gaussian") takes for
// the range asked, its windows `window_mm` apart; other algorithms keep it. The Median takes
// the middle of its neighbours' strains, never a share of one, and is bounded in windows only.
int bounded_filter_range(int algorithm, int range, double window_mm);

// The regularisation's smoothing length along an axis, in windows, for a first-difference
// term `continuity` and a second-difference term `smoothness` (both in the axis' grid steps),
// `step` windows a grid step, against fitting weights of `typical_weight`.
struct regularisation_axis {
    double continuity = 0, smoothness = 0, step = 1;
};

// The factors the regularisation's continuity and smoothness strengths are scaled by so that
// it reaches no further than the widest reach along any axis; 1 when it does not.
struct regularisation_bound {
    double continuity = 1, smoothness = 1;
    bool bounded() const { return continuity < 1 || smoothness < 1; }
};
regularisation_bound bound_regularisation(const std::vector<regularisation_axis>& axes, double typical_weight);

// The median of the positive weights: what a term of the regularisation is weighed against.
double typical_weight(const float* weights, long count);

// The regularisation is bounded at the typical weight, but a window's own weight holds its
// strain against the continuity term, whose smoothing length grows as one over the root of
// that weight: below a sixteenth of the typical weight it passes a whole window, and the
// strain read there is its surroundings', as in a softer inclusion whose windows mostly
// slipped or decorrelated, which reads as the background around it. The Mean and Gaussian
// filters weigh a window against its neighbours alike, and the motor route's regularisation
// (the 2-D post-filter's rule follows its strengths: strain_display.cpp). Such windows are
// masked.
constexpr double regularised_weight_floor = 1.0 / 16;

// Sets `faint[k]` for every window weighted above 0 but below `regularised_weight_floor` of the
// typical weight, as a filter weighs them; returns how many.
std::int64_t mark_faint_windows(const float* weights, long count, char* faint);

// What the status line and the warnings say of a bounded filter ("the Mean filter is bounded
// to 2 windows of the 25 asked, ..."); empty when nothing was bounded.
wxString filter_bound_note(int algorithm, int range_asked, double window_mm, bool regularisation_bounded);

}  // namespace elastography
