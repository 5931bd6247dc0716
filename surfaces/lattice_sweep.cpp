/*
 * Fills the gaps between the consecutive planes of a sweep with layers of distance values and
 * collects the surface where those values change sign into a mesh. start() has to run first,
 * generate_layers() then takes the sweep's planes in rising order, and close() finishes the last
 * layer and returns the mesh. One two-dimensional node grid serves the whole sweep: successive
 * layers occupy the two colours of a checkerboard, so a layer is still in place while the next is
 * evaluated around it. Vertices and triangles therefore trail the node values by one pass.
 */
#include "surfaces/lattice_sweep.h"

#include "surfaces/distance_field.h"
#include "surfaces/distance_peaks.h"
#include "surfaces/lattice_tables.h"
#include "surfaces/surface_geometry.h"
#include "surfaces/surface_interp.h"
#include "surfaces/surface_plane.h"

#include <wx/log.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>

namespace {

constexpr std::int64_t min_points_per_block = 2048;
// Blocks beyond this size buy nothing: the list grows instead.
constexpr std::int64_t max_points_per_block = std::int64_t{1} << 18;

point3 image_to_world(const surface_plane& plane, double x, double y, const lattice_scale& s)
{
    return mtx_transform_point(plane.transform, {x * s.x_scale, y * s.y_scale, 0});
}

// Where the line from `from` along `direction` meets the plane: image pixels and line parameter.
point3 project_onto(const surface_plane& plane, const point3& from, const point3& direction, const lattice_scale& s)
{
    const point3 ab = mtx_intersect_plane(from, direction, plane.transform);
    // The third member stays unscaled: it counts lengths of `direction`, so the parameters of two
    // planes reached from the same point along the same direction can be compared.
    return {ab.x / s.x_scale, ab.y / s.y_scale, ab.z};
}

// Compares with the list neighbour only, so the planes of one sweep have to stand side by side.
// `n` must be a valid index.
bool first_of_sweep(const std::vector<surface_plane>& planes, int n)
{
    return n == 0 || planes[static_cast<std::size_t>(n) - 1].sweep != planes[static_cast<std::size_t>(n)].sweep;
}

} // namespace

// Solves the straight line through (m, vp) and (l, vq) at parameter 0, where the node is. With l =
// 1, m = -3, vp = -40 and vq = 80 it gives (-40 + 240) / 4 = 50, three quarters of the way to the
// nearer plane's value. Equal parameters would divide by zero, so they take the mean.
std::int32_t two_plane_value(double l, double m, double vp, double vq)
{
    const double v = l == m ? (vq + vp) / 2 : (l * vp - m * vq) / (l - m);
    // A line almost along the planes reaches far beyond them: keep the value storable.
    if (!std::isfinite(v))
        return far_outside_distance;
    return static_cast<std::int32_t>(std::clamp(v, double(far_outside_distance), double(far_inside_distance)));
}

template <typename T>
bool block_list<T>::push_back(const T& item)
{
    // A block is added only when the next index starts one that does not exist yet: with 2048 per
    // block, item 2048 asks for block 1. A failed allocation returns before the count changes, so
    // the list keeps its former contents.
    if (count_ % per_block_ == 0 && count_ / per_block_ == static_cast<std::int64_t>(blocks_.size())) {
        std::unique_ptr<T[]> block(new (std::nothrow) T[static_cast<std::size_t>(per_block_)]());
        if (!block)
            return false;
        blocks_.push_back(std::move(block));
    }
    (*this)[count_] = item;
    ++count_;
    return true;
}

// The delete stands where lattice_sweep is a complete type, so code that knows only a forward
// declaration can still own a sweep through this deleter.
void lattice_sweep_deleter::operator()(lattice_sweep* sweep) const
{
    delete sweep;
}

// push_back is defined in this source file, so other files that call it link only because both
// element types are instantiated here.
template class block_list<surface_vertex>;
template class block_list<surface_triangle>;

