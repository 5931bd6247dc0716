// The uniform cubic B-spline that resamples strain grids to display resolution, and the rule
// by which grid points without an estimate (weight 0) take part: they lend no value, so that
// the zeros they hold do not pull their neighbours' strain down, and a resampled point that
// draws less than half of its spline weight from estimates has no estimate itself.
#pragma once

#include <array>
#include <vector>

// Weights of the points g - 1 .. g + 2 for a position at fraction t past point g.
std::array<float, 4> cubic_spline_weights(float t);

// The four grid points and weights of every output position along one axis: output o lies at
// o / step on a grid of `size` points, indices clamped to the grid.
class spline_axis {
public:
    spline_axis(int outputs, int size, float step);
    int index(int o, int tap) const;
    float weight(int o, int tap) const { return weights_[static_cast<std::size_t>(o)][static_cast<std::size_t>(tap)]; }

private:
    std::vector<int> first_;
    std::vector<std::array<float, 4>> weights_;
    int size_;
};

// Sums of one resampled point: Σ s·v and Σ s over the taps with an estimate, Σ s·q over all.
struct spline_blend {
    double value = 0, estimated = 0, quality = 0;

    void add(float s, float v, float q)
    {
        if (q > 0) {
            value += static_cast<double>(s) * v;
            estimated += s;
        }
        quality += static_cast<double>(s) * q;
    }
    bool has_estimate() const { return estimated >= 0.5; }
    float strain() const { return has_estimate() ? static_cast<float>(value / estimated) : 0.0f; }
    float weight() const { return has_estimate() ? static_cast<float>(quality) : 0.0f; }
};
