/*
 * Solves a diagonal weight plus first- and second-difference smoothing on a grid by passing the
 * remaining error down to ever coarser grids and the corrections back up. The constructor builds
 * all the matrices once: level sizes and couplings, restricted weights, completed diagonals, their
 * inverses and, if wanted, a band factor of the coarsest level. After that cycle() only changes
 * the caller's solution, the scratch arrays of the levels and the stored residual. Those arrays
 * are shared by every call, so one solver must not run two cycles at once.
 */
#include "strain/multigrid_solver.h"

#include "strain/band_cholesky.h"

#include <wx/log.h>

#include <algorithm>
#include <cmath>

namespace {

// Band factors above this many entries are not made: the coarsest level is swept instead.
constexpr long max_band_entries = 10000000;

// Single-precision level scales, as doubles 0.25999999046325684 and 0.14000000059604645.
constexpr float first_difference_decay = 0.26f;
constexpr float second_difference_decay = 0.14f;

float level_power(float base, int level)
{
    return static_cast<float>(std::pow(static_cast<double>(base), level));
}

// Coarse sample k lies on fine sample 2k, so 9 samples become 5 and 8 become 4, and 2k never
// passes the fine grid's end.
int coarser(int n) { return (n - 1) / 2 + 1; }

// Strides of the three storage directions.
std::array<long, 3> strides_of(const std::array<int, 3>& n)
{
    return {1, n[0], static_cast<long>(n[0]) * n[1]};
}

// 1-D cubic restriction at even fine position 2k, the fine index clamped to the grid.
float cubic_restrict_at(const float* f, long stride, int n, int k)
{
    // The weights 16, 9, 9, -1, -1 add up to 32, so a constant stays unchanged. Clamping repeats
    // the end value: at k = 0 the result is (24 f[0] + 9 f[1] - f[3]) / 32.
    const auto at = [&](int i) { return f[std::clamp(i, 0, n - 1) * stride]; };
    const int c = 2 * k;
    return (16 * at(c) + 9 * (at(c - 1) + at(c + 1)) - (at(c - 3) + at(c + 3))) / 32;
}

}  // namespace

multigrid_solver::multigrid_solver(const multigrid_settings& settings, const float* weights)
    : cubic_(settings.cubic)
{
    const auto& s = settings.sizes;
    // An unusable grid leaves levels_ empty, which cycle() tests for before it touches anything.
    if (s[0] < 1 || s[1] < 1 || s[2] < 1 || (settings.dimensions == 2 && s[2] != 1)) {
        wxLogError("Multigrid solver: grid of %d x %d x %d samples is not usable.", s[1], s[0], s[2]);
        return;
    }
    make_levels(settings);
    std::copy(weights, weights + levels_[0].count(), levels_[0].diagonal.begin());
    // Summed from the bare weights, before couplings join the diagonal, as the scale of the
    // residual that cycle() reports.
    for (long i = 0; i < levels_[0].count(); ++i)
        weight_square_sum_ += weights[i] * weights[i];
    // The weights go down while the diagonals hold nothing else; after complete_diagonals() the
    // fine couplings would be averaged in too. Full weighting serves even with cubic transfer,
    // because its weights are positive and cannot turn a non-negative weight negative.
    for (int k = 0; k + 1 < level_count(); ++k)
        full_weighting(k, levels_[k].diagonal.data(), levels_[k + 1].diagonal.data());
    complete_diagonals();
    for (level_arrays& l : levels_) {
        l.inverse_diagonal.resize(l.diagonal.size());
        for (size_t i = 0; i < l.diagonal.size(); ++i)
            l.inverse_diagonal[i] = 1 / l.diagonal[i];
    }
    // Comes last because the band matrix is filled from the completed diagonal.
    if (settings.direct)
        factorise_coarsest();
}

