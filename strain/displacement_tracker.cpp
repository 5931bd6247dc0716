#include "strain/displacement_tracker.h"

#include <algorithm>
#include <cmath>
#include <numbers>

bool probe_strongly_curved(double radius, double vector_scale, int vectors)
{
    return radius != 0 && 0.5 * vector_scale / (2 * radius) * vectors > std::numbers::pi / 2;
}

displacement_tracker::displacement_tracker(const window_geometry& geometry, const tracking_settings& settings,
                                           int n_rows, int n_cols, bool strongly_curved)
    : g_(geometry), t_(settings), n_rows_(n_rows), n_cols_(n_cols),
      edge_mode_(settings.from_zero || settings.dropouts <= 0),
      half_period_(std::numbers::pi_v<float> / geometry.omega),
      quarter_period_(std::numbers::pi_v<float> / (2 * geometry.omega))
{
    if (edge_mode_)
        return;
    if (!strongly_curved && n_rows >= 16 && n_cols >= 32) {
        const int depth_rows = static_cast<int>(std::numbers::pi * 160 * n_rows / geometry.omega / geometry.n_sub);
        seed_ = std::min(n_rows / 2, std::max(8, depth_rows));
    } else {
        seed_ = n_rows / 2;
        sixteen_ = true;
    }
    if (!settings.from_top)
        seed_ = n_rows - seed_ - 1;
}

int displacement_tracker::centre_sample(int row) const
{
    const double sample = std::floor(g_.samples_per_row * (g_.top + row * g_.skip) + 0.5);
    return static_cast<int>((sample - g_.sample_offset) / g_.sub);
}

void displacement_tracker::track(window_estimator& estimator, const tracking_images& images)
{
    const int D = std::max(0, t_.dropouts);
    if (edge_mode_) {
        const int passes = D == 0 ? 1 : 2;
        for (int pass = 0; pass < passes; ++pass) {
            const bool downwards = (pass == 0) == t_.from_top;
            const int d = downwards ? 1 : -1;
            for (int i = 0; i < n_rows_; ++i) {
                const int row = downwards ? i : n_rows_ - 1 - i;
                track_row(estimator, images, {row, d, i, pass == 0, pass == 0 && i == 0, pass == 1 && i == 0, true});
            }
        }
        return;
    }
    int row = seed_;
    int d = t_.from_top ? 1 : -1;
    const int trial_steps = sixteen_ ? 16 : 0;
    for (int pass = 0; pass < 2; ++pass) {
        const int steps = n_rows_ + (pass == 0 ? trial_steps : 0);
        for (int number = 0; number < steps; ++number) {
            const bool past_trials = pass == 1 || number >= trial_steps;
            if (pass == 0 && number == 0) {
                track_row(estimator, images, {row, d, number, true, true, false, past_trials});
                continue;
            }
            if (pass == 0 && number < trial_steps) {
                track_row(estimator, images, {row, d, number, false, true, false, past_trials});
                continue;
            }
            if ((row == 0 && d == -1) || (row == n_rows_ - 1 && d == 1)) {
                d = -d;
                track_row(estimator, images, {row, d, number, false, false, true, past_trials});
                continue;
            }
            row += d;
            const bool fresh = d > 0 ? row > seed_ : row < seed_;
            track_row(estimator, images, {row, d, number, fresh, false, false, past_trials});
        }
    }
}

void displacement_tracker::fill_row_without_data(const tracking_images& images, const step& s)
{
    if (!s.fresh)
        return;
    for (int c = 0; c < n_cols_; ++c) {
        const int i = at(s.row, c);
        const bool from_neighbour = !s.initial && !s.turning;
        const int previous = from_neighbour ? at(s.row - s.direction, c) : i;
        images.displacement[i] = from_neighbour ? images.displacement[previous] : 0.0f;
        if (t_.lateral && !t_.lateral_smooth)
            images.lateral[i] = from_neighbour ? images.lateral[previous] : 0.0f;
        images.quality[i] = 0;
        images.location[2 * i] = static_cast<float>(s.row * g_.skip);
        images.location[2 * i + 1] = static_cast<float>(c * g_.lat);
    }
}

