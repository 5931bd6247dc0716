// Strain too small against its own noise to be read. The weights the tracking gives a strain
// grid are inverse variances up to a scale, which the grid itself shows: the differences
// between windows two rows apart along a column, weighed by their weights, spread as the
// noise does wherever the strain changes little, which is almost everywhere. Where a
// window's strain after the post-filter, at the precision the filter gives it, is smaller
// than ten times its standard error, as in a stiff inclusion at a small compression, most of
// its values would lie more than 15 % off: the window is masked and the user told how much.
#pragma once

#include <wx/string.h>

#include <cstdint>
#include <optional>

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

// The smallest strain, in standard errors, that is shown.
constexpr double least_strain_in_errors = 10;

// Takes the weight from every window whose strain lies within the least strain of its
// standard error at `precision` (the weights after the filter, as inverse variances of the
// noise scale); returns how many.
std::int64_t mask_strain_within_noise(const float* strain, const float* precision, std::int64_t count,
                                      double noise_scale, float* weight);

// Windows with an estimate, and of them those masked.
struct noise_mask_count {
    std::int64_t estimated = 0, masked = 0;
    noise_mask_count& operator+=(const noise_mask_count& o)
    {
        estimated += o.estimated;
        masked += o.masked;
        return *this;
    }
};

// "2.1 % of <what> masked where the strain is less than 10 times its noise".
wxString noise_mask_note(const noise_mask_count& count, const wxString& what);
