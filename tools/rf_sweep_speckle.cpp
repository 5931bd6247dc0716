/*
 * Spreads a phantom's scatterers over a stretch of sweep positions once, in the constructor, then
 * answers each frame query by weighting those near the frame. All queries draw on the one
 * scatterer set, so nearby frames return overlapping, correlated speckle.
 */
#include "tools/rf_sweep_speckle.h"

#include <cmath>
#include <numbers>
#include <random>

namespace {

constexpr double beam_reach = 3.5;  // standard deviations a frame sees

}  // namespace

rf_sweep_speckle::rf_sweep_speckle(const rf_phantom& phantom, int frames, double beam_frames, double shift_frames)
    : beam_(beam_frames), shift_(shift_frames)
{
    // As many scatterers per frame, seen through the beam, as one frame of the plain phantom.
    const double lo = -beam_reach * beam_frames - 1, hi = frames + std::abs(shift_frames) + beam_reach * beam_frames + 1;
    rf_phantom dense = phantom;
    // The range over the beam's area, sqrt(2 pi) deviations: with beam 2, 10 frames and no shift,
    // 26 / 5.01 gives about 5.2 times per_cell.
    dense.per_cell = phantom.per_cell * (hi - lo) / (beam_frames * std::sqrt(2 * std::numbers::pi));
    scatterers_ = phantom_scatterers(dense);
    std::mt19937 random(phantom.seed + 101);
    std::uniform_real_distribution<double> along(lo, hi);
    elevation_.resize(scatterers_.size());
    for (double& z : elevation_)
        z = along(random);
}

std::vector<phantom_scatterer> rf_sweep_speckle::seen_by(int f, int v) const
{
    // With shift 0.5, frame 3 of volume 1 sits at 3.5.
    const double at = f + v * shift_;
    std::vector<phantom_scatterer> seen;
    for (std::size_t i = 0; i < scatterers_.size(); ++i) {
        const double d = (elevation_[i] - at) / beam_;
        if (std::abs(d) < beam_reach)
            seen.push_back({scatterers_[i].x, scatterers_[i].y, scatterers_[i].amplitude * std::exp(-0.5 * d * d)});
    }
    return seen;
}
