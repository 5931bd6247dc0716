/*
 * Measures the cortex along a sampled profile, either by a threshold method or by fitting a
 * blurred model with a least-squares solver. analyse_thickness_profile points the profile_model at
 * the thickness object's buffers, and model_fit then runs a chain of fits, each starting from the
 * parameters of an earlier one. Flags in the profile_model decide which parameters are free, so a
 * result vector has to be unpacked before those flags change. Fitting works in sample units;
 * store_results divides by spmm to get positions along the line, and then rejects implausible
 * results or drops layers that do not fit the edges.
 */
#include "thickness/profile_edges.h"
#include "thickness/profile_model.h"
#include "thickness/profile_sampling.h"
#include "thickness/threshold_techniques.h"

#include "resources/qv_lmder.h"
#include "resources/resource_record.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// Marks a setting that has not been given and an error that could not be worked out. It is
// compared exactly, so the same value has to be stored and tested.
constexpr double unset = 1e10;

// One solver run on the model from `x`; a negative or improper-input info counts as 5.
struct fit_run {
    std::vector<double> x, covariance;
    int info = 5;

    // The covariance is a square matrix stored row by row. A negative index stands for a parameter
    // that is not in the vector; its variance of 0 makes error_of and sum_error return unset.
    double variance(int index) const
    {
        const std::size_t n = x.size();
        return index < 0 ? 0.0 : covariance[std::size_t(index) * n + std::size_t(index)];
    }
};

// Packs the start values by the current layout, so the free and fixed flags in s must be set
// before the call. s itself is not passed to the solver, only the model function.
fit_run fit(profile_model& s, const model_parameters& start)
{
    fit_run run;
    const parameter_layout l = s.layout();
    run.x.assign(std::size_t(l.count), 0.0);
    run.covariance.assign(std::size_t(l.count) * std::size_t(l.count), 0.0);
    s.pack(start, run.x.data());
    const int m = s.residual_count();
    // Holds at least one element, so data() stays usable even without residuals.
    std::vector<double> fvec(std::size_t(std::max(m, 1)), 0.0);
    qv_lmdif(&thickness_model, nullptr, m, l.count, run.x.data(), fvec.data(), 1e-8, run.info, run.covariance.data());
    if (run.info <= 0)
        run.info = 5;
    return run;
}

bool succeeded(const fit_run& run)
{
    // Since fit turns zero and negative codes into 5, this accepts just 1, 2 and 3.
    return run.info < 4;
}

// The weights recentred on a sample position.
void recentre_weights(thickness& t, profile_model& s, double centre)
{
    s.weight_centre = centre;
    thickness_weights(t.weights, s.n, centre);
    // The pointer is taken again because refilling the vector may have moved its storage.
    s.weights = t.weights.data();
}

// Parameters of the last run, the fixed ones included (local_peak's density evaluated).
model_parameters fitted(profile_model& s, const fit_run& run)
{
    model_parameters p = s.unpack(run.x.data());
    s.evaluate(p);
    return p;
}

double error_of(double variance, double spmm)
{
    // Two standard deviations converted from samples to line length: variance 4 at 2 samples per
    // unit gives 2. Densities pass 1 for spmm. Zero, negative and NaN variances fail the test and
    // yield unset.
    return variance > 0 ? 2 * std::sqrt(variance) / spmm : unset;
}

double sum_error(double a, double b, double spmm)
{
    // The variances of two edges add up, without their covariance: 9 and 16 at 5 samples per unit
    // give 2 * 5 / 5 = 2.
    return a > 0 && b > 0 ? 2 * std::sqrt(a + b) / spmm : unset;
}

void fail(thickness& t)
{
    t.error = thickness_errors{};
}

// The profile's peak over the cortex, from floor(from) to ceil(to) extended while rising.
double cortex_peak(const std::vector<double>& values, int start, double from, double to)
{
    const int n = int(values.size());
    int a = std::max(start, clamped_index(std::floor(from), n)), b = std::max(start, clamped_index(std::ceil(to), n));
    // With values 1, 3, 5, 7, 6 and to = 1.2, b starts at 2 and climbs to 3, so the peak is 7 even
    // though it lies beyond the given end.
    while (b < n - 1 && values[std::size_t(b) + 1] > values[std::size_t(b)])
        ++b;
    double peak = values[std::size_t(a)];
    for (int i = a; i <= b; ++i)
        peak = std::max(peak, values[std::size_t(i)]);
    return peak;
}

