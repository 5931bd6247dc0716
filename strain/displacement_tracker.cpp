/*
 * Walks the window grid row by row, gives each window a start taken from windows already measured,
 * has the estimator measure it and decides whether the result replaces what is stored. `track`
 * sets the order of rows, out from an edge or a seed row and back; each row step then measures its
 * windows, or fills the row when its centre lies outside the data. The images are both the output
 * and the state that later steps read, so the order of steps matters. Once tracking is done, the
 * qualities can be turned into fitting weights.
 */
#include "strain/displacement_tracker.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace {

// The seed row's windows start from -7 to +8 half periods, one start per column in turn.
constexpr int farthest_start = 8;
// Vectors by which the lateral results of a window's measured neighbours may differ and still
// agree on a slide.
constexpr float lateral_agreement = 0.2f;

}  // namespace

// A radius of 0 counts as flat. With radius 10 and scale 1 each vector adds 0.025, so 62 vectors
// (1.55) stay below the quarter turn of about 1.571 and 63 (1.575) pass it.
bool probe_strongly_curved(double radius, double vector_scale, int vectors)
{
    return radius != 0 && 0.5 * vector_scale / (2 * radius) * vectors > std::numbers::pi / 2;
}

displacement_tracker::displacement_tracker(const window_geometry& geometry, const tracking_settings& settings,
                                           int n_rows, int n_cols, bool strongly_curved, int n_planes)
    : g_(geometry), t_(settings), n_rows_(n_rows), n_cols_(n_cols), n_planes_(std::max(1, n_planes)),
      edge_mode_(settings.from_zero || settings.dropouts <= 0),
      half_period_(std::numbers::pi_v<float> / geometry.omega),
      quarter_period_(std::numbers::pi_v<float> / (2 * geometry.omega))
{
    // An edge run needs no seed row: `seed_` stays 0 and `sixteen_` false.
    if (edge_mode_)
        return;
    if (settings.between_volumes || (!strongly_curved && n_rows >= 16 && n_cols >= 32)) {
        // The depth of 160 half periods, turned into rows: with a half period of 5 and 200 rows
        // over 8000 sub-sampled samples, 160 * 5 * 200 / 8000 = 20. The limit of half the grid is
        // applied last, so it wins over the minimum of 8: ten rows give row 5.
        const int depth_rows = static_cast<int>(std::numbers::pi * 160 * n_rows / geometry.omega / geometry.n_sub);
        seed_ = std::min(n_rows / 2, std::max(8, depth_rows));
    } else {
        // Here every column tries the same start, and the seed row is measured sixteen times with
        // a different one each time.
        seed_ = n_rows / 2;
        sixteen_ = true;
    }
    // Mirrors the seed row for tracking from the bottom: row 20 of 200 becomes row 179.
    if (!settings.from_top)
        seed_ = n_rows - seed_ - 1;
}

double displacement_tracker::seed_reach_strain() const
{
    // The seed row's depth in sub-sampled samples, the unit of `half_period_` and of the
    // displacements.
    const double depth = g_.samples_per_row * (g_.top + seed_ * g_.skip) / g_.sub;
    if (edge_mode_ || !(depth > 0))
        return std::numeric_limits<double>::infinity();
    // Its windows' own samples stretch by strain x L on either side, which the reach loses.
    return (farthest_start + 1) * half_period_ / (depth + g_.half_window);
}

int displacement_tracker::centre_sample(int row) const
{
    // Rounded to a whole sample before the change to sub-sampled indices: 100.6 becomes 101, and
    // with an offset of 1 and `sub` 4 the centre is 25. The result may lie outside the data, which
    // `track_row` checks.
    const double sample = std::floor(g_.samples_per_row * (g_.top + row * g_.skip) + 0.5);
    return static_cast<int>((sample - g_.sample_offset) / g_.sub);
}

