/*
 * Sends a line of sight through each visible object surface and gathers the crossings. One path
 * lists them all, sorted by depth and freed of duplicates; the other keeps a single nearest
 * crossing. Both go through the same visibility test, so an object with zero opacity can't be
 * picked by either.
 */
#include "outline/surface_hits.h"

#include "outline/object_lookup.h"
#include "surfaces/surface_interp.h"

#include <algorithm>

namespace {

constexpr double duplicate_depth = 1e-10;
// The starting limit of the nearest search: a crossing at this distance or beyond is never
// returned.
constexpr double no_crossing = 1e10;

// The read-out begins "<name> (depth <d> mm): "; the depth is stated again as measured from near.
wxString with_depth(const wxString& text, double depth)
{
    // Text without both markers in this order is returned unchanged. The 6 below is the length of
    // the closing marker.
    const int open = text.Find(" (depth ");
    const int close = text.Find(" mm): ");
    if (open == wxNOT_FOUND || close == wxNOT_FOUND || close < open)
        return text;
    return text.Left(static_cast<std::size_t>(open)) + wxString::Format(" (depth %.2lf mm): ", depth) +
           text.Mid(static_cast<std::size_t>(close) + 6);
}

const surface_interp* visible_surface(int object)
{
    const contour_object* objects = res->object->read();
    const surface_interp* surface = res->surface(object)->read();
    return objects && surface && objects[object].opacity > 0 ? surface : nullptr;
}

} // namespace

using outline_lookup::objects_in_use;

bool surface_visible(int object)
{
    // The range test must come first, because visible_surface uses the index without checking it.
    return object >= 0 && object < objects_in_use() && visible_surface(object);
}

std::vector<surface_hit> surface_hits_under(const point3& near, const point3& far, double lead)
{
    // Moves the start back along the line of sight, away from far, by lead cm.
    const point3 start = point3_sub(near, point3_scale(lead, point3_unit(point3_sub(far, near))));
    std::vector<surface_hit> hits;
    for (int i = 0; i < objects_in_use(); ++i) {
        const surface_interp* surface = visible_surface(i);
        if (!surface)
            continue;
        std::vector<double> depths;
        std::vector<point3> points, normals;
        std::vector<wxString> texts;
        surface->describe_point(start, far, depths, points, normals, texts);
        // Stops at the shortest of the four lists, so no entry is read that a surface did not
        // fill.
        for (std::size_t k = 0; k < depths.size() && k < points.size() && k < normals.size() && k < texts.size(); ++k) {
            // Depths are in mm and lead is in cm. With lead 0.5, a crossing 7 mm from the start is
            // 2 mm from near; one lying in front of near gets a negative depth.
            const double depth = depths[k] - 10 * lead;
            hits.push_back({depth, points[k], normals[k], lead == 0 ? texts[k] : with_depth(texts[k], depth), i});
        }
    }
    // Stable, so crossings of equal depth stay in object order and the duplicate pass keeps the
    // one of the lower object.
    std::stable_sort(hits.begin(), hits.end(), [](const surface_hit& a, const surface_hit& b) { return a.depth < b.depth; });
    std::vector<surface_hit> kept;
    // Compares with the last crossing kept, not the last one seen, so a run of tiny steps can't be
    // dropped as a whole once it has moved far enough.
    for (surface_hit& hit : hits)
        if (kept.empty() || hit.depth - kept.back().depth > duplicate_depth)
            kept.push_back(std::move(hit));
    return kept;
}

std::optional<nearest_surface> nearest_surface_under(const point3& near, const point3& far,
                                                     const std::function<bool(int)>& also)
{
    std::optional<nearest_surface> best;
    double limit = no_crossing;
    for (int i = 0; i < objects_in_use(); ++i) {
        const surface_interp* surface = visible_surface(i);
        if (!surface || (also && !also(i)))
            continue;
        curve_vertex hit;
        double distance = 0;
        if (surface->ray_intersect(near, far, hit, distance) && distance < limit) {
            limit = distance;
            best = nearest_surface{i, hit, distance};
        }
    }
    return best;
}
