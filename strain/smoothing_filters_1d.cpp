/*
 * Smooths a strided run of floats in place by mean, Gaussian or median, with an optional weight
 * per sample. Each filter reads the untouched input while it collects value and weight pairs in a
 * scratch buffer, and copies them over the run at the end, so no output feeds a later window.
 * Without weights, samples equal to null_value are left out; with weights, the weight alone
 * decides how much a sample counts. The mean and Gaussian clip or wrap their windows at the ends,
 * while the median slides a sorted table along the run and repeats the end samples.
 */
#include "strain/smoothing_filters_1d.h"

#include <wx/log.h>

#include <cmath>
#include <vector>

namespace {

// Wider kernels would take more memory than any image they could smooth.
constexpr double max_gaussian_half = 1 << 24;

// A view of memory the caller owns. weights may be null, so weight() needs a check first.
struct run_view {
    float* values;
    float* weights;
    int count;
    int stride;

    float value(int k) const { return values[static_cast<long>(k) * stride]; }
    float weight(int k) const { return weights[static_cast<long>(k) * stride]; }
};

// Position j of a window read with wrap-around; also right for windows wider than the run.
int wrapped(int j, int count)
{
    // The remainder takes the sign of j: with a count of 5, -7 gives -2, which becomes 3.
    const int r = j % count;
    return r < 0 ? r + count : r;
}

// Writes the (value, weight) scratch back over the run.
void write_back(const run_view& run, const std::vector<float>& out)
{
    for (int k = 0; k < run.count; ++k) {
        run.values[static_cast<long>(k) * run.stride] = out[2 * k];
        if (run.weights)
            run.weights[static_cast<long>(k) * run.stride] = out[2 * k + 1];
    }
}

// Calls visit(position, kernel index) for each position of output k's window.
template <typename Visit>
void for_window(int k, int half, int count, bool wrap, Visit visit)
{
    int first = k - half, last = k + half;
    if (!wrap) {
        first = first < 0 ? 0 : first;
        last = last > count - 1 ? count - 1 : last;
    }
    // The kernel index counts from the unclipped start, so the centre tap stays on k: with half 2
    // at k = 0, a clipped window starts at tap 2.
    for (int j = first; j <= last; ++j)
        visit(wrap ? wrapped(j, count) : j, j - (k - half));
}

// Taps are exp(-(d / sigma)^2) without the usual factor of one half, and are not normalised; the
// filter divides by the weights it sums. Sigma 1 with half 2 gives 0.018, 0.368, 1, 0.368, 0.018.
std::vector<float> gaussian_kernel(float sigma, int half)
{
    std::vector<float> g(2 * half + 1, 1.0f);
    if (half == 0)
        return g;  // one tap of weight 1, also for sigma 0 where d / sigma is 0 / 0
    const float step = 1.0f / sigma;
    float d = -static_cast<float>(half) / sigma;
    for (int k = 0; k <= 2 * half; ++k, d += step)
        g[k] = std::exp(-(d * d));
    return g;
}

}  // namespace

void mean_filter_1d(float* values, int count, int stride, int half_width, float null_value,
                    float* weights, bool wrap)
{
    if (count <= 0)
        return;
    if (half_width < 0) {
        wxLogWarning("Mean filter: half-width %d is negative; the run is left unchanged.", half_width);
        return;
    }
    const run_view run{values, weights, count, stride};
    std::vector<float> out(2 * static_cast<size_t>(count));
    for (int k = 0; k < count; ++k) {
        double sum = 0, weight_sum = 0;
        int used = 0;
        for_window(k, half_width, count, wrap, [&](int j, int) {
            const float x = run.value(j);
            if (weights) {
                weight_sum += run.weight(j);
                sum += static_cast<double>(run.weight(j)) * x;
            } else if (x != null_value) {
                sum += x;
                ++used;
            }
        });
        if (weights) {
            // A window of zero total weight has no mean and yields null_value. A null sample with
            // usable neighbours is filled from them.
            out[2 * k] = weight_sum > 0 ? static_cast<float>(sum / weight_sum) : null_value;
            // The new weight is the window's sum, not its average: three samples of weight 1 leave
            // 3.
            out[2 * k + 1] = static_cast<float>(weight_sum);
        } else {
            out[2 * k] = used > 0 ? static_cast<float>(sum / used) : null_value;
        }
    }
    write_back(run, out);
}

void gaussian_filter_1d(float* values, int count, int stride, float sigma, float null_value,
                        float* weights, bool wrap)
{
    if (count <= 0)
        return;
    // The negated comparison also rejects NaN, and the upper limit is tested in double before the
    // cast to int below.
    if (!(sigma >= 0) || !std::isfinite(sigma) || 2.0 * sigma + 0.5 > max_gaussian_half) {
        wxLogWarning("Gaussian filter: sigma %g is not usable; the run is left unchanged.", sigma);
        return;
    }
    // The kernel reaches two sigma, rounded: sigma 1 gives 2, and a sigma under 0.25 gives a
    // single tap.
    const int half = static_cast<int>(2 * sigma + 0.5f);
    const std::vector<float> g = gaussian_kernel(sigma, half);
    const run_view run{values, weights, count, stride};
    std::vector<float> out(2 * static_cast<size_t>(count));
    for (int k = 0; k < count; ++k) {
        double sum = 0, weight_sum = 0, square_sum = 0;
        for_window(k, half, count, wrap, [&](int j, int tap) {
            const float x = run.value(j);
            if (weights) {
                const double gw = static_cast<double>(g[tap]) * run.weight(j);
                weight_sum += gw;
                sum += gw * x;
                // Sums g * g * w for the output weight (sum of g * w)^2 / (sum of g * g * w), the
                // precision of the result if the weights are precisions of independent samples.
                // Taps 0.5, 1, 0.5 over weights of 1 give 4 / 1.5, about 2.67.
                square_sum += gw * g[tap];
            } else if (x != null_value) {
                weight_sum += g[tap];
                sum += static_cast<double>(g[tap]) * x;
            }
        });
        const bool has_weight = weight_sum > 0;
        out[2 * k] = has_weight ? static_cast<float>(sum / weight_sum) : null_value;
        if (weights)
            out[2 * k + 1] = has_weight ? static_cast<float>(weight_sum * weight_sum / square_sum) : 0.0f;
    }
    write_back(run, out);
}

