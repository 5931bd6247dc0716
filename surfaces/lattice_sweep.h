#pragma once
// The interpolation of one sweep over the body-centred cubic lattice: node values between
// consecutive planes, vertices where the values change sign, the triangles of each lattice
// cell and the flat caps at the first and last plane, kept in blocks that never move until
// the sweep's mesh is stored.
#include "resources/point3.h"
#include "resources/sbox.h"
#include "surfaces/lattice_frames.h"
#include "surfaces/surface_mesh.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

struct surface_plane;

inline constexpr std::int16_t outside_node_value = -32001;  // beyond the pair's bounds

// The value on the line through the node between the planes: vp at parameter m on the previous
// plane and vq at l on the current one, linear between; kept within the stored range, a
// value that cannot be formed counting as far outside.
std::int32_t two_plane_value(double l, double m, double vp, double vq);

struct lattice_node {
    double current_x = 0, current_y = 0;    // image pixels on the current plane of the pair
    double previous_x = 0, previous_y = 0;  // and on the previous plane
    point3 direction;                        // along which the node samples both planes
    point3 position;
    point3 previous_position;  // two layers ago
    std::int8_t side = 0;      // which way the current plane lies from the previous; 0 on their crossing
    std::int8_t previous_side = 0;
    std::int16_t value = 0;  // 1/192 pixel, or outside_node_value
    std::int16_t previous_value = 0;
    std::uint16_t flags = 0;  // crossing edges this node owns, one bit per direction
    std::array<std::int32_t, 7> edge_vertex{};
    std::int32_t node_vertex = 0;  // the node's own vertex on a cap
};

// Fixed-size blocks: an element keeps its address and index as the list grows.
template <typename T>
class block_list {
public:
    void reset(std::int64_t per_block)
    {
        blocks_.clear();
        per_block_ = per_block;
        count_ = 0;
    }
    // False when a new block cannot be allocated.
    bool push_back(const T& item);
    T& operator[](std::int64_t i) { return blocks_[static_cast<std::size_t>(i / per_block_)][static_cast<std::size_t>(i % per_block_)]; }
    std::int64_t size() const { return count_; }
    std::int64_t per_block() const { return per_block_; }

private:
    std::vector<std::unique_ptr<T[]>> blocks_;
    std::int64_t per_block_ = 2048;
    std::int64_t count_ = 0;
};

// Layer modes of vertex placement.
enum : int { first_plane_layer = 0, second_layer = 1, inner_layer = 2, last_plane_layer = 3 };

class lattice_sweep {
public:
    lattice_sweep(const lattice_scale& scale, int connect_flags) : scale_(scale), connect_flags_(connect_flags) {}

    // Frames, bounds, layers and crossing lines of the sweep's planes; the node grid and the
    // block sizes. False when the sweep's bounds do not fit the lattice's 16-bit pixels.
    bool start(std::vector<surface_plane>& planes, int sweep);
    // The layers from the sweep's previous plane up to plane `n`; only the plane's own layer
    // for the first plane. `pair_normal` and `plane_normal` are the pair's and the plane's.
    void generate_layers(const std::vector<surface_plane>& planes, int n, const point3& pair_normal,
                         const point3& plane_normal);
    // The last layer's vertices and cap; the used points renumbered into a mesh.
    surface_mesh close();

    std::int64_t point_count() const { return points_.size(); }
    std::int64_t triangle_count() const { return triangles_.size(); }
    int width() const { return width_; }
    int height() const { return height_; }
    std::int64_t points_per_block() const { return points_.per_block(); }
    const sbox& bounds() const { return bounds_; }
    std::int64_t depth() const { return depth_; }
    lattice_node& node(int i, int j) { return nodes_[static_cast<std::size_t>(i) * width_ + j]; }

    // Cells into triangles; exposed for their tables.
    void tetrahedron_triangles(int a, int b, int c, int d, const std::array<std::int32_t, 6>& edges, bool reverse);
    void lattice_triangle_triangles(int a, int b, int c, const std::array<std::int32_t, 3>& nodes,
                                    const std::array<std::int32_t, 3>& edges, bool reverse);
    void add_triangle(std::array<std::int32_t, 3> t, std::int32_t state, bool reverse);
    // The vertices of node (i, j) of the layer before, once all its 14 edges are final.
    void place_vertices(int i, int j, int mode, const point3& cap_normal);
    std::int64_t new_point(const surface_vertex& v);
    surface_vertex& point(std::int64_t i) { return points_[i]; }
    surface_triangle& triangle(std::int64_t i) { return triangles_[i]; }

private:
    void evaluate_node(const surface_plane& p, const surface_plane& q, int i, int j, int a, int L);
    void find_plane_coordinates(const surface_plane& p, const surface_plane& q, lattice_node& node, double x, double y);
    void find_direction(const surface_plane& p, const surface_plane& q, lattice_node& node);
    std::int32_t interpolated_value(const surface_plane& p, const surface_plane& q, lattice_node& node, int a, int L);
    double curved_value(const lattice_node& node, double s_p, double s_q, double vp, double vq) const;
    void mark_crossings(int i, int j);
    void layer_triangles(int j, int i);
    void cap_triangles(int j, int i, int mode);
    bool inside_array(int i, int j) const { return i >= 0 && j >= 0 && i < height_ && j < width_; }

    lattice_scale scale_;
    int connect_flags_ = 0;
    sbox bounds_ = {};
    int width_ = 0, height_ = 0;
    std::int64_t depth_ = 0;
    std::vector<lattice_node> nodes_;
    block_list<surface_vertex> points_;
    block_list<surface_triangle> triangles_;
    int layers_done_ = 0;
    int layer_mode_ = first_plane_layer;
    int layer_parity_ = 0;
    point3 pair_normal_, plane_normal_, previous_plane_normal_;
    // The contour planes on either side of the pair being filled, when they hold fields.
    const surface_plane* before_ = nullptr;
    const surface_plane* after_ = nullptr;
    std::int64_t orientation_ = 0;
};
