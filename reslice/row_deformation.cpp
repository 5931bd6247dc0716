/*
 * Estimates how far each row of a redrawn previous frame has moved to reach its match in the
 * current frame. The previous frame is resampled through a plane mapping, and its rows are scored
 * against nearby rows of the current one. Peaks across the diagonal of that score band give local
 * shifts, which are weighted by their consistency and gathered into runs. The runs are forced into
 * one monotone trend and joined by straight lines into an offset per row. Runs stay in order of
 * seed strength until the trend is chosen, and only then are sorted by row.
 */
#include "reslice/row_deformation.h"

#include "reslice/frame_shift_search.h"
#include "reslice/image_correlation.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

bool inside(double u, double v, int width, int height)
{
    // The upper bounds are strict by one pixel because sampling also reads the neighbour to the
    // right and the one below.
    return u >= 0 && u < width - 1 && v >= 0 && v < height - 1;
}

// Columns c whose position start + c * step has all four neighbours inside the frame, as [first, last].
void covered_columns(double u, double v, const plane_mapping& map, int width, int height, int& first, int& last)
{
    double lo = 0, hi = width - 1;
    // Solves 0 <= start + c * step < end for c and narrows lo and hi to it. With start -1.5, step
    // 0.5 and end 9, a is 3 and b is 21, so columns from 3 on qualify. Taking min and max of a and
    // b covers negative steps.
    const auto limit = [&](double start, double step, double end) {
        if (step == 0) {
            // With no step the position is the same in every column, so either the whole row
            // qualifies or hi = -1 empties it.
            if (!(start >= 0 && start < end))
                hi = -1;
            return;
        }
        const double a = -start / step, b = (end - start) / step;
        lo = std::max(lo, std::min(a, b));
        hi = std::min(hi, std::max(a, b));
    };
    limit(u, map.du_col, width - 1);
    limit(v, map.dv_col, height - 1);
    // An empty range becomes 1 .. 0 without converting lo or hi, which may then lie far outside
    // int.
    first = hi < lo ? 1 : static_cast<int>(std::ceil(lo));
    last = hi < lo ? 0 : static_cast<int>(std::floor(hi));
    // The bounds are strict on one side: step off columns that only touch them.
    while (first <= last && !inside(u + first * map.du_col, v + first * map.dv_col, width, height))
        ++first;
    while (last >= first && !inside(u + last * map.du_col, v + last * map.dv_col, width, height))
        --last;
}

bool same_band(int a, int b)
{
    // Splits values into 0..127, 128..191 and 192..255.
    return (a < 128) == (b < 128) && (a < 192) == (b < 192);
}

std::uint8_t sample(const std::uint8_t* frame, int width, double u, double v, bool doppler)
{
    const int x = static_cast<int>(u), y = static_cast<int>(v);
    const double fx = u - x, fy = v - y;
    const std::uint8_t* p = frame + std::size_t(y) * width + x;
    const int p00 = p[0], p10 = p[1], p01 = p[width], p11 = p[width + 1];
    // A zero neighbour, or in Doppler mode neighbours from different bands, switches to the
    // nearest pixel. Averaging 100 and 200 would give 150, a value in a band that neither pixel
    // belongs to.
    const bool blend = p00 && p10 && p01 && p11 &&
                       (!doppler || (same_band(p00, p10) && same_band(p00, p01) && same_band(p00, p11)));
    if (blend) {
        // Fixed-point weights out of 256 in each direction; their product totals 65536, which the
        // shift by 16 removes.
        const int wx = static_cast<int>(fx * 256), wy = static_cast<int>(fy * 256);
        const int left = p00 * (256 - wy) + p01 * wy, right = p10 * (256 - wy) + p11 * wy;
        return static_cast<std::uint8_t>((left * (256 - wx) + right * wx) >> 16);
    }
    if (fy < 0.5)
        return static_cast<std::uint8_t>(fx < 0.5 ? p00 : p10);
    return static_cast<std::uint8_t>(fx < 0.5 ? p01 : p11);
}

} // namespace