// Carries one analysis from the settings to the stored result. It keeps references to the
// thickness and the model, which must both outlive it, and remembers the start values and ramp
// variances that later stages need.
class model_fit {
public:
    model_fit(thickness& t, profile_model& s) : t_(t), s_(s) {}

    std::int32_t run()
    {
        set_up();
        model_parameters start = start_values();
        // The limits start as the whole profile; drop_unlikely_layer uses them as the model's last
        // and first sample once a layer is gone.
        int inner_limit = s_.n - 1, outer_limit = 0;
        if (t_.outer_layer || t_.inner_layer || s_.metal) {
            if (!detect_profile_edges(t_, s_, start, inner_limit, outer_limit)) {
                t_.outer_layer = t_.inner_layer = false;
                return thickness_not_analysable;
            }
        }
        // Copied only after edge detection has had its chance to change the values, because a
        // refit without a layer returns to these edges.
        start_ = start;
        fit_run r = fit(s_, start);
        // The first fit finds the outer edge; the second repeats it with the weights centred
        // there, starting from the first result.
        if (succeeded(r)) {
            recentre_weights(t_, s_, fitted(s_, r).p0);
            r = fit(s_, fitted(s_, r));
        }
        // Called even after a failed fit, since leaving out a layer may still rescue it. The outer
        // check judges the result of the inner one.
        r = drop_unlikely_layer(r, true, inner_limit);
        r = drop_unlikely_layer(r, false, outer_limit);
        if (res->thickness_endo_model->read() && succeeded(r))
            r = fit_endocortical_ramp(r);
        if (res->thickness_gauss->read() != unset && s_.blur_free && s_.post_blur && !s_.cortical_free && succeeded(r))
            r = correct_density_for_blur(r);
        if (free_density_ && succeeded(r))
            r = fit_free_density(r);
        // The stages above run only on a successful fit, so a failure in one of them passes
        // through to here.
        if (!succeeded(r)) {
            fail(t_);
            return thickness_not_analysable;
        }
        return store_results(r);
    }

private:
    void set_up()
    {
        s_.ramp_free = false;
        s_.ramp_width_fixed = 0;
        s_.out_of_plane_half = s_.spmm * t_.out_of_plane_length / 2;
        s_.outer_layer_on = t_.outer_layer;
        s_.inner_layer_on = t_.inner_layer;
        const double gauss = res->thickness_gauss->read();
        // A given blur is held fixed unless it is to be applied after the fit or the ramp model is
        // on; in both of those cases sigma is fitted and sigma_fixed is not set here.
        s_.blur_free = gauss == unset;
        s_.post_blur = res->thickness_post_blur->read() && !s_.blur_free;
        if (s_.post_blur) {
            s_.blur_free = true;
        } else if (res->thickness_endo_model->read()) {
            s_.blur_free = true;
        } else if (!s_.blur_free) {
            s_.sigma_fixed = known_blur(gauss);
        }
        // The settings for the two sides follow one pattern: an unset value makes the parameter
        // free, and the fixed copy then just holds the marker.
        s_.outer_free = res->thickness_a->read() == unset;
        s_.outer_fixed = res->thickness_a->read();
        s_.cortical_fixed = thickness_model_settings().cortical_fixed;
        s_.cortical_free = s_.cortical_fixed == unset;
        s_.local_peak = res->thickness_fwhm->read();
        // A given cortical density takes precedence over the local peak, and the local peak over a
        // free density, so at most one of cortical_free and local_peak remains true.
        if (s_.cortical_free)
            s_.cortical_free = !s_.local_peak;
        else
            s_.local_peak = false;
        s_.inner_free = res->thickness_c->read() == unset;
        s_.inner_fixed = res->thickness_c->read();
        free_density_ = false;
        // Blur and density are not released together at first: the density follows the local peak
        // until fit_free_density frees it in the last stage.
        if (s_.cortical_free && s_.blur_free && !s_.local_peak) {
            s_.local_peak = true;
            s_.cortical_free = false;
            free_density_ = true;
        }
        s_.metal = res->thickness_metal->read();
        s_.outer_layer_fixed = s_.inner_layer_fixed = false;
        s_.first = 0;
        s_.last = s_.n - 1;
        s_.smoothing = int(std::clamp<long>(res->thickness_width->read(), 0, s_.n));
        t_.metal = false;
    }

