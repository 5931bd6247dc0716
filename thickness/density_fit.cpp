/*
 * Collects measured peaks in a histogram over cortical mass and fits the blurred-slab curve to it
 * by least squares. The sums live in the caller's pass, which must outlive this object, so later
 * fits continue from earlier measurements. `add` fills the bins, `run` fits them and drops
 * outliers, and `mark_rejected_bins` then records the last rejection as negative weights, which
 * the constructor undoes.
 */
#include "thickness/density_fit.h"

#include "resources/qv_lmder.h"

#include <algorithm>
#include <cmath>

density_fit::density_fit(density_pass* pass) : pass_(pass), residual_(density_bin_count + 3, 0.0)
{
    if (!pass_)
        return;
    for (int k = 0; k < density_bin_count; ++k) {
        if (pass_->peak_sums[std::size_t(k)] > 0)
            n_bins_ = k + 1;
        double& w = pass_->weight_sums[std::size_t(k)];
        if (w < 0)
            w = -w;
    }
}

void density_fit::add(double mass, double peak, double thickness_error)
{
    if (!pass_)
        return;
    const double bin = mass / cortical_mass_bin_width + 0.5;
    // Written as a negation so that a mass that is not a number is dropped too. Bin 0 takes masses
    // above -225 and below 75; a mass of 1000 gives 7.17 and goes into bin 7.
    if (!(bin > -1 && bin < density_bin_count))
        return;
    const int k = int(bin);  // toward zero: masses a little below 0 fall into bin 0
    // The weight grows with the square of peak over error; the added 0.01 keeps an error of 0 from
    // dividing by zero.
    const double v = std::pow(2 * peak / (thickness_error + 0.01), 2);
    pass_->peak_sums[std::size_t(k)] += v * peak;
    pass_->square_sums[std::size_t(k)] += v * peak * peak;
    pass_->weight_sums[std::size_t(k)] += v;
    n_bins_ = std::max(n_bins_, k + 1);
}

int density_fit::fit_once(std::array<double, 3>& x, double* covariance)
{
    const int m = n_bins_ + 3;
    int info = 0;
    qv_lmdif(fcn_cortical_profile, &bins_, m, 3, x.data(), residual_.data(), 1e-8, info, covariance);
    normalise_residuals();
    return info;
}

void density_fit::normalise_residuals()
{
    // Uses the pass's weights, since `run` sets those of rejected bins in `bins_` to 0. The three
    // penalties after the bins stay as they are.
    for (int k = 0; k < n_bins_; ++k)
        if (pass_->peak_sums[std::size_t(k)] > 0 && pass_->weight_sums[std::size_t(k)] != 0)
            residual_[std::size_t(k)] /= pass_->weight_sums[std::size_t(k)];
}

void density_fit::run()
{
    if (!pass_)
        return;
    rejected_.fill(false);
    code_ = 4;
    // Three parameters need more than three bins to leave anything to judge the fit by.
    if (n_bins_ <= 3) {
        pass_->rms = 0;
        return;
    }
    std::array<double, 3> x{1400, 0, 1};
    // Rejection zeroes weights in these copies only, so the pass keeps its full sums.
    bins_.weight.assign(pass_->weight_sums.begin(), pass_->weight_sums.begin() + n_bins_);
    bins_.weighted_sum.assign(pass_->peak_sums.begin(), pass_->peak_sums.begin() + n_bins_);
    std::fill(residual_.begin(), residual_.end(), 0.0);
    int code = fit_once(x, nullptr);
    std::array<double, 9> covariance{};
    for (int round = 0; round < 3; ++round) {
        double largest = 0;
        for (int k = 0; k < n_bins_; ++k)
            largest = std::max(largest, std::fabs(residual_[std::size_t(k)]));
        // Residuals of 10, 6 and 4 lose the first two bins, being above 5. The next fit starts
        // from the parameters just found, and bins stay rejected through later rounds.
        for (int k = 0; k < n_bins_; ++k)
            if (std::fabs(residual_[std::size_t(k)]) > 0.5 * largest) {
                bins_.weight[std::size_t(k)] = 0;
                rejected_[std::size_t(k)] = true;
            }
        code = fit_once(x, round == 2 ? covariance.data() : nullptr);
    }
    // A negative code, as when the target meets a parameter that is not a number, becomes one that
    // counts as failure.
    if (code < 0)
        code = 5;
    pass_->rms = 0;
    const double density = x[0] + x[1], background = x[1], sigma = x[2];
    const double c00 = covariance[0], c11 = covariance[4], c22 = covariance[8];
    // The variances are the diagonal of the 3 x 3 covariance; one that is zero or not finite
    // refuses the whole result.
    const bool plausible = density > background && density - background < 5000 && c00 != 0 && c11 != 0 && sigma > 0
                           && c22 != 0 && std::isfinite(c00) && std::isfinite(c11) && std::isfinite(c22);
    if (code < 1 || code > 3 || !plausible)
        return;
    code_ = code;
    pass_->density = density;
    pass_->density_variance = c00;
    pass_->background = background;
    pass_->background_variance = c11;
    pass_->sigma = sigma;
    pass_->sigma_variance = c22;
    double sum = 0;
    for (int k = 0; k < n_bins_; ++k)
        if (residual_[std::size_t(k)] != 0)
            sum += residual_[std::size_t(k)] * residual_[std::size_t(k)];
    pass_->rms = std::sqrt(sum / n_bins_);
}

void density_fit::mark_rejected_bins()
{
    if (!pass_)
        return;
    for (int k = 0; k < density_bin_count; ++k) {
        double& w = pass_->weight_sums[std::size_t(k)];
        // Taking the absolute value first makes a repeated call harmless.
        if (w != 0 && rejected_[std::size_t(k)])
            w = -std::fabs(w);
    }
}
