/*
 * Scores candidate shifts between two frames and fits a line through the shifts found per band.
 * The lateral and the depth search each hand a scoring function to search_shifts, which decides
 * the candidates to visit; the function totals run_similarity over rows and returns the mean.
 * fit_band_line then takes one peak position per band and ignores bands that disagree with the
 * rest.
 */
#include "reslice/frame_shift_search.h"

#include <algorithm>
#include <cmath>
#include <vector>

std::int64_t run_similarity(const std::uint8_t* a, const std::uint8_t* b, int n, bool masked, int& count)
{
    std::int64_t sum = 0;
    count = 0;
    for (int i = 0; i < n; ++i) {
        if (masked && (a[i] == 0 || b[i] == 0))
            continue;
        const int d = int(a[i]) - int(b[i]);
        // The added 1 keeps even a perfect match below zero, so a sum of 0 means that no pair was
        // counted. Pixels 10 and 13 contribute -10.
        sum -= 1 + d * d;
        ++count;
    }
    return sum;
}

void search_shifts(const std::function<float(int)>& score, shift_scores& scores)
{
    for (int s = unshifted; s < shift_count; ++s) {
        // Candidate 27 is the first that can be given up: if 25 scored above 26, the entries 27 to
        // 50 are filled instead of scored.
        if (s > unshifted + 1 && scores[s - 2] > scores[s - 1]) {
            std::fill(scores.begin() + s, scores.end(), abandoned_score);
            break;
        }
        scores[s] = 0;
        scores[s] = score(s);
    }
    for (int s = unshifted - 1; s >= 0; --s) {
        // The mirror of the loop above. Candidate 23 is the first tested, by comparing 25 with 24,
        // and the fill includes s itself.
        if (s < unshifted - 1 && scores[s + 2] > scores[s + 1]) {
            std::fill(scores.begin(), scores.begin() + s + 1, abandoned_score);
            return;
        }
        scores[s] = 0;
        scores[s] = score(s);
    }
}

namespace {

// Row sums are exact integers; their total is a float, divided by the pairs counted.
struct score_sum {
    float total = 0;
    std::int64_t pairs = 0;
    void add(const std::uint8_t* a, const std::uint8_t* b, int n, bool masked)
    {
        int count = 0;
        total += static_cast<float>(run_similarity(a, b, n, masked, count));
        pairs += count;
    }
    // A mean per pair keeps candidates comparable when masking leaves them different numbers of
    // pairs. The 0 for no pairs is what find_peak takes as failure.
    float score() const { return pairs == 0 ? 0.0f : static_cast<float>(total / double(pairs)); }
};

} // namespace

shift_scores lateral_shift_scores(const frame_pair& pair, int first_row, int last_row)
{
    // The run fits at every candidate: for a width of 640 it is 589 pixels, and at shift 50 it
    // ends in column 638. A width of 51 or less leaves nothing to compare, and the scores are 0.
    const int run = pair.width - 2 * unshifted - 1;
    shift_scores scores{};
    search_shifts(
        [&](int s) {
            score_sum sum;
            for (int row = first_row; run > 0 && row <= last_row; ++row) {
                const std::size_t start = std::size_t(row) * pair.width;
                sum.add(pair.previous + start + unshifted, pair.current + start + s, run, pair.masked);
            }
            return sum.score();
        },
        scores);
    return scores;
}

shift_scores depth_shift_scores(const frame_pair& pair)
{
    // The same margin in rows. A height of 51 or less skips the loop and also scores 0.
    const int rows = pair.height - 2 * unshifted - 1;
    shift_scores scores{};
    search_shifts(
        [&](int s) {
            score_sum sum;
            for (int i = 0; i < rows; ++i)
                sum.add(pair.previous + std::size_t(unshifted + i) * pair.width,
                        pair.current + std::size_t(s + i) * pair.width, pair.width, pair.masked);
            return sum.score();
        },
        scores);
    return scores;
}

namespace {

struct line_inliers {
    std::vector<int> bands;
    double largest_residual = 0;
};

line_inliers inliers_of(const float* positions, int bands, int a, int b)
{
    // a and b must be different usable bands, or the division fails.
    const double slope = (double(positions[b]) - positions[a]) / (b - a);
    line_inliers found;
    for (int k = 0; k < bands; ++k) {
        if (positions[k] == 0)
            continue;
        const double residual = std::fabs(positions[k] - (positions[a] + slope * (k - a)));
        if (residual < 0.5) {
            found.bands.push_back(k);
            found.largest_residual = std::max(found.largest_residual, residual);
        }
    }
    return found;
}

} // namespace

// Tries the line through each pair of usable bands, at most 190 for 20 bands, so a few wrong bands
// cannot pull the line as they would in a plain fit.
band_line fit_band_line(const float* positions, int bands)
{
    line_inliers best;
    for (int a = 0; a < bands; ++a) {
        if (positions[a] == 0)
            continue;
        for (int b = a + 1; b < bands; ++b) {
            if (positions[b] == 0)
                continue;
            line_inliers candidate = inliers_of(positions, bands, a, b);
            if (candidate.bands.size() > best.bands.size() ||
                (candidate.bands.size() == best.bands.size() && candidate.largest_residual < best.largest_residual))
                best = std::move(candidate);
        }
    }
    band_line line;
    line.inliers = static_cast<int>(best.bands.size());
    // With fewer than two usable bands there was no pair to try; callers must test inliers before
    // using the zero slope and intercept.
    if (line.inliers < 2)
        return line;
    double sk = 0, sp = 0, skk = 0, skp = 0;
    for (const int k : best.bands) {
        sk += k;
        sp += positions[k];
        skk += double(k) * k;
        skp += double(k) * positions[k];
    }
    const double n = line.inliers;
    // The inliers are at least two different bands, so the divisor is above zero. Positions 25,
    // 26, 27 at bands 0, 1, 2 give (240 - 234) / (15 - 9) = 1 and an intercept of 25.
    line.slope = (n * skp - sk * sp) / (n * skk - sk * sk);
    line.intercept = (sp - line.slope * sk) / n;
    return line;
}
