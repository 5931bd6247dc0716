/*
 * Cuts a plane through the box around a frame and trims the resulting convex polygon, all in the
 * plane's own (s, t) coordinates. The steps share two buffers owned by the caller:
 * intersect_plane_with_frame writes the vertices in edge order and notes each one's index under
 * its edge, then order_intersections uses up those notes to put the vertices in sequence around
 * the polygon. Clipping has to come after that, because it takes neighbouring array entries as the
 * ends of one side.
 */
#include "reslice/slab_polygon.h"

#include <wx/log.h>

#include <cmath>

// Edges 0-3 run along z, 4-7 along y and 8-11 along x, numbered as the loops of
// intersect_plane_with_frame count them, so the two must change together. Edge 0, at x = 0 and y =
// 0, shares one face with 1, 4 and 5 and the other with 2, 8 and 9.
const std::int16_t slab_edge_neighbours[slab_edge_count][6] = {
    {1, 2, 4, 5, 8, 9},   {0, 3, 4, 5, 10, 11}, {0, 3, 6, 7, 8, 9},   {1, 2, 6, 7, 10, 11},
    {0, 1, 5, 6, 8, 10},  {0, 1, 4, 7, 9, 11},  {2, 3, 4, 7, 8, 10},  {2, 3, 5, 6, 9, 11},
    {0, 2, 4, 6, 9, 10},  {0, 2, 5, 7, 8, 11},  {1, 3, 4, 6, 8, 11},  {1, 3, 5, 7, 9, 10},
};

int first_edge_with_vertex(const slab_edge_entries& edges)
{
    for (int e = 0; e < slab_edge_count; ++e)
        if (edges[e] != -1)
            return e;
    return -1;
}

namespace {

// One turn of the clipping loop emits at most two vertices, so a turn entered with 97 ends with
// 99, still within polygon_capacity.
constexpr int clip_emit_limit = 97;

struct world_plane {
    point3 O, U, V, N;
    double uu = 0.0, vv = 0.0;
};

// Projects on U and V separately, which gives the right s and t only when they are perpendicular
// in world units; neither may have zero length.
plane_vertex plane_coordinates(const world_plane& plane, const point3& P)
{
    const point3 d = point3_sub(P, plane.O);
    return {point3_dot(d, plane.U) / plane.uu, point3_dot(d, plane.V) / plane.vv};
}

point3 to_world(const slab_frame& frame, const point3& p)
{
    return {p.x * frame.sx, p.y * frame.sy, p.z};
}

// A plane through a slab edge or corner meets several edges at one point: such a point is
// kept once, or the walk would trace the polygon more than once around.
bool already_placed(const plane_vertex* placed, int count, const plane_vertex& v)
{
    constexpr double same = 1e-7;
    for (int i = 0; i < count; ++i)
        if (std::abs(placed[i].s - v.s) < same && std::abs(placed[i].t - v.t) < same)
            return true;
    return false;
}

// Positive when p lies to the left of a -> b and 0 on the line: a = (0, 0), b = (1, 0), p = (0, 1)
// gives 1.
double side_value(const plane_vertex& p, const plane_vertex& a, const plane_vertex& b)
{
    return (p.s - a.s) * (a.t - b.t) + (p.t - a.t) * (b.s - a.s);
}

// d and g are the side values of p and c, and must differ. With d = 1 and g = -3 the result is (c
// + 3p) / 4, a quarter of the way from p to c.
plane_vertex crossing(const plane_vertex& p, double d, const plane_vertex& c, double g)
{
    return {(c.s * d - p.s * g) / (d - g), (c.t * d - p.t * g) / (d - g)};
}

// One Sutherland-Hodgman step against the edge a -> b.
int clip_to_edge(const plane_vertex* in, int count, const plane_vertex& a, const plane_vertex& b, plane_vertex* out)
{
    int emitted = 0;
    const plane_vertex* previous = &in[count - 1];
    double d = side_value(*previous, a, b);
    for (int i = 0; i < count; ++i) {
        if (emitted > clip_emit_limit) {
            wxLogDebug("Too many points in reslice clipped polygon - must be using a very large number of sweeps");
            break;
        }
        const plane_vertex& current = in[i];
        const double g = side_value(current, a, b);
        if (d > 0) {
            out[emitted++] = g < 0 ? crossing(*previous, d, current, g) : current;
        } else if (g > 0) {
            out[emitted++] = crossing(*previous, d, current, g);
            out[emitted++] = current;
        }
        previous = &current;
        d = g;
    }
    return emitted;
}

} // namespace

