/*
 * Applies the shared polyline hit tests to curves in space and names new curves. The tests read
 * vertices through a position accessor, so normals and mesh indices play no part.
 */
#include "segmentation/curve_set.h"

#include <algorithm>

#include "segmentation/polyline_hits.h"

int surface_curve::classify_point(const std::array<double, 3>& p, const std::array<double, 3>& a,
                                  const std::optional<std::array<double, 3>>& b, double t)
{
    return polyline_hits::classify(p, a, b, t);
}

std::optional<vertex_pair> surface_curve::find_segment_near(const std::array<double, 3>& p, double t) const
{
    return polyline_hits::first_hit(
        vertices.size(), closed, [this](std::size_t k) { return vertices[k].position; }, p, t);
}

bool surface_curve::close_if_looped(const std::array<double, 3>& p, double t)
{
    const polyline_hits::loop found = polyline_hits::find_loop(
        vertices.size(), closed, [this](std::size_t k) { return vertices[k].position; }, p, t);
    switch (found.where) {
    case polyline_hits::loop::first_half:
        // Dropping the lead-in makes the loop start at its own first vertex: with lead_in 3,
        // vertex 3 becomes vertex 0.
        vertices.erase(vertices.begin(), vertices.begin() + static_cast<std::ptrdiff_t>(found.lead_in));
        closed = true;
        return true;
    // A curve under construction is finished as an open curve.
    case polyline_hits::loop::at_end:
    case polyline_hits::loop::later_half: closed = false; return true;
    default: return false;
    }
}

surface_curve& curve_set::add_curve(surface_curve&& curve)
{
    const auto taken = [&](const wxString& name) {
        return std::any_of(curves.begin(), curves.end(),
                           [&](const surface_curve& c) { return c.object == curve.object && c.name == name; });
    };
    wxString name;
    // The first gap wins: with "Curve 0" and "Curve 2" taken, the new curve becomes "Curve 1".
    for (int n = 0;; ++n) {
        name = wxString::Format("Curve %i", n);
        if (!taken(name))
            break;
    }
    curve.name = name;
    curves.push_back(std::move(curve));
    // The reference holds only until the vector next grows or loses elements.
    return curves.back();
}