    // In cm: the set blur, or the blur of the surface across the slices when that is set too.
    double known_blur(double gauss) const
    {
        const double rect = res->thickness_rect->read();
        return rect != unset ? thickness::effective_blur(t_.direction[2], gauss, rect) : gauss;
    }

    model_parameters start_values() const
    {
        model_parameters p;
        const auto [low, high] = std::minmax_element(t_.profile.begin(), t_.profile.end());
        p.sigma = 1.0;
        p.c = *low;
        p.d = *high;
        p.e = *low;
        // The edges start one sixth in from either end: 121 samples give 20 and 100. The lowest
        // sample serves as density on both sides and the highest as the cortex, so the profile
        // must not be empty.
        p.p0 = (s_.n - 1) / 6.0;
        p.p1 = 5.0 * (s_.n - 1) / 6.0;
        return p;
    }

    // A layer whose fit came out implausible is dropped and the fit repeated without it.
    fit_run drop_unlikely_layer(const fit_run& r, bool inner, int limit)
    {
        const bool on = inner ? s_.inner_layer_on : s_.outer_layer_on;
        if (!on)
            return r;
        const parameter_layout l = s_.layout();
        const profile_differences diff(t_.profile);
        bool drop = !succeeded(r);
        if (!drop) {
            const double first = r.x[std::size_t(inner ? l.inner_first : l.outer_first)];
            const double second = r.x[std::size_t(inner ? l.inner_second : l.outer_second)];
            const double p0 = r.x[std::size_t(l.p0)], p1 = r.x[std::size_t(l.p1)];
            // Besides crossed edges, this catches a weak layer. With slopes of 2 at first, -8 at
            // p1, 9 at p0 and -3 at second, 10 is compared with 12 / 4 = 3 and the layer stays.
            drop = second < first || diff.d1_at(first) - diff.d1_at(p1) < (diff.d1_at(p0) - diff.d1_at(second)) / 4
                   || p0 > p1;
        }
        if (!drop)
            return r;
        // Has to come before the flags below change, because the vector is unpacked by the layout
        // it was fitted with.
        model_parameters p = fitted(s_, r);
        p.p0 = start_.p0;
        p.p1 = start_.p1;
        if (inner) {
            s_.inner_layer_on = s_.inner_layer_fixed = false;
            p.m = start_.m, p.t = start_.t, p.o = start_.o;
            s_.last = limit;
        } else {
            s_.outer_layer_on = s_.outer_layer_fixed = false;
            p.u = start_.u, p.v = start_.v, p.w = start_.w;
            s_.first = limit;
        }
        return fit(s_, p);
    }

    // Replaces the sharp inner edge by a ramp whose width is fitted, and falls back to a fit
    // without it if that fails. On success the width becomes a fixed value, so the later stages
    // work with the shorter vector again.
    fit_run fit_endocortical_ramp(const fit_run& before)
    {
        model_parameters p = fitted(s_, before);
        std::vector<double> around_p1;
        thickness_weights(around_p1, s_.n, p.p1);
        // Multiplying the two weightings takes both edges into account while the ramp is fitted.
        for (int k = 0; k < s_.n; ++k)
            t_.weights[std::size_t(k)] *= around_p1[std::size_t(k)];
        s_.ramp_free = true;
        // The ramp starts out centred on the old edge: p0 = 20 and p1 = 40 give width 36 and p1 =
        // 22, and 22 + 18 is 40 again. The width must be computed before p1 moves.
        p.width = 1.8 * (p.p1 - p.p0);
        p.p1 -= 0.9 * (p.p1 - p.p0);
        const fit_run r = fit(s_, p);
        const parameter_layout l = s_.layout();
        bool ok = succeeded(r);
        model_parameters with_ramp;
        if (ok) {
            with_ramp = fitted(s_, r);
            // A ramp whose far end lies beyond the line counts as a failed fit.
            ok = (with_ramp.p1 + with_ramp.width) / s_.spmm <= t_.line_length;
        }
        // Switched off before the earlier result is unpacked or the kept one packed, since neither
        // vector has a slot for the width.
        s_.ramp_free = false;
        // Also undoes the product of weights made for the ramp fit.
        recentre_weights(t_, s_, ok ? with_ramp.p0 : p.p0);
        if (!ok)
            return fit(s_, fitted(s_, before));
        s_.ramp_width_fixed = with_ramp.width;
        // Saved now because the width's variance is lost when its row and column are removed;
        // store_results needs both for the error of the extended edge.
        ramp_variance_ = {r.variance(l.p1), r.variance(l.width)};
        // The width leaves the vector and its row and column the covariance.
        fit_run kept;
        // No new fit is run here: the solver's code and the remaining variances carry over,
        // arranged to match the layout without the ramp.
        kept.info = r.info;
        kept.x.resize(r.x.size() - 1);
        s_.pack(with_ramp, kept.x.data());
        const std::size_t n = r.x.size(), w = std::size_t(l.width);
        for (std::size_t a = 0; a < n; ++a)
            for (std::size_t b = 0; b < n; ++b)
                if (a != w && b != w)
                    kept.covariance.push_back(r.covariance[a * n + b]);
        return kept;
    }