void multigrid_solver::make_levels(const multigrid_settings& settings)
{
    std::array<int, 3> n = settings.sizes;
    // Every used direction must exceed 6 samples, so the shortest one decides: 50 x 20 gives 25 x
    // 10 and then 13 x 5, where halving stops.
    const auto can_halve = [&] {
        for (int d = 0; d < settings.dimensions; ++d)
            if (n[d] <= 6)
                return false;
        return true;
    };
    std::vector<std::array<int, 3>> sizes{n};
    while (can_halve()) {
        for (int d = 0; d < settings.dimensions; ++d)
            n[d] = coarser(n[d]);
        sizes.push_back(n);
    }
    // The cap drops the coarsest levels; a cap above the number built changes nothing.
    if (settings.max_levels > 0 && settings.max_levels < static_cast<int>(sizes.size()))
        sizes.resize(settings.max_levels);

    levels_.resize(sizes.size());
    for (size_t k = 0; k < sizes.size(); ++k) {
        level_arrays& l = levels_[k];
        l.n = sizes[k];
        l.stride = strides_of(l.n);
        const float s_scale = settings.second_scale * level_power(second_difference_decay, static_cast<int>(k));
        const float t_scale = settings.first_scale * level_power(first_difference_decay, static_cast<int>(k));
        for (int d = 0; d < 3; ++d) {
            // Couplings are the negated off-diagonal matrix entries. A squared second difference
            // has the stencil 1, -4, 6, -4, 1, hence 4 s to the nearest neighbour and -s to the
            // one after; a first difference adds t to the nearest.
            l.c1[d] = 4 * settings.second[d] * s_scale + settings.first[d] * t_scale;
            l.c2[d] = -settings.second[d] * s_scale;
        }
        l.diagonal.assign(l.count(), 0.0f);
        l.work.assign(l.count(), 0.0f);
        // Level 0 works on the caller's solution and right-hand side, so only coarser levels own
        // such arrays.
        if (k > 0) {
            l.rhs.assign(l.count(), 0.0f);
            l.correction.assign(l.count(), 0.0f);
        }
    }
}

// Adds to every diagonal the couplings of the sample's existing neighbours (zero row sums).
void multigrid_solver::complete_diagonals()
{
    for (level_arrays& l : levels_) {
        long i = 0;
        for (int sl = 0; sl < l.n[2]; ++sl)
            for (int r = 0; r < l.n[1]; ++r)
                for (int c = 0; c < l.n[0]; ++c, ++i) {
                    const int p[3] = {c, r, sl};
                    for (int d = 0; d < 3; ++d) {
                        // The comparisons count the neighbours that exist, 0 to 2. With s = 1 and
                        // t = 0 along a long line, an inner sample gets 8 - 2 = 6 and an end
                        // sample 4 - 1 = 3, so a constant field costs nothing beyond the weights.
                        l.diagonal[i] += l.c1[d] * ((p[d] >= 1) + (p[d] + 1 < l.n[d]));
                        l.diagonal[i] += l.c2[d] * ((p[d] >= 2) + (p[d] + 2 < l.n[d]));
                    }
                }
    }
}