// Walks the planes in list order, since each frame is derived from the frame of the sweep's plane
// before it. Also clears what an earlier sweep left behind: the nodes, both lists, the layer
// counters and the orientation sum.
bool lattice_sweep::start(std::vector<surface_plane>& planes, int sweep)
{
    bounds_ = empty_lattice_bounds;
    depth_ = 0;
    surface_plane* previous = nullptr;
    for (surface_plane& plane : planes) {
        if (plane.sweep != sweep)
            continue;
        plane.has_crossing = false;
        if (!previous) {
            if (!first_lattice_frame(plane, scale_))
                return false;
            bounds_ = plane.bounds;
            depth_ = 1;
        } else {
            if (!next_lattice_frame(*previous, plane, scale_))
                return false;
            sbox& b = previous->bounds;
            b.x0 = std::min(b.x0, plane.bounds.x0);
            b.y0 = std::min(b.y0, plane.bounds.y0);
            b.x1 = std::max(b.x1, plane.bounds.x1);
            b.y1 = std::max(b.y1, plane.bounds.y1);
            find_crossing_line(*previous, plane, scale_);
        }
        depth_ += plane.layer_count;
        bounds_.x0 = std::min(bounds_.x0, plane.bounds.x0);
        bounds_.y0 = std::min(bounds_.y0, plane.bounds.y0);
        bounds_.x1 = std::max(bounds_.x1, plane.bounds.x1);
        bounds_.y1 = std::max(bounds_.y1, plane.bounds.y1);
        previous = &plane;
    }
    if (bounds_.x1 < bounds_.x0 || bounds_.y1 < bounds_.y0) {
        width_ = height_ = 1;  // no plane with contours: one node, always outside
    } else {
        // Both ends of the range carry a node, hence the + 1: bounds 0 to 40 at a step of 4 give
        // 11 columns.
        width_ = (bounds_.x1 - bounds_.x0) / scale_.resolution + 1;
        height_ = (bounds_.y1 - bounds_.y0) / scale_.resolution + 1;
    }
    try {
        nodes_.assign(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), lattice_node{});
    } catch (const std::bad_alloc&) {
        wxLogError("Unable to allocate surface interpolation grid");
        std::exit(1);
    }
    // One point is reckoned for 2048 nodes, within the limits: 100 layers of 500 by 400 nodes give
    // 20000000 / 2048 = 9765 points per block. depth_ comes first so that the product is formed in
    // 64 bits. Triangles get twice as many.
    const std::int64_t per_block =
        std::clamp(depth_ * height_ * width_ / 2048, min_points_per_block, max_points_per_block);
    points_.reset(per_block);
    triangles_.reset(2 * per_block);
    layers_done_ = 0;
    layer_parity_ = 0;
    layer_mode_ = first_plane_layer;
    orientation_ = 0;
    return true;
}

// Evaluates layers a = 1 to L, where layer L lies on plane n itself. The layer counters run on
// from call to call, so skipping or repeating a plane would mix up the checkerboard and the cap.
void lattice_sweep::generate_layers(const std::vector<surface_plane>& planes, int n, const point3& pair_normal,
                                    const point3& plane_normal)
{
    const surface_plane& q = planes[static_cast<std::size_t>(n)];
    const surface_plane& p = first_of_sweep(planes, n) ? q : planes[static_cast<std::size_t>(n) - 1];
    const auto contour_field = [&](int k) -> const surface_plane* {
        if (k < 0 || k >= static_cast<int>(planes.size()))
            return nullptr;
        const surface_plane& r = planes[static_cast<std::size_t>(k)];
        return r.sweep == q.sweep && r.contours && r.field_ready && !r.distance_grid.empty() ? &r : nullptr;
    };
    // The curved interpolation needs real contours on both sides of the gap; the outer neighbours
    // are then plane n - 2 and plane n + 1. The field of plane n + 1 has to be ready before this
    // call, otherwise that side falls back to the straight slope.
    const bool between_contours = &p != &q && p.contours && q.contours;
    before_ = between_contours ? contour_field(n - 2) : nullptr;
    after_ = between_contours ? contour_field(n + 1) : nullptr;
    const int L = q.layer_count;
    if (L < 1)
        return;
    pair_normal_ = pair_normal;
    plane_normal_ = plane_normal;
    for (int a = 1; a <= L; ++a) {
        // Flipping the parity moves the layer to the other colour: the first layer takes the nodes
        // with i + j even, the second those with i + j odd.
        layer_parity_ ^= 1;
        int row_parity = layer_parity_;
        // The row past the end evaluates nothing; it lets the steps that work on row i - 1 reach
        // the last row.
        for (int i = 0; i <= height_; ++i) {
            row_parity ^= 1;
            for (int j = row_parity; j < width_; j += 2) {
                if (i < height_)
                    evaluate_node(p, q, i, j, a, L);
                // Node (i - 1, j) has the other colour and so belongs to the layer before. Its
                // last neighbour in this layer is (i, j), which is why the vertices wait until
                // that node has been evaluated.
                if (i > 0 && layers_done_ > 0)
                    place_vertices(i - 1, j, layer_mode_, previous_plane_normal_);
                if (layers_done_ == 1)
                    cap_triangles(j, i, layer_mode_);
                else if (layers_done_ > 1)
                    layer_triangles(j, i);
            }
        }
        ++layers_done_;
        // Updated only after the layer, because the next pass places this layer's vertices and
        // needs the normal that goes with them.
        previous_plane_normal_ = plane_normal_;
        layer_mode_ = layers_done_ == 1 ? first_plane_layer : layers_done_ == 2 ? second_layer : inner_layer;
    }
}