    // Scales the cortical density by how far the measured peak differs from the peak the model
    // reaches under the known blur, then refits with that density if it is believable.
    fit_run correct_density_for_blur(const fit_run& r)
    {
        const double gauss = res->thickness_gauss->read();
        // Within the frame the two blurs combine as the root of their squares, so 3 and 4 give 5.
        const double blur = t_.in_frame ? std::sqrt(std::pow(t_.out_of_plane_length / 2.3548, 2) + gauss * gauss)
                                        : thickness::effective_blur(t_.direction[2], gauss, res->thickness_rect->read());
        model_parameters p = fitted(s_, r);
        // The middle of the ramp, or simply p1 when there is no ramp and the width is 0.
        const double end = p.p1 + s_.ramp_width_fixed / 2;
        const double measured_peak = cortex_peak(t_.profile, 0, p.p0, end);
        model_parameters known = p;
        known.sigma = blur * s_.spmm;
        const bool peak_from_data = s_.local_peak;
        // The density has to come from the parameters while the known blur is tried out.
        // Afterwards the flag is restored and p evaluated again, so that the model no longer
        // reflects the trial.
        s_.local_peak = false;
        s_.evaluate(known);
        const double model_peak = cortex_peak(s_.model, 1, 1, end);
        s_.local_peak = peak_from_data;
        s_.evaluate(p);
        const double background = std::max(p.c, p.e);
        double density = p.d;
        // Heights are taken above the background: density 900, background 100, measured peak 700
        // and model peak 500 give 800 * 600 / 400 + 100 = 1300. A model peak at or below the
        // background would make the divisor zero or negative, so the density is then left alone.
        if (model_peak > background)
            density = (density - background) * (measured_peak - background) / (model_peak - background) + background;
        const double half_thickness = ((end - p.p0) / s_.spmm) / (std::sqrt(2.0) * blur);
        // With a fixed density of 1200, a corrected 2500 is refused, 1100 is accepted for any
        // thickness, and 1300 only if the cortex is thick enough against the blur.
        if (density < 2 * s_.cortical_fixed && (half_thickness > 0.5 || density < s_.cortical_fixed)) {
            s_.cortical_fixed = density;
            // The corrected density holds from now on: the peak is no longer taken from the data.
            s_.local_peak = false;
            p.d = density;
            return fit(s_, p);
        }
        return r;
    }

    fit_run fit_free_density(const fit_run& r)
    {
        // Unpacked before cortical_free changes, because the density then joins the fitted
        // parameters.
        model_parameters p = fitted(s_, r);
        s_.local_peak = false;
        s_.cortical_free = true;
        p.d = s_.cortical_fixed;
        // A common factor leaves the balance between samples as it was. The change is made in
        // place, so the model's pointer to the weights stays valid.
        for (double& w : t_.weights)
            w *= 10;
        return fit(s_, p);
    }

