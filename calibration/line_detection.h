#pragma once
// Finding the plane phantom's line in one frame: an edge per analysis stripe from a
// Gaussian-derivative filter, a consensus search over every pair of edge points, a least-squares
// refit of the best consensus set, and the share of stripes that agree with it.
#include "calibration/calibration_roi.h"
#include "calibration/derivative_kernel.h"

#include <cstdint>
#include <vector>

// Marks rows of the column response that lie outside the valid band.
inline constexpr float outside_band_response = 255.0f;
// Marks a stripe without an edge.
inline constexpr double no_edge = -100.0;

struct edge_search_settings {
    bool upside_down = false;   // mirrored kernel, scan from the bottom
    double min_gradient = 5.0;  // the first edge above it in scan order is taken
};

// The filter response down one column of an 8-bit image (rows from the first row in memory),
// inside the column's span of the region; every other row holds outside_band_response.
void convolve_column(const derivative_kernel& kernel, std::vector<float>& response, int column,
                     const column_span& span, const std::uint8_t* image, int width, int height);

// The row of the column's edge in image coordinates, or -1: the first strict local maximum in
// scan order above the gradient threshold, else the strongest one.
int find_column_edge(const std::vector<float>& response, const edge_search_settings& settings);

// The edge between rows: the peak of the parabola through the response at the found row and
// its two neighbours, within half a row of it, freed from the pull of an opposite edge within
// four sigma (the far side of a thin band) by fitting the filter's answer to both.
double refine_edge_row(const std::vector<float>& response, int row, double sigma);

struct stripe_point {
    int x = 0;
    double y = no_edge;  // review coordinates, between rows
};

// Least-squares line y = slope * x + intercept; false when the x values do not vary.
bool fit_line_least_squares(const std::vector<stripe_point>& points, double& intercept, double& slope);

struct consensus_settings {
    double pixel_threshold = 3.0;  // distance for consensus and support
    double accept_ratio = 0.6;     // share of supporting stripes that must agree
};

struct line_consensus {
    bool fitted = false;                 // a best set of two or more points was refitted
    bool accepted = false;
    std::vector<stripe_point> best_set;
    int best_count = 0;
    int support = 0;
    double slope = 0.0;
    double intercept = 0.0;
    // First column, one past the last column, rows at both (between rows): image coordinates;
    // zero when not fitted.
    float line[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

// The consensus line of the stripes' edge points over the region.
line_consensus find_line_consensus(const std::vector<stripe_point>& stripes, const calibration_roi& roi,
                                   const consensus_settings& settings);
