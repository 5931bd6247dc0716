// The vertices of one lattice node: one per connected group of its crossing edges where that
// is unambiguous, else one per edge; on the first and last plane also the flat cap's copies
// and the node's own vertex.
#include "surfaces/lattice_sweep.h"
#include "surfaces/lattice_tables.h"
#include "surfaces/surface_geometry.h"

#include <bit>
#include <cmath>
#include <cstdlib>

namespace {

// What a node sees of its 14 neighbours.
struct neighbourhood {
    // Entry d of each array belongs to direction d, the same number as bit d of the 16-bit sets.
    std::array<point3, lattice_direction_count> position;
    std::array<int, lattice_direction_count> value{};
    std::array<int, lattice_direction_count> side{};
    std::uint16_t usable = 0;  // neighbours that exist, are in a layer of the sweep and inside the bounds
};

// Flood fill over lattice_adjacency from the lowest set bit, which set & -set isolates (0b0110
// gives 0b0010). An empty set gives 0.
std::uint16_t grown_from_lowest(std::uint16_t set)
{
    std::uint16_t reached = static_cast<std::uint16_t>(set & -set);
    for (std::uint16_t before = 0; before != reached;) {
        before = reached;
        // A direction added in this pass can pull in higher ones at once but lower ones only in
        // the next, so passes repeat until one adds nothing.
        for (int d = 0; d < lattice_direction_count; ++d)
            if (reached & (1u << d))
                reached = static_cast<std::uint16_t>(reached | (lattice_adjacency[d] & set));
    }
    return reached;
}

// Connected components of the set in order of their lowest direction.
std::vector<std::uint16_t> groups_of(std::uint16_t set)
{
    std::vector<std::uint16_t> groups;
    while (set) {
        groups.push_back(grown_from_lowest(set));
        set = static_cast<std::uint16_t>(set & ~groups.back());
    }
    return groups;
}

// Looks for a face where d3 and d4 cross the surface, d1 and d2 do not, and both of the latter
// pass the value test. It decides only when the crossing edges form a single group; a hit then
// gives each edge its own vertex.
bool has_ambiguous_face(std::uint16_t crossing, int own_value, const neighbourhood& n)
{
    const auto passes = [&](int d, int d3, int d4) {
        if ((n.value[d] < 0) != (own_value < 0))
            return true;
        // With own value 9 and d at 5, d3 = -8 and d4 = -6 pass, both being at least 5 from zero;
        // with d at 7, d4 fails.
        return std::abs(n.value[d3]) >= std::abs(n.value[d]) && std::abs(n.value[d4]) >= std::abs(n.value[d]);
    };
    for (const lattice_face& f : lattice_faces) {
        const auto in = [&](int d) { return (crossing >> d) & 1u; };
        if (!in(f.d1) && !in(f.d2) && in(f.d3) && in(f.d4) && passes(f.d1, f.d3, f.d4) && passes(f.d2, f.d3, f.d4))
            return true;
    }
    return false;
}

struct edge_estimate {
    point3 normal;
    double weight = 0;
    point3 crossing;
};

// Normal and weight of crossing edge k from the slopes of the rings of neighbours around it.
edge_estimate estimate_edge(int k, const point3& x, int v, const neighbourhood& n)
{
    edge_estimate out;
    const point3 along = point3_sub(n.position[k], x);
    double D = length(along);
    point3 e = {1, 0, 0};
    if (D == 0)
        D = 1;
    else
        e = point3_scale(1 / D, along);
    const int vk = n.value[k];
    // The surface lies at value -0.5, so a crossing between a negative and a non-negative node
    // falls strictly between them: v = 3 and vk = -4 give 3.5 / 7 = 0.5, and so do v = 0 and vk =
    // -1.
    const double s = v == vk ? 1.0 : (v + 0.5) / (v - vk);
    out.crossing = point3_add(point3_scale(1 - s, x), point3_scale(s, n.position[k]));
    const double spread = is_axial_direction(k) ? 2 : 3;
    const edge_ring& ring = edge_rings[static_cast<std::size_t>(k)];
    struct member {
        bool used = false;
        double slope = 0;
        point3 across;
    };
    const auto member_of = [&](int r) {
        member m;
        if (!(n.usable & (1u << r)))
            return m;
        point3 H = point3_sub(n.position[r], x);
        if (length(H) == 0)
            H = {1, 0, 0};
        const double g = point3_dot(H, e);
        const double J = std::sqrt(std::max(0.0, point3_dot(H, H) - g * g));
        m.used = true;
        // Change of value across the edge relative to that along it. With D = 1, v = 3, vk = -1
        // and a neighbour of value 1 one unit straight sideways (g = 0, J = 1), it is 2 / 4 = 0.5.
        // A neighbour in line with the edge has J = 0 and gets a huge slope instead.
        m.slope = J == 0 ? 1e10 : ((v - n.value[r]) * D / (v - vk) - g) / J;
        m.across = point3_unit(point3_sub(H, point3_scale(g, e)));
        return m;
    };
    std::array<double, 3> angle{1, 1, 1};
    std::array<point3, 3> tangent{};
    point3 sum = e;
    for (int r = 0; r < ring.count; ++r) {
        const member G = member_of(ring.pairs[r].g), F = member_of(ring.pairs[r].f);
        double L = 0;
        point3 p;
        if (G.used && F.used) {
            // The minus sign takes f as lying opposite g: slopes 0.5 and -0.5 with spread 2 give
            // 0.5. A lone member is doubled below and gives the same 0.5.
            L = (G.slope - F.slope) / spread;
            p = G.across;
            // Slopes 0.5 and -0.5, a flat surface, give pi / 2, so angle is 1 and the weight 0.
            // Slopes 1 and 1, a bend, give pi / 4, so angle is 0.5 and the weight up to 1.
            const double half = (M_PI - std::atan(G.slope) - std::atan(F.slope)) / 2;
            angle[r] = std::sin(half) * std::sin(half);
        } else if (G.used || F.used) {
            const member& one = G.used ? G : F;
            L = 2 * one.slope / spread;
            p = one.across;
        } else {
            continue;
        }
        tangent[r] = cross(e, p);
        sum = point3_add(sum, point3_scale(L, p));
    }
    out.normal = point3_unit(sum);
    // The sum was built along the edge as seen from this node; turning it when the value rises
    // that way makes the normal point to the lower value from either end.
    if (v < vk)
        out.normal = point3_scale(-1, out.normal);
    for (int r = 0; r < ring.count; ++r) {
        const double ne = point3_dot(out.normal, e), nc = point3_dot(out.normal, tangent[r]);
        // A pair skipped above still has a zero tangent and angle 1, so it ends here with f = 1
        // and weight 0.
        const double f = nc == 0 ? 1 : ne * ne / (ne * ne + nc * nc);
        const double w = angle[r] == 0 ? 1e10 : std::sqrt(std::max(0.0, (1 / angle[r] - 1) * f));
        out.weight = std::max(out.weight, w);
    }
    return out;
}

surface_vertex vertex_at(const point3& p, const point3& normal, std::int32_t state)
{
    surface_vertex v;
    set_position(v, p);
    set_normal(v, normal);
    v.state = state;
    return v;
}

} // namespace