void multigrid_solver::factorise_coarsest()
{
    const level_arrays& l = levels_.back();
    const int cols = l.n[0], rows = l.n[1];
    const long plane = static_cast<long>(rows) * cols;
    // One more than the farthest coupled sample in storage order, tested from the longest stride
    // down. For 5 columns with second differences along the rows it is 2 * 5 + 1 = 11.
    long width;
    if (l.c2[along_slices] != 0) width = 2 * plane + 1;
    else if (l.c1[along_slices] != 0) width = plane + 1;
    else if (l.c2[along_rows] != 0) width = 2L * cols + 1;
    else if (l.c1[along_rows] != 0) width = cols + 1L;
    else if (l.c2[along_columns] != 0) width = 3;
    else width = 2;
    const long n = l.count();
    // Leaving before band_rows_ is set makes smooth() use sweeps on this level.
    if (n * width > max_band_entries)
        return;
    band_rows_ = n;
    band_width_ = static_cast<int>(width);
    band_.assign(n * width, 0.0f);
    // Entry m of row i couples sample i with sample i - m, so only the lower half is stored. The
    // test drops entries beyond the band, whose couplings are zero by the choice of width.
    const auto set = [&](long i, long m, float v) {
        if (m < width)
            band_[i * width + m] = v;
    };
    long i = 0;
    for (int sl = 0; sl < l.n[2]; ++sl)
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c, ++i) {
                band_[i * width] = l.diagonal[i];
                if (c >= 1) set(i, 1, -l.c1[along_columns]);
                if (c >= 2) set(i, 2, -l.c2[along_columns]);
                if (r >= 1) set(i, cols, -l.c1[along_rows]);
                if (r >= 2) set(i, 2L * cols, -l.c2[along_rows]);
                if (sl >= 1) set(i, plane, -l.c1[along_slices]);
                if (sl >= 2) set(i, 2 * plane, -l.c2[along_slices]);
            }

    factorise_band(band_.data(), n, width);
}

void multigrid_solver::solve_coarsest(float* x, const float* b) const
{
    // The solve works in place on a copy of the right-hand side; whatever x held as a starting
    // value is lost.
    std::copy(b, b + band_rows_, x);
    solve_band(band_.data(), band_rows_, band_width_, x, 1);
}

// Σ coupling × neighbour value over the sample's existing neighbours.
inline float multigrid_solver::neighbour_sum(const level_arrays& l, const float* u, long i,
                                             int col, int row, int slice) const
{
    const int p[3] = {col, row, slice};
    const std::array<long, 3>& stride = l.stride;
    float sum = 0;
    for (int d = 0; d < 3; ++d) {
        if (l.n[d] == 1)
            continue;
        // Distance-2 couplings use twice the stride, each with its own edge test, as a sample next
        // to the edge still has one neighbour on that side.
        const long s = stride[d];
        if (p[d] >= 1) sum += l.c1[d] * u[i - s];
        if (p[d] + 1 < l.n[d]) sum += l.c1[d] * u[i + s];
        if (l.c2[d] == 0)
            continue;
        if (p[d] >= 2) sum += l.c2[d] * u[i - 2 * s];
        if (p[d] + 2 < l.n[d]) sum += l.c2[d] * u[i + 2 * s];
    }
    return sum;
}

namespace {

// The neighbour sum of a sample at least two samples inside the grid along every direction
// that has more than one sample: no edge tests. Directions of one sample add nothing.
struct interior_stencil {
    // For a direction of one sample both the stride and the couplings are 0, so the fixed formula
    // reads the sample itself, stays inside the array and adds nothing.
    long sy, sz;
    float c1x, c1y, c1z, c2x, c2y, c2z;
    bool second;  // any distance-2 coupling

    // A template, so that the level's type is deduced and need not be named outside the solver
    // class.
    template <typename Level>
    explicit interior_stencil(const Level& l)
        : sy(l.stride[1]), sz(l.stride[2]),
          c1x(l.n[0] > 1 ? l.c1[0] : 0), c1y(l.n[1] > 1 ? l.c1[1] : 0), c1z(l.n[2] > 1 ? l.c1[2] : 0),
          c2x(l.n[0] > 1 ? l.c2[0] : 0), c2y(l.n[1] > 1 ? l.c2[1] : 0), c2z(l.n[2] > 1 ? l.c2[2] : 0),
          second(c2x != 0 || c2y != 0 || c2z != 0)
    {
        // A direction of one sample has no neighbours: point its strides at the sample.
        if (l.n[1] == 1) sy = 0;
        if (l.n[2] == 1) sz = 0;
    }

