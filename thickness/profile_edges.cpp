/*
 * Chooses where the model fit starts. Differences of the profile are taken first: a sign change in
 * the second difference marks an edge, and the first difference there gives its strength. Metal,
 * when looked for, narrows the fit range; the cortex edges are then sought around the weight
 * centre, weak ones give way to edges further off, and the next ones become layer candidates.
 * Results go into the caller's model, start values and limits, so n, weight_centre and the fit
 * range must be set beforehand.
 */
#include "thickness/profile_edges.h"

#include "resources/resource_record.h"

#include <algorithm>
#include <cmath>

namespace {

// A sample index, or none found.
class mark {
public:
    explicit operator bool() const { return at_ >= 0; }
    int operator*() const { return at_; }
    int value_or(int otherwise) const { return at_ >= 0 ? at_ : otherwise; }
    mark& operator=(int index)
    {
        at_ = index;
        return *this;
    }
    void reset() { at_ = -1; }

private:
    // Negative stands for none, as 0 is a valid sample; test a mark before dereferencing it.
    int at_ = -1;
};

constexpr double metal_density = 3000;

// Holds references, so the differences must outlive it. Inward tests read k + 1 and outward ones k
// - 1; the loops keep both inside the array. Zero counts with the negatives: 5, 0, 0, -3 gives one
// rising edge, at the 5.
struct scan {
    const std::vector<double>& d1;
    const std::vector<double>& d2;
    // Inflections of a rising and of a falling edge between k and the next sample inward.
    bool rising_inward(int k) const { return d2[std::size_t(k)] > 0 && d2[std::size_t(k) + 1] <= 0; }
    bool falling_inward(int k) const { return d2[std::size_t(k)] <= 0 && d2[std::size_t(k) + 1] > 0; }
    // The same seen going outward, between k and the sample before it.
    bool falling_outward(int k) const { return d2[std::size_t(k)] > 0 && d2[std::size_t(k) - 1] <= 0; }
    bool rising_outward(int k) const { return d2[std::size_t(k)] <= 0 && d2[std::size_t(k) - 1] > 0; }
    double at(const mark& k) const { return d1[std::size_t(k.value_or(0))]; }
};

// The cortex: alternately one step inward and one outward from the surface sample.
void cortex_edges(const scan& s, int n, int centre, double threshold, mark& g, mark& h)
{
    int i = centre, j = centre;
    while (!(g && h) && (i < n - 1 || j > 0)) {
        if (i < n - 1) {
            if (s.rising_inward(i) && !g) {
                g = i;
                // A falling edge met before this rising one lies outside it and cannot close the
                // cortex, so h is sought again further in.
                h.reset();
            } else if (s.falling_inward(i) && !h) {
                h = i;
            }
            ++i;
        }
        if (j > 0) {
            if (s.falling_outward(j) && !g && !h) {
                h = j;
            } else if (s.rising_outward(j) && !g) {
                g = j;
                // A pair lying wholly outside the centre must also be strong. With a threshold of
                // 100, differences of 60 and -30 are only 90 apart, so both are dropped and the
                // walk goes on.
                if (h && *h < centre && s.at(g) - s.at(h) < threshold) {
                    g.reset();
                    h.reset();
                }
            }
            --j;
        }
    }
}

} // namespace

profile_differences::profile_differences(const std::vector<double>& p)
{
    const std::size_t n = p.size();
    d1.assign(n, 0.0);
    d2.assign(n, 0.0);
    // The bound is k + 1 < n because n is unsigned and n - 1 would wrap at 0. For 0, 100, 400,
    // 500, d2 is 200 then -200 at samples 1 and 2: a rising edge between them.
    for (std::size_t k = 1; k + 1 < n; ++k) {
        d1[k] = p[k + 1] - p[k - 1];
        d2[k] = p[k - 1] + p[k + 1] - 2 * p[k];
    }
    if (n >= 3) {
        d1[0] = d1[1], d1[n - 1] = d1[n - 2];
        d2[0] = d2[1], d2[n - 1] = d2[n - 2];
    }
}

double profile_differences::d1_at(double position) const
{
    const double rounded = std::isfinite(position) ? std::round(position) : 0.0;
    return d1[std::size_t(std::clamp(rounded, 0.0, double(d1.size() - 1)))];
}

