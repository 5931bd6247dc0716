/*
 * Two ways of finding the cortical edges from thresholds on a sampled profile. The half-maximum
 * technique guesses levels from the profile's extremes, finds edges, measures the plateaus between
 * them and searches again with a level for each edge. The line-fraction technique replaces the
 * profile by the share of lines above a middle density and reads the edges from that curve. Both
 * write densities, errors, model and positions into the measurement and return 1, or
 * thickness_not_analysable when a needed edge is absent. The model array must already hold one
 * entry per sample.
 */
#include "thickness/threshold_techniques.h"

#include "thickness/profile_sampling.h"

#include "resources/resource_record.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

namespace {

constexpr double unset = 1e10;

double replaced(double value, double setting)
{
    // A setting of 1e10 means unset and leaves the measured value standing.
    return setting != unset ? setting : value;
}

// Where the profile crosses `level` between k and k + 1.
double crossing(const std::vector<double>& p, int k, double level)
{
    const double a = p[std::size_t(k)], b = p[std::size_t(k) + 1];
    // Linear interpolation: values 100 and 300 with level 150 give k + 0.25. Equal values would
    // divide by zero, so the lower index is returned.
    return a == b ? k : k + (level - a) / (b - a);
}

// Runs one half-maximum analysis on a measurement it refers to but does not own. Entry e of
// levels_ is the threshold for entry e of edges_, so levels_ has to be filled before each edge
// search.
class half_maximum {
public:
    half_maximum(thickness& t, const profile_model& s) : t_(t), s_(s), p_(t.profile) {}

    std::int32_t run()
    {
        // The search overwrites the layer flags with what it found, so the requests are kept
        // apart; a layer missed in the first pass can still be found in the second.
        requested_outer_ = t_.outer_layer;
        requested_inner_ = t_.inner_layer;
        // The sample where the surface is expected: 75 samples and a fraction of 1/3 give 74 / 3,
        // cut to 24.
        const int surface = int((s_.n - 1) * t_.outer_fraction);
        double top = -unset, out = unset, in = unset;
        for (int k = 0; k < s_.n; ++k) {
            if (s_.missing(k))
                continue;
            top = std::max(top, p_[std::size_t(k)]);
            if (k <= surface)
                out = std::min(out, p_[std::size_t(k)]);
            if (k >= surface)
                in = std::min(in, p_[std::size_t(k)]);
        }
        // Entered densities steer the first search whatever the thickness_fwhm switch says; the
        // switch takes effect when the plateaus are measured.
        out = replaced(out, res->thickness_a->read());
        top = replaced(top, res->thickness_b->read());
        in = replaced(in, res->thickness_c->read());
        // A measured maximum cannot be below the inner minimum, so apart from a flat profile this
        // needs entered values, such as cortical 1000 and inner 1200. The inner edge is then
        // looked for as a rise.
        inverted_ = !(top > in);
        // First guess: the three outer edges share one level and the three inner ones another. Top
        // 1200, outside -100 and inside 100 give 550 and 650.
        levels_ = {(top + out) / 2, (top + out) / 2, (top + out) / 2, (top + in) / 2, (top + in) / 2, (top + in) / 2};
        if (!find_edges(surface))
            return thickness_not_analysable;
        measure_plateaus();
        const thickness_densities& d = t_.density;
        levels_ = {(d.outer_layer + d.outer_layer_background) / 2, (d.outer_layer + d.outer) / 2, (d.cortical + d.outer) / 2,
                   (d.cortical + d.inner) / 2, (d.inner_layer + d.inner) / 2, (d.inner_layer + d.inner_layer_background) / 2};
        // The plateaus are not measured again after this search, so the stored densities belong to
        // the first pass's edges.
        if (!find_edges(surface))
            return thickness_not_analysable;
        finish();
        return 1;
    }

private:
    // The range check lets the edge search step past either end of the profile without reading
    // outside it.
    bool valid_pair(int k) const { return k >= 0 && k + 1 < s_.n && !s_.missing(k) && !s_.missing(k + 1); }
    // A sample equal to the level counts as the lower side, so 100, 150, 200 at level 150 rises at
    // one pair, 150 to 200, and not at two.
    bool rises(int k, double level) const { return valid_pair(k) && p_[std::size_t(k)] <= level && level < p_[std::size_t(k) + 1]; }
    bool falls(int k, double level) const { return valid_pair(k) && p_[std::size_t(k)] > level && level >= p_[std::size_t(k) + 1]; }