    std::int32_t store_results(const fit_run& r)
    {
        // Valid for r because the flags have not changed since that result was made.
        const parameter_layout l = s_.layout();
        const model_parameters p = fitted(s_, r);
        const double spmm = s_.spmm;
        const int n = s_.n;
        double squares = 0;
        for (int i = 0; i < n; ++i) {
            squares += t_.residual[std::size_t(i)] * t_.residual[std::size_t(i)];
            // The model curve is recovered from the residuals, which must therefore belong to the
            // final parameters; fitted() above evaluates those.
            t_.model[std::size_t(i)] = t_.profile[std::size_t(i)] - t_.residual[std::size_t(i)];
        }
        t_.rms_residual = std::sqrt(squares / n);
        // The sign of a fitted sigma carries no meaning, so it is removed. A fixed sigma is
        // already a length and is not divided by spmm.
        t_.blur_sigma = s_.blur_free ? std::fabs(p.sigma) / spmm : s_.sigma_fixed;
        t_.error.blur = s_.blur_free ? error_of(r.variance(l.sigma), spmm) : 1.0;
        t_.density.outer = p.c;
        t_.density.cortical = p.d;
        // The layers take the cortical density by default; store_outer_layer and store_inner_layer
        // replace it only for a fixed layer.
        t_.density.outer_layer = t_.density.inner_layer = p.d;
        t_.error.cortical_density = s_.cortical_free ? error_of(r.variance(l.d), 1.0) : 1.0;
        t_.density.inner = p.e;
        t_.error.inner_density = s_.inner_free ? error_of(r.variance(l.e), 1.0) : 1.0;
        thickness_positions& at = t_.positions;
        at.first_edge = p.p0 / spmm;
        at.second_edge = p.p1 / spmm;
        t_.density.mean_cortex = mean_between(p.p0, p.p1);
        const double var_p0 = r.variance(l.p0), var_p1 = r.variance(l.p1);
        t_.error.thickness = sum_error(var_p0, var_p1, spmm);
        if (s_.ramp_width_fixed > 0) {
            // The far end of the ramp; 0 stands for no ramp, which the checks below rely on.
            at.extended_second_edge = at.second_edge + s_.ramp_width_fixed / spmm;
            t_.error.endo = sum_error(ramp_variance_[0], ramp_variance_[1], spmm);
        } else {
            at.extended_second_edge = 0;
            t_.error.endo = unset;
        }
        store_outer_layer(p, r, l);
        store_inner_layer(p, r, l);
        // A ramp can begin at or before the outer edge. If it also ends beyond its own start, the
        // second edge is set a hundredth of a sample after the first, so the order test below can
        // still pass.
        if (at.extended_second_edge != 0 && at.second_edge <= at.first_edge && at.extended_second_edge > at.second_edge)
            at.second_edge = at.first_edge + 0.01 / spmm;

        const double length = t_.line_length;
        // The cortex must be denser than both sides, the edges in order and on the line, and both
        // variances usable. A fitted blur must stay under a quarter of the line: less than 5 for a
        // length of 20.
        const bool plausible = !std::isnan(var_p0) && !std::isnan(var_p1) && t_.density.cortical > t_.density.outer
                               && t_.density.cortical > t_.density.inner && at.second_edge > at.first_edge
                               && t_.error.thickness != unset && (!s_.blur_free || t_.blur_sigma < length / 4)
                               && at.first_edge >= 0 && at.first_edge <= length && at.second_edge >= 0
                               && at.second_edge <= length;
        if (!plausible) {
            fail(t_);
            return thickness_not_analysable;
        }
        tidy_after_fit();
        return r.info;
    }

    // Averages the samples from one index to the other, both included, leaving out missing ones;
    // without any usable sample the mean is 0.
    double mean_between(double from, double to) const
    {
        const int a = clamped_index(from, s_.n), b = clamped_index(to, s_.n);
        double sum = 0;
        int count = 0;
        for (int i = a; i <= b; ++i)
            if (!s_.missing(i))
                sum += t_.profile[std::size_t(i)], ++count;
        return count ? sum / count : 0.0;
    }