void redraw_frame(const std::uint8_t* previous, int width, int height, const plane_mapping& map, bool doppler,
                  std::uint8_t* out)
{
    for (int i = 0; i < height; ++i) {
        std::uint8_t* row = out + std::size_t(i) * width;
        // Columns that map outside the previous frame keep this zero.
        std::memset(row, 0, width);
        const double u = map.u0 + i * map.du_row, v = map.v0 + i * map.dv_row;
        int first = 0, last = -1;
        covered_columns(u, v, map, width, height, first, last);
        for (int c = first; c <= last; ++c)
            row[c] = sample(previous, width, u + c * map.du_col, v + c * map.dv_col, doppler);
    }
}

row_similarity_band::row_similarity_band(const std::uint8_t* redrawn, const std::uint8_t* current, int width,
                                         int height, bool masked)
    : height_(height), band_(std::size_t(std::max(0, height)) * (below + above + 1), 0.0f)
{
    for (int l = 0; l < height; ++l)
        for (int m = std::max(0, l - below); m <= std::min(l + above, height - 1); ++m) {
            int count = 0;
            const std::int64_t sum = run_similarity(redrawn + std::size_t(l) * width, current + std::size_t(m) * width,
                                                    width, masked, count);
            // The division is in integers, so 7 / 2 is stored as 3 and a positive mean below 1
            // becomes 0. Zero doubles as the mark of an empty entry, which across_diagonal refuses
            // to interpolate.
            band_[std::size_t(l) * (below + above + 1) + (m - l + below)] = count == 0 ? 0.0f : float(sum / count);
        }
}

float row_similarity_band::at(int l, int m) const
{
    // Entries outside the band or the frame read as empty, so callers may probe any row pair.
    if (l < 0 || l >= height_ || m < l - below || m > l + above || m < 0 || m >= height_)
        return 0.0f;
    return band_[std::size_t(l) * (below + above + 1) + (m - l + below)];
}

namespace {

// About 1 / sqrt(2): moving this far in both row and column advances one unit along the line
// across the diagonal.
constexpr double diagonal_step = 0.7071;
constexpr int samples = 21;
constexpr int first_centre = 10;

// S bilinear at column m, row l; 0 off the frame or next to an empty entry.
double across_diagonal(const row_similarity_band& S, int height, double m, double l)
{
    const int e = static_cast<int>(m), f = static_cast<int>(l);
    if (e < 0 || e > height - 2 || f < 0 || f > height - 2)
        return 0;
    const double a = S.at(f, e), b = S.at(f, e + 1), c = S.at(f + 1, e), d = S.at(f + 1, e + 1);
    if (a == 0 || b == 0 || c == 0 || d == 0)
        return 0;
    const double fx = m - e, fy = l - f;
    return (1 - fy) * ((1 - fx) * a + fx * b) + fy * ((1 - fx) * c + fx * d);
}

} // namespace

std::vector<float> diagonal_peaks(const row_similarity_band& S, int height)
{
    // Entry j belongs to centre row j + 10, leaving ten rows out at each end: 100 rows give 80
    // peaks, and 20 or fewer give none.
    std::vector<float> peaks(std::size_t(std::max(0, height - 2 * first_centre)), 0.0f);
    for (std::size_t j = 0; j < peaks.size(); ++j) {
        const double B = double(j) + first_centre;
        float values[samples];
        // Sample 10 lies on the main diagonal, where both frames use the same row. Higher samples
        // pair a later current row with an earlier redrawn one.
        for (int k = 0; k < samples; ++k)
            values[k] = static_cast<float>(
                across_diagonal(S, height, B + (k - 10) * diagonal_step, B - (k - 10) * diagonal_step));
        peaks[j] = image_correlation::find_peak(values, samples);
    }
    return peaks;
}

