/*
 * Builds the line work of a tracker's measuring volume from its kind and shape, and works out the
 * size of markers. tracker_volume_outline picks one of the builders; each fills a volume_outline
 * with polylines and, separately, with the points that widen the scene extent. Curves are sampled
 * through arc_points or in small loops of their own. The builders keep no state between calls; the
 * pyramid tables are constant.
 */
#include "outline/tracker_volume.h"

#include "positions/pos_stat.h"

#include <cmath>

namespace {

constexpr double degree = M_PI / 180.0;

// The point at `degrees` on the circle, starting at u and turning towards v. The curve is a true
// circle only if u and v are perpendicular unit vectors.
point3 along(const point3& centre, const point3& u, const point3& v, double radius, double degrees)
{
    const double t = degrees * degree;
    return point3_add(centre, point3_add(point3_scale(radius * std::cos(t), u), point3_scale(radius * std::sin(t), v)));
}

void add_arc(volume_outline& out, const point3& centre, const point3& u, const point3& v, double radius, double angle)
{
    volume_line arc{arc_points(centre, u, v, radius, angle)};
    // The points are copied to the extent before the arc is moved into the lines; after the move
    // they would be gone.
    out.extent_points.insert(out.extent_points.end(), arc.points.begin(), arc.points.end());
    out.lines.push_back(std::move(arc));
}

constexpr point3 x_axis{1, 0, 0}, y_axis{0, 1, 0}, z_axis{0, 0, 1};

// Half sizes along x and y at height z, so the corners are (+-a, +-b, z).
struct rectangle {
    double a, b, z;
};

} // namespace

std::vector<point3> arc_points(const point3& centre, const point3& u, const point3& v, double radius, double angle)
{
    std::vector<point3> points;
    // Stopping short of angle - 1 leaves room for the exact end point. An angle of 2.5 gives 0, 1
    // and 2.5; 360 gives 0 to 358 and then 360, which falls on the start again, so a full circle
    // needs no loop flag. An angle of 1 or less gives the end point alone.
    for (int t = 0; t < angle - 1; ++t)
        points.push_back(along(centre, u, v, radius, t));
    points.push_back(along(centre, u, v, radius, angle));
    return points;
}

volume_outline magnetic_volume(double radius)
{
    // Together the arcs outline the half ball on the +x side of the origin, with its flat face in
    // the y-z plane.
    volume_outline out;
    add_arc(out, {}, y_axis, z_axis, radius, 360);  // y-z plane, whole
    add_arc(out, {}, z_axis, x_axis, radius, 180);  // +z through +x to -z
    add_arc(out, {}, y_axis, x_axis, radius, 180);  // +y through +x to -y
    return out;
}

volume_outline polaris_pyramid(double shape)
{
    static const std::vector<rectangle> pyramid_240{{64, 78, -240}, {39.67, 61.95, -167}, {17.34, 27.07, -100}};
    static const std::vector<rectangle> pyramid_minus_240{
        {65.65, 78.3, -240}, {39.8, 57.2, -153.2}, {22.47, 24.06, -100}};
    static const std::vector<rectangle> pyramid_minus_300{
        {73.5, 92.88, -300}, {73.5, 84.71, -266.39}, {39.8, 57.2, -153.2}, {22.47, 24.06, -100}};
    // Any shape other than 240 and -240 gets the last table, so the caller must sort out the
    // shapes first. Each table runs from the farthest rectangle to the nearest.
    const std::vector<rectangle>& rectangles = shape == 240    ? pyramid_240
                                               : shape == -240 ? pyramid_minus_240
                                                               : pyramid_minus_300;
    // The signs go round the rectangle corner by corner; in another order the loops would cross
    // themselves.
    static const int signs[4][2] = {{1, 1}, {-1, 1}, {-1, -1}, {1, -1}};
    volume_outline out;
    for (const rectangle& r : rectangles) {
        volume_line loop{{}, true};
        for (const auto& s : signs)
            loop.points.push_back({s[0] * r.a, s[1] * r.b, r.z});
        out.extent_points.insert(out.extent_points.end(), loop.points.begin(), loop.points.end());
        out.lines.push_back(std::move(loop));
    }
    // Each edge joins the same corner of successive rectangles. Those corners are already in the
    // extent, so nothing is added to it here.
    for (const auto& s : signs) {
        volume_line edge;
        for (const rectangle& r : rectangles)
            edge.points.push_back({s[0] * r.a, s[1] * r.b, r.z});
        out.lines.push_back(std::move(edge));
    }
    if (shape == 240)
        for (const auto& s : signs) {
            // Relies on the nearest rectangle being last in the table, here the one at z = -100.
            // The dashed lines run from its corners to a common point on the axis.
            const rectangle& nearest = rectangles.back();
            out.lines.push_back({{{s[0] * nearest.a, s[1] * nearest.b, nearest.z}, {0, 0, -48}}, false, true});
        }
    return out;
}

