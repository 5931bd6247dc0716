#pragma once
// The Voronoi diagram of a set of 2-D sites by Fortune's sweep line, its edges clipped to a
// box. Single precision throughout; nodes come from blocks freed together after each run.
// One instance per call, GUI thread only.
#include <cstddef>
#include <memory>
#include <vector>

struct voronoi_edge {
    float x1, y1, x2, y2;
};

class voronoi_generator {
public:
    voronoi_generator() = default;
    ~voronoi_generator();
    voronoi_generator(const voronoi_generator&) = delete;
    voronoi_generator& operator=(const voronoi_generator&) = delete;

    // The diagram of the n sites (x[i], y[i]) clipped to the box (min and max in either order);
    // edges between sites closer than minimum_distance are left out. False, with no edges,
    // when the work memory cannot be had.
    bool generate(const float* x, const float* y, int n, float min_x, float max_x, float min_y, float max_y,
                  float minimum_distance);

    // The clipped edges of the last run, in the order clipped. An edge whose both halves
    // stay on the beach line to the end is listed twice, identically.
    const std::vector<voronoi_edge>& edges() const { return edges_; }

private:
    struct site {
        float x, y;
    };
    struct bisector {
        float a, b, c;
        site* region[2];     // lower and upper site in sweep order
        site* end[2];        // end vertex on each side, none until found
    };
    struct half_edge {
        half_edge* left = nullptr;
        half_edge* right = nullptr;
        bisector* edge = nullptr;   // none for the sentinels
        bool deleted = false;
        int side = 0;               // 0 left, 1 right
        site* vertex = nullptr;     // of its pending circle event
        float ystar = 0;
        half_edge* next_in_queue = nullptr;
    };
    // Nodes of one kind, handed out from blocks of block_size_ and freed together.
    template <typename T>
    struct node_blocks {
        std::vector<std::unique_ptr<T[]>> blocks;
        std::size_t used_in_last = 0;
    };

    void release_work();
    void release_edges();
    template <typename T>
    T* take_node(node_blocks<T>& pool);
    void run_sweep();
    half_edge* find_left_boundary(const site& p);
    half_edge* hash_slot(int slot);
    void queue_insert(half_edge* h, site* v, float offset);
    void queue_remove(half_edge* h);
    int queue_bucket(const half_edge* h) const;
    half_edge* queue_take_minimum();
    void clip_edge(const bisector& e);
    bool right_of(const half_edge* h, const site& p) const;
    bisector* make_bisector(site* s1, site* s2);
    site* intersect_bisectors(const half_edge* h1, const half_edge* h2);
    site* next_site();
    static bool compare_sites(const site& s1, const site& s2);
    half_edge* new_half_edge(bisector* e, int side);
    void set_end_point(bisector* e, int side, site* v);
    site* site_left_of(const half_edge* h) const;
    site* site_right_of(const half_edge* h) const;
    static void insert_right_of(half_edge* left, half_edge* h);
    static void delete_from_beach(half_edge* h);

    int site_count_ = 0;
    float minimum_distance_ = 0;
    std::vector<site> sites_;
    int next_site_ = 0;
    site* bottom_site_ = nullptr;
    int root_size_ = 1;
    float x_min_ = 0, x_max_ = 0, y_min_ = 0, y_max_ = 0, delta_x_ = 0, delta_y_ = 0;
    float border_min_x_ = 0, border_max_x_ = 0, border_min_y_ = 0, border_max_y_ = 0;
    node_blocks<site> vertex_nodes_;
    node_blocks<bisector> bisector_nodes_;
    node_blocks<half_edge> half_edge_nodes_;
    std::vector<half_edge*> queue_;     // bucket heads
    int queue_count_ = 0;
    int queue_lowest_ = 0;
    std::vector<half_edge*> beach_hash_;
    half_edge* left_end_ = nullptr;
    half_edge* right_end_ = nullptr;
    std::vector<voronoi_edge> edges_;
};