void displacement_tracker::track(window_estimator& estimator, const tracking_images& images)
{
    const int D = std::max(0, t_.dropouts);
    if (edge_mode_) {
        const int passes = D == 0 ? 1 : 2;
        for (int pass = 0; pass < passes; ++pass) {
            pass_ = pass;
            // The first pass leaves the starting edge and the second comes back, beginning on the
            // row where the first ended. That row is marked as turning, because its starts must
            // come from the row itself.
            const bool downwards = (pass == 0) == t_.from_top;
            const int d = downwards ? 1 : -1;
            for (int i = 0; i < n_rows_; ++i) {
                const int row = downwards ? i : n_rows_ - 1 - i;
                track_row(estimator, images, {row, d, i, pass == 0, pass == 0 && i == 0, pass == 1 && i == 0, true});
            }
        }
        return;
    }
    // `row` and `d` carry over from one pass to the next, making one continuous walk. With 10
    // rows, seed row 5, a downward start and no trial steps, pass 0 measures rows 5 to 9, repeats
    // 9 and returns to 5; pass 1 goes on from 4 to 0, repeats 0 and ends at 4.
    int row = seed_;
    int d = t_.from_top ? 1 : -1;
    const int trial_steps = sixteen_ ? 16 : 0;
    for (int pass = 0; pass < 2; ++pass) {
        pass_ = pass;
        const int steps = n_rows_ + (pass == 0 ? trial_steps : 0);
        for (int number = 0; number < steps; ++number) {
            const bool past_trials = pass == 1 || number >= trial_steps;
            if (pass == 0 && number == 0) {
                track_row(estimator, images, {row, d, number, true, true, false, past_trials});
                continue;
            }
            if (pass == 0 && number < trial_steps) {
                // Not fresh, so a later trial start replaces the stored result only with a higher
                // quality.
                track_row(estimator, images, {row, d, number, false, true, false, past_trials});
                continue;
            }
            // At the edge the direction flips while the row stays, so the row is measured again
            // with starts from its own windows.
            if ((row == 0 && d == -1) || (row == n_rows_ - 1 && d == 1)) {
                d = -d;
                track_row(estimator, images, {row, d, number, false, false, true, past_trials});
                continue;
            }
            row += d;
            // Moving away from the seed row means a first visit, moving towards it a return. A
            // wrong flag would either overwrite good results or compare against values not yet
            // measured.
            const bool fresh = d > 0 ? row > seed_ : row < seed_;
            track_row(estimator, images, {row, d, number, fresh, false, false, past_trials});
        }
    }
}

void displacement_tracker::fill_row_without_data(const tracking_images& images, const step& s)
{
    // A return visit leaves the row as the first visit filled it.
    if (!s.fresh)
        return;
    for (int k = 0; k < n_planes_; ++k)
        for (int c = 0; c < n_cols_; ++c) {
            const std::size_t i = at(s.row, c, k);
            // Displacements are carried on from the previous row, so that the rows beyond still
            // have a start, while quality 0 marks them as unmeasured. Initial and turning steps
            // have no such row, which could lie outside the grid, and get 0.
            const bool from_neighbour = !s.initial && !s.turning;
            const std::size_t previous = from_neighbour ? at(s.row - s.direction, c, k) : i;
            images.displacement[i] = from_neighbour ? images.displacement[previous] : 0.0f;
            if (per_window_lateral())
                images.lateral[i] = from_neighbour ? images.lateral[previous] : 0.0f;
            if (per_window_elevational())
                images.elevational[i] = from_neighbour ? images.elevational[previous] : 0.0f;
            images.quality[i] = 0;
            store_location(images, i, static_cast<float>(s.row * g_.skip), static_cast<float>(c * g_.lat),
                           static_cast<float>(k * g_.el_step));
        }
}

void displacement_tracker::store_location(const tracking_images& images, std::size_t i, float row, float vector,
                                          float frame) const
{
    // The stride must be the same for every window: even a single plane gets triples when tracking
    // between volumes.
    const std::size_t values = n_planes_ > 1 || t_.between_volumes ? 3 : 2;
    images.location[values * i] = row;
    images.location[values * i + 1] = vector;
    if (values == 3)
        images.location[values * i + 2] = frame;
}

displacement_tracker::start displacement_tracker::best_neighbour(const tracking_images& images, int row, int column,
                                                                 int plane, bool exclude_self) const
{
    const int D = t_.dropouts;
    const int first = std::max(0, column - D), last = std::min(n_cols_ - 1, column + D);
    const int first_plane = n_planes_ > 1 ? std::max(0, plane - D) : plane;
    const int last_plane = n_planes_ > 1 ? std::min(n_planes_ - 1, plane + D) : plane;
    // Ties keep the earliest window, so where none has quality the first one in range supplies the
    // start.
    std::size_t best = at(row, first, first_plane);
    double sum = 0;
    int count = 0;
    float lowest = std::numeric_limits<float>::max(), highest = std::numeric_limits<float>::lowest();
    for (int k = first_plane; k <= last_plane; ++k)
        for (int c = first; c <= last; ++c) {
            const std::size_t i = at(row, c, k);
            if (images.quality[i] > images.quality[best])
                best = i;
            // Only windows with quality count for the spread, as carried displacements say nothing
            // about an edge; with fewer than two of them it stays 0.
            if (images.quality[i] > 0) {
                lowest = std::min(lowest, images.displacement[i]);
                highest = std::max(highest, images.displacement[i]);
            }
            // Leaves the window out of the mean only; it may still be the best neighbour and
            // supply the start.
            if (exclude_self && c == column && k == plane)
                continue;
            sum += images.displacement[i];
            ++count;
        }
    const float mean = count > 0 ? static_cast<float>(sum / count) : 0.0f;
    const float spread = highest > lowest ? highest - lowest : 0.0f;
    // Between volumes a displacement without quality is not trusted as a start, but the mean and
    // spread are still handed on.
    if (t_.between_volumes && !(images.quality[best] > 0))
        return {0, 0, mean, 0, spread};
    const float lateral = per_window_lateral() ? images.lateral[best] : 0.0f;
    const float elevational = per_window_elevational() ? images.elevational[best] : 0.0f;
    return {images.displacement[best], lateral, mean, elevational, spread};
}