bool detect_profile_edges(thickness& t, profile_model& s, model_parameters& start, int& inner_limit, int& outer_limit)
{
    const int n = s.n;
    const std::vector<double>& p = t.profile;
    const profile_differences diff(p);
    const scan sc{diff.d1, diff.d2};
    outer_limit = 0;
    inner_limit = n - 1;
    if (s.metal) {
        const int surface = int(n * t.outer_fraction);
        for (int k = std::max(surface, 0); k < n; ++k)
            if (p[std::size_t(k)] >= metal_density) {
                s.last = k - 1;
                t.metal = true;
                inner_limit = 0;
                // Walks back from the metal to where the profile still falls. In 1000, 600, 400,
                // 900, 3500 the metal is at 4, so last becomes 3 and the limit 1.
                for (int j = k; j >= 0; --j)
                    if (diff.d1[std::size_t(j)] < 0) {
                        inner_limit = j;
                        break;
                    }
                break;
            }
        for (int k = std::min(surface, n - 1); k >= 0; --k)
            if (p[std::size_t(k)] >= metal_density) {
                s.first = k + 1;
                t.metal = true;
                outer_limit = n - 1;
                for (int j = k; j < n; ++j)
                    if (diff.d1[std::size_t(j)] > 0) {
                        outer_limit = j;
                        break;
                    }
                break;
            }
    }
    double steepest = 0;
    // The flanks of the metal stay out; their steepness would raise the threshold and hide bone
    // edges.
    for (int k = outer_limit + 1; k < inner_limit; ++k)
        steepest = std::max(steepest, std::fabs(diff.d1[std::size_t(k)]));
    const double threshold = 0.2 * steepest;

    mark g, h;
    cortex_edges(sc, n, int(s.weight_centre), threshold, g, h);
    if (!g || !h) {
        s.outer_layer_on = false;
        s.inner_layer_on = false;
    }
    // Differences of 500 and -300 at the two edges give 200, which overrides a threshold of 100.
    const double significance = g && h ? std::max(threshold, (sc.at(g) - sc.at(h)) / 4) : threshold;

    mark inner_near, inner_far;
    // Edges alternate from here on. If the rise after h is too small against it, the dip was a
    // mere shoulder: h is dropped and the next falling edge takes its place. A weak dip after
    // inner_far likewise drops that mark, so the layer extends further in.
    for (int k = h ? *h + 1 : int(s.weight_centre) + 1; k < n - 1; ++k) {
        if (sc.rising_inward(k)) {
            if (inner_far && diff.d1[std::size_t(k)] - sc.at(inner_far) < significance)
                inner_far.reset();
            if (!inner_far && h) {
                if (diff.d1[std::size_t(k)] - sc.at(h) < significance)
                    h.reset();
                else
                    inner_near = k;
            }
        } else if (sc.falling_inward(k)) {
            if (!h)
                h = k;
            else if (!inner_far)
                inner_far = k;
        }
    }
    mark outer_far, outer_near;
    for (int k = g ? *g - 1 : int(s.weight_centre) - 1; k > 0; --k) {
        if (sc.falling_outward(k)) {
            if (outer_far && sc.at(outer_far) - diff.d1[std::size_t(k)] < significance)
                outer_far.reset();
            if (!outer_far && g) {
                if (sc.at(g) - diff.d1[std::size_t(k)] < significance)
                    g.reset();
                else
                    outer_near = k;
            }
        } else if (sc.rising_outward(k)) {
            if (!g)
                g = k;
            else if (!outer_far)
                outer_far = k;
        }
    }
    // Layers are only switched off here, so a flag the caller cleared stays cleared unless metal
    // sets it below.
    if (!(outer_far && outer_near && sc.at(outer_far) - sc.at(outer_near) >= significance))
        s.outer_layer_on = false;
    if (!(inner_near && inner_far && sc.at(inner_near) - sc.at(inner_far) >= significance))
        s.inner_layer_on = false;
    start.p0 = g.value_or(start.p0);
    start.p1 = h.value_or(start.p1);
    if (s.outer_layer_on)
        start.m = outer_far.value_or(0), start.t = outer_near.value_or(0);
    if (s.inner_layer_on)
        start.u = inner_near.value_or(0), start.v = inner_far.value_or(0);

    // Metal: the far edge of a layer of metal density fixed beyond the line's end.
    if (inner_limit < n - 1) {
        // With no layer edge before the limit, the metal itself becomes the inner layer; otherwise
        // that layer is kept and the fit range ends at the limit.
        if (!inner_near || *inner_near > inner_limit) {
            s.inner_layer_on = s.inner_layer_fixed = true;
            start.u = s.last;
            start.v = 2.0 * n;
            start.w = 8000;
            if (p[std::size_t(inner_limit)] > res->thickness_c_average->read()) {
                s.inner_free = false;
                s.inner_fixed = res->thickness_c_average->read();
            }
        } else {
            s.last = inner_limit;
        }
    }
    if (outer_limit > 0) {
        if (!outer_near || *outer_near < outer_limit) {
            s.outer_layer_on = s.outer_layer_fixed = true;
            start.t = s.first;
            start.m = -n;
            start.o = 8000;
            if (p[std::size_t(outer_limit)] > res->thickness_a_average->read()) {
                s.outer_free = false;
                s.outer_fixed = res->thickness_a_average->read();
            }
        } else {
            s.first = outer_limit;
        }
    }
    const int free_values = int(s.blur_free) + int(s.outer_free) + int(s.cortical_free) + int(s.inner_free);
    // The two edge positions are not counted. With 4 free values and first at 10, a last of 14
    // fails and 15 passes. On failure the range and start values already written remain.
    if (free_values >= s.last - s.first) {
        s.outer_layer_on = s.inner_layer_on = false;
        return false;
    }
    return true;
}
