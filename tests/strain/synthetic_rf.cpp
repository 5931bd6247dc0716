/*
 * Builds test frames by summing point scatterers straight into complex samples, so a known motion
 * can be applied to the points instead of to an image. make_scatterers draws one list;
 * render_frame sums it, removes the carrier and derives envelope and phase; render_deformed moves
 * each point first and then takes the same path. Pass the same rf throughout, because sizes,
 * carrier and geometry are read from it.
 */
#include "synthetic_rf.h"

#include "strain/analytic_signal.h"

#include <cmath>
#include <random>

window_geometry window_geometry_of(const synthetic_rf& rf, int skip)
{
    window_geometry g;
    g.n_sub = rf.n_sub;
    g.vectors = rf.vectors;
    g.half_window = 7;
    g.lateral_half_window = 1;
    g.lat = 1;
    g.skip = skip;
    g.sub = 1;
    g.omega = static_cast<float>(rf.omega);
    g.samples_per_row = 1;
    return g;
}

std::vector<scatterer> make_scatterers(const synthetic_rf& rf)
{
    // Seeding from rf makes the list repeatable. The braces in the loop draw depth, lateral and
    // amplitude in that order, so reordering them changes the rendered frames.
    std::mt19937 random(rf.seed);
    // The margins let points beyond the border add their tails at the edges and move inwards under
    // a deformation.
    std::uniform_real_distribution<double> depth(-10.0, rf.n_sub + 10.0);
    std::uniform_real_distribution<double> lateral(-3.0, rf.vectors + 3.0);
    std::normal_distribution<double> amplitude(0.0, 100.0);
    // With the defaults: 3 * 220 * 30 = 19800 scatterers.
    const int count = static_cast<int>(rf.density * (rf.n_sub + 20) * (rf.vectors + 6));
    std::vector<scatterer> result(static_cast<std::size_t>(count));
    for (scatterer& s : result)
        s = {depth(random), lateral(random), amplitude(random)};
    return result;
}

rendered_frame render_frame(const synthetic_rf& rf, const std::vector<scatterer>& scatterers, int algorithm)
{
    const std::size_t count = static_cast<std::size_t>(rf.n_sub) * rf.vectors;
    rendered_frame frame{std::vector<float>(2 * count), std::vector<float>(count), std::vector<float>(count)};
    std::vector<double> z(2 * count, 0.0);
    // Cuts the Gaussians off at 4 and 3 sigma; the defaults reach ceil(4.8) = 5 samples and
    // ceil(2.4) = 3 vectors.
    const int axial_reach = static_cast<int>(std::ceil(4 * rf.pulse_sigma));
    const int lateral_reach = static_cast<int>(std::ceil(3 * rf.beam_sigma));
    for (const scatterer& s : scatterers) {
        const int n_centre = static_cast<int>(std::lround(s.depth));
        const int j_centre = static_cast<int>(std::lround(s.lateral));
        for (int j = std::max(0, j_centre - lateral_reach); j <= std::min(rf.vectors - 1, j_centre + lateral_reach); ++j) {
            const double beam = std::exp(-0.5 * std::pow((j - s.lateral) / rf.beam_sigma, 2));
            for (int n = std::max(0, n_centre - axial_reach); n <= std::min(rf.n_sub - 1, n_centre + axial_reach); ++n) {
                // Measured from the exact depth, not the rounded n_centre, so motions below one
                // sample still change the phase.
                const double t = n - s.depth;
                const double a = s.amplitude * beam * std::exp(-0.5 * std::pow(t / rf.pulse_sigma, 2));
                // The filter pair's analytic signal turns clockwise: e^(-iωt).
                const std::size_t i = static_cast<std::size_t>(n + rf.n_sub * j);
                z[2 * i] += a * std::cos(rf.omega * t);
                z[2 * i + 1] -= a * std::sin(rf.omega * t);
            }
        }
    }
    for (std::size_t i = 0; i < 2 * count; ++i)
        frame.complex[i] = static_cast<float>(z[i]);
    std::vector<float> sine(static_cast<std::size_t>(rf.n_sub)), cosine(static_cast<std::size_t>(rf.n_sub));
    // The tables must use the carrier's own omega, or a phase ramp along depth would remain.
    make_demodulation_tables(rf.omega, rf.n_sub, sine.data(), cosine.data());
    demodulate(frame.complex.data(), rf.n_sub, rf.vectors, sine.data(), cosine.data());
    envelope_and_phase(frame.complex.data(), frame.envelope.data(), frame.phase.data(), count, algorithm, false);
    return frame;
}

rendered_frame render_deformed(const synthetic_rf& rf, const std::vector<scatterer>& scatterers,
                               const deformation& move, int algorithm)
{
    std::vector<scatterer> moved;
    moved.reserve(scatterers.size());
    for (const scatterer& s : scatterers)
        moved.push_back(move(s));
    return render_frame(rf, moved, algorithm);
}
