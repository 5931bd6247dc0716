#pragma once
// How far the content of one frame moved against the previous one: similarity of pixel runs,
// the outward search over candidate shifts and the robust line through per-band shifts.
#include <array>
#include <cstdint>
#include <functional>

// Candidate shifts 0 .. 50; 25 is no shift, s an offset of s - 25 pixels.
inline constexpr int shift_count = 51;
inline constexpr int unshifted = 25;
// Score of a candidate the search gave up on.
inline constexpr float abandoned_score = -1.0e31f;
using shift_scores = std::array<float, shift_count>;

// Two 8-bit frames of one size; with `masked`, zero pixels mean "no data" and never count.
struct frame_pair {
    const std::uint8_t* previous;
    const std::uint8_t* current;
    int width;
    int height;
    bool masked;
};

// Sum of -(1 + (a - b)^2) over the counted pairs of two runs of n pixels; `count` gets their number.
std::int64_t run_similarity(const std::uint8_t* a, const std::uint8_t* b, int n, bool masked, int& count);

// Visits the candidates 25, 26 .. 50, then 24 .. 0; a side is abandoned (its remaining scores
// set to abandoned_score) as soon as the score fell from one candidate to the next.
void search_shifts(const std::function<float(int)>& score, shift_scores& scores);

// Sideways shift of the rows first_row .. last_row: previous columns 25 .. W - 27 against
// current columns s .. s + W - 52.
shift_scores lateral_shift_scores(const frame_pair& pair, int first_row, int last_row);
// Depth shift: previous rows 25 .. H - 27 against current rows s .. s + H - 52, all columns.
shift_scores depth_shift_scores(const frame_pair& pair);

// Least-squares line position = slope * band + intercept through the inliers of the best pair line.
struct band_line {
    int inliers = 0;
    double slope = 0;
    double intercept = 0;
};
// positions[k] is band k's shift position, 0 for a failed band. Of the lines through two usable
// bands, the one with most bands closer than 0.5 wins (on a tie, the smaller largest residual).
band_line fit_band_line(const float* positions, int bands);
