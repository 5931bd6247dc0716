/*
 * Computes the blurred density model of a profile line and its misfit for a least-squares solver.
 * The solver's callback turns the parameter vector into named values, evaluates the model at each
 * sample, then writes weighted residuals followed by penalties. Settings, scratch arrays and
 * results live in one shared model object, so prepare must run before the first evaluation and
 * whenever the sample count changes. The layout follows the free and layer flags, which must
 * therefore stay the same between packing, solving and unpacking.
 */
#include "thickness/profile_model.h"

#include <algorithm>
#include <cmath>

namespace {

// Linear read of an array at a real index, its end values beyond either end.
double read_clamped(const std::vector<double>& a, double x)
{
    const int last = int(a.size()) - 1;
    if (x <= 0)
        return a[0];
    if (x >= last)
        return a[std::size_t(last)];
    const int i = int(std::floor(x));
    const double f = x - i;
    return a[std::size_t(i)] + f * (a[std::size_t(i) + 1] - a[std::size_t(i)]);
}

// The highest profile value over [from, to] (clamped), the range extended outward at either
// end while the profile keeps rising.
double local_peak_over(const profile_model& s, double from, double to)
{
    // The edges may arrive crossed or off the line, hence the clamp and swap. For 5, 9, 7, 6, 8, 3
    // and the range 2 to 3, the ends climb to 1 and 4 and the peak is 9. A plateau stops the
    // climb.
    int a = clamped_index(std::floor(from), s.n);
    int b = clamped_index(std::ceil(to), s.n);
    if (a > b)
        std::swap(a, b);
    while (a > 0 && s.profile[a - 1] > s.profile[a])
        --a;
    while (b < s.n - 1 && s.profile[b + 1] > s.profile[b])
        ++b;
    double peak = s.profile[a];
    for (int i = a; i <= b; ++i)
        peak = std::max(peak, s.profile[i]);
    return peak;
}

} // namespace

profile_model& the_profile_model()
{
    // One instance for the whole program, since the callback reaches its data through here; two
    // fits at once would overwrite each other's arrays.
    static profile_model model;
    return model;
}

void profile_model::prepare(int samples)
{
    n = samples;
    kernel.assign(std::size_t(2 * n), 0.0);
    box.assign(std::size_t(2 * n), 0.0);
    edge_response.assign(std::size_t(2 * n), 0.0);
    model.assign(std::size_t(n), 0.0);
    smoothed.assign(std::size_t(n), 0.0);
}

parameter_layout profile_model::layout() const
{
    // An index left unassigned must be negative, as pack and unpack test for that. With only blur
    // and cortical density free and no ramp or layers, sigma is 0, d 1, p0 2, p1 3 and the count
    // 4.
    parameter_layout l;
    int k = 0;
    if (blur_free)
        l.sigma = k++;
    if (outer_free)
        l.c = k++;
    if (cortical_free)
        l.d = k++;
    if (inner_free)
        l.e = k++;
    l.p0 = k++;
    l.p1 = k++;
    if (ramp_free)
        l.width = k++;
    if (outer_layer_on)
        l.outer_first = k++, l.outer_second = k++;
    if (inner_layer_on)
        l.inner_first = k++, l.inner_second = k++;
    l.count = k;
    return l;
}

model_parameters profile_model::unpack(const double* x) const
{
    const parameter_layout l = layout();
    model_parameters p;
    // evaluate takes sigma in samples, so the fixed blur is scaled by spmm; a fitted one is
    // already in samples.
    p.sigma = l.sigma >= 0 ? x[l.sigma] : sigma_fixed * spmm;
    p.c = l.c >= 0 ? x[l.c] : outer_fixed;
    p.d = l.d >= 0 ? x[l.d] : cortical_fixed;
    p.e = l.e >= 0 ? x[l.e] : inner_fixed;
    p.p0 = x[l.p0];
    p.p1 = x[l.p1];
    p.width = l.width >= 0 ? x[l.width] : ramp_width_fixed;
    if (outer_layer_on) {
        // A fixed layer has its far edge off the line, so its two slots hold the near edge and the
        // density instead of two edges. pack must use the same order.
        if (outer_layer_fixed)
            p.m = -n, p.t = x[l.outer_first], p.o = x[l.outer_second];
        else
            p.m = x[l.outer_first], p.t = x[l.outer_second];
    }
    if (inner_layer_on) {
        if (inner_layer_fixed)
            p.u = x[l.inner_first], p.v = 2.0 * n, p.w = x[l.inner_second];
        else
            p.u = x[l.inner_first], p.v = x[l.inner_second];
    }
    return p;
}

