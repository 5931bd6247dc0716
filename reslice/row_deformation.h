#pragma once
// Depth deformation between two frames, row by row: the previous frame redrawn in the current
// frame's plane, the similarity of their rows near the diagonal, and the piecewise-linear row
// map through the consistent runs of matching rows.
#include "reslice/plane_mapping.h"

#include <cstdint>
#include <vector>

// The previous frame sampled at the current frame's pixels (`map`: current onto previous):
// bilinear where all four neighbours hold data (and, for Doppler, lie in one band), else the
// nearest; 0 outside the previous frame.
void redraw_frame(const std::uint8_t* previous, int width, int height, const plane_mapping& map, bool doppler,
                  std::uint8_t* out);

// S[l][m]: mean -(1 + d^2) of row l of the redrawn frame against row m of the current one
// (integer division, 0 when nothing counted), kept only for l - 17 <= m <= l + 16.
class row_similarity_band {
public:
    row_similarity_band(const std::uint8_t* redrawn, const std::uint8_t* current, int width, int height, bool masked);
    float at(int l, int m) const;

private:
    static constexpr int below = 17, above = 16;
    int height_;
    std::vector<float> band_;
};

// For each centre row B = 10 .. H - 11, the peak (0 = none) of 21 samples across the diagonal of S
// through (B, B); 10 means rows B match.
std::vector<float> diagonal_peaks(const row_similarity_band& S, int height);
// Weight 20 / deviation of each entry's neighbourhood of 20 peaks; 0 near the ends and where flat.
std::vector<float> consistency_weights(const std::vector<float>& peaks);

struct deformation_run {
    double centre = 0;  // frame row
    double value = 0;   // mean peak position
};
// Grows runs from the most consistent entries until each gathers a weight of 500; the first run
// is kept whatever its weight.
std::vector<deformation_run> find_runs(const std::vector<float>& peaks, std::vector<float> weights);
// The runs sorted by centre, with values of the cheaper monotone envelope (rising or falling with depth).
std::vector<deformation_run> monotone_runs(const std::vector<deformation_run>& runs);
// Row shifts t - u through the runs' matched rows, extended linearly past the first and last;
// rows left untouched when there is no run. Runs matching the same redrawn row are skipped.
void row_map(const std::vector<deformation_run>& runs, float* deformation, int height);

// Target row i takes the source's shift at row start + i * step (clamped to the frame), plus the
// deformation, or has it subtracted.
void transfer_shifts(const float* source, float* target, const float* deformation, int height, float start,
                     float step, bool subtract);