std::vector<float> consistency_weights(const std::vector<float>& peaks)
{
    const int n = static_cast<int>(peaks.size());
    std::vector<float> weights(peaks.size(), 0.0f);
    for (int j = 10; j < n - 10; ++j) {
        double sum = 0;
        for (int i = j - 10; i < j + 10; ++i)
            sum += peaks[i] > 0 ? peaks[i] : 0;
        // The divisor stays 20 even when peaks are missing, so gaps lower the mean and raise the
        // deviation. Nineteen peaks of 10 and one gap give mean 9.5, deviation 9.5 and weight
        // about 2.1.
        const double mean = sum / 20;
        double deviation = 0;
        for (int i = j - 10; i < j + 10; ++i)
            if (peaks[i] > 0)
                deviation += std::fabs(peaks[i] - mean);
        // A window without positive peaks has no deviation; it gets weight 0 and cannot seed a
        // run.
        weights[j] = deviation != 0 ? static_cast<float>(20 / deviation) : 0.0f;
    }
    return weights;
}

namespace {

// Computed weights are never negative, so this mark cannot be mistaken for one.
constexpr float used = -1.0f;
constexpr double enough_weight = 500;

int strongest_seed(const std::vector<float>& peaks, const std::vector<float>& weights)
{
    int seed = -1;
    for (std::size_t j = 0; j < weights.size(); ++j)
        if (peaks[j] > 0 && weights[j] > 0 && (seed < 0 || weights[j] > weights[seed]))
            seed = static_cast<int>(j);
    return seed;
}

} // namespace

std::vector<deformation_run> find_runs(const std::vector<float>& peaks, std::vector<float> weights)
{
    std::vector<deformation_run> kept;
    const int n = static_cast<int>(weights.size());
    // Each pass marks at least its seed as used, so the loop ends. Runs come out in order of seed
    // strength, which monotone_runs relies on.
    for (int seed = strongest_seed(peaks, weights); seed >= 0; seed = strongest_seed(peaks, weights)) {
        double weight = weights[seed], sum = peaks[seed];
        int count = 1, low = seed, high = seed;
        weights[seed] = used;
        bool lower_open = true, upper_open = true, lower_turn = true;
        const auto absorb = [&](int j) {
            weight += weights[j];
            // An entry without a positive peak still adds its weight and extends the run, but
            // stays out of the mean.
            if (peaks[j] > 0) {
                sum += peaks[j];
                ++count;
            }
            weights[j] = used;
        };
        // Grows down and up in turn until the weight suffices or both sides meet an edge or a used
        // entry. A closed side merely passes its turn.
        while (weight < enough_weight && (lower_open || upper_open)) {
            if (lower_turn && lower_open) {
                lower_open = low > 0 && weights[low - 1] != used;
                if (lower_open)
                    absorb(--low);
            } else if (!lower_turn && upper_open) {
                upper_open = high < n - 1 && weights[high + 1] != used;
                if (upper_open)
                    absorb(++high);
            }
            lower_turn = !lower_turn;
        }
        // The first run is kept however light, so one seed is enough for a result; later light
        // runs are dropped, though their entries stay used. Adding first_centre turns indices into
        // rows: low 4 and high 9 give centre 16.5.
        if (weight >= enough_weight || kept.empty())
            kept.push_back({double((low - 1) + (high + 1)) / 2 + first_centre, sum / count});
    }
    return kept;
}