void profile_model::pack(const model_parameters& p, double* x) const
{
    const parameter_layout l = layout();
    if (l.sigma >= 0)
        x[l.sigma] = p.sigma;
    if (l.c >= 0)
        x[l.c] = p.c;
    if (l.d >= 0)
        x[l.d] = p.d;
    if (l.e >= 0)
        x[l.e] = p.e;
    x[l.p0] = p.p0;
    x[l.p1] = p.p1;
    if (l.width >= 0)
        x[l.width] = p.width;
    if (outer_layer_on) {
        x[l.outer_first] = outer_layer_fixed ? p.t : p.m;
        x[l.outer_second] = outer_layer_fixed ? p.o : p.t;
    }
    if (inner_layer_on) {
        x[l.inner_first] = p.u;
        x[l.inner_second] = inner_layer_fixed ? p.w : p.v;
    }
}

int profile_model::penalty_count() const
{
    // Must equal the number of entries fill_residuals appends after the samples; change both
    // together.
    return 2 + (ramp_free ? 2 : 1) + (blur_free ? 2 : 0) + (outer_layer_on ? 2 : 0) + (inner_layer_on ? 2 : 0);
}

void profile_model::evaluate(model_parameters& p)
{
    if (local_peak) {
        double d = local_peak_over(*this, p.p0, p.p1);
        if (outer_layer_on && !outer_layer_fixed)
            d = std::max(d, local_peak_over(*this, p.m, p.t));
        if (inner_layer_on && !inner_layer_fixed)
            d = std::max(d, local_peak_over(*this, p.u, p.v));
        // Stored in the model as well, so the peak outlives this call. Capping c and e at the peak
        // keeps the cortex the densest of the three.
        p.d = cortical_fixed = d;
        p.c = std::min(p.c, d);
        p.e = std::min(p.e, d);
    }
    // Must follow the peak step, which may have changed d; a layer that is not fixed shares the
    // cortex density.
    if (!outer_layer_fixed)
        p.o = p.d;
    if (!inner_layer_fixed)
        p.w = p.d;
    const double f = p.p1 + p.width;

    // The line-spread function: a Gaussian of sigma samples; a sigma of 0 (or one so small that
    // nothing of it is left) is its limit, a unit pulse, so that the edge stays a step.
    const int size = 2 * n;
    // Both offsets put the edge at index n, where the response is one half. The box shifts its
    // result by half a sample, so its kernel is centred at n + 1: a pulse there with a half width
    // of 1 gives equal weights at n and n + 1, just like the case without a box.
    const double offset = out_of_plane_half != 0 ? 1.0 : 0.5;
    double total = 0;
    for (int i = 0; i < size; ++i) {
        const double r = (i - n) - offset;
        kernel[std::size_t(i)] = p.sigma != 0 ? std::exp(-r * r / (2 * p.sigma * p.sigma)) : 0.0;
        total += kernel[std::size_t(i)];
    }
    if (!(total > 0)) {
        std::fill(kernel.begin(), kernel.end(), 0.0);
        if (offset == 1.0) {
            kernel[std::size_t(n + 1)] = 1;
        } else {
            kernel[std::size_t(n)] = 0.5;
            kernel[std::size_t(n + 1)] = 0.5;
        }
    }
    // The edge response: its running sum, after a box of the slice's smear when there is one.
    const std::vector<double>* source = &kernel;
    if (out_of_plane_half != 0) {
        const double a = std::fabs(out_of_plane_half);
        for (int i = 0; i < size; ++i)
            box[std::size_t(i)] = read_clamped(kernel, i + a) - read_clamped(kernel, i - a);
        double running = 0;
        for (int i = 0; i < size; ++i)
            box[std::size_t(i)] = running += box[std::size_t(i)];
        source = &box;
    }
    double running = 0;
    for (int i = 0; i < size; ++i)
        edge_response[std::size_t(i)] = running += (*source)[std::size_t(i)];
    // Scaled to end at 1, so that an edge changes the density by its full step.
    const double end = edge_response[std::size_t(size - 1)];
    for (double& e : edge_response)
        e = end != 0 ? e / end : 0.0;
    const auto S = [&](double x) {
        const double fl = std::floor(x);
        if (fl < 0)
            return 0.0;
        if (fl >= size - 1)
            return 1.0;
        const std::size_t i = std::size_t(fl);
        return edge_response[i] + (x - fl) * (edge_response[i + 1] - edge_response[i]);
    };

    double ramp = 0;
    // Density change per sample along the ramp: from 1000 to 200 over a width of 4 it is -200. The
    // loop adds up the blurred share of it, taken half a sample back, at the middle of the
    // interval just crossed.
    const double ramp_step = f > p.p1 ? (p.e - p.d) / (f - p.p1) : 0.0;
    for (int i = 0; i < n; ++i) {
        if (missing(i)) {
            residual[i] = 0;
            model[std::size_t(i)] = profile[i];
            continue;
        }
        // Without blur, c = 100, d = 1000 and e = 300 give 100 before p0, 1000 up to p1 and 300
        // beyond.
        double value = p.c + (p.d - p.c) * S(i + n - p.p0);
        if (f <= p.p1) {
            value += (p.e - p.d) * S(i + n - p.p1);
        } else {
            ramp += ramp_step * (S(i + n - p.p1 - 0.5) - S(i + n - f - 0.5));
            value += ramp;
        }
        // A layer replaces the density around it between its two edges. For a fixed layer, S is 1
        // along the whole line for m = -n and 0 for v = 2n, so the far edge never shows.
        if (outer_layer_on)
            value += (p.o - p.c) * (S(i + n - p.m) - S(i + n - p.t));
        if (inner_layer_on)
            value += (p.w - p.e) * S(i + n - p.u) + (p.e - p.w) * S(i + n - p.v);
        model[std::size_t(i)] = value;
        residual[i] = profile[i] - value;
    }
}

