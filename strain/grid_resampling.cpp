/*
 * Resamples a box of floats onto a box of another grid, choosing between averaging and
 * interpolation separately for each axis. The 2D and 3D calls both go through resample, the 2D one
 * as a volume of depth 1. It clips the boxes, builds a table of source indices and weights for
 * each axis, then sums the weighted samples for each destination cell. Averaging weights stay
 * unnormalised in the tables, so the sum is divided once at the end.
 */
#include "strain/grid_resampling.h"

#include "strain/float_volume.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace {

struct source_weight {
    int index;
    double weight;
};

// For each destination index along one axis, the source samples it draws on with their
// weights; `scale` is the divisor of an averaged axis, 1 for an interpolated one.
struct axis_table {
    std::vector<std::vector<source_weight>> cells;
    double scale = 1;
};

axis_table make_axis_table(int source_lo, int source_extent, int destination_extent)
{
    axis_table t;
    const double s = static_cast<double>(source_extent) / destination_extent;
    // Equal extents take the interpolating path: offset is then 0, so the weights are 1 and 0.
    const bool area = s > 1;
    if (area)
        t.scale = s;
    t.cells.resize(destination_extent);
    for (int i = 0; i < destination_extent; ++i) {
        const double start = i * s;
        const int first = static_cast<int>(start);
        // Distance between the centres of the destination cell and of source cell first; its sign
        // picks the neighbour to blend with. With 2 samples onto 4, i = 1 gives 0.75 - 0.5 = 0.25,
        // so weights 0.75 and 0.25.
        const double offset = (start + s / 2) - (first + 0.5);
        int last = s >= 1 ? static_cast<int>(start + s) : (offset > 0 ? first + 1 : first - 1);
        // At either end the neighbour becomes the edge sample itself, which then gets both
        // weights, 1 in total.
        last = std::clamp(last, 0, source_extent - 1);
        std::vector<source_weight>& cell = t.cells[i];
        if (!area) {
            const double fraction = offset < 0 ? -offset : offset;
            cell = {{source_lo + first, 1 - fraction}, {source_lo + last, fraction}};
            continue;
        }
        // Each weight is the length of the source cell covered. With 5 samples onto 2, s is 2.5:
        // cell 0 takes 1, 1, 0.5 and cell 1 takes 0.5, 1, 1, both summing to scale.
        for (int k = first; k <= last; ++k) {
            double w = 1;
            if (k == first)
                w = (first + 1) - start;
            else if (k == last)
                w = (start + s) - last;
            cell.push_back({source_lo + k, w});
        }
    }
    return t;
}

void resample(const float_volume& source, const int_box& source_box, float* destination, const int size[3],
              const int_box& destination_box)
{
    // The scale follows from the extents left after clipping, so what remains of the source box
    // always fills what remains of the destination box.
    const int_box S = source_box.clipped_to(source.bounds()), D = destination_box.clipped_to(int_box::whole(size));
    if (S.empty() || D.empty())
        return;
    axis_table axis[3];
    for (int a = 0; a < 3; ++a)
        axis[a] = make_axis_table(S.lo[a], S.extent(a), D.extent(a));
    const double divisor = axis[0].scale * axis[1].scale * axis[2].scale;
    for (int k = 0; k < D.extent(2); ++k)
        for (int j = 0; j < D.extent(1); ++j) {
            // The cast comes first so that the whole index is computed in size_t, not in int,
            // which a large volume could overflow.
            float* row = destination +
                         (static_cast<std::size_t>(D.lo[2] + k) * size[1] + D.lo[1] + j) * size[0] + D.lo[0];
            for (int i = 0; i < D.extent(0); ++i) {
                double sum = 0;
                for (const source_weight& z : axis[2].cells[k])
                    for (const source_weight& y : axis[1].cells[j]) {
                        double line = 0;
                        for (const source_weight& x : axis[0].cells[i])
                            line += x.weight * source.at(x.index, y.index, z.index);
                        sum += z.weight * y.weight * line;
                    }
                row[i] = static_cast<float>(sum / divisor);
            }
        }
}

}  // namespace

void resample_region_2d(const float* source, int source_width, int source_height, srect source_rect,
                        float* destination, int destination_width, int destination_height, srect destination_rect)
{
    const int size[3] = {destination_width, destination_height, 1};
    resample({source, {source_width, source_height, 1}}, int_box::of(source_rect), destination, size,
             int_box::of(destination_rect));
}

void resample_region_3d(const float* source, int source_width, int source_height, int source_depth,
                        sbox source_box, float* destination, int destination_width, int destination_height,
                        int destination_depth, sbox destination_box)
{
    const int size[3] = {destination_width, destination_height, destination_depth};
    resample({source, {source_width, source_height, source_depth}}, int_box::of(source_box), destination, size,
             int_box::of(destination_box));
}