    // Edges in sample positions: outer layer far and near, outer, inner, inner layer near and far.
    bool find_edges(int surface)
    {
        std::optional<int> outer;
        // Looks outward from the expected surface, one step further each time, so the nearest rise
        // wins; at equal distance the outer side is tried first.
        for (int step = 0; !outer && (surface - step >= 0 || surface + step < s_.n); ++step) {
            if (rises(surface - step, levels_[2]))
                outer = surface - step;
            else if (step > 0 && rises(surface + step, levels_[2]))
                outer = surface + step;
        }
        if (!outer)
            return false;
        std::optional<int> inner;
        // Starting one past the outer pair makes the inner edge follow the outer one.
        for (int k = *outer + 1; !inner && k < s_.n - 1; ++k)
            if (inverted_ ? rises(k, levels_[3]) : falls(k, levels_[3]))
                inner = k;
        if (!inner)
            return false;
        edges_[2] = crossing(p_, *outer, levels_[2]);
        edges_[3] = crossing(p_, *inner, levels_[3]);
        t_.outer_layer = requested_outer_ && outer_layer(*outer);
        t_.inner_layer = requested_inner_ && inner_layer(*inner);
        // An absent layer collapses onto the profile's ends. This also clears edges left from the
        // first pass.
        if (!t_.outer_layer)
            edges_[0] = edges_[1] = 0;
        if (!t_.inner_layer)
            edges_[4] = edges_[5] = s_.n;
        return true;
    }

    // Walks outward from the outer edge to the layer's near side, then on to its far side. Indices
    // grow inward, so the near side is a fall and the far side a rise. The edges are written once
    // both are found.
    bool outer_layer(int outer)
    {
        for (int near = outer - 1; near >= 0; --near)
            if (falls(near, levels_[1]))
                for (int far = near - 1; far >= 0; --far)
                    if (rises(far, levels_[0])) {
                        edges_[1] = crossing(p_, near, levels_[1]);
                        edges_[0] = crossing(p_, far, levels_[0]);
                        return true;
                    }
        return false;
    }

    // The mirror image towards the inside: the near side is a rise, the far side a fall.
    bool inner_layer(int inner)
    {
        for (int near = inner + 1; near < s_.n - 1; ++near)
            if (rises(near, levels_[4]))
                for (int far = near + 1; far < s_.n - 1; ++far)
                    if (falls(far, levels_[5])) {
                        edges_[4] = crossing(p_, near, levels_[4]);
                        edges_[5] = crossing(p_, far, levels_[5]);
                        return true;
                    }
        return false;
    }

    template <typename Pick>
    double over(double from, double to, double start, Pick pick) const
    {
        double value = start;
        // Takes whole samples between the fractional edges: 10.25 to 14.75 covers 11 to 14. With
        // none present the start value comes back, which is plus or minus 1e10 for the two
        // callers.
        const int a = std::max(0, int(std::ceil(from))), b = std::min(s_.n - 1, int(std::floor(to)));
        for (int k = a; k <= b; ++k)
            if (!s_.missing(k))
                value = pick(value, p_[std::size_t(k)]);
        return value;
    }
    double minimum(double from, double to) const
    {
        return over(from, to, unset, [](double a, double b) { return std::min(a, b); });
    }
    double maximum(double from, double to) const
    {
        return over(from, to, -unset, [](double a, double b) { return std::max(a, b); });
    }
    double mean(double from, double to) const
    {
        double sum = 0;
        int count = 0;
        const int a = std::max(0, int(std::ceil(from))), b = std::min(s_.n - 1, int(std::floor(to)));
        for (int k = a; k <= b; ++k)
            if (!s_.missing(k))
                sum += p_[std::size_t(k)], ++count;
        return count ? sum / count : 0.0;
    }

