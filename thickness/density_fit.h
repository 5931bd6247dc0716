#pragma once
// The cortical density fit of a density pass: apparent peaks binned by cortical mass, fitted
// by the blurred-slab relationship with three rounds of outlier rejection.
#include "thickness/cortical_mass_fit.h"
#include "thickness/thickness_mapping.h"

#include <array>
#include <vector>

class density_fit {
public:
    // Takes up the histogram of earlier passes, whose rejected bins take part again; a null
    // pass makes every call do nothing.
    explicit density_fit(density_pass* pass);

    // One measured vertex: its cortical mass (HU mm), apparent peak (HU) and thickness error (cm).
    void add(double mass, double peak, double thickness_error);
    // Fits the histogram so far; on success updates the pass's results, otherwise leaves them
    // and sets its rms to 0.
    void run();
    bool succeeded() const { return code_ >= 1 && code_ <= 3; }
    // Marks the bins the last fit rejected with negative weights, for the caller's plot.
    void mark_rejected_bins();

private:
    int fit_once(std::array<double, 3>& x, double* covariance);
    void normalise_residuals();

    density_pass* pass_;
    int n_bins_ = 0;
    int code_ = 4;
    cortical_mass_bins bins_;
    std::vector<double> residual_;
    std::array<bool, density_bin_count> rejected_{};
};