void lattice_sweep::evaluate_node(const surface_plane& p, const surface_plane& q, int i, int j, int a, int L)
{
    lattice_node& node = this->node(i, j);
    // The node was last written two passes ago, and layer_triangles still needs that layer, so its
    // state is moved aside before the new value replaces it.
    node.previous_value = node.value;
    node.previous_position = node.position;
    node.previous_side = node.side;
    const double x = bounds_.x0 + j * scale_.resolution, y = bounds_.y0 + i * scale_.resolution;
    const bool outside = x < q.bounds.x0 || x > q.bounds.x1 || y < q.bounds.y0 || y > q.bounds.y1;
    node.flags = 0;
    if (outside) {
        node.value = outside_node_value;
    } else {
        // Layers 1 and 2 together visit both colours, so every node inside the bounds gets its
        // coordinates once per pair and later layers reuse them. With L = 1 the value is read
        // straight from the plane and no direction is needed.
        if (a <= 2) {
            find_plane_coordinates(p, q, node, x, y);
            orientation_ += node.side;
            if (L > 1)
                find_direction(p, q, node);
        }
        node.value = static_cast<std::int16_t>(interpolated_value(p, q, node, a, L));
    }
    mark_crossings(i, j);
}

void lattice_sweep::find_plane_coordinates(const surface_plane& p, const surface_plane& q, lattice_node& node, double x,
                                           double y)
{
    double foot[2];
    // Near the crossing line the two planes almost coincide and rounding would decide the side.
    // The node is moved onto the line and gets side 0 instead.
    const bool on_crossing = layers_done_ > 0 && near_crossing_line(p, scale_.resolution, x, y, foot);
    if (on_crossing) {
        x = foot[0];
        y = foot[1];
        node.side = 0;
    }
    const point3 world = lattice_to_world(q.lattice_frame, x, y, scale_);
    const point3 on_q = project_onto(q, world, pair_normal_, scale_);
    node.current_x = on_q.x;
    node.current_y = on_q.y;
    double tp = on_q.z;
    if (layers_done_ == 0) {
        node.previous_x = on_q.x;
        node.previous_y = on_q.y;
    } else {
        const point3 on_p = project_onto(p, world, pair_normal_, scale_);
        node.previous_x = on_p.x;
        node.previous_y = on_p.y;
        tp = on_p.z;
    }
    // Side 1 means that the current plane lies farther along the pair normal than the previous
    // one. The first plane is compared with itself, so its nodes get -1.
    if (!on_crossing)
        node.side = on_q.z > tp ? 1 : -1;
}

// Leans the sampling line from the plain normal towards the peaks of the distance fields, so that
// sections shifted against each other are joined along the slant. The shift is the mean of both
// planes' displacements, or that of the one plane that has a peak.
void lattice_sweep::find_direction(const surface_plane& p, const surface_plane& q, lattice_node& node)
{
    if (connect_flags_ == 0 || node.side == 0) {
        node.direction = pair_normal_;
        return;
    }
    double pdx = 0, pdy = 0, qdx = 0, qdy = 0;
    const bool on_p = peak_displacement(p, connect_flags_, node.previous_x, node.previous_y,
                                        sample_distance(p, node.previous_x, node.previous_y), pdx, pdy);
    const bool on_q = peak_displacement(q, connect_flags_, node.current_x, node.current_y,
                                        sample_distance(q, node.current_x, node.current_y), qdx, qdy);
    double dx = pdx, dy = pdy;
    if (on_p && on_q) {
        dx = (pdx + qdx) / 2;
        dy = (pdy + qdy) / 2;
    } else if (on_q) {
        dx = qdx;
        dy = qdy;
    }
    const point3 A = image_to_world(q, node.current_x, node.current_y, scale_);
    const point3 moved = image_to_world(q, node.current_x + dx, node.current_y + dy, scale_);
    const point3 B = image_to_world(p, node.previous_x, node.previous_y, scale_);
    const double e = point3_dot(point3_sub(moved, A), pair_normal_);
    // A shift that leads towards the previous plane has its normal part mirrored, or the direction
    // could turn round. With a gap of 3 along the normal and e = 4, 3 - 4 = -1 would point
    // backwards; adding 2 * 4 makes it 7.
    const double g = (e > 0 && node.side <= 0) || (e < 0 && node.side >= 1) ? 2 * e : 0;
    node.direction = point3_unit(point3_add(point3_sub(B, moved), point3_scale(g, pair_normal_)));
}

