// The rows a window's noise mask judges it by, and the edges that run between them. A window
// is judged by the windows a row above and below it, in its line and the lines either side:
// windows a row apart take their central differences from other windows' displacements, and
// so carry none of its noise, while those beside it in its row share its echoes. After a
// filter along the lines the rows judged lie past its reach (the layout's
// `judged_rows_apart`), the nearest whose filtered strain draws nothing from the window's
// own. Where a row lies beyond its noise from the window's own strain and the other row does
// not, an edge runs between the window and that row, and the window is judged by the other as
// well as by their mean: the mean of the two is neither tissue's strain. The noise the
// windows share after the post-filter (the Mean and Gaussian reach the rows and lines beside)
// is not in their precision: the scale of the differences between a window and its rows is
// taken from the grid, the spread that 80 % of them keep to, as the noise's own scale is.
#pragma once

#include "strain/strain_noise_mask.h"

#include <cstdint>
#include <optional>
#include <vector>

class rows_across_an_edge {
public:
    // `weight` above 0 where a window was measured; `noise_scale` the standard error of a
    // strain of precision 1.
    rows_across_an_edge(const window_layout& layout, const float* strain, const float* precision, const float* weight,
                        double noise_scale);

    // The strain window `i` is judged by: the mean of its measured rows, or where an edge parts
    // them, whichever of that mean and the row on its side lies nearer nothing; where an edge
    // runs to one row past a filter's reach, or its own strain lies beyond both rows on one
    // side, or one row is left on the grid and lies across, by its own tissue; nothing where
    // neither row was measured.
    std::optional<double> judged_strain(std::int64_t i) const;

    // Whether an edge runs between window `i` and one of its rows, not the other.
    bool edge_at(std::int64_t i) const;

    // The standard error, at precision 1, of the difference between a window and a row.
    double scale() const { return scale_; }

private:
    struct row_strain {
        double weighed = 0, weights = 0;
        bool measured() const { return weights > 0; }
        double strain() const { return weighed / weights; }
    };

    row_strain row_beside(std::int64_t i, int dr) const;
    row_strain row_at(std::int64_t i, int dr) const;
    bool in_a_thin_layer(std::int64_t i, const row_strain& above, const row_strain& below) const;
    double judged_in_a_thin_layer(std::int64_t i, const row_strain& far_above, const row_strain& far_below) const;
    double variance_apart(std::int64_t i, const row_strain& row) const;
    bool across(std::int64_t i, const row_strain& row) const;
    void measure_scale(double noise_scale);

    window_layout g_;
    const float* strain_;
    const float* precision_;
    std::vector<char> measured_;
    double scale_ = 0;
};