void profile_model::fill_residuals(const model_parameters& p, double* fvec) const
{
    int k = 0;
    // Residuals smoothed along the line when asked, but only those of the fit range count,
    // so that the vector holds exactly the residual count the solver was given.
    const bool smooth = smoothing > 0 && !outer_layer_fixed && !inner_layer_fixed;
    for (int i = first; i <= last; ++i) {
        double r = residual[i];
        if (smooth) {
            double sum = 0;
            // The window may reach past the fit range, and beyond the line the end residual
            // repeats: with smoothing 2, sample 0 counts its own residual three times out of five.
            for (int j = i - smoothing; j <= i + smoothing; ++j)
                sum += residual[std::clamp(j, 0, n - 1)];
            r = sum / (2 * smoothing + 1);
        }
        fvec[k++] = weights[i] * r;
    }
    // Each argument below turns positive when its rule is broken: c and e at most d, edges in
    // order from outside inward, sigma from 1 to n / 4, a fixed layer's density at least 3000.
    fvec[k++] = penalty(p.c - p.d);
    fvec[k++] = penalty(p.e - p.d);
    const double f = p.p1 + p.width;
    if (ramp_free) {
        fvec[k++] = 100 * penalty(p.p0 - p.p1);
        fvec[k++] = penalty(100 * (p.p1 - f));
    } else {
        fvec[k++] = penalty(100 * (p.p0 - p.p1));
    }
    if (blur_free) {
        fvec[k++] = penalty(100 * (p.sigma - n / 4.0));
        fvec[k++] = penalty(100 * (1 - p.sigma));
    }
    if (outer_layer_on) {
        fvec[k++] = outer_layer_fixed ? penalty(100 * (3000 - p.o)) : penalty(100 * (p.m - p.t));
        fvec[k++] = penalty(100 * (p.t - p.p0));
    }
    if (inner_layer_on) {
        fvec[k++] = inner_layer_fixed ? penalty(100 * (3000 - p.w)) : penalty(100 * (p.u - p.v));
        fvec[k++] = ramp_free ? penalty(100 * (f - p.u)) : penalty(100 * (p.p1 - p.u));
    }
}

int thickness_model(void*, int, int n, const double* x, double* fvec, int)
{
    for (int k = 0; k < n; ++k)
        if (std::isnan(x[k]))
            return -1;
    profile_model& s = the_profile_model();
    // evaluate must come first: it fills the residuals and also adjusts the densities in p that
    // the penalties read.
    model_parameters p = s.unpack(x);
    s.evaluate(p);
    s.fill_residuals(p, fvec);
    return 0;
}
