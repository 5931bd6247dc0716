// Sweep boundaries: the footprint plane and grid, the cut of a frame slab by the grid plane,
// the sweeps' centroids and their adjustment, and the cells that divide the plane.
#include "reslice/multi_sweeps.h"
#include "tests/reslice/reslice_fixture.h"
#include "tests/reslice/value_frames.h"
#include "tests/support/captured_log.h"

#include <cmath>
#include <vector>

namespace {

// Frames of 40 x 40 pixels of 1/16 cm (2.5 cm square): binary fractions keep the grid exact.
constexpr int side = 40;
constexpr double pixel_cm = 0.0625;
constexpr double frame_cm = side * pixel_cm;

class sweep_boundaries : public reslice_test {
protected:
    multi_sweeps& partition() const { return *res->sweeps->read(); }

    // Sweep 0: 11 frames at x = 0 from z = 0 to 1.25 cm. Sweep 1: 11 frames beside it at
    // x = 2.5 cm, from z = `stagger` on. Then `trailing` frames after the last record.
    void load_two_sweeps(double stagger, int trailing = 0)
    {
        std::vector<test_frame> frames;
        for (int i = 0; i <= 10; ++i)
            frames.push_back({0.125 * i, 100});
        for (int i = 0; i <= 10; ++i)
            frames.push_back({stagger + 0.125 * i, 100, false, frame_cm});
        for (int i = 0; i < trailing; ++i)
            frames.push_back({0.125 * i, 100, false, 3 * frame_cm});
        load_value_frames(frames, side, pixel_cm);
        partition().add_sweep(10);
        partition().add_sweep(21);
    }

    // The x of the dividing segment's two ends (there is one segment between two sweeps).
    std::array<double, 2> dividing_x() const
    {
        const std::vector<point3>& d = partition().dividing_segments;
        if (d.size() != 2) {
            ADD_FAILURE() << d.size() / 2 << " dividing segments";
            return {0, 0};
        }
        return {d[0].x, d[1].x};
    }

