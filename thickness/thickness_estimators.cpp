/*
 * Supplies the numerical pieces shared by the thickness measurement and the density fit.
 * cortical_peak_share tells how much of the true cortical density survives blurring for a given
 * mass bin, and fcn_cortical_profile calls it per bin to form least-squares residuals for a
 * solver. effective_blur combines two blurs for a tilted normal, and blur_from_sums goes the other
 * way, recovering both from regression sums. Apart from the constant erf table nothing is kept
 * between calls.
 */
#include "thickness/cortical_mass_fit.h"
#include "thickness/profile_model.h"
#include "thickness/thickness.h"

#include <array>
#include <cmath>

namespace {

// erf(0.01 k), k = 0..299, to six decimals.
const std::array<double, 300>& erf_table()
{
    static const std::array<double, 300> table = [] {
        std::array<double, 300> t{};
        for (std::size_t k = 0; k < t.size(); ++k)
            t[k] = std::round(std::erf(0.01 * double(k)) * 1e6) / 1e6;
        return t;
    }();
    return table;
}

} // namespace

double cortical_peak_share(int bin, double density, double sigma)
{
    // Mass over density is a layer thickness, so x is thickness over sqrt(2) sigma. Without a
    // positive density and sigma, bins from 1 up land far beyond the table and get a share of 1.
    const double x = density > 0 && sigma > 0 ? bin * cortical_mass_bin_width / (std::sqrt(2.0) * density * sigma)
                                              : bin * 1000.0;
    // The share is erf(x / 2) and the table steps by 0.01, hence 0.02. For x = 0.05, q is 2.5,
    // halfway between erf(0.02) and erf(0.03).
    const double q = x / 0.02;
    const double whole = std::floor(q);
    if (bin == 0 || whole < 0)
        return 0;
    // Interpolation reads t[k + 1], so 298 is the last usable k.
    if (whole >= 299)
        return 1;
    const auto& t = erf_table();
    const std::size_t k = std::size_t(whole);
    return t[k] + (q - whole) * (t[k + 1] - t[k]);
}

double thickness::effective_blur(double cos, double in_plane, double out_of_plane)
{
    // 1e10 is the mark for a blur that was not set.
    if (out_of_plane == 1e10)
        return in_plane;
    return std::sqrt((1 - cos * cos) * in_plane * in_plane + cos * cos * out_of_plane * out_of_plane);
}

void thickness::blur_from_sums(double sx, double sxy, double sxx, double sy, double s1, double& first, double* second)
{
    first = 0;
    if (second)
        *second = 0;
    const double det = sxx * s1 - sx * sx;
    if (!(det > 0))
        return;
    // With the sums density_pass_blurs hands over, this is the fitted variance at cos = 0, and the
    // intercept below is its change up to cos = 1.
    const double slope = (sxy * s1 - sx * sy) / det;
    if (!(slope > 0))
        return;
    first = std::sqrt(slope);
    if (!second)
        return;
    // The second blur is kept from falling below a third of the first, which also keeps the root
    // real.
    const double intercept = (sxx * sy - sx * sxy) / det;
    *second = intercept + slope > slope / 9 ? std::sqrt(intercept + slope) : first / 3;
}

int fcn_cortical_profile(void* data, int, int n, const double* x, double* fvec, int)
{
    for (int k = 0; k < n; ++k)
        if (std::isnan(x[k]))
            return -1;
    // fvec needs room for one residual per bin plus the three penalties.
    const auto& bins = *static_cast<const cortical_mass_bins*>(data);
    const double density = x[0], offset = x[1], sigma = x[2];
    const int count = int(bins.weight.size());
    for (int i = 0; i < count; ++i) {
        const double w = bins.weight[std::size_t(i)];
        // Multiplying the residual by the weight makes full bins count more; an empty bin is
        // skipped because its mean would divide by zero.
        fvec[i] = w == 0 ? 0.0 : (bins.weighted_sum[std::size_t(i)] / w - cortical_peak_share(i, density, sigma) * density - offset) * w;
    }
    // The penalty arguments turn positive once density leaves 0 to 5000 or sigma goes below 0.
    fvec[count] = penalty(-density);
    fvec[count + 1] = penalty(density - 5000);
    fvec[count + 2] = penalty(-10 * sigma);
    return 0;
}