int intersect_plane_with_frame(const slab_frame& frame, const point3& O, const point3& U, const point3& V,
                               plane_vertex* vertices, slab_edge_entries& edges, double h)
{
    world_plane plane;
    plane.O = to_world(frame, O);
    plane.U = to_world(frame, U);
    plane.V = to_world(frame, V);
    plane.N = {plane.U.y * plane.V.z - plane.U.z * plane.V.y, plane.U.z * plane.V.x - plane.U.x * plane.V.z,
               plane.U.x * plane.V.y - plane.U.y * plane.V.x};
    plane.uu = point3_dot(plane.U, plane.U);
    plane.vv = point3_dot(plane.V, plane.V);
    const point3& o = plane.O;
    const point3& n = plane.N;
    // Pulls the far faces slightly inwards, so that a vertex on them still has x / sx below width
    // and y / sy below height.
    const double W = frame.width * frame.sx - 0.00001;
    const double H = frame.height * frame.sy - 0.00001;
    int count = 0;
    auto add = [&](int edge, const point3& P) {
        edges[edge] = static_cast<std::int16_t>(count);
        vertices[count++] = plane_coordinates(plane, P);
    };
    int edge = 0;
    for (double x : {0.0, W})
        for (double y : {0.0, H}) {
            // An edge parallel to the plane has no single crossing point and is skipped; edges in
            // the other directions supply the polygon's corners.
            if (n.z != 0) {
                const double z = ((o.y - y) * n.y + (o.x - x) * n.x + n.z * o.z) / n.z;
                if (z >= -h && z <= h)
                    add(edge, {x, y, z});
            }
            ++edge;
        }
    for (double x : {0.0, W})
        for (double z : {-h, h}) {
            if (n.y != 0) {
                const double y = ((o.x - x) * n.x + n.y * o.y + (o.z - z) * n.z) / n.y;
                if (y >= 0 && y <= H)
                    add(edge, {x, y, z});
            }
            ++edge;
        }
    for (double y : {0.0, H})
        for (double z : {-h, h}) {
            if (n.x != 0) {
                const double x = ((o.y - y) * n.y + n.x * o.x + (o.z - z) * n.z) / n.x;
                if (x >= 0 && x <= W)
                    add(edge, {x, y, z});
            }
            ++edge;
        }
    return count;
}

int order_intersections(plane_vertex* vertices, slab_edge_entries& edges, int count)
{
    if (count <= 0)
        return 0;
    int edge = first_edge_with_vertex(edges);
    if (edge < 0) {
        wxLogWarning("Mistake 2 in order_intersections");
        for (int i = 0; i < count; ++i)
            vertices[i] = {};
        return count;
    }
    plane_vertex ordered[slab_edge_count];
    int placed = 0;
    int visited = 0;
    // Neighbouring polygon vertices lie on edges that share a face, so stepping to an unvisited
    // neighbour follows the outline. The plane z = 0 meets edges 0 to 3 and is walked 0, 1, 3, 2,
    // once round the frame's corners. Clearing each entry keeps the walk from turning back.
    while (edge >= 0 && visited++ < count) {
        const plane_vertex& vertex = vertices[edges[edge]];
        if (!already_placed(ordered, placed, vertex))
            ordered[placed++] = vertex;
        edges[edge] = -1;
        int next = -1;
        for (std::int16_t neighbour : slab_edge_neighbours[edge])
            if (edges[neighbour] != -1) {
                next = neighbour;
                break;
            }
        edge = next >= 0 ? next : first_edge_with_vertex(edges);
    }
    for (int i = 0; i < placed; ++i)
        vertices[i] = ordered[i];
    return placed;
}

int clip_intersection_to_poly(plane_vertex* vertices, int count, const plane_vertex* clip, int clip_count)
{
    plane_vertex work[polygon_capacity];
    // Stops as soon as nothing is left, since clip_to_edge starts from the last vertex and needs
    // at least one.
    for (int i = 0; i < clip_count && count > 0; ++i) {
        const plane_vertex& a = clip[i];
        const plane_vertex& b = clip[(i + 1) % clip_count];
        count = clip_to_edge(vertices, count, a, b, work);
        for (int v = 0; v < count; ++v)
            vertices[v] = work[v];
    }
    return count;
}

void polygon_y_extremes(const plane_vertex* vertices, int count, int& lowest, int& highest)
{
    lowest = 0;
    highest = 0;
    for (int i = 1; i < count; ++i) {
        // The strict tests keep the earlier index on a tie: t = 3, 1, 1, 5 gives lowest 1 and
        // highest 3.
        if (vertices[i].t < vertices[lowest].t)
            lowest = i;
        if (vertices[i].t > vertices[highest].t)
            highest = i;
    }
}