    void measure_plateaus()
    {
        thickness_densities& d = t_.density;
        const double end = s_.n - 1;
        d.outer = minimum(t_.outer_layer ? edges_[1] : 0, edges_[2]);
        // When the inside is denser than the cortex, a maximum would pick up the climb towards it,
        // so the mean is used instead.
        d.cortical = inverted_ ? mean(edges_[2], edges_[3]) : maximum(edges_[2], edges_[3]);
        d.inner = minimum(edges_[3], t_.inner_layer ? edges_[4] : end);
        if (t_.outer_layer) {
            d.outer_layer_background = minimum(0, edges_[0]);
            d.outer_layer = maximum(edges_[0], edges_[1]);
        } else {
            d.outer_layer_background = d.outer;
            d.outer_layer = d.cortical;
        }
        if (t_.inner_layer) {
            d.inner_layer = maximum(edges_[4], edges_[5]);
            d.inner_layer_background = inverted_ ? maximum(edges_[5], end) : minimum(edges_[5], end);
        } else {
            d.inner_layer = d.cortical;
            d.inner_layer_background = d.inner;
        }
        if (!res->thickness_fwhm->read()) {
            d.outer = replaced(d.outer, res->thickness_a->read());
            d.cortical = replaced(d.cortical, res->thickness_b->read());
            d.inner = replaced(d.inner, res->thickness_c->read());
        }
    }

    void finish()
    {
        const thickness_densities& d = t_.density;
        const double spmm = s_.spmm;
        // The edges present, in order, each with its level and the plateau beyond it.
        std::vector<std::pair<double, double>> steps;
        const double plateaus[7] = {d.outer_layer_background, d.outer_layer, d.outer, d.cortical, d.inner,
                                    d.inner_layer, d.inner_layer_background};
        std::vector<double> bounds;
        // Holds one entry more than bounds: region r ends at bounds[r]. Without layers the regions
        // are outer, cortical and inner.
        std::vector<double> plateau_of_region = {t_.outer_layer ? plateaus[0] : plateaus[2]};
        for (int e = 0; e < 6; ++e) {
            if ((e < 2 && !t_.outer_layer) || (e > 3 && !t_.inner_layer))
                continue;
            steps.push_back({edges_[std::size_t(e)], levels_[std::size_t(e)]});
            bounds.push_back(edges_[std::size_t(e)]);
            plateau_of_region.push_back(plateaus[e + 1]);
        }
        double squares = 0;
        int count = 0;
        for (int k = 0; k < s_.n; ++k) {
            std::size_t step = 0;
            // The model shows the threshold of the nearest edge, changing halfway between
            // neighbours: with edges at 20 and 40 it changes after sample 30. The residual below
            // uses the plateaus instead.
            while (step + 1 < steps.size() && k > (steps[step].first + steps[step + 1].first) / 2)
                ++step;
            t_.model[std::size_t(k)] = steps[step].second;
            if (s_.missing(k))
                continue;
            std::size_t region = 0;
            while (region < bounds.size() && k > bounds[region])
                ++region;
            squares += std::pow(p_[std::size_t(k)] - plateau_of_region[region], 2);
            ++count;
        }
        t_.rms_residual = count ? std::sqrt(squares / count) : 0.0;
        // Half a sample's spacing: 0.125 for spmm 4.
        const double sample_error = 1 / (2 * spmm);
        t_.error.thickness = sample_error;
        if (t_.outer_layer)
            t_.error.outer_layer = sample_error;
        if (t_.inner_layer)
            t_.error.inner_layer = sample_error;
        t_.error.cortical_density = t_.error.inner_density = 1;
        t_.blur_sigma = 0;
        // Uses the edges of the second pass, unlike the plateau densities.
        t_.density.mean_cortex = mean(edges_[2], edges_[3]);
        thickness_positions& at = t_.positions;
        at.extended_second_edge = 0;
        at.outer_first = edges_[0] / spmm;
        at.outer_second = edges_[1] / spmm;
        at.first_edge = edges_[2] / spmm;
        at.second_edge = edges_[3] / spmm;
        at.inner_first = edges_[4] / spmm;
        at.inner_second = edges_[5] / spmm;
    }

    thickness& t_;
    const profile_model& s_;
    std::vector<double>& p_;
    bool requested_outer_ = false, requested_inner_ = false, inverted_ = false;
    std::array<double, 6> levels_{};
    std::array<double, 6> edges_{};
};

} // namespace

std::int32_t half_maximum_threshold(thickness& t, const profile_model& s)
{
    return half_maximum(t, s).run();
}

