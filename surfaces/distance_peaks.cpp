/*
 * Finds the ridge points of a plane's distance grid, pairs them with those of the neighbouring
 * plane and turns the pairs into a shift at a given image point. Extraction has to run on both
 * planes first, since pairing reads their peak lists; pairing then leaves a signed match and a
 * mean shift per peak, which the displacement query blends. A peak with match 0 has no say in that
 * query. Peak positions are raster elements, so the box origin comes in wherever image pixels are
 * needed.
 */
#include "surfaces/distance_peaks.h"

#include "surfaces/distance_field.h"
#include "surfaces/surface_geometry.h"
#include "surfaces/surface_plane.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

// A diagonal step costs 12 + 5 = 17, so the result compares directly with grid values. A shift of
// (3, 4) pixels gives 12 * 4 + 5 * 3 = 63; fractions are cut off.
int chamfer_length(double dx, double dy)
{
    const double ax = std::fabs(dx), ay = std::fabs(dy);
    return static_cast<int>(12 * std::max(ax, ay) + 5 * std::min(ax, ay));
}

double chamfer_length_real(double dx, double dy)
{
    const double ax = std::fabs(dx), ay = std::fabs(dy);
    return 12 * std::max(ax, ay) + 5 * std::min(ax, ay);
}

// The peaks' image pixels projected along n onto the other plane, in its image pixels.
std::vector<std::array<double, 2>> project_peaks(const surface_plane& from, const surface_plane& onto, const point3& n,
                                                 const lattice_scale& s)
{
    const raster_box box = raster_box_of(from);
    std::vector<std::array<double, 2>> out;
    out.reserve(from.peaks.size());
    for (const surface_peak& p : from.peaks) {
        // Raster element to image pixel to plane coordinates, then to the world. Results keep the
        // order of the peaks, which peak_overlap relies on when it indexes them.
        const point3 world =
            mtx_transform_point(from.transform, {(p.x + box.x0) * s.x_scale, (p.y + box.y0) * s.y_scale, 0});
        const point3 ab = mtx_intersect_plane(world, n, onto.transform);
        out.push_back({ab.x / s.x_scale, ab.y / s.y_scale});
    }
    return out;
}

} // namespace

void extract_peaks(surface_plane& plane)
{
    plane.peaks.clear();
    plane.peak_vectors.clear();
    const raster_box box = raster_box_of(plane);
    const int W = box.width, H = box.height;
    // The old peaks are already gone, so a plane without a fitting grid ends with none. The scan
    // stays two elements off each edge and needs at least 5 x 5.
    if (plane.distance_grid.size() != static_cast<std::size_t>(W) * H || W < 5 || H < 5)
        return;
    const auto at = [&](int c, int r) -> std::int32_t { return plane.distance_grid[static_cast<std::size_t>(r) * W + c]; };
    std::vector<surface_peak> candidates;
    for (int r = 2; r < H - 2; ++r)
        for (int c = 2; c < W - 2; ++c) {
            const std::int32_t v = at(c, r);
            // In 32 bits: near +-32000 the 16-bit sum would wrap into false peaks.
            const std::int32_t S = (at(c - 1, r - 1) + at(c + 1, r + 1)) * 12 / 17 +
                                   (at(c + 1, r - 1) + at(c - 1, r + 1)) * 12 / 17 - v * 116 / 17 + at(c - 1, r) +
                                   at(c + 1, r) + at(c, r - 1) + at(c, r + 1);
            // The neighbour weights add up to 4 * 12 / 17 + 4 = 116 / 17, so a flat area gives
            // about 0. On an upright ridge of 120 with 108 on both sides, S = 152 + 152 - 818 +
            // 456 = -58, a candidate. For negative values the sign is turned so that valleys pass
            // the same test.
            const std::int32_t m = v >= 0 ? S : -S;
            if (m < -40 || (m < -30 && std::abs(v) > 6))
                candidates.push_back({static_cast<std::int16_t>(c), static_cast<std::int16_t>(r),
                                      static_cast<std::int16_t>(v), 0});
        }
    // Here match is scratch state: 0 undecided, 1 kept, -1 dropped. A round settles at least the
    // strongest undecided candidate, so candidates.size() rounds suffice; among equals the first
    // in raster order wins.
    for (std::size_t round = 0; round < candidates.size(); ++round) {
        surface_peak* best = nullptr;
        for (surface_peak& s : candidates)
            if (s.match == 0 && (!best || std::abs(s.value) > std::abs(best->value)))
                best = &s;
        if (!best || best->value == 0)
            break;
        best->match = 1;
        const int M = std::abs(best->value);
        for (surface_peak& s : candidates) {
            if (s.match != 0)
                continue;
            // The weaker the candidate, the wider the radius in which it is dropped: for M = 120,
            // a value of 100 gives 70 / 12 = 5 pixels and a value of 20 gives 110 / 12 = 9.
            const int radius = (M - std::abs(s.value) / 2) / 12;
            const int dx = s.x - best->x, dy = s.y - best->y;
            if (dx * dx + dy * dy < radius * radius)
                s.match = -1;
        }
    }
    for (const surface_peak& s : candidates)
        if (s.match == 1)
            plane.peaks.push_back({s.x, s.y, s.value, 0});
    plane.peak_vectors.assign(plane.peaks.size(), {0, 0});
}