    // Every term but the one of u[i - 2], which a sweep has just updated.
    float without_left_second(const float* u, long i) const
    {
        float sum = c1x * (u[i - 1] + u[i + 1]) + c1y * (u[i - sy] + u[i + sy]) + c1z * (u[i - sz] + u[i + sz]);
        if (second)
            sum += c2x * u[i + 2] + c2y * (u[i - 2 * sy] + u[i + 2 * sy]) + c2z * (u[i - 2 * sz] + u[i + 2 * sz]);
        return sum;
    }

    float operator()(const float* u, long i) const { return without_left_second(u, i) + c2x * u[i - 2]; }
};

// In a direction of 5 samples only position 2 qualifies; with 2 to 4 samples none does.
bool inside(int p, int n) { return n == 1 || (p >= 2 && p + 2 < n); }

}  // namespace

// Two neighbouring rows of one colour read nothing that the other changes in the same
// half-sweep, so they are updated side by side: two independent chains of updates instead
// of one, with the same result as storage order.
void multigrid_solver::red_black_sweeps(int level, float* u, const float* b, int sweeps) const
{
    // A half-sweep visits samples whose column + row + slice has one parity. Nearest neighbours
    // have the other parity, but distance-2 neighbours share it, so with second differences the
    // order of updates inside a half-sweep affects the result.
    const level_arrays& l = levels_[level];
    const interior_stencil stencil(l);
    const float* inverse = l.inverse_diagonal.data();
    const int cols = l.n[0];
    struct row_walk {
        long start;
        int row, slice, col;
    };
    // Solves the sample's own equation for its value, with the neighbours as they stand at that
    // moment.
    const auto update_edge = [&](const row_walk& w) {
        const long i = w.start + w.col;
        u[i] = (b[i] + neighbour_sum(l, u, i, w.col, w.row, w.slice)) * inverse[i];
    };
    // The term of the sample just updated comes last, keeping each chain short.
    const auto update_inner = [&](const row_walk& w) {
        const long i = w.start + w.col;
        const float known = b[i] + stencil.without_left_second(u, i);
        u[i] = (known + stencil.c2x * u[i - 2]) * inverse[i];
    };
    // The parity of colour + row + slice gives the first column: colour 0 in row 3 of slice 0
    // starts at column 1, and steps of 2 keep the colour.
    const auto start_row = [&](int colour, int r, int sl) {
        return row_walk{(static_cast<long>(sl) * l.n[1] + r) * cols, r, sl, (colour + r + sl) & 1};
    };
    // Takes the walk by reference, so the inner updates go on from the column reached here.
    const auto left_edge = [&](row_walk& w) {
        for (; w.col < 2; w.col += 2)
            update_edge(w);
    };
    // Also finishes whatever a paired walk left over. With 9 columns, a row starting at 0 ends
    // with inner column 6 and edge column 8, one starting at 1 with edge column 7.
    const auto rest_of_row = [&](row_walk& w) {
        for (; w.col + 2 < cols; w.col += 2)
            update_inner(w);
        for (; w.col < cols; w.col += 2)
            update_edge(w);
    };
    // Tests r against the row count because it is also asked about r + 1, which may lie past the
    // last row.
    const auto inner_row = [&](int r, int sl) {
        return r < l.n[1] && inside(r, l.n[1]) && inside(sl, l.n[2]) && cols >= 5;
    };
    for (int sweep = 0; sweep < sweeps; ++sweep)
        for (int colour = 0; colour < 2; ++colour)
            for (int sl = 0; sl < l.n[2]; ++sl)
                for (int r = 0; r < l.n[1];) {
                    row_walk first = start_row(colour, r, sl);
                    // Rows near the edge of the grid need the tested update at every column.
                    if (!inner_row(r, sl)) {
                        for (; first.col < cols; first.col += 2)
                            update_edge(first);
                        ++r;
                        continue;
                    }
                    // An inner row whose successor is not one is updated alone, so that the edge
                    // row keeps its place in storage order.
                    if (!inner_row(r + 1, sl)) {
                        left_edge(first);
                        rest_of_row(first);
                        ++r;
                        continue;
                    }
                    // The two rows start on opposite parities, so their walks can end at different
                    // columns; the joint loop stops as soon as either reaches its edge.
                    row_walk second = start_row(colour, r + 1, sl);
                    left_edge(first);
                    left_edge(second);
                    for (; first.col + 2 < cols && second.col + 2 < cols; first.col += 2, second.col += 2) {
                        update_inner(first);
                        update_inner(second);
                    }
                    rest_of_row(first);
                    rest_of_row(second);
                    r += 2;
                }
}

