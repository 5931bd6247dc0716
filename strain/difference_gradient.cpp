/*
 * Replaces each line of values in place by its finite-difference gradient, and each weight by the
 * weight of that gradient, then returns the weighted mean gradient of the whole image. Lines are
 * independent and share one scratch buffer; a volume is handled as one image whose frames follow
 * one another as further lines.
 */
#include "strain/difference_gradient.h"

#include <vector>

namespace {

struct weighted_gradient {
    float gradient = 0;
    float weight = 0;
};

// The difference (x[hi] - x[lo]) / span with its propagated inverse variance.
weighted_gradient difference(const float* x, const float* w, int lo, int hi, float span)
{
    // Negated so that a NaN weight is turned down along with zero and negative ones.
    if (!(w[lo] > 0 && w[hi] > 0))
        return {};
    // Weights 4 and 4 over a span of 2 give 4 / (0.25 + 0.25) = 8.
    return {(x[hi] - x[lo]) / span, span * span / (1 / w[hi] + 1 / w[lo])};
}

// Rewrites one line; a line of one sample has no difference at all.
void line_gradient(float* x, float* w, int samples, std::vector<weighted_gradient>& out)
{
    for (int j = 0; j < samples; ++j) {
        if (samples < 2)
            out[j] = {};
        else if (j == 0)
            out[j] = difference(x, w, 0, 1, 1);
        else if (j == samples - 1)
            out[j] = difference(x, w, samples - 2, samples - 1, 1);
        else
            out[j] = difference(x, w, j - 1, j + 1, 2);
    }
    // Written back only once the whole line is differenced, since every interior sample needs its
    // predecessor's original value.
    for (int j = 0; j < samples; ++j) {
        x[j] = out[j].gradient;
        w[j] = out[j].weight;
    }
}

}  // namespace

float difference_gradient_2d(float* values, int samples, int lines, float* weights)
{
    if (samples <= 0 || lines <= 0)
        return 0;
    std::vector<weighted_gradient> out(samples);
    float weighted_sum = 0, weight_sum = 0;
    for (long line = 0; line < lines; ++line) {
        float* x = values + line * samples;
        float* w = weights + line * samples;
        line_gradient(x, w, samples, out);
        for (int j = 0; j < samples; ++j) {
            weighted_sum += w[j] * x[j];
            weight_sum += w[j];
        }
    }
    return weight_sum > 0 ? weighted_sum / weight_sum : 0.0f;
}

float difference_gradient_3d(float* values, int samples, int lines, int frames, float* weights)
{
    // Tested one by one, as two negative counts would multiply to a positive number of lines.
    if (lines <= 0 || frames <= 0)
        return 0;
    return difference_gradient_2d(values, samples, lines * frames, weights);
}