displacement_tracker::start displacement_tracker::best_neighbour(const tracking_images& images, int row, int column,
                                                                 bool exclude_self) const
{
    const int D = t_.dropouts;
    const int first = std::max(0, column - D), last = std::min(n_cols_ - 1, column + D);
    int best = first;
    double sum = 0;
    int count = 0;
    for (int c = first; c <= last; ++c) {
        if (images.quality[at(row, c)] > images.quality[at(row, best)])
            best = c;
        if (exclude_self && c == column)
            continue;
        sum += images.displacement[at(row, c)];
        ++count;
    }
    const float lateral = per_window_lateral() ? images.lateral[at(row, best)] : 0.0f;
    return {images.displacement[at(row, best)], lateral, count > 0 ? static_cast<float>(sum / count) : 0.0f};
}

displacement_tracker::start displacement_tracker::start_of(const tracking_images& images, const step& s,
                                                           int column) const
{
    start result{0, 0, 0};
    if (s.initial) {
        if (!edge_mode_)
            result.axial = static_cast<float>(8 - (sixteen_ ? s.number : column) % 16) * half_period_;
    } else if (s.turning) {
        result = best_neighbour(images, s.row, column, true);
    } else if (t_.dropouts > 0) {
        result = best_neighbour(images, s.row - s.direction, column, false);
    } else {
        const int previous = at(s.row - s.direction, column);
        result.axial = images.displacement[previous];
        result.lateral = per_window_lateral() ? images.lateral[previous] : 0.0f;
    }
    if (t_.lateral && t_.lateral_smooth)
        result.lateral = images.lateral[at(s.row, column)];
    if (!t_.lateral)
        result.lateral = 0;
    return result;
}

void displacement_tracker::track_row(window_estimator& estimator, const tracking_images& images, const step& s)
{
    const int centre = centre_sample(s.row);
    if (centre < 0 || centre >= g_.n_sub) {
        fill_row_without_data(images, s);
        return;
    }
    for (int c = 0; c < n_cols_; ++c) {
        const int i = at(s.row, c);
        const start from = start_of(images, s, c);
        if (!s.fresh && std::fabs(from.axial - images.displacement[i]) <= quarter_period_ &&
            (!per_window_lateral() || images.lateral_moved[i] == 0))
            continue;
        const window_result r = estimator.measure({s.row, c, centre, from.axial, from.lateral, s.initial, s.fresh});
        bool store = true;
        float displacement = r.displacement, lateral = r.lateral;
        if (s.fresh) {
            if (r.quality == 0 && !s.initial && !s.turning) {
                const int previous = at(s.row - s.direction, c);
                displacement = images.displacement[previous];
                lateral = per_window_lateral() ? images.lateral[previous] : lateral;
            }
            if (per_window_lateral())
                images.lateral_moved[i] = r.lateral_moved ? 1.0f : 0.0f;
        } else if (!(r.quality > images.quality[i])) {
            const float m = from.neighbour_mean;
            store = t_.dropouts >= 1 && s.past_trial_starts && std::abs(s.row - seed_) < 9 &&
                    std::fabs(r.displacement - m) - std::fabs(images.displacement[i] - m) < -quarter_period_;
        }
        if (!store)
            continue;
        images.displacement[i] = displacement;
        images.quality[i] = r.quality;
        if (per_window_lateral())
            images.lateral[i] = lateral;
        images.location[2 * i] = r.row;
        images.location[2 * i + 1] = r.vector;
    }
}

float quality_to_weight(float rho)
{
    if (rho >= 1)
        return 100000.0f;
    if (rho == 0)
        return 0.0f;
    const double w = (3.0 * rho - 2.0) / (1.0 - rho);
    return static_cast<float>(std::clamp(w, 1e-5, 100000.0));
}

void qualities_to_weights(float* quality, int count)
{
    for (int i = 0; i < count; ++i)
        quality[i] = quality_to_weight(quality[i]);
}