void multigrid_solver::smooth(int level, float* solution, const float* rhs, int sweeps)
{
    // A direct solve is exact up to rounding, so it ignores both the starting solution and the
    // number of sweeps.
    if (level == level_count() - 1 && band_rows_ > 0)
        solve_coarsest(solution, rhs);
    else
        red_black_sweeps(level, solution, rhs, sweeps);
}

void multigrid_solver::residual(int level, const float* u, const float* b, float* out) const
{
    const level_arrays& l = levels_[level];
    const interior_stencil stencil(l);
    const int cols = l.n[0];
    for (int sl = 0; sl < l.n[2]; ++sl)
        for (int r = 0; r < l.n[1]; ++r) {
            const long start = (static_cast<long>(sl) * l.n[1] + r) * cols;
            const auto at_edge = [&](int c) {
                const long i = start + c;
                out[i] = b[i] - l.diagonal[i] * u[i] + neighbour_sum(l, u, i, c, r, sl);
            };
            const bool inner_row = inside(r, l.n[1]) && inside(sl, l.n[2]) && cols >= 5;
            // An end of 0 makes the middle loop empty, and the last loop then takes the whole row
            // with edge tests. In an inner row of 9 columns, columns 2 to 6 go without them.
            const int inner_end = inner_row ? cols - 2 : 0;
            int c = 0;
            for (; c < std::min(2, cols) && inner_row; ++c)
                at_edge(c);
            for (; c < inner_end; ++c) {
                const long i = start + c;
                out[i] = b[i] - l.diagonal[i] * u[i] + stencil(u, i);
            }
            for (; c < cols; ++c)
                at_edge(c);
        }
}

void multigrid_solver::restrict_to_coarse(int level, const float* fine, float* coarse) const
{
    // The same flag chooses the interpolation in prolong_to_fine(), so both directions of transfer
    // stay of one kind.
    if (cubic_)
        cubic_restriction(level, fine, coarse);
    else
        full_weighting(level, fine, coarse);
}

// Weights 2 at offset 0 and 1 at ±1 per direction, each side only where the coarse grid
// goes on; divided by the weights used.
void multigrid_solver::full_weighting(int level, const float* fine, float* coarse) const
{
    const auto& fn = levels_[level].n;
    const auto& cn = levels_[level + 1].n;
    const std::array<long, 3> stride = strides_of(fn);
    long i = 0;
    for (int sl = 0; sl < cn[2]; ++sl)
        for (int r = 0; r < cn[1]; ++r)
            for (int c = 0; c < cn[0]; ++c, ++i) {
                const int p[3] = {c, r, sl};
                int lo[3], hi[3];
                for (int d = 0; d < 3; ++d) {
                    lo[d] = p[d] > 0 ? -1 : 0;
                    hi[d] = p[d] < cn[d] - 1 ? 1 : 0;
                }
                const long centre = 2 * c + 2 * r * stride[1] + 2 * sl * stride[2];
                // A shortcut for the common plane case, giving the same average as the loop below,
                // whose weights 4, 2 and 1 then add up to 16.
                if (cn[2] == 1 && lo[0] + lo[1] == -2 && hi[0] + hi[1] == 2) {  // inside a plane
                    const float* f = fine + centre;
                    const long s = stride[1];
                    coarse[i] = (4 * f[0] + 2 * (f[-1] + f[1] + f[-s] + f[s]) + f[-s - 1] + f[-s + 1] + f[s - 1] +
                                 f[s + 1]) / 16;
                    continue;
                }
                float sum = 0, weight_sum = 0;
                for (int ds = lo[2]; ds <= hi[2]; ++ds)
                    for (int dr = lo[1]; dr <= hi[1]; ++dr)
                        for (int dc = lo[0]; dc <= hi[0]; ++dc) {
                            const float w = static_cast<float>((ds ? 1 : 2) * (dr ? 1 : 2) * (dc ? 1 : 2));
                            sum += w * fine[centre + dc + dr * stride[1] + ds * stride[2]];
                            weight_sum += w;
                        }
                // Dividing by the weights actually used keeps constants exact at edges: a plane's
                // corner sums 4 + 2 + 2 + 1 = 9.
                coarse[i] = sum / weight_sum;
            }
}