std::vector<deformation_run> monotone_runs(const std::vector<deformation_run>& runs)
{
    std::vector<double> up(runs.size()), down(runs.size());
    double cost_up = 0, cost_down = 0;
    for (std::size_t r = 0; r < runs.size(); ++r) {
        up[r] = down[r] = runs[r].value;
        // Clamps each run against the stronger ones before it, once for values rising with the
        // centre and once for falling. Value 10 at centre 20, then 8 at centre 40, become 10 and
        // 10 rising but stay 10 and 8 falling, so falling costs less and wins.
        for (std::size_t q = 0; q < r; ++q) {
            if (runs[r].centre > runs[q].centre) {
                up[r] = std::max(up[r], up[q]);
                down[r] = std::min(down[r], down[q]);
            } else {
                up[r] = std::min(up[r], up[q]);
                down[r] = std::max(down[r], down[q]);
            }
        }
        if (r > 0) {
            // Dividing by r makes changes to weaker, later runs count less.
            cost_up += std::fabs(up[r] - runs[r].value) / double(r);
            cost_down += std::fabs(down[r] - runs[r].value) / double(r);
        }
    }
    std::vector<deformation_run> chosen = runs;
    for (std::size_t r = 0; r < runs.size(); ++r)
        chosen[r].value = cost_down < cost_up ? down[r] : up[r];
    // Sorting has to wait until here, as the clamping above needs strength order while row_map
    // joins neighbours by row.
    std::stable_sort(chosen.begin(), chosen.end(),
                     [](const deformation_run& a, const deformation_run& b) { return a.centre < b.centre; });
    return chosen;
}

namespace {

struct matched_rows {
    double u;  // row of the redrawn previous frame
    double t;  // matching row of the current frame
};

matched_rows matched(const deformation_run& run)
{
    // Converts a peak position back to a row pair around the centre: value 12 gives g = 1.41, so t
    // lies 2.83 rows beyond u.
    const double g = std::fabs(run.value - 10) * diagonal_step;
    const double middle = std::floor(run.centre) + 0.5;
    return run.value <= 10 ? matched_rows{middle + g, middle - g} : matched_rows{middle - g, middle + g};
}

void line_over_rows(const matched_rows& a, const matched_rows& b, int from, int to, float* deformation, int height)
{
    // Needs a.u and b.u to differ, which row_map ensures. From (u 10, t 12) to (u 20, t 24) the
    // slope is 1.2, and row 15 gets offset 18 - 15 = 3.
    const double slope = (b.t - a.t) / (b.u - a.u);
    for (int r = std::max(0, from); r <= std::min(to, height - 1); ++r)
        deformation[r] = static_cast<float>((r - a.u) * slope + a.t - r);
}

} // namespace

void row_map(const std::vector<deformation_run>& runs, float* deformation, int height)
{
    // The output is left untouched here, so its previous contents remain.
    if (runs.empty())
        return;
    std::vector<matched_rows> rows;
    for (const deformation_run& run : runs)
        rows.push_back(matched(run));
    // Two runs on one redrawn row give no slope: the later one is left out.
    std::vector<std::pair<matched_rows, matched_rows>> pairs;
    for (std::size_t i = 1; i < rows.size(); ++i)
        if (rows[i].u != rows[i - 1].u)
            pairs.emplace_back(rows[i - 1], rows[i]);
    if (pairs.empty()) {
        std::fill(deformation, deformation + height, static_cast<float>(rows[0].t - rows[0].u));
        return;
    }
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        const auto& [a, b] = pairs[i];
        const int ua = static_cast<int>(std::floor(a.u)), ub = static_cast<int>(std::floor(b.u));
        // The first pair extends to row 0 and the last to the bottom row; a single pair covers the
        // whole frame. Where ranges meet, the later pair overwrites the shared row.
        const int from = i == 0 ? 0 : (i + 1 == pairs.size() ? std::min(ua, ub) : ua);
        const int to = i + 1 == pairs.size() ? height - 1 : (i == 0 ? std::max(ua, ub) : ub);
        line_over_rows(a, b, from, to, deformation, height);
    }
}

void transfer_shifts(const float* source, float* target, const float* deformation, int height, float start,
                     float step, bool subtract)
{
    float x = start;
    for (int i = 0; i < height; ++i) {
        // Keeps k a valid index; the clamped position is also what the next step starts from.
        x = std::clamp(x, 0.0f, float(height - 1));
        const int k = static_cast<int>(std::floor(x));
        const float f = x - k;
        // The last row has no successor to blend with, so it is taken as it is.
        const float value = k == height - 1 ? source[k] : (1 - f) * source[k] + f * source[k + 1];
        if (subtract)
            target[i] -= value;
        else
            target[i] = value + deformation[i];
        x += step;
    }
}