// Gathers the neighbours, chooses between shared and separate vertices, then adds the points and
// records each surface vertex in the slots of its edges. On a cap plane a rim vertex is followed
// at once by its cap copy, so the copy's index is one higher.
void lattice_sweep::place_vertices(int i, int j, int mode, const point3& cap_normal)
{
    lattice_node& X = node(i, j);
    const bool cap = mode == first_plane_layer || mode == last_plane_layer;
    // The cap's normal points out of the object: away from the layer that follows the first
    // plane, beyond the last one. In column 0 the next-layer node to the right stands in.
    point3 outward = cap_normal;
    if (mode == first_plane_layer) {
        const int jj = j > 0 ? j - 1 : j + 1;
        if (jj < width_ && !(node(i, jj).side < 0))
            outward = point3_scale(-1, cap_normal);
    } else if (mode == last_plane_layer && !(X.side > 0)) {
        outward = point3_scale(-1, cap_normal);
    }
    const std::uint16_t F = X.flags;
    const int v = X.value;
    // Without crossing edges a node of value 0 or more still needs a vertex in the flat cap; a
    // negative one gets none.
    if (F == 0) {
        if (v >= 0 && cap)
            X.node_vertex = static_cast<std::int32_t>(new_point(vertex_at(X.position, outward, vertex_cap)));
        return;
    }

    neighbourhood n;
    std::array<lattice_node*, lattice_direction_count> neighbour{};
    for (int k = 0; k < lattice_direction_count; ++k) {
        const int ni = i + lattice_offsets[k].row, nj = j + lattice_offsets[k].column;
        // Directions 3 to 6 lead to the layer before, whose data the nodes keep in their previous_
        // fields; 10 and up lead to the layer after.
        const bool earlier = k >= 3 && k <= 6;
        n.position[k] = X.position;
        n.value[k] = outside_node_value;
        if (!inside_array(ni, nj))
            continue;
        lattice_node& other = node(ni, nj);
        neighbour[k] = &other;
        n.position[k] = earlier ? other.previous_position : other.position;
        n.value[k] = earlier ? other.previous_value : other.value;
        n.side[k] = earlier ? other.previous_side : other.side;
        const bool missing_layer = (mode == first_plane_layer && earlier) || (mode == last_plane_layer && k >= 10);
        if (!missing_layer && n.value[k] != outside_node_value)
            n.usable = static_cast<std::uint16_t>(n.usable | (1u << k));
    }
    // An edge in direction 7 to 13 is stored with the neighbour at its other end under k - 7, so
    // direction 10 uses slot 3 there. Such a neighbour must be inside the array, for its pointer
    // is null otherwise.
    const auto slot = [&](int k) -> std::int32_t& {
        return k < 7 ? X.edge_vertex[static_cast<std::size_t>(k)] : neighbour[k]->edge_vertex[static_cast<std::size_t>(k - 7)];
    };

    const std::uint16_t quiet = static_cast<std::uint16_t>(~F & all_lattice_directions);
    std::vector<std::uint16_t> groups;
    // Shared vertices need the directions without a crossing to form one connected group of at
    // least three.
    bool clustered = F != all_lattice_directions && std::abs(X.side) == 1 && std::popcount(quiet) >= 3 &&
                     grown_from_lowest(quiet) == quiet;
    if (clustered) {
        groups = groups_of(F);
        // Several groups are accepted as they are, a single one only without an ambiguous face.
        clustered = groups.size() > 1 || !has_ambiguous_face(F, v, n);
    }

    std::array<edge_estimate, lattice_direction_count> edge{};
    for (int k = 0; k < lattice_direction_count; ++k)
        if (F & (1u << k))
            edge[static_cast<std::size_t>(k)] = estimate_edge(k, X.position, v, n);

    bool mixed_sides = false, all_sides_zero = true;
    {
        bool plus = false, minus = false;
        for (int k = 0; k < lattice_direction_count; ++k) {
            if (k >= 3 && k <= 6)
                continue;
            plus = plus || n.side[k] > 0;
            minus = minus || n.side[k] < 0;
            all_sides_zero = all_sides_zero && n.side[k] == 0;
        }
        mixed_sides = plus && minus;
    }

    std::int32_t single_cap_copy = -1;
    if (clustered) {
        for (std::uint16_t group : groups) {
            // Read before new_point adds the vertex, so no other point may be added in between.
            const auto index = static_cast<std::int32_t>(point_count());
            for (int k = 0; k < lattice_direction_count; ++k)
                if (group & (1u << k))
                    slot(k) = index;
            const bool in_layer = group & same_layer_directions;
            std::uint16_t contributing = group;
            // Only the position and normal are narrowed to edges within the layer; the group's
            // other edges still share the index. On a cap this keeps the rim vertex in the cap's
            // plane.
            if (in_layer && (cap || (mode == inner_layer && (mixed_sides || all_sides_zero))))
                contributing = static_cast<std::uint16_t>(group & same_layer_directions);
            point3 sum;
            double total = 0;
            point3 normal;
            for (int k = 0; k < lattice_direction_count; ++k) {
                if (!(contributing & (1u << k)))
                    continue;
                // The 0.01 keeps total above zero when all weights are 0, which then gives the
                // plain average. Weights 0 and 1 put the vertex 1.01 / 1.02, about 99%, of the way
                // to the second crossing.
                const double w = edge[static_cast<std::size_t>(k)].weight + 0.01;
                sum = point3_add(sum, point3_scale(w, edge[static_cast<std::size_t>(k)].crossing));
                total += w;
                normal = edge[static_cast<std::size_t>(k)].normal;
            }
            const bool rim = cap && in_layer;
            new_point(vertex_at(point3_scale(1 / total, sum), point3_unit(normal), rim ? vertex_rim : vertex_ordinary));
            if (rim) {
                const auto copy = static_cast<std::int32_t>(new_point(vertex_at(point3_scale(1 / total, sum), outward, vertex_cap)));
                if (groups.size() == 1)
                    single_cap_copy = copy;
            }
        }
    } else {
        for (int k = 0; k < lattice_direction_count; ++k) {
            if (!(F & (1u << k)))
                continue;
            slot(k) = static_cast<std::int32_t>(point_count());
            const bool rim = cap && (same_layer_directions & (1u << k));
            const edge_estimate& est = edge[static_cast<std::size_t>(k)];
            new_point(vertex_at(est.crossing, est.normal, rim ? vertex_rim : vertex_ordinary));
            if (rim)
                new_point(vertex_at(est.crossing, outward, vertex_cap));
        }
    }
    // A single group's cap copy doubles as the node's own vertex. With several groups, or none on
    // the rim, the node gets a separate cap point at its own position.
    if (v >= 0 && cap)
        X.node_vertex = single_cap_copy >= 0 ? single_cap_copy
                                             : static_cast<std::int32_t>(new_point(vertex_at(X.position, outward, vertex_cap)));
}
