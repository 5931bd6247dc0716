/*
 * Gathers points into a running sum, count and box, from which a scene centre and size are fitted
 * without keeping the points. The same box later tells whether an earlier fit still encloses the
 * data.
 */
#include "outline/scene_extent.h"

#include <algorithm>
#include <cmath>

void scene_extent::reset()
{
    sum = {};
    // The bounds start inverted so that the first point replaces both of them; this relies on
    // coordinates staying within +/-10000 cm.
    low = {10000, 10000, 10000};
    high = {-10000, -10000, -10000};
    points = 0;
}

void scene_extent::add_point(const point3& p)
{
    low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
    high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
    sum = point3_add(sum, p);
    points += 1;
}

void scene_extent::add_image_corners(const mtx& transform, double width_cm, double height_cm)
{
    const point3 corners[4] = {{0, height_cm, 0}, {0, 0, 0}, {width_cm, 0, 0}, {width_cm, height_cm, 0}};
    for (const point3& c : corners)
        add_point(mtx_transform_point(transform, c));
}

fitted_scene scene_extent::fit(double factor) const
{
    fitted_scene scene;
    if (points == 0)
        return scene;
    scene.cog = point3_scale(1.0 / points, sum);
    // Measured from the centroid, not the middle of the box, so the farther side counts: x values
    // 0, 0 and 3 give centre 1 and half-extent 2.
    const auto half = [](double lo, double hi, double centre) {
        return std::max(std::fabs(lo - centre), std::fabs(hi - centre));
    };
    const point3 h{half(low.x, high.x, scene.cog.x), half(low.y, high.y, scene.cog.y), half(low.z, high.z, scene.cog.z)};
    const double size = 2.0 * factor * std::sqrt(point3_dot(h, h));
    // A single point or coincident points have no extent, and a zero size would break later
    // divisions by it.
    scene.size = size == 0 ? 10.0 : size;
    return scene;
}

bool scene_extent::contained_in(const fitted_scene& scene) const
{
    const double half = scene.size / 2;
    const auto inside = [half](double centre, double lo, double hi) {
        // With no points the inverted bounds pass these tests for any ordinary scene, so an empty
        // extent counts as contained.
        return !(centre + half < hi || centre - half > lo);
    };
    return inside(scene.cog.x, low.x, high.x) && inside(scene.cog.y, low.y, high.y) &&
           inside(scene.cog.z, low.z, high.z);
}
