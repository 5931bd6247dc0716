/*
 * Turns block matches between two envelope images into a smooth lateral displacement field on the
 * output grid. coarse_layout converts the image geometry into block sizes, ranges and node
 * spacings; the same layout then has to be used for the matching request and for the smoothing
 * strengths. The estimate weights the lateral offsets by match score, smooths them with a
 * multigrid solver and has the installed search interpolate the result.
 */
#include "strain/coarse_lateral_estimate.h"

#include "strain/displacement_search.h"
#include "strain/multigrid_2d.h"

#include <wx/log.h>

#include <algorithm>
#include <vector>

namespace {

// Adds a half and truncates toward zero, so 2.5 gives 3; meant for non-negative values.
int rounded(double x)
{
    return static_cast<int>(0.5 + x);
}

}  // namespace

coarse_block_layout coarse_layout(int samples, double sample_rate, int n_sub, int vectors, double vector_scale,
                                  int half_window)
{
    coarse_block_layout l;
    const float D = static_cast<float>(samples * 154000.0 / (sample_rate * 2000000.0));
    const double p = vector_scale;
    l.depth_cm = D;
    // Makes the nodes about as far apart in depth as the nine across: 4 cm of depth and 128
    // vectors of 0.03 cm give 36 / 3.84 = 9.4, so 9.
    const int nb = std::max(1, rounded(9 * D / (vectors * p)));
    l.blocks_along_depth = nb;
    const int L = half_window;
    l.initial_block[0] = 18 * L + 9;
    // The same physical length in vectors: at 1000 samples over 4 cm, 99 samples are 0.396 cm, or
    // 13 vectors of 0.03 cm.
    l.initial_block[1] = rounded((18 * L + 9) * D / (n_sub * p));
    const int lateral_range = rounded(0.05 * vectors);
    // The lateral range converted to samples: 6 vectors of 0.03 cm are 0.18 cm, or 45 samples of
    // 0.004 cm.
    const int axial_range = rounded(n_sub * p * lateral_range / D);
    l.initial_range[0] = axial_range;
    l.initial_range[1] = lateral_range;
    l.initial_step[0] = 4;
    l.initial_step[1] = 1;
    l.growing_block[0] = 6 * L + 3;
    l.growing_block[1] = rounded((6 * L + 3) * D / (n_sub * p));
    l.growing_range[0] = rounded(0.2 * axial_range);
    l.growing_range[1] = rounded(0.2 * lateral_range);
    l.growing_step[0] = 2;
    l.growing_step[1] = 1;
    // Margin before the first node, in whole samples. For 1000 samples and 9 nodes it is 991 / 18
    // = 55, and the spacing 881 / 8 + 1 = 111.125, which puts the last node at 944, 55 short of
    // the final sample.
    const int t_a = (n_sub - nb) / (2 * nb);
    l.axial_spacing = static_cast<float>(n_sub - 2 * t_a - nb) / static_cast<float>(std::max(nb - 1, 1)) + 1;
    const int t_l = (vectors - 9) / 18;
    l.lateral_spacing = static_cast<float>((vectors - 2 * t_l - 9) * 0.125 + 1);
    return l;
}

// The ratio score / (1 - score) gives 1 at 0.5 and 9 at 0.9. The lower limit keeps poor and
// negative matches at a tiny positive weight; the upper one avoids dividing by zero at a score of
// 1.
float block_weight(double score)
{
    if (score < static_cast<double>(1e-5f))
        return 1e-5f;
    if (score > 0.9999899864196777)
        return 100000.0f;
    return static_cast<float>(score / (1 - score));
}

block_match_2d_request coarse_block_request(const float* current_envelope, const float* reference_envelope, int n_sub,
                                            int vectors, const coarse_block_layout& layout)
{
    const image_rect whole{0, 0, n_sub, vectors};
    return {current_envelope, n_sub, vectors, whole, reference_envelope, n_sub, vectors, whole,
            {layout.initial_block[0], layout.initial_block[1]}, {layout.initial_range[0], layout.initial_range[1]},
            {layout.initial_step[0], layout.initial_step[1]}, {layout.growing_block[0], layout.growing_block[1]},
            {layout.growing_range[0], layout.growing_range[1]}, {layout.growing_step[0], layout.growing_step[1]},
            {layout.blocks_along_depth, coarse_blocks_across}};
}

bool coarse_lateral_estimate(const float* current_envelope, const float* reference_envelope, int n_sub,
                             int vectors, const coarse_block_layout& layout, double vector_scale, float* lateral,
                             int n_rows, int n_cols)
{
    const int nb = layout.blocks_along_depth;
    const int blocks = nb * coarse_blocks_across;
    const block_match_2d_request request =
        coarse_block_request(current_envelope, reference_envelope, n_sub, vectors, layout);
    block_match_2d_result matches;
    displacement_search& search = installed_displacement_search();
    if (!search.block_match_2d(request, matches))
        return false;
    if (matches.offsets.size() < 2u * blocks || matches.scores.size() < static_cast<std::size_t>(blocks)) {
        wxLogWarning("The block matching returned %zu scores for %d blocks: no coarse lateral estimate.",
                     matches.scores.size(), blocks);
        return false;
    }
    std::vector<float> u(blocks), w(blocks), rhs(blocks);
    for (int i = 0; i < blocks; ++i) {
        w[i] = block_weight(matches.scores[i]);
        // The first coordinate is depth, so the odd entries hold the lateral offsets.
        u[i] = matches.offsets[2 * i + 1];
        rhs[i] = u[i] * w[i];
    }
    // Both strengths are 0.1 over the node distance in cm, so unequal spacings along the two axes
    // are allowed for.
    const float lateral_strength = static_cast<float>(0.1 / (vector_scale * layout.lateral_spacing));
    const float axial_strength = static_cast<float>(0.1 * n_sub / (layout.depth_cm * layout.axial_spacing));
    {
        multigrid_2d solver(coarse_blocks_across, nb, lateral_strength, axial_strength, 0.0f, 0.0f, w.data(), 1.0f,
                            0.0f, 0, true, true);
        for (int cycle = 0; cycle < 10; ++cycle)
            solver.cycle(u.data(), rhs.data(), 0, 4);
    }
    return search.estimate_displacement_2d(u.data(), nb, coarse_blocks_across, {0, 0, nb, coarse_blocks_across},
                                           lateral, n_rows, n_cols, {0, 0, n_rows, n_cols});
}