std::int32_t line_fraction_threshold(thickness& t, const profile_model& s)
{
    t.inner_layer = t.outer_layer = false;
    const int n = s.n;
    std::vector<double>& p = t.profile;
    const int surface = int((n - 1) * t.outer_fraction);
    double hi = -unset, lo = unset;
    for (int k = 0; k < n; ++k) {
        // The high value is sought no further in than midway between the surface and the end: 75
        // samples with the surface at 24 stop at sample 49.
        if (k <= (n + surface - 1) / 2)
            hi = std::max(hi, p[std::size_t(k)]);
        if (k <= surface)
            lo = std::min(lo, p[std::size_t(k)]);
    }
    if (!res->thickness_fwhm->read()) {
        lo = replaced(lo, res->thickness_a->read());
        hi = replaced(hi, res->thickness_b->read());
    }
    // The share of lines above half-way, where more than half the lines have a value.
    const double middle = (lo + hi) / 2;
    for (int k = 0; k < n; ++k) {
        int present = 0, above = 0;
        for (int l = 0; l < t.n_lines; ++l) {
            // The samples are stored line after line, n to a line.
            const double v = t.line_samples[std::size_t(l) * std::size_t(n) + std::size_t(k)];
            if (v > s.floor) {
                ++present;
                above += v > middle;
            }
        }
        // The share is scaled to the density range, relative to lo: of 9 lines, 6 present and 3
        // above with a range of 1000 give 500. At least 5 of the 9 must be present, otherwise the
        // entry is 0.
        p[std::size_t(k)] = present > t.n_lines / 2 ? double(above) / present * (hi - lo) : 0.0;
    }
    const auto peak = std::max_element(p.begin(), p.end());
    const double v = *peak, half = v / 2;
    std::optional<double> outer;
    for (int k = 1; !outer && k < n; ++k)
        if (p[std::size_t(k - 1)] <= half && p[std::size_t(k)] > half)
            outer = crossing(p, k - 1, half);
    // A profile of zeros ends here too, since nothing exceeds a half of 0; past this point the
    // peak is positive.
    if (!outer)
        return thickness_not_analysable;
    t.density.outer = lo;
    t.density.cortical = hi;
    t.error.cortical_density = 1;
    std::optional<int> inside;
    for (int k = int(peak - p.begin()); !inside && k < n; ++k)
        if (p[std::size_t(k)] < half)
            inside = k;
    if (!inside)
        return thickness_not_analysable;
    double below = 0;
    int below_count = 0;
    // The sample at inside already qualifies, so the divisor below is at least 1.
    for (int k = *inside; k < n; ++k)
        if (p[std::size_t(k)] < half)
            below += p[std::size_t(k)], ++below_count;
    const double mean_below = below / below_count;
    t.density.inner = lo + mean_below;
    double inner = *inside;
    // Walks back from the inner side to the last sample above 98% of the peak, which puts the
    // inner edge where the plateau ends and not at half height. For a peak of 1000 the level is
    // 980.
    for (int k = *inside - 1; k >= 0; --k)
        if (p[std::size_t(k)] > 0.98 * v) {
            inner = crossing(p, k, 0.98 * v);
            break;
        }
    const double spmm = s.spmm;
    t.error.thickness = 1 / (2 * spmm);
    t.error.inner_density = 1;
    // Twice the inner mean applies while that mean is below a third of the peak: peak 1000 and
    // mean 100 give 200, whereas mean 400 gives 700 instead of 800.
    const double level = std::min(2 * mean_below, (mean_below + v) / 2);
    std::optional<double> endo;
    for (int k = *inside; !endo && k < n; ++k)
        if (p[std::size_t(k)] < level)
            for (int j = k + 1; !endo && j < n; ++j)
                if (p[std::size_t(j)] >= p[std::size_t(j - 1)])
                    endo = j - 0.5;
    if (!endo)
        return thickness_not_analysable;
    t.error.endo = 1 / (2 * spmm);
    double sum = 0;
    int count = 0;
    for (int k = int(std::ceil(*outer)); k <= int(inner) && k < n; ++k)
        sum += p[std::size_t(k)], ++count;
    t.density.mean_cortex = count ? sum / count : 0.0;
    for (int k = 0; k < n; ++k) {
        // Puts the curve back on the density scale. This has to wait until the edges and means
        // above are taken, as they work relative to lo.
        p[std::size_t(k)] += lo;
        // As in the other technique, the model takes the threshold of the nearest edge, here
        // outer, inner or endo.
        const double step = k < (*outer + inner) / 2 ? half : k < (inner + *endo) / 2 ? 0.98 * v : level;
        t.model[std::size_t(k)] = lo + step;
    }
    t.rms_residual = 0;
    t.positions.first_edge = *outer / spmm;
    t.positions.second_edge = inner / spmm;
    t.positions.extended_second_edge = *endo / spmm;
    return 1;
}