volume_outline polaris_compact()
{
    volume_outline out;
    for (const rectangle& r : {rectangle{19.615, 24.535, -55.7}, rectangle{27.296, 38.06, -77.51}}) {
        volume_line loop{{{r.a, r.b, r.z}, {r.a, -r.b, r.z}, {-r.a, -r.b, r.z}, {-r.a, r.b, r.z}}, true};
        out.extent_points.insert(out.extent_points.end(), loop.points.begin(), loop.points.end());
        out.lines.push_back(std::move(loop));
    }
    // Each line runs through the midpoints of both rectangles' sides out to the end of an arc
    // drawn below. The numbers repeat the rectangle sizes above and the arc ends, so they must
    // change together.
    for (double sign : {1.0, -1.0}) {
        out.lines.push_back({{{0, sign * 24.535, -55.7}, {0, sign * 38.06, -77.51}, {0, sign * 46.911, -101.966}}});
        out.lines.push_back({{{sign * 19.615, 0, -55.7}, {sign * 27.296, 0, -77.51}, {sign * 44.377, 0, -126.015}}});
        out.extent_points.push_back({0, sign * 46.911, -101.966});
        out.extent_points.push_back({sign * 44.377, 0, -126.015});
    }
    // An arc of radius 133.6 about the origin in the x-z plane. Its given end points lie at about
    // 19.4 degrees, just outside the sampled 19, and join it to the side lines.
    volume_line wide{{{44.377, 0, -126.015}}};
    for (int b = 19; b >= -19; --b)
        wide.points.push_back({133.6 * std::sin(b * degree), 0, -133.6 * std::cos(b * degree)});
    wide.points.push_back({-44.377, 0, -126.015});
    out.lines.push_back(std::move(wide));
    // The same in the y-z plane, with radius 50.6 about z = -83. At b = 0 both arcs pass through
    // (0, 0, -133.6).
    volume_line high{{{0, 46.911, -101.966}}};
    for (int b = 63; b >= -63; b -= 3)
        high.points.push_back({0, 50.6 * std::sin(b * degree), -83 - 50.6 * std::cos(b * degree)});
    high.points.push_back({0, -46.911, -101.966});
    out.lines.push_back(std::move(high));
    return out;
}

volume_outline polaris_dome(double radius, double x, double y, double z)
{
    volume_outline out;
    const point3 top{x, y, z};
    // The volume is a cylinder as high as its radius with a half ball on top. With radius 50 and z
    // = -150 the base lies at -200, the upper circle at -150 and the summit at -100.
    const point3 bottom{x, y, z - radius};
    add_arc(out, bottom, x_axis, y_axis, radius, 360);
    add_arc(out, top, x_axis, y_axis, radius, 360);
    add_arc(out, top, x_axis, z_axis, radius, 180);
    add_arc(out, top, y_axis, z_axis, radius, 180);
    // The ends of these upright lines are already in the extent as points of the two circles.
    for (const point3& side : {point3{radius, 0, 0}, point3{-radius, 0, 0}, point3{0, radius, 0}, point3{0, -radius, 0}})
        out.lines.push_back({{point3_add(bottom, side), point3_add(top, side)}});
    return out;
}

volume_outline tracker_volume_outline(const sensor_volume_t& volume)
{
    switch (volume.kind) {
    case 1:
    case 2:
    case 4: return magnetic_volume(volume.size);
    case 3:
        // The named shapes must be tested before the dome, which takes whatever shape remains as
        // its radius.
        if (volume.shape == 240 || volume.shape == -240 || volume.shape == -300)
            return polaris_pyramid(volume.shape);
        if (std::fabs(volume.shape) == 10)
            return polaris_compact();
        return polaris_dome(volume.shape, volume.parameters[0], volume.parameters[1], volume.parameters[2]);
    default: return {};
    }
}

int marker_font_height(long font)
{
    // The range is tested before the table is read, so a negative or too large number never
    // indexes it.
    static const int heights[] = {15, 13, 10, 24, 10, 12, 18};
    return font >= 0 && font < 7 ? heights[font] : 10;
}

double marker_unit(long font, double x_scale, double zoom)
{
    // Font 1 is 13 pixels high: with x_scale 0.1 and zoom 2 this gives 13 * 0.1 / 10 / 2 = 0.065.
    // The zoom must not be zero.
    return marker_font_height(font) * x_scale / 10.0 / zoom;
}