void peak_overlap(surface_plane& P, surface_plane& Q, const lattice_scale& s)
{
    if (P.peaks.empty() || Q.peaks.empty())
        return;
    // The mean of both plane normals, so that projecting either way treats the planes alike even
    // when they are tilted against each other.
    point3 n = point3_unit(point3_add({P.transform.m[2][0], P.transform.m[2][1], P.transform.m[2][2]},
                                      {Q.transform.m[2][0], Q.transform.m[2][1], Q.transform.m[2][2]}));
    for (surface_plane* plane : {&P, &Q}) {
        for (surface_peak& p : plane->peaks)
            p.match = 0;
        plane->peak_vectors.assign(plane->peaks.size(), {0, 0});
    }
    const auto p_on_q = project_peaks(P, Q, n, s);
    const auto q_on_p = project_peaks(Q, P, n, s);
    const raster_box box_q = raster_box_of(Q);
    std::vector<double> weight_p(P.peaks.size(), 0), weight_q(Q.peaks.size(), 0);
    for (std::size_t i = 0; i < P.peaks.size(); ++i) {
        const int F = P.peaks[i].value;
        // From 1/192 pixel to twelfths, the unit of the peak values.
        const int I = sample_distance(Q, p_on_q[i][0], p_on_q[i][1]) / 16;
        for (std::size_t j = 0; j < Q.peaks.size(); ++j) {
            const int H = Q.peaks[j].value;
            const double dx = Q.peaks[j].x + box_q.x0 - p_on_q[i][0];
            const double dy = Q.peaks[j].y + box_q.y0 - p_on_q[i][1];
            const int d = chamfer_length(dx, dy);
            const int G = sample_distance(P, q_on_p[j][0], q_on_p[j][1]) / 16;
            // If a field falls straight from one peak towards the other, the drop equals d and the
            // term is 0. Two peaks of 120 lying 5 pixels apart with both fields at 60 there give d
            // = 60, M = 0 and a match. The 16 keeps N finite and at most 0.125.
            const double m1 = d - std::abs(F - G), m2 = d - std::abs(H - I);
            const double M = std::max(m1, m2);
            const double N = 1 / (m1 * m1 + 16) + 1 / (m2 * m2 + 16);
            int match = 0;
            if (F >= 0 && H >= 0 && F > M && H > M)
                match = 1;
            else if (F < 0 && H < 0 && -F > M && -H > M)
                match = -1;
            if (!match)
                continue;
            P.peaks[i].match = Q.peaks[j].match = static_cast<std::int16_t>(match);
            // Both peaks collect the same shift, from the earlier plane's peak to the later one's,
            // so the vectors of both planes point the same way.
            for (auto [vector, weight] : {std::pair{&P.peak_vectors[i], &weight_p[i]}, std::pair{&Q.peak_vectors[j], &weight_q[j]}}) {
                (*vector)[0] += N * dx;
                (*vector)[1] += N * dy;
                *weight += N;
            }
        }
    }
    for (auto [plane, weights] : {std::pair{&P, &weight_p}, std::pair{&Q, &weight_q}})
        for (std::size_t k = 0; k < plane->peak_vectors.size(); ++k)
            if ((*weights)[k] != 0) {
                plane->peak_vectors[k][0] /= (*weights)[k];
                plane->peak_vectors[k][1] /= (*weights)[k];
            }
}

bool peak_displacement(const surface_plane& plane, int connect_flags, double x, double y, double value, double& dx,
                       double& dy)
{
    dx = dy = 0;
    if (plane.peaks.empty() || connect_flags == 0 || plane.peak_vectors.size() != plane.peaks.size())
        return false;
    const raster_box box = raster_box_of(plane);
    const double h = value / 16, gx = x - box.x0, gy = y - box.y0;
    double w_in = 0, w_out = 0, d_in = 32000, d_out = 32000;
    std::array<double, 2> v_in{}, v_out{};
    for (std::size_t k = 0; k < plane.peaks.size(); ++k) {
        const surface_peak& p = plane.peaks[k];
        if (p.match == 0)
            continue;
        const double d = chamfer_length_real(p.x - gx, p.y - gy), u = p.value - h;
        // A point on the straight slope of a peak gets the full weight 1/16: peak 120, d = 60, h =
        // 60 gives u = 60. Outside peaks are negative, hence the turned sign of u.
        const double w = p.match > 0 ? 1 / ((d - u) * (d - u) + 16) : 1 / ((u + d) * (u + d) + 16);
        double& sum = p.match > 0 ? w_in : w_out;
        auto& vector = p.match > 0 ? v_in : v_out;
        sum += w;
        vector[0] += w * plane.peak_vectors[k][0];
        vector[1] += w * plane.peak_vectors[k][1];
        (p.match > 0 ? d_in : d_out) += w * d;
    }
    // A zero weight sum takes that side out of the choice below, whatever its vectors hold.
    if (!(connect_flags & connect_objects))
        w_in = 0;
    if (!(connect_flags & connect_holes))
        w_out = 0;
    if (w_in > 0 && w_out > 0) {
        const double T = 2 * (w_in + w_out);
        // For h > 0 the inside peaks gain an extra 2 * h over the outside ones; at h = 0 both have
        // equal factors, and the other branch mirrors this.
        if (h > 0) {
            const double a = d_in / w_in;
            const double k = (h + a + 1) * T;
            dx = (a * v_out[0] + (2 * h + a) * v_in[0]) / k;
            dy = (a * v_out[1] + (2 * h + a) * v_in[1]) / k;
        } else {
            const double b = d_out / w_out;
            const double k = (b - h + 1) * T;
            dx = ((b - 2 * h) * v_out[0] + b * v_in[0]) / k;
            dy = ((b - 2 * h) * v_out[1] + b * v_in[1]) / k;
        }
    } else if (w_in > 0) {
        dx = v_in[0] / w_in;
        dy = v_in[1] / w_in;
    } else if (w_out > 0) {
        dx = v_out[0] / w_out;
        dy = v_out[1] / w_out;
    } else {
        return false;
    }
    return true;
}
