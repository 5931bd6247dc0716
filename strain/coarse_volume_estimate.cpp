/*
 * Extends the coarse block matching to a volume and yields smooth lateral and elevational
 * displacement grids. The layout borrows depth and across from the two-dimensional one and derives
 * the sweep axis from the frame spacing. One matching run serves both components: they share the
 * score weights, but each is smoothed by its own solver and interpolated separately.
 */
#include "strain/coarse_volume_estimate.h"

#include "strain/coarse_lateral_estimate.h"
#include "strain/displacement_search.h"
#include "strain/multigrid_3d.h"

#include <wx/log.h>

#include <algorithm>
#include <vector>

namespace {

int rounded(double x)
{
    return static_cast<int>(0.5 + x);
}

// Spacing of n points spread like the matcher's nodes over an axis of `extent` cells.
double point_spacing(int extent, int n)
{
    // For 40 cells and 9 points the margin is 31 / 18 = 1 and the spacing 29 / 8 + 1 = 4.625, so
    // the points run from 1 to 38. The lower limit of 1 on the divisor covers a single point.
    const int margin = (extent - n) / (2 * n);
    return static_cast<float>(extent - 2 * margin - n) / static_cast<float>(std::max(n - 1, 1)) + 1;
}

}  // namespace

coarse_volume_layout coarse_volume_layout_for(const motor_volume_geometry& g)
{
    // Depth and across follow the two-dimensional layout; the sweep adds a third axis.
    const coarse_block_layout plane =
        coarse_layout(g.samples, g.sample_rate, g.sub_samples, g.vectors, g.vector_spacing, g.hm);
    coarse_volume_layout l;
    for (int a = 0; a < 2; ++a) {
        l.initial_block[a] = plane.initial_block[a];
        l.initial_range[a] = plane.initial_range[a];
        l.growing_block[a] = plane.growing_block[a];
        l.growing_range[a] = plane.growing_range[a];
    }
    const int steps[2][3] = {{8, 2, 1}, {4, 2, 1}};
    std::copy_n(steps[0], 3, l.initial_step);
    std::copy_n(steps[1], 3, l.growing_step);
    l.grid[0] = plane.blocks_along_depth;
    l.grid[1] = coarse_blocks_across;
    // The plane's spacings are in samples and vectors; here they become cm, the unit the smoothing
    // strengths are based on.
    l.spacing[0] = plane.depth_cm / g.sub_samples * plane.axial_spacing;
    l.spacing[1] = g.vector_spacing * plane.lateral_spacing;
    const double e = g.elevational_axis ? g.frame_spacing : 0;
    const auto F = static_cast<int>(g.frames_in_volume);
    // Without a frame spacing the sweep collapses to one point, a block one frame thick and no
    // search range. Returning here also keeps e out of the divisions below.
    if (e <= 0) {
        l.initial_block[2] = l.growing_block[2] = 1;
        l.initial_range[2] = l.growing_range[2] = 0;
        l.grid[2] = 1;
        l.spacing[2] = 0;
        return l;
    }
    // Converts lengths in samples to frames: 0.004 cm per sample and 0.05 cm per frame give 0.08,
    // so a block of 99 samples spans 8 frames.
    const double frames_per_sample = plane.depth_cm / (g.sub_samples * e);
    l.initial_block[2] = rounded(l.initial_block[0] * frames_per_sample);
    l.growing_block[2] = rounded(l.growing_block[0] * frames_per_sample);
    const int frame_range = rounded(l.initial_range[1] * g.vector_spacing / e);
    l.initial_range[2] = frame_range;
    l.growing_range[2] = rounded(0.2 * frame_range);
    // Matches the spacing of the nine points across: 60 frames of 0.05 cm against a width of 3.84
    // cm give 27 / 3.84 = 7 points.
    l.grid[2] = std::max(1, rounded(9 * F * e / (g.vectors * g.vector_spacing)));
    l.spacing[2] = e * point_spacing(F, l.grid[2]);
    return l;
}

bool coarse_volume_estimate(const float* later_envelope, const float* earlier_envelope, const motor_volume_geometry& g,
                            float* lateral, float* elevational)
{
    const coarse_volume_layout l = coarse_volume_layout_for(g);
    const int Sd = g.sub_samples, V = g.vectors, F = static_cast<int>(g.frames_in_volume);
    const volume_box whole{0, 0, 0, Sd, V, F};
    // The later volume comes first, so offsets run from it to the earlier one. The empty braces
    // stand for the arrays, which cannot be initialised from other arrays and are copied in below.
    block_match_3d_request request{later_envelope, Sd, V, F, whole, earlier_envelope, Sd, V, F, whole, {}, {}, {},
                                   {}, {}, {}, {}};
    std::copy_n(l.initial_block, 3, request.initial_block);
    std::copy_n(l.initial_range, 3, request.initial_range);
    std::copy_n(l.initial_step, 3, request.initial_step);
    std::copy_n(l.growing_block, 3, request.growing_block);
    std::copy_n(l.growing_range, 3, request.growing_range);
    std::copy_n(l.growing_step, 3, request.growing_step);
    std::copy_n(l.grid, 3, request.grid);
    block_match_3d_result matches;
    displacement_search& search = installed_displacement_search();
    if (!search.block_match_3d(request, matches))
        return false;
    const std::size_t points = static_cast<std::size_t>(l.grid[0]) * l.grid[1] * l.grid[2];
    // Checked before indexing: three offsets and one score are read per point.
    if (matches.offsets.size() < 3 * points || matches.scores.size() < points) {
        wxLogWarning("The block matching returned %zu scores for %zu points: no coarse lateral estimate.",
                     matches.scores.size(), points);
        return false;
    }
    std::vector<float> w(points), u(points), rhs(points);
    for (std::size_t i = 0; i < points; ++i)
        w[i] = block_weight(matches.scores[i]);
    // A spacing of 0, as on a collapsed sweep, gives strength 0 instead of a division by zero.
    auto strength = [](double spacing) { return spacing > 0 ? static_cast<float>(0.1 / spacing) : 0.0f; };
    const int output_size[3] = {g.heights, g.cols, g.planes};
    const volume_box coarse_box{0, 0, 0, l.grid[0], l.grid[1], l.grid[2]};
    const volume_box output_box{0, 0, 0, g.heights, g.cols, g.planes};
    bool done = true;
    // Offsets are stored as depth, lateral, elevational; the depth component is not used.
    for (int component : {1, 2}) {
        float* output = component == 1 ? lateral : elevational;
        if (!output)
            continue;
        // Refilled per component, since u also carries the previous component's smoothed field.
        for (std::size_t i = 0; i < points; ++i) {
            u[i] = matches.offsets[3 * i + component];
            rhs[i] = w[i] * u[i];
        }
        {
            // The solver takes across before depth, and the strengths have to follow that same
            // order.
            multigrid_3d solver(l.grid[1], l.grid[0], l.grid[2], strength(l.spacing[1]), strength(l.spacing[0]),
                                strength(l.spacing[2]), 0, 0, 0, w.data(), 1.0f, 0.0f, 0, true, true);
            for (int cycle = 0; cycle < 10; ++cycle)
                solver.cycle(u.data(), rhs.data(), 0, 4);
        }
        // The call stands before && so that a failure of the first component does not skip the
        // second.
        done = search.estimate_displacement_3d(u.data(), l.grid, coarse_box, output, output_size, output_box) && done;
    }
    return done;
}