// Compares only the leading float of each record, and returns 0 when either is NaN.
int compare_value_weight_pairs(const void* a, const void* b)
{
    const float x = *static_cast<const float*>(a);
    const float y = *static_cast<const float*>(b);
    if (x < y)
        return -1;
    if (x > y)
        return 1;
    return 0;
}

namespace {

// A window entry; `position` is the index in the extended run it came from, so the entry
// that leaves the window is found by position, never by value (a NaN equals nothing).
struct median_entry {
    // Must stay the first member, because the comparison reads an entry's address as a float.
    float value;
    float weight;
    int position;
};

// Moves entry i to its place in a table sorted everywhere else.
void reinsert(std::vector<median_entry>& table, size_t i)
{
    while (i + 1 < table.size() && compare_value_weight_pairs(&table[i + 1], &table[i]) < 0) {
        std::swap(table[i], table[i + 1]);
        ++i;
    }
    while (i > 0 && compare_value_weight_pairs(&table[i - 1], &table[i]) > 0) {
        std::swap(table[i], table[i - 1]);
        --i;
    }
}

// Insertion sort with the pair comparison: safe whatever the comparison says about NaN.
void sort_table(std::vector<median_entry>& table)
{
    for (size_t i = 1; i < table.size(); ++i)
        for (size_t j = i; j > 0 && compare_value_weight_pairs(&table[j - 1], &table[j]) > 0; --j)
            std::swap(table[j], table[j - 1]);
}

// Picks the first entry, in value order, at which the running weight reaches half the total:
// weights 1, 1, 4 have a target of 3 and select the third. If the weights total zero, the middle
// entry is taken.
const median_entry& weighted_median(const std::vector<median_entry>& table, int half)
{
    double total = 0;
    for (const median_entry& e : table)
        total += e.weight;
    const double target = total / 2;
    if (target == 0)
        return table[half];
    double running = 0;
    for (const median_entry& e : table) {
        running += e.weight;
        if (running >= target)
            return e;
    }
    return table[half];  // only when weights are not finite
}

}  // namespace

void median_filter_1d(float* values, int count, int stride, int half_width, float null_value,
                      float* weights)
{
    if (count <= 0)
        return;
    if (half_width < 0) {
        wxLogWarning("Median filter: half-width %d is negative; the run is left unchanged.", half_width);
        return;
    }
    if (count < half_width)
        return;
    const run_view run{values, weights, count, stride};
    const auto entry_at = [&](int position) {
        // Positions past an end repeat the end sample but keep their own number, so each entry in
        // the table can still be told apart when it leaves.
        const int k = position < 0 ? 0 : (position >= count ? count - 1 : position);
        return median_entry{run.value(k), weights ? run.weight(k) : 0.0f, position};
    };
    std::vector<median_entry> table;
    table.reserve(2 * static_cast<size_t>(half_width) + 1);
    int valid = 0;
    for (int p = -half_width; p <= half_width; ++p) {
        table.push_back(entry_at(p));
        // Counts the non-null entries, and must be kept in step with each replacement in the
        // table.
        valid += table.back().value != null_value;
    }
    sort_table(table);

    std::vector<float> out(2 * static_cast<size_t>(count));
    for (int k = 0; k < count; ++k) {
        if (k > 0) {
            const int leaving = k - half_width - 1;
            size_t i = 0;
            // Needs no bound: before this step the table holds exactly the positions k -
            // half_width - 1 to k + half_width - 1.
            while (table[i].position != leaving)
                ++i;
            valid -= table[i].value != null_value;
            table[i] = entry_at(k + half_width);
            valid += table[i].value != null_value;
            reinsert(table, i);
        }
        if (weights) {
            const median_entry& chosen = weighted_median(table, half_width);
            out[2 * k] = chosen.value;
            // The chosen sample passes on its own weight; nothing is summed.
            out[2 * k + 1] = chosen.weight;
            continue;
        }
        out[2 * k] = null_value;
        // Null samples stay null, and more than half_width entries must be valid: with half_width
        // 2, at least 3 of 5.
        if (run.value(k) == null_value || valid <= half_width)
            continue;
        // An even count takes the upper middle value: 1, 2, 3, 4 gives index 2, so 3.
        int wanted = valid / 2;
        for (const median_entry& e : table) {
            if (e.value != null_value && wanted-- == 0) {
                out[2 * k] = e.value;
                break;
            }
        }
    }
    write_back(run, out);
}
