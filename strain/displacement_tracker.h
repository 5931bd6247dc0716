// Tracks the axial (and lateral) displacement over the whole window grid, row by row from an
// edge or from a seed row, each window starting from an already measured neighbour, since
// phase estimators only converge within half a carrier period of their start. Between motor
// volumes the grid has planes of frames too, and the elevational displacement may be tracked.
#pragma once

#include "strain/window_estimator.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>

struct tracking_settings {
    int dropouts = 3;          // neighbour columns searched for a start; 0: one pass per column
    bool from_top = true;
    bool from_zero = false;    // edge mode, starting from zero displacement
    bool lateral = true;
    bool lateral_smooth = false;  // lateral image given beforehand by the coarse estimate
    bool elevational = false;     // elevational tracking between volumes
    bool between_volumes = false; // always the depth-rule seed row; neighbours without quality start at 0
};

// Window-grid images, n_rows x n_cols (x planes), row index fastest.
struct tracking_images {
    float* displacement = nullptr;  // sub-sampled samples
    float* quality = nullptr;       // 0 .. 1; weights after `qualities_to_weights`
    float* location = nullptr;      // pairs (display row, vector position), with planes triples (.., frame)
    float* lateral = nullptr;       // vectors; with lateral tracking only
    float* lateral_moved = nullptr; // 0 or 1; with per-window lateral tracking only
    float* elevational = nullptr;   // frames; with elevational tracking only
    float* elevational_moved = nullptr;  // 0 or 1; with per-window elevational tracking only
};

// A probe so curved that a per-column seed row would span more than a quarter turn.
bool probe_strongly_curved(double radius, double vector_scale, int vectors);

class displacement_tracker {
public:
    displacement_tracker(const window_geometry& geometry, const tracking_settings& settings, int n_rows,
                         int n_cols, bool strongly_curved, int n_planes = 1);

    void track(window_estimator& estimator, const tracking_images& images);
    // Asked before each row step with the pass and the step's number; false skips its work
    // (a cancelled progress window).
    void on_row_step(std::function<bool(int pass, int step)> proceed) { proceed_ = std::move(proceed); }

    int seed_row() const { return seed_; }
    // The compression (strain in the compressed frame) beyond which no start of the first row
    // lies within half a carrier period of the seed row's displacement, less the stretch of
    // the window's own samples; unbounded from an edge.
    double seed_reach_strain() const;
    bool sixteen_starts() const { return sixteen_; }

private:
    struct step {
        int row, direction, number;
        bool fresh, initial, turning, past_trial_starts;
    };
    struct start {
        float axial, lateral, neighbour_mean, elevational = 0;
        float spread = 0;  // between the highest and lowest displacement of neighbours with quality
    };

    int centre_sample(int row) const;
    void track_row(window_estimator& estimator, const tracking_images& images, const step& s);
    void fill_row_without_data(const tracking_images& images, const step& s);
    start start_of(const tracking_images& images, const step& s, int column, int plane) const;
    start best_neighbour(const tracking_images& images, int row, int column, int plane, bool exclude_self) const;
    bool lateral_agreed(const tracking_images& images, int row, int column, int plane) const;
    void measure_window(window_estimator& estimator, const tracking_images& images, const step& s, int centre,
                        int column, int plane);
    window_result best_of_neighbouring_periods(window_estimator& estimator, const window_request& request) const;
    void store_location(const tracking_images& images, std::size_t i, float row, float vector, float frame) const;
    bool per_window_lateral() const { return t_.lateral && !t_.lateral_smooth; }
    bool per_window_elevational() const { return t_.elevational && !t_.lateral_smooth; }
    std::size_t at(int row, int column, int plane = 0) const
    {
        return static_cast<std::size_t>(row) +
               static_cast<std::size_t>(n_rows_) * (static_cast<std::size_t>(column) +
                                                    static_cast<std::size_t>(n_cols_) * plane);
    }

    window_geometry g_;
    tracking_settings t_;
    int n_rows_, n_cols_, n_planes_;
    bool edge_mode_;
    bool sixteen_ = false;
    int seed_ = 0;
    float half_period_, quarter_period_;
    std::function<bool(int pass, int step)> proceed_;
    int pass_ = 0;
};

// The weight of a window whose quality is 2/3 or less: between frames, and between volumes.
constexpr double frame_weight_floor = 1e-5, volume_weight_floor = 1e-4;

// Quality rho to fitting weight: (3 rho - 2)/(1 - rho) within [floor, 1e5], 0 for 0, 1e5 for 1.
float quality_to_weight(float rho, double floor = frame_weight_floor);
void qualities_to_weights(float* quality, std::int64_t count, double floor = frame_weight_floor);