// Separable: columns, then rows, then slices, each through a temporary.
void multigrid_solver::cubic_restriction(int level, const float* fine, float* coarse) const
{
    std::array<int, 3> n = levels_[level].n;
    const auto& cn = levels_[level + 1].n;
    std::vector<float> from(fine, fine + levels_[level].count()), to;
    for (int d = 0; d < 3; ++d) {
        std::array<int, 3> m = n;
        // Only direction d shrinks in this pass; later passes read the already smaller grid. A
        // direction of one sample is merely copied, since clamping makes all its reads the same
        // value.
        m[d] = cn[d];
        to.assign(static_cast<size_t>(m[0]) * m[1] * m[2], 0.0f);
        const std::array<long, 3> fs = strides_of(n), ts = strides_of(m);
        for (int sl = 0; sl < m[2]; ++sl)
            for (int r = 0; r < m[1]; ++r)
                for (int c = 0; c < m[0]; ++c) {
                    const int p[3] = {c, r, sl};
                    long base = 0;
                    // The offset leaves out direction d, so base is the start of the line that the
                    // 1-D filter runs along.
                    for (int e = 0; e < 3; ++e)
                        base += e == d ? 0 : p[e] * fs[e];
                    to[c + r * ts[1] + sl * ts[2]] = cubic_restrict_at(from.data() + base, fs[d], n[d], p[d]);
                }
        from.swap(to);
        // The next pass must compute its strides from the grid just written.
        n = m;
    }
    std::copy(from.begin(), from.end(), coarse);
}

// Coarse values into the even fine positions, then the odd positions direction by
// direction: columns in even rows of even slices, rows in even slices, then slices.
void multigrid_solver::prolong_to_fine(int level, const float* coarse, float* fine) const
{
    const auto& fn = levels_[level].n;
    const auto& cn = levels_[level + 1].n;
    const std::array<long, 3> fs = strides_of(fn);
    long i = 0;
    for (int sl = 0; sl < cn[2]; ++sl)
        for (int r = 0; r < cn[1]; ++r)
            for (int c = 0; c < cn[0]; ++c, ++i)
                fine[2 * c + 2 * r * fs[1] + 2 * sl * fs[2]] = coarse[i];

    // Along direction d: odd positions of d, even positions of the directions after it,
    // every position of those before it (already filled).
    for (int d = 0; d < 3; ++d) {
        const long s = fs[d];
        const int last = cn[d] - 1;
        // Each pass may read only filled positions: for rows (d = 1) it visits odd rows, every
        // column and even slices. With a single slice the last pass has no odd position and does
        // nothing.
        int start[3], step[3];
        for (int e = 0; e < 3; ++e) {
            start[e] = e == d ? 1 : 0;
            step[e] = e >= d ? 2 : 1;
        }
        for (int sl = start[2]; sl < fn[2]; sl += step[2])
            for (int r = start[1]; r < fn[1]; r += step[1])
                for (int c = start[0]; c < fn[0]; c += step[0]) {
                    const int p[3] = {c, r, sl};
                    // The coarse sample just before the odd position: fine position 5 lies between
                    // coarse samples 2 and 3, stored at 4 and 6.
                    const int k = p[d] / 2;
                    const long base = c * fs[0] + r * fs[1] + sl * fs[2] - p[d] * s;
                    // Past the last coarse sample its value is repeated. With 8 fine and 4 coarse
                    // samples, position 7 therefore gets a plain copy of position 6 in the linear
                    // case.
                    const auto at = [&](int j) { return fine[base + 2L * std::clamp(j, 0, last) * s]; };
                    fine[base + p[d] * s] = cubic_ ? (9 * (at(k) + at(k + 1)) - (at(k - 1) + at(k + 2))) / 16
                                                   : (at(k) + at(k + 1)) / 2;
                }
    }
}

