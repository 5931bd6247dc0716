#pragma once
// The blurred model of a cortex along the measuring line and its module-wide state: which
// parameters the fit frees, the fixed values of the others, and the work arrays of 2N samples
// that the residual function uses without allocating. One analysis at a time (GUI thread).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

// A penalty term of the fits: tenfold per unit of `excess`, capped so that it stays finite.
inline double penalty(double excess)
{
    return std::pow(10.0, std::min(excess, 300.0));
}

// A sample index from a position that a fit may have sent anywhere (or to NaN): 0..n-1.
inline int clamped_index(double position, int n)
{
    if (!(position > 0))
        return 0;
    return position >= n - 1 ? n - 1 : int(position);
}

// Every parameter of the model, free or fixed; positions and sigma in samples.
struct model_parameters {
    double sigma = 1, c = 0, d = 0, e = 0, p0 = 0, p1 = 0, width = 0;
    double m = 0, t = 0, o = 0;  // outer layer: far edge, near edge, density
    double u = 0, v = 0, w = 0;  // inner layer: near edge, far edge, density
};

// Where each free parameter sits in the fit's vector; -1 when fixed.
struct parameter_layout {
    int sigma = -1, c = -1, d = -1, e = -1, p0 = -1, p1 = -1, width = -1;
    int outer_first = -1, outer_second = -1, inner_first = -1, inner_second = -1;
    int count = 0;
};

struct profile_model {
    int n = 0;
    const double* profile = nullptr;
    double* residual = nullptr;
    double* weights = nullptr;
    double weight_centre = 0;
    double floor = 0;
    double spmm = 1;  // samples per cm

    bool blur_free = false, outer_free = false, cortical_free = false, inner_free = false, ramp_free = false;
    bool local_peak = false, post_blur = false;
    bool outer_layer_on = false, inner_layer_on = false, outer_layer_fixed = false, inner_layer_fixed = false;
    bool metal = false;

    double sigma_fixed = 0;  // cm
    double outer_fixed = 0, cortical_fixed = 1e10, inner_fixed = 0;
    double ramp_width_fixed = 0;   // samples
    double out_of_plane_half = 0;  // samples
    int smoothing = 0;             // half-width of the residual's running mean
    int first = 0, last = 0;       // fit range

    // Work arrays, sized by prepare().
    std::vector<double> kernel, box, edge_response, model, smoothed;

    void prepare(int samples);
    bool missing(int i) const { return profile[i] <= floor; }

    parameter_layout layout() const;
    model_parameters unpack(const double* x) const;
    void pack(const model_parameters& p, double* x) const;
    int penalty_count() const;
    int residual_count() const { return last - first + 1 + penalty_count(); }

    // The model of every sample for `p` (in `model`; the residuals in the object's array);
    // local_peak first takes d from the profile, which `p` then holds.
    void evaluate(model_parameters& p);
    // fvec from the last evaluation: the weighted (smoothed) residuals of the fit range, then
    // the penalties.
    void fill_residuals(const model_parameters& p, double* fvec) const;
};

profile_model& the_profile_model();

// The lmdif target of the fit: fills fvec[0..m-1] from the n parameters x; -1 when any
// parameter is not a number.
int thickness_model(void* unused, int m, int n, const double* x, double* fvec, int iflag);