    void store_outer_layer(const model_parameters& p, const fit_run& r, const parameter_layout& l)
    {
        thickness_positions& at = t_.positions;
        // Copies the density set earlier in store_results, so this must run after it.
        t_.density.outer_layer_background = t_.density.outer;
        if (s_.outer_layer_on) {
            t_.outer_layer = true;
            at.outer_first = p.m / s_.spmm;
            at.outer_second = p.t / s_.spmm;
            const int near = s_.outer_layer_fixed ? l.outer_first : l.outer_second;
            // Pairs the cortex's outer edge with one edge of the layer. The absolute value lets a
            // negative variance count by its size instead of making the error unset.
            t_.error.outer_layer = sum_error(r.variance(l.p0), std::fabs(r.variance(near)), s_.spmm);
            if (s_.outer_layer_fixed)
                t_.density.outer_layer = p.o;
        } else {
            drop_outer_layer();
        }
    }

    void store_inner_layer(const model_parameters& p, const fit_run& r, const parameter_layout& l)
    {
        thickness_positions& at = t_.positions;
        t_.density.inner_layer_background = t_.density.inner;
        if (s_.inner_layer_on) {
            t_.inner_layer = true;
            at.inner_first = p.u / s_.spmm;
            at.inner_second = p.v / s_.spmm;
            t_.error.inner_layer = sum_error(r.variance(l.p1), std::fabs(r.variance(l.inner_first)), s_.spmm);
            if (s_.inner_layer_fixed)
                t_.density.inner_layer = p.w;
        } else {
            drop_inner_layer();
        }
    }

    void drop_outer_layer()
    {
        t_.outer_layer = false;
        t_.error.outer_layer = unset;
        t_.positions.outer_first = t_.positions.outer_second = 0;
    }

    void drop_inner_layer()
    {
        t_.inner_layer = false;
        t_.error.inner_layer = unset;
        // An absent inner layer is placed at the far end of the line: 121 samples at 4 per unit
        // give 120 / 4 = 30, just as an absent outer layer sits at 0.
        t_.positions.inner_first = t_.positions.inner_second = (s_.n - 1) / s_.spmm;
    }

    // Removes a ramp or layer that conflicts with the accepted edges without failing the whole
    // result. The ramp is checked first, while inner_first still holds the fitted position, since
    // dropping the inner layer overwrites it.
    void tidy_after_fit()
    {
        thickness_positions& at = t_.positions;
        if (at.extended_second_edge <= at.second_edge || at.extended_second_edge < 0
            || (t_.inner_layer && at.extended_second_edge >= at.inner_first)) {
            at.extended_second_edge = 0;
            t_.error.endo = unset;
        }
        if (t_.outer_layer && (at.outer_second >= at.first_edge || at.outer_second < 0))
            drop_outer_layer();
        if (t_.inner_layer && (at.inner_first <= at.second_edge || at.inner_first > t_.line_length))
            drop_inner_layer();
    }

    thickness& t_;
    profile_model& s_;
    model_parameters start_;
    bool free_density_ = false;
    std::array<double, 2> ramp_variance_{0, 0};
};

} // namespace

thickness_model_inputs& thickness_model_settings()
{
    // Created on first use and shared by later calls. Changes made through the reference must be
    // in place before an analysis, which reads the fixed density and the floor from here.
    static thickness_model_inputs inputs;
    return inputs;
}

std::int32_t analyse_thickness_profile(thickness& t)
{
    profile_model& s = the_profile_model();
    // The model borrows the buffers of t from here on, so t has to stay alive and keep those
    // vectors in place while the model is used.
    s.prepare(t.n_samples);
    s.profile = t.profile.data();
    s.residual = t.residual.data();
    s.weights = t.weights.data();
    s.weight_centre = (t.n_samples - 1) * t.outer_fraction;
    s.floor = thickness_model_settings().floor;
    // Samples per unit of line length: 121 samples over 30 give 4. The length must not be zero.
    s.spmm = (t.n_samples - 1) / t.line_length;
    // Errors start out cleared, so results of an earlier analysis of t do not linger if this one
    // stops early.
    t.rms_residual = unset;
    t.error = thickness_errors{};
    if (res->thickness_threshold->read()) {
        // The threshold path bypasses the fit; the line-fraction variant needs more than one line
        // to work with.
        if (res->thickness_endo_model->read() && t.n_lines > 1)
            return line_fraction_threshold(t, s);
        return half_maximum_threshold(t, s);
    }
    return model_fit(t, s).run();
}