// The window and its neighbours on either side in `row`, those measured, agree on their lateral
// displacement: two at least, within `lateral_agreement` of one another.
bool displacement_tracker::lateral_agreed(const tracking_images& images, int row, int column, int plane) const
{
    float lowest = std::numeric_limits<float>::max(), highest = std::numeric_limits<float>::lowest();
    int measured = 0;
    for (int c = std::max(0, column - 1); c <= std::min(n_cols_ - 1, column + 1); ++c) {
        const std::size_t i = at(row, c, plane);
        if (!(images.quality[i] > 0))
            continue;
        lowest = std::min(lowest, images.lateral[i]);
        highest = std::max(highest, images.lateral[i]);
        ++measured;
    }
    // Lateral results 1.0, 1.1 and 1.3 differ by 0.3 and do not agree; a single measured window
    // never does.
    return measured >= 2 && highest - lowest <= lateral_agreement;
}

displacement_tracker::start displacement_tracker::start_of(const tracking_images& images, const step& s,
                                                           int column, int plane) const
{
    // The spread stays 0 unless `best_neighbour` sets it, so initial steps and tracking without
    // dropouts never try neighbouring periods.
    start result{0, 0, 0};
    if (s.initial) {
        // Column 0 starts at +8 half periods, column 8 at 0 and column 15 at -7, then the cycle
        // repeats. In the sixteen trials the step number takes the column's place.
        if (!edge_mode_)
            result.axial =
                static_cast<float>(farthest_start - (sixteen_ ? s.number : column) % (2 * farthest_start)) *
                half_period_;
    } else if (s.turning) {
        result = best_neighbour(images, s.row, column, plane, true);
    } else if (t_.dropouts > 0) {
        result = best_neighbour(images, s.row - s.direction, column, plane, false);
    } else {
        const std::size_t previous = at(s.row - s.direction, column, plane);
        result.axial = images.displacement[previous];
        result.lateral = per_window_lateral() ? images.lateral[previous] : 0.0f;
        result.elevational = per_window_elevational() ? images.elevational[previous] : 0.0f;
    }
    // The coarse estimate at the window itself overrides the neighbour's value; in this mode the
    // tracker only reads the lateral and elevational images.
    if (t_.lateral && t_.lateral_smooth)
        result.lateral = images.lateral[at(s.row, column, plane)];
    if (t_.elevational && t_.lateral_smooth)
        result.elevational = images.elevational[at(s.row, column, plane)];
    if (!t_.lateral)
        result.lateral = 0;
    if (!t_.elevational)
        result.elevational = 0;
    return result;
}

void displacement_tracker::track_row(window_estimator& estimator, const tracking_images& images, const step& s)
{
    // Skips this row's work only: the walk goes on, and later rows start from whatever the images
    // hold.
    if (proceed_ && !proceed_(pass_, s.number))
        return;
    const int centre = centre_sample(s.row);
    if (centre < 0 || centre >= g_.n_sub) {
        fill_row_without_data(images, s);
        return;
    }
    // On a turning step the windows read the row they are writing, so those later in this order
    // see the results of the earlier ones.
    for (int k = 0; k < n_planes_; ++k)
        for (int c = 0; c < n_cols_; ++c)
            measure_window(estimator, images, s, centre, c, k);
}