std::int32_t lattice_sweep::interpolated_value(const surface_plane& p, const surface_plane& q, lattice_node& node, int a,
                                               int L)
{
    if (a == L) {
        node.position = image_to_world(q, node.current_x, node.current_y, scale_);
        return sample_distance(q, node.current_x, node.current_y);
    }
    const point3 Q = image_to_world(q, node.current_x, node.current_y, scale_);
    const point3 P = image_to_world(p, node.previous_x, node.previous_y, scale_);
    node.position = point3_scale(1.0 / L, point3_add(point3_scale(a, Q), point3_scale(L - a, P)));
    const point3 on_q = project_onto(q, node.position, node.direction, scale_);
    const point3 on_p = project_onto(p, node.position, node.direction, scale_);
    const double vq = sample_distance(q, on_q.x, on_q.y), vp = sample_distance(p, on_p.x, on_p.y);
    const double l = on_q.z, m = on_p.z;
    // On the crossing line the parameters are too close to zero to weigh the planes, so the layer
    // number does it.
    if (node.side == 0)
        return static_cast<std::int32_t>(((L - a) * vp + a * vq) / L);
    // Opposite signs put the node strictly between the planes, which keeps H in curved_value away
    // from zero and t between 0 and 1.
    if ((before_ || after_) && l * m < 0)
        return static_cast<std::int32_t>(std::clamp(curved_value(node, -m, -l, vp, vq), double(far_outside_distance),
                                                    double(far_inside_distance)));
    return two_plane_value(l, m, vp, vq);
}

// A cubic through the fields of up to four planes along the node's direction (positions s from
// the node; the node lies between p and q), so that a rounded object keeps its bulge between
// its sections. The bend from the straight line stays below an eighth of the planes' gap.
double lattice_sweep::curved_value(const lattice_node& node, double s_p, double s_q, double vp, double vq) const
{
    const double H = s_q - s_p;
    const double t = -s_p / H;
    // Without a usable outer plane the slope is that of the straight line. With one, it is taken
    // across the two planes on either side of p or q, provided the outer plane really lies beyond;
    // H in the test makes it hold for either sense of the direction.
    double dp = (vq - vp) / H, dq = dp;
    if (before_) {
        const point3 on = project_onto(*before_, node.position, node.direction, scale_);
        const double s_b = -on.z;
        if ((s_p - s_b) * H > 0)
            dp = (vq - sample_distance(*before_, on.x, on.y)) / (s_q - s_b);
    }
    if (after_) {
        const point3 on = project_onto(*after_, node.position, node.direction, scale_);
        const double s_a = -on.z;
        if ((s_a - s_q) * H > 0)
            dq = (sample_distance(*after_, on.x, on.y) - vp) / (s_a - s_p);
    }
    const double t2 = t * t, t3 = t2 * t;
    const double cubic = (2 * t3 - 3 * t2 + 1) * vp + (t3 - 2 * t2 + t) * H * dp + (3 * t2 - 2 * t3) * vq + (t3 - t2) * H * dq;
    const double straight = (1 - t) * vp + t * vq;
    // For a gap of 0.8 cm at 0.1 cm per pixel the bend may reach 0.1 cm, which is one pixel or 192
    // units.
    const double bound = std::fabs(H) / 8 / scale_.x_scale * 192;  // the field counts 1/192 pixel
    return straight + std::clamp(cubic - straight, -bound, bound);
}