void multigrid_solver::cycle(float* solution, const float* rhs, int level, int sweeps)
{
    if (levels_.empty() || level < 0 || level >= level_count())
        return;
    level_arrays& l = levels_[level];
    // A NaN would spread to its neighbours with every sweep, so the solution is left as it is, and
    // residual_rms_ keeps its former value.
    if (level == 0 && std::any_of(solution, solution + l.count(), [](float v) { return std::isnan(v); }))
        return;
    if (level == level_count() - 1) {
        smooth(level, solution, rhs, sweeps);
    } else {
        level_arrays& next = levels_[level + 1];
        // Sweeps remove the error that changes quickly from sample to sample; what remains is
        // smooth enough to be represented on the coarser grid.
        smooth(level, solution, rhs, sweeps);
        residual(level, solution, rhs, l.work.data());
        restrict_to_coarse(level, l.work.data(), next.rhs.data());
        // The coarse level solves for a correction to this solution, not for the solution itself,
        // so its starting guess is zero.
        std::fill(next.correction.begin(), next.correction.end(), 0.0f);
        // Coarser levels use 4 sweeps whatever the caller asked for on the finest.
        cycle(next.correction.data(), next.rhs.data(), level + 1, 4);
        // The scratch array can be reused, because the residual it held has already been
        // restricted.
        prolong_to_fine(level, next.correction.data(), l.work.data());
        for (long i = 0; i < l.count(); ++i)
            solution[i] += l.work[i];
        // The interpolated correction brings in new sample-to-sample error, which this second
        // smoothing takes out.
        smooth(level, solution, rhs, sweeps);
    }
    if (level == 0) {
        // Computed afresh, as work now holds the interpolated correction. Scaling by the weights
        // makes the value comparable between fields: a squared sum of 0.04 over 400 weights of 1
        // gives 0.01.
        residual(0, solution, rhs, l.work.data());
        float sum = 0;
        for (float r : l.work)
            sum += r * r;
        residual_rms_ = static_cast<float>(std::sqrt(static_cast<double>(sum) / weight_square_sum_));
    }
}

void cycle_until_settled(multigrid_solver& solver, float* solution, const float* rhs, float tolerance,
                         bool second_differences)
{
    // With second differences the sweeps start low and grow only when progress slows; without them
    // they stay at 4.
    int sweeps = second_differences ? 2 : 4;
    // Large enough that an ordinary first residual does not count as stalled.
    float previous = 1e10f;
    for (int cycle = 0; cycle < 10; ++cycle) {
        solver.cycle(solution, rhs, 0, sweeps);
        const float residual = solver.residual_rms();
        if (residual < tolerance)
            return;
        // A fall of less than 5% buys more sweeps, 2, 6, 10 and so on up to 22, and the loop goes
        // on even if the residual grew. Once they are used up, or without second differences, a
        // fall of less than 1% ends it.
        if (second_differences && sweeps < 20 && residual > 0.95f * previous)
            sweeps += 4;
        else if (residual > 0.99f * previous)
            return;
        previous = residual;
    }
}