void displacement_tracker::measure_window(window_estimator& estimator, const tracking_images& images, const step& s,
                                          int centre, int c, int k)
{
    const std::size_t i = at(s.row, c, k);
    const start from = start_of(images, s, c, k);
    // On a return visit, a start this near the stored displacement is well within the half period
    // of convergence and would be expected to lead back to it. Windows flagged as moved are
    // measured again all the same; the flags are written on fresh visits only.
    if (!s.fresh && std::fabs(from.axial - images.displacement[i]) <= quarter_period_ &&
        (!per_window_lateral() || images.lateral_moved[i] == 0) &&
        (!per_window_elevational() || images.elevational_moved[i] == 0))
        return;
    window_request request{s.row, c, centre, from.axial, from.lateral};
    request.initial = s.initial;
    request.fresh = s.fresh;
    // On the initial steps no neighbouring row has been measured that could agree.
    if (per_window_lateral() && !s.initial)
        request.lateral_agreed = lateral_agreed(images, s.turning ? s.row : s.row - s.direction, c, k);
    request.plane = k;
    request.elevational_start = from.elevational;
    const window_result r = from.spread > quarter_period_ ? best_of_neighbouring_periods(estimator, request)
                                                          : estimator.measure(request);
    bool store = true;
    float displacement = r.displacement, lateral = r.lateral, elevational = r.elevational;
    if (s.fresh) {
        // A failed first measurement takes over the previous row's displacement but keeps quality
        // 0, so the chain of starts does not break.
        if (r.quality == 0 && !s.initial && !s.turning) {
            const std::size_t previous = at(s.row - s.direction, c, k);
            displacement = images.displacement[previous];
            lateral = per_window_lateral() ? images.lateral[previous] : lateral;
            elevational = per_window_elevational() ? images.elevational[previous] : elevational;
        }
        if (per_window_lateral())
            images.lateral_moved[i] = r.lateral_moved ? 1.0f : 0.0f;
        if (per_window_elevational())
            images.elevational_moved[i] = r.elevational_moved ? 1.0f : 0.0f;
    } else if (!(r.quality > images.quality[i])) {
        // Near the seed row a result of no better quality may still win if it lies closer to the
        // neighbours' mean by more than a quarter period. With mean 10 and quarter period 4, a new
        // 11 replaces a stored 18 (1 - 8 = -7) but not a stored 14 (1 - 4 = -3).
        const float m = from.neighbour_mean;
        store = t_.dropouts >= 1 && s.past_trial_starts && std::abs(s.row - seed_) < 9 &&
                std::fabs(r.displacement - m) - std::fabs(images.displacement[i] - m) < -quarter_period_;
    }
    if (!store)
        return;
    images.displacement[i] = displacement;
    // Stored with its displacement even when it is the lower one, so the two always belong
    // together.
    images.quality[i] = r.quality;
    if (per_window_lateral())
        images.lateral[i] = lateral;
    if (per_window_elevational())
        images.elevational[i] = elevational;
    store_location(images, i, r.row, r.vector, r.frame);
}

// Neighbours that disagree by more than a quarter period put the window at an edge between
// tissues that move differently, such as a stiff inclusion in softer surroundings: the start
// taken from one of them may lie half a period or more from the window's own displacement,
// and the phase then converges a whole period off, with phases as consistent, so as good a
// quality, as at the true displacement. The echoes' correlation is highest there, so the
// displacement a period either side is tried too and the best correlated one kept.
window_result displacement_tracker::best_of_neighbouring_periods(window_estimator& estimator,
                                                                 const window_request& request) const
{
    window_request asked = request;
    asked.match_wanted = true;
    const window_result first = estimator.measure(asked);
    window_result best = first;
    // The trials start one full period from where the first measurement converged, not from its
    // start: with a half period of 5 and a result of 12, at 2 and 22. On an equal match the
    // earlier result stays.
    for (const float period : {-2 * half_period_, 2 * half_period_}) {
        window_request other = asked;
        other.axial_start = first.displacement + period;
        const window_result r = estimator.measure(other);
        if (r.match > best.match)
            best = r;
    }
    return best;
}

float quality_to_weight(float rho, double floor)
{
    // Tested first, since the formula below would divide by zero at 1 and turn negative above it.
    if (rho >= 1)
        return 100000.0f;
    // Exactly 0 stays 0 instead of rising to the floor, so unmeasured windows carry no weight at
    // all.
    if (rho == 0)
        return 0.0f;
    // Quality 0.9 gives 0.7 / 0.1 = 7; quality 0.5 gives -1, which the clamp lifts to the floor.
    const double w = (3.0 * rho - 2.0) / (1.0 - rho);
    return static_cast<float>(std::clamp(w, floor, 100000.0));
}

// Works in place and must run once only: a second run would take the weight 7 for a quality and
// make it 100000.
void qualities_to_weights(float* quality, std::int64_t count, double floor)
{
    for (std::int64_t i = 0; i < count; ++i)
        quality[i] = quality_to_weight(quality[i], floor);
}