// Looks only at neighbours already evaluated, directions 0 to 6, so each edge is tested once. Zero
// counts as inside, as in the triangle cases.
void lattice_sweep::mark_crossings(int i, int j)
{
    lattice_node& node = this->node(i, j);
    const bool later_layer = layers_done_ > 0;
    const bool exists[7] = {j < width_ - 1 && i > 0, i > 1, j > 0 && i > 0, j < width_ - 1 && later_layer,
                            i > 0 && later_layer, j > 0 && later_layer, i < height_ - 1 && later_layer};
    for (int k = 0; k < 7; ++k) {
        if (!exists[k])
            continue;
        lattice_node& other = this->node(i + lattice_offsets[k].row, j + lattice_offsets[k].column);
        if ((node.value < 0) == (other.value < 0))
            continue;
        // The edge belongs to the end nearer the crossing: values 30 and -90 cross a quarter of
        // the way from the 30. On a tie the other node owns it, under the opposite direction k +
        // 7.
        if (std::abs(node.value) < std::abs(other.value))
            node.flags = static_cast<std::uint16_t>(node.flags | (1u << k));
        else
            other.flags = static_cast<std::uint16_t>(other.flags | (1u << (k + 7)));
    }
}

surface_mesh lattice_sweep::close()
{
    layer_mode_ = last_plane_layer;
    layer_parity_ ^= 1;
    int row_parity = layer_parity_;
    for (int i = 0; i <= height_; ++i) {
        row_parity ^= 1;
        for (int j = row_parity; j < width_; j += 2) {
            // No layer follows, but layer_triangles reads the older layer from the previous_
            // members, so the values are moved there as evaluate_node would have done.
            if (i < height_) {
                lattice_node& n = node(i, j);
                n.previous_value = n.value;
                n.previous_position = n.position;
                n.previous_side = n.side;
            }
            if (i > 0)
                place_vertices(i - 1, j, last_plane_layer, previous_plane_normal_);
            cap_triangles(j, i, last_plane_layer);
            if (layers_done_ > 1)
                layer_triangles(j, i);
        }
    }
    surface_mesh mesh;
    std::vector<std::int32_t> renumbered;
    try {
        // Unused points stay at -1, used ones are marked 0 and then numbered in their old order:
        // if only points 1, 3 and 4 of five are used, the table becomes -1, 0, -1, 1, 2.
        renumbered.assign(static_cast<std::size_t>(points_.size()), -1);
        for (std::int64_t t = 0; t < triangles_.size(); ++t)
            for (std::int32_t v : corners_of(triangles_[t]))
                renumbered[static_cast<std::size_t>(v)] = 0;
        std::int32_t used = 0;
        for (std::int32_t& n : renumbered)
            if (n == 0)
                n = used++;
        mesh.vertices.resize(static_cast<std::size_t>(used));
        for (std::int64_t v = 0; v < points_.size(); ++v)
            if (renumbered[static_cast<std::size_t>(v)] >= 0)
                mesh.vertices[static_cast<std::size_t>(renumbered[static_cast<std::size_t>(v)])] = points_[v];
    } catch (const std::bad_alloc&) {
        wxLogError("Not able to malloc point list for surface interpolation");
        std::exit(1);
    }
    try {
        mesh.triangles.resize(static_cast<std::size_t>(triangles_.size()));
    } catch (const std::bad_alloc&) {
        wxLogError("Not able to malloc triangle list for surface interpolation");
        std::exit(1);
    }
    for (std::int64_t t = 0; t < triangles_.size(); ++t) {
        const surface_triangle& from = triangles_[t];
        mesh.triangles[static_cast<std::size_t>(t)] = {renumbered[static_cast<std::size_t>(from.index0)],
                                                       renumbered[static_cast<std::size_t>(from.index1)],
                                                       renumbered[static_cast<std::size_t>(from.index2)], from.state};
    }
    mesh.orientation = static_cast<std::int32_t>(std::clamp<std::int64_t>(orientation_, INT32_MIN, INT32_MAX));
    // Releases the blocks once the mesh has its copy; another sweep has to begin with start().
    points_.reset(points_.per_block());
    triangles_.reset(triangles_.per_block());
    return mesh;
}

std::int64_t lattice_sweep::new_point(const surface_vertex& v)
{
    const std::int64_t index = points_.size();
    if (!points_.push_back(v)) {
        wxLogError("Surface interp: Not enough room for point list.");
        std::exit(1);
    }
    return index;
}