    point3 world_centroid(int sweep) const
    {
        const std::array<double, 2>& c = partition().sweeps[sweep].centroid;
        return partition().grid_to_world(c[0], c[1], 0);
    }
};

// Area of a polygon of world points on a plane of constant y, in the (x, z) plane.
double area_xz(const std::vector<point3>& cell)
{
    double twice = 0;
    for (std::size_t i = 0; i < cell.size(); ++i) {
        const point3& a = cell[i];
        const point3& b = cell[(i + 1) % cell.size()];
        twice += a.x * b.z - b.x * a.z;
    }
    return std::abs(twice) / 2;
}

TEST_F(sweep_boundaries, bounds_of_100_by_40_grid_pixels_give_a_108_by_47_grid)
{
    std::vector<test_frame> frames;
    for (int i = 0; i <= 50; ++i)
        frames.push_back({0.125 * i, 100});  // 6.25 cm along z: 100 grid pixels
    load_value_frames(frames, side, pixel_cm);
    ASSERT_TRUE(partition().set_up_plane());
    EXPECT_EQ(partition().grid_width, 108);
    EXPECT_EQ(partition().grid_height, 47);
    // The plane is perpendicular to the frames' depth axis.
    EXPECT_NEAR(partition().plane_normal.y, 1.0, 1e-12);
    // Through the data's middle, half a grid pixel short along the grid axes (the grid
    // coordinates of the bounds sit half a pixel below the world points they come from).
    EXPECT_NEAR(partition().plane_origin.y, frame_cm / 2, 1e-12);
    EXPECT_NEAR(partition().plane_origin.z, 3.125 - pixel_cm / 2, 1e-12);
    EXPECT_NEAR(partition().plane_origin.x, frame_cm / 2 - pixel_cm / 2, 1e-12);
    EXPECT_NEAR(partition().plane_offset, -frame_cm / 2, 1e-12);
    // Grid and world maps: a grid point comes back half a pixel lower, as the maps are defined.
    point3 p = partition().grid_to_world(10, 20, 0.5);
    partition().world_to_grid(&p, &p, 1);
    EXPECT_NEAR(p.x, 9.5, 1e-9);
    EXPECT_NEAR(p.y, 19.5, 1e-9);
    EXPECT_NEAR(p.z, 0.5, 1e-12);
}

TEST_F(sweep_boundaries, the_grid_plane_cuts_a_crossing_frame_slab_in_four_points)
{
    load_value_frames({{0.0, 100}}, side, pixel_cm);
    multi_sweeps& m = partition();
    m.x_scale = m.y_scale = pixel_cm;
    struct row {
        const char* name;
        point3 origin, column_step, row_step;
        int points;
    };
    const row rows[] = {
        // Grid u along the frame normal, v along the frame's x, at frame row 20.
        {"across the frame", {0, 20, 0}, {0, 0, pixel_cm}, {1, 0, 0}, 4},
        {"parallel to the frame, outside its slab", {0, 0, 1}, {1, 0, 0}, {0, 1, 0}, 0},
        {"in the frame's plane: the four corners", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 4},
        {"across, beyond the frame's bottom", {0, side + 1, 0}, {0, 0, pixel_cm}, {1, 0, 0}, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        multi_sweeps::grid_point p[12];
        multi_sweeps::slab_edges edges;
        edges.fill(-1);
        EXPECT_EQ(m.intersect_frame_slab(r.origin, r.column_step, r.row_step, p, edges, 0.00001), r.points);
    }
    // Across: edges 4, 5, 7, 6 in face order; points 1 and 3 are the footprint's two ends.
    multi_sweeps::grid_point p[12];
    multi_sweeps::slab_edges edges;
    edges.fill(-1);
    const int k = m.intersect_frame_slab(rows[0].origin, rows[0].column_step, rows[0].row_step, p, edges, 0.00001);
    multi_sweeps::order_intersections(p, edges, k);
    const double tol = 0.00001 / pixel_cm;
    const multi_sweeps::grid_point expected[4] = {{-tol, 0}, {tol, 0}, {tol, side}, {-tol, side}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(p[i][0], expected[i][0], 1e-12) << i;
        EXPECT_NEAR(p[i][1], expected[i][1], 1e-9) << i;
    }
}

TEST_F(sweep_boundaries, ordering_warns_when_the_faces_do_not_lead_on)
{
    captured_log log;
    multi_sweeps::grid_point p[12] = {{1, 2}, {3, 4}};
    multi_sweeps::slab_edges edges;
    edges.fill(-1);
    // Edges 0 and 7 share no face: the walk stops after the first point.
    edges[0] = 0;
    edges[7] = 1;
    multi_sweeps::order_intersections(p, edges, 2);
    EXPECT_TRUE(log.contains(wxLOG_Warning, "Mistake 1 in order_intersections"));
    EXPECT_EQ(p[0], (multi_sweeps::grid_point{1, 2}));
    EXPECT_EQ(p[1], (multi_sweeps::grid_point{0, 0}));
    // No edge holds a point: every point becomes (0, 0).
    multi_sweeps::grid_point q[12] = {{5, 6}, {7, 8}};
    edges.fill(-1);
    multi_sweeps::order_intersections(q, edges, 2);
    EXPECT_TRUE(log.contains(wxLOG_Warning, "Mistake 2 in order_intersections"));
    EXPECT_EQ(q[0], (multi_sweeps::grid_point{0, 0}));
    EXPECT_EQ(q[1], (multi_sweeps::grid_point{0, 0}));
}

// Two side-by-side sweeps, the second one staggered along the sweep direction: fully
// adjusted, the line between their cells runs parallel to their long edges; unadjusted it
// leans towards the stagger.
TEST_F(sweep_boundaries, side_by_side_sweeps_are_divided_along_their_edges)
{
    struct row {
        const char* name;
        long adjustment;
        bool parallel;
    };
    const row rows[] = {{"adjusted fully", 100, true}, {"not adjusted", 0, false}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        load_two_sweeps(0.5);
        res->sweep_adjustment->write(r.adjustment);
        partition().build_boundaries();
        const std::array<double, 2> x = dividing_x();
        EXPECT_EQ(std::abs(x[0] - x[1]) < 1e-6, r.parallel) << x[0] << " " << x[1];
        if (r.parallel) {
            EXPECT_NEAR(x[0], frame_cm, pixel_cm);
        }
        const std::vector<point3>& d = partition().dividing_segments;
        EXPECT_GT(std::abs(d[0].z - d[1].z), 1.0);
        partition().clear();
    }
}

TEST_F(sweep_boundaries, the_cells_close_and_tile_the_grid)
{
    load_two_sweeps(0.5);
    partition().build_boundaries();
    const multi_sweeps& m = partition();
    ASSERT_EQ(m.sweeps.size(), 2u);
    double total = 0;
    for (const sweep_record& sweep : m.sweeps) {
        EXPECT_TRUE(sweep.has_centroid);
        ASSERT_GE(sweep.cell.size(), 3u);
        EXPECT_NEAR(sweep.direction.y, 1.0, 1e-12);
        for (const point3& v : sweep.cell)
            EXPECT_NEAR(v.y, m.plane_origin.y, 1e-9);  // on the footprint plane
        // The first vertex is not repeated at the end.
        EXPECT_GT(std::hypot(sweep.cell.front().x - sweep.cell.back().x, sweep.cell.front().z - sweep.cell.back().z), 0);
        total += area_xz(sweep.cell);
    }
    const double s = m.x_scale;
    EXPECT_NEAR(total, (m.grid_width - 1) * (m.grid_height - 1) * s * s, 1e-6);
    // Each sweep's cell lies on its own side of the division.
    const double divide = dividing_x()[0];
    for (const point3& v : m.sweeps[0].cell)
        EXPECT_LE(v.x, divide + 1e-9);
    for (const point3& v : m.sweeps[1].cell)
        EXPECT_GE(v.x, divide - 1e-9);
}

TEST_F(sweep_boundaries, frames_after_the_last_record_give_no_sweep)
{
    load_two_sweeps(0.5);
    partition().build_boundaries();
    const point3 alone = world_centroid(1);
    partition().clear();
    load_two_sweeps(0.5, 5);  // five more frames of the sweep being recorded, further along x
    partition().build_boundaries();
    ASSERT_EQ(partition().sweeps.size(), 2u);
    const point3 with_more = world_centroid(1);
    EXPECT_NEAR(with_more.x, alone.x, 1e-9);
    EXPECT_NEAR(with_more.z, alone.z, 1e-9);
    EXPECT_GE(partition().sweeps[1].cell.size(), 3u);
}

TEST_F(sweep_boundaries, fewer_than_two_records_change_nothing)
{
    load_two_sweeps(0.5);
    multi_sweeps& m = partition();
    m.sweeps.pop_back();
    m.sweeps[0].has_centroid = true;
    m.sweeps[0].cell = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};  // stale, and kept
    m.build_boundaries();
    EXPECT_EQ(m.sweeps[0].cell.size(), 3u);
    EXPECT_EQ(m.grid_width, 0);
}

TEST_F(sweep_boundaries, unusable_scales_or_a_huge_grid_build_nothing)
{
    struct row {
        const char* name;
        std::function<void()> spoil;
        const char* message;
    };
    const row rows[] = {
        {"zero pixel scale", [] { res->xscale->write_no_changeprocs(0.0); }, "cannot be built"},
        {"non-finite calibration", [] { res->roll->write_no_changeprocs(std::nan("")); }, "cannot be built"},
        {"frames a kilometre apart", [] { load_value_frames({{0.0, 9}, {1e5, 9}, {2e5, 9}}, side, pixel_cm); },
         "too large"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        load_two_sweeps(0.5);
        r.spoil();
        base_res_t::make_pending_writes_happen();
        captured_log log;
        partition().build_boundaries();
        EXPECT_TRUE(log.contains(wxLOG_Error, r.message));
        for (const sweep_record& sweep : partition().sweeps) {
            EXPECT_FALSE(sweep.has_centroid);
            EXPECT_TRUE(sweep.cell.empty());
        }
        partition().clear();
        res->xscale->write_no_changeprocs(pixel_cm);
        res->roll->write_no_changeprocs(0.0);
        base_res_t::make_pending_writes_happen();
    }
}

TEST_F(sweep_boundaries, coincident_centroids_are_moved_apart_and_both_get_cells)
{
    load_two_sweeps(0.5);
    multi_sweeps& m = partition();
    ASSERT_TRUE(m.set_up_plane());
    for (sweep_record& sweep : m.sweeps) {
        sweep.has_centroid = true;
        sweep.centroid = {20, 20};
    }
    m.tesselate_centroids(m.grid_width - 1, m.grid_height - 1);
    EXPECT_GE(std::hypot(m.sweeps[0].centroid[0] - m.sweeps[1].centroid[0],
                         m.sweeps[0].centroid[1] - m.sweeps[1].centroid[1]),
              1e-3);
    EXPECT_GE(m.sweeps[0].cell.size(), 3u);
    EXPECT_GE(m.sweeps[1].cell.size(), 3u);
}

TEST_F(sweep_boundaries, a_cell_walk_that_cannot_close_drops_the_cell)
{
    load_two_sweeps(0.5);
    multi_sweeps& m = partition();
    ASSERT_TRUE(m.set_up_plane());
    m.sweeps[0].has_centroid = m.sweeps[1].has_centroid = true;
    m.sweeps[0].centroid = {5, 5};
    m.sweeps[1].centroid = {5, 15};
    // An open chain: the line between the centroids crosses it, but it leads nowhere.
    m.grid_segments = {{0, 10}, {10, 10}, {10, 10}, {10, 0}};
    captured_log log;
    m.find_cell_edge(m.sweeps[0]);
    EXPECT_TRUE(m.sweeps[0].cell.empty());
    EXPECT_TRUE(log.contains(wxLOG_Error, "does not close"));
    // No segment between the centroids at all: no starting edge.
    m.grid_segments = {{20, 0}, {20, 30}};
    m.find_cell_edge(m.sweeps[0]);
    EXPECT_TRUE(m.sweeps[0].cell.empty());
    EXPECT_TRUE(log.contains(wxLOG_Error, "find_cell_edge could not find a starting edge"));
}

// Two overlapping sweeps of different values: across the overlap a reslice takes each side
// of the division from its own sweep once the boundaries are built.
TEST_F(sweep_boundaries, a_reslice_takes_each_side_of_the_division_from_its_own_sweep)
{
    std::vector<test_frame> frames;
    for (int i = 0; i <= 10; ++i)
        frames.push_back({0.125 * i, 100});
    for (int i = 0; i <= 10; ++i)
        frames.push_back({0.125 * i, 200, false, frame_cm / 2});  // half a frame to the side
    load_value_frames(frames, side, pixel_cm);
    partition().add_sweep(10);
    partition().add_sweep(21);
    partition().build_boundaries();
    const double divide = dividing_x()[0];  // about 1.875 cm, between the sweeps' middles
    ASSERT_GT(divide, 1.5);
    ASSERT_LT(divide, 2.2);
    reslice_internals& e = make_engine(0, 128, 128);
    e.set_frame_thickness(0.1);
    // The plane y = 1 cm, across every frame: x along the row, z up.
    e.set_plane({0, 1, 0}, -1, {2.5, 1, 0.6}, {2.5, 1, 1.6}, true);
    auto value_at = [&](double x) {
        point3 p;
        const point3 w{x, 1, 0.6};
        e.world_to_pixel(&w, &p, 1);
        const int c = static_cast<int>(p.x), r = static_cast<int>(p.y);
        return int(e.image()[std::size_t(r) * 128 + c]);
    };
    struct row {
        const char* name;
        double x;
        bool partitioning;
        int value;
    };
    const row rows[] = {
        {"sweep 0 alone", 0.5, true, 100},
        {"overlap, sweep 0's side", divide - 0.2, true, 100},
        {"overlap, sweep 1's side", divide + 0.2, true, 200},
        {"sweep 1 alone", 3.5, true, 200},
        {"overlap without partitioning: the lower frame wins", divide + 0.2, false, 100},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        res->use_partitioning->write(r.partitioning);
        e.refresh();
        ASSERT_NE(e.image(), nullptr);
        EXPECT_EQ(value_at(r.x), r.value);
    }
}

TEST_F(sweep_boundaries, a_sweep_without_footprints_gets_no_centroid_and_nobody_a_cell)
{
    load_two_sweeps(0.5);
    multi_sweeps& m = partition();
    // Sweep 1's frames have no pose: they take part nowhere.
    for (int f = 11; f <= 21; ++f)
        frame_buffer->positions[f] = pose_handle();
    m.build_boundaries();
    EXPECT_TRUE(m.sweeps[0].has_centroid);
    EXPECT_FALSE(m.sweeps[1].has_centroid);
    for (const sweep_record& sweep : m.sweeps)
        EXPECT_TRUE(sweep.cell.empty());
    EXPECT_TRUE(m.dividing_segments.empty());
}

} // namespace
