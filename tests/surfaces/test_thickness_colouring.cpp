// Thickness colouring of a surface's vertices: colour indices, the eight maps, smoothing with
// filling, the fallbacks, compounding the recorded images and turning masses into thickness.
#include "resources/dynabuf.h"
#include "resources/image_handle.h"
#include "resources/pose_handle.h"
#include "surfaces/surface_interp.h"
#include "surfaces/surface_thickness_colouring.h"
#include "tests/resources/resource_record_fixture.h"
#include "tests/support/captured_log.h"

#include <cmath>
#include <limits>

namespace {

// As a vertex's error value this marks the vertex as not measured; as a cortical density it means
// that none has been set.
constexpr double unset = 1e10;

TEST(thickness_colour_index, values_to_indices)
{
    // Index 0 is kept for vertices without a value, so results run from 1 to 255. The fraction is
    // cut, not rounded: 2.0 of 4.0 gives 127.5 and so 127.
    struct row {
        double value, full_scale;
        int index;
    };
    const row rows[] = {
        {4.05, 4.0, 255},   // above the scale
        {4.0, 4.0, 255},    // exactly full scale
        {2.0, 4.0, 127},    // integer part of 127.5
        {0.001, 4.0, 1},    // a measured vertex is never shown as missing
        {-2.0, 4.0, 1},     // negative values too
        {0.0, 4.0, 1},
        {std::numeric_limits<double>::quiet_NaN(), 4.0, 1},
        {1.0, 0.0, 255},    // a zero scale saturates
    };
    for (const row& r : rows)
        EXPECT_EQ(thickness_colour_index(r.value, r.full_scale), r.index) << r.value << " of " << r.full_scale;
}

// Four vertices in two triangles (0 1 2) and (1 3 2), and vertex 4 in no triangle.
surface_mesh strip_mesh()
{
    // The vertices lie two to a row, at (0,0), (1,0), (0,1), (1,1) and (0,2). The errors all start
    // at 1.0, so inverse-variance weights are equal until a test changes one, and expected
    // averages can be worked out by hand.
    surface_mesh mesh;
    for (int k = 0; k < 5; ++k)
        mesh.vertices.push_back({double(k % 2), double(k / 2), 0, 0, 0, 1, vertex_ordinary, 0});
    mesh.triangles = {{0, 1, 2, 0}, {1, 3, 2, 0}};
    const std::size_t n = mesh.vertices.size();
    mesh.thickness = {1.0, 2.0, 3.0, 4.0, 2.5};
    mesh.thickness_err.assign(n, 1.0);
    mesh.display_value.assign(n, 0);
    return mesh;
}

class thickness_colouring_test : public resource_record_test {
protected:
    // Writing alone may leave the value pending; the flush makes sure that the next colouring call
    // works with it.
    template <typename R, typename V>
    static void set(R* resource, V value)
    {
        resource->write(value);
        base_res_t::make_pending_writes_happen();
    }

    // The surface owns the meshes it is given, so results must be read from surface->meshes and
    // not from the mesh a test built.
    std::unique_ptr<surface_interp> surface_of(std::vector<surface_mesh> meshes)
    {
        return std::make_unique<surface_interp>(0, "bone", std::move(meshes));
    }
};

// Each quantity has its own value, so a map reading the wrong array shows up in its row. The
// errors of 0.1 differ from the unset marker and count as measured.
TEST_F(thickness_colouring_test, each_map_takes_its_value_offset_and_scale)
{
    set(res->thickness_zero_hu, 1L);       // 100 HU offset
    set(res->thickness_scale_hu, 10L);     // 1000 HU full scale
    set(res->thickness_scale_humm, 2L);    // 2000 HU mm
    set(res->thickness_scale_mm, 40L);     // 4 mm
    surface_mesh mesh;
    mesh.vertices.resize(1);
    mesh.thickness = {2.0};
    mesh.thickness_err = {0.1};
    mesh.density = {600.0};
    mesh.blur = {1.0};
    mesh.blur_err = {0.1};
    mesh.endo = {3.0};
    mesh.endo_err = {0.1};
    mesh.trabecular = {350.0};
    mesh.trabecular_err = {0.1};
    mesh.joint = {0.5};
    mesh.joint_err = {0.1};
    mesh.soft_tissue = {-100.0};
    auto surface = surface_of({mesh});
    struct row {
        int map;
        double value;
        int colour;
    };
    // The offset of 100 HU comes off densities only. Map 1 is thickness times density above the
    // offset, 2.0 x (600 - 100) = 1000, half of 2000 HU mm, so index 127. Map 5 is 350 - 100 = 250
    // of 1000 HU, 63.75 cut to 63. Map 7 comes out at -100 - 100 = -200, which is held at index 1.
    const row rows[] = {
        {0, 2.0, 127}, {1, 1000.0, 127}, {2, 500.0, 127}, {3, 1.0, 63},
        {4, 3.0, 191}, {5, 250.0, 63},   {6, 0.5, 31},    {7, -200.0, 1},
    };
    for (const row& r : rows) {
        surface->colour_thickness_map(r.map);
        EXPECT_DOUBLE_EQ(surface->meshes[0].display_value[0], r.value) << "map " << r.map;
        EXPECT_EQ(surface->meshes[0].vertices[0].colour, r.colour) << "map " << r.map;
    }
}

TEST_F(thickness_colouring_test, without_a_usable_map_vertices_show_the_object_colour)
{
    struct row {
        const char* what;
        int map;
        bool no_thickness;
    };
    // strip_mesh() fills no density or blur arrays, so maps 1 and 3 have nothing to read. In the
    // last row the array is there, but no_thickness says that it holds masses, which map 0 must
    // not show as millimetres.
    const row rows[] = {{"mass map without densities", 1, false},
                        {"blur map without blur", 3, false},
                        {"a density pass's masses", 0, true}};
    for (const row& r : rows) {
        surface_mesh mesh = strip_mesh();
        mesh.no_thickness = r.no_thickness;
        // Starting from a colour other than 0 proves that the call resets the vertices and does
        // not merely leave them alone.
        for (surface_vertex& v : mesh.vertices)
            v.colour = 77;
        auto surface = surface_of({mesh});
        surface->colour_thickness_map(r.map);
        for (const surface_vertex& v : surface->meshes[0].vertices)
            EXPECT_EQ(v.colour, 0) << r.what;
    }
}

TEST_F(thickness_colouring_test, unmeasured_vertices_have_no_colour_and_caps_are_not_smoothed)
{
    surface_mesh mesh = strip_mesh();
    mesh.thickness_err[1] = unset;
    mesh.vertices[3].state = vertex_cap;
    auto surface = surface_of({mesh});
    surface->colour_thickness_map(0);
    EXPECT_EQ(surface->meshes[0].vertices[1].colour, 0);
    EXPECT_EQ(surface->meshes[0].display_value[1], 0);
    set(res->thickness_smooth, 1L);
    // Vertex 1 is not checked again, because smoothing may fill it from its neighbours. The cap
    // vertex 3 has a thickness of its own and still must end with neither value nor colour.
    surface->colour_thickness_map(0);
    EXPECT_EQ(surface->meshes[0].vertices[3].colour, 0) << "a cap vertex";
    EXPECT_EQ(surface->meshes[0].display_value[3], 0);
}

TEST_F(thickness_colouring_test, smoothing_averages_by_inverse_variance_and_fills_by_the_share_of_neighbours)
{
    set(res->thickness_smooth, 1L);
    struct row {
        long fill;
        bool vertex1_filled;  // vertex 1 has no value; its neighbours 0, 2 and 3 have
        bool vertex0_kept;    // vertex 0's neighbours: 1 (none) and 2
    };
    // The fill setting acts as the percentage of missing neighbours that is tolerated. Vertex 1
    // has none missing, so it is filled even at 0. Vertex 0 lacks one of two, 50 percent: that
    // passes at 50, as the limit is inclusive, and at 0 the vertex loses even its own value.
    const row rows[] = {{100, true, true}, {50, true, true}, {0, true, false}};
    for (const row& r : rows) {
        set(res->thickness_smooth_fill, r.fill);
        surface_mesh mesh = strip_mesh();
        mesh.thickness_err[1] = unset;
        auto surface = surface_of({mesh});
        surface->colour_thickness_map(0);
        const surface_mesh& m = surface->meshes[0];
        EXPECT_EQ(m.display_value[1] != 0, r.vertex1_filled) << "fill " << r.fill;
        EXPECT_EQ(m.display_value[0] != 0, r.vertex0_kept) << "fill " << r.fill;
        if (r.vertex0_kept) {
            // Vertex 0: itself twice (weight 2) and vertex 2 twice (it is in one triangle with
            // 0, counted once per ordered pair): (2 x 1 + 3) / 3.
            EXPECT_NEAR(m.display_value[0], (2 * 1.0 + 3.0) / 3, 1e-12);
        }
        // The vertex in no triangle keeps its own value whatever the fill.
        EXPECT_DOUBLE_EQ(m.display_value[4], 2.5) << "fill " << r.fill;
        // No scale is set in this test, so the expected index relies on the setting's initial
        // value being a full scale of 4 mm.
        EXPECT_EQ(m.vertices[4].colour, thickness_colour_index(2.5, 4.0));
    }
}

TEST_F(thickness_colouring_test, smoothed_values_and_offsets_are_handed_out_for_one_mesh_with_offsets)
{
    set(res->thickness_smooth, 2L);
    surface_mesh mesh = strip_mesh();
    mesh.surface_offset = {0.1, 0.2, 0.3, 0.4, 0.5};
    auto surface = surface_of({mesh});
    // Each vector starts with the single element 9, so the size checks show that old contents are
    // replaced, not appended to.
    std::vector<double> values{9}, offsets{9};
    surface->colour_thickness_map(0, &values, &offsets);
    ASSERT_EQ(values.size(), 5u);
    ASSERT_EQ(offsets.size(), 5u);
    EXPECT_DOUBLE_EQ(values[2], surface->meshes[0].display_value[2]);
    EXPECT_DOUBLE_EQ(offsets[4], 0.5);
    // Vertex 0 mixes its own 0.1 with 0.2 and 0.3 from its triangle, so the result must lie above
    // 0.1. Vertex 4 has no neighbours and keeps exactly 0.5.
    EXPECT_GT(offsets[0], 0.1);
    EXPECT_LT(offsets[0], 0.4);
    set(res->thickness_smooth, 0L);
    // The vectors still hold five entries from the first call, so this call has to empty them.
    surface->colour_thickness_map(0, &values, &offsets);
    EXPECT_TRUE(values.empty() && offsets.empty()) << "no smoothing, nothing handed out";
}

TEST_F(thickness_colouring_test, masses_become_thickness_above_each_background)
{
    surface_mesh mesh = strip_mesh();
    mesh.no_thickness = true;
    // Thickness is mass over the cortical density less the background: 1500 / (1600 - 100) = 1.0
    // mm and 3000 / 1500 = 2.0 mm. Vertex 2 would divide by 1600 - 1600 = 0, so it becomes
    // unmeasured instead.
    mesh.thickness = {1500.0, 3000.0, 900.0, 100.0, 0.0};  // HU mm
    mesh.density = {100.0, 100.0, 1600.0, 100.0, 100.0};   // background
    mesh.thickness_err = {0.1, 0.1, 0.1, unset, 0.1};
    auto surface = surface_of({mesh});
    {
        captured_log log;
        surface->convert_mass_to_thickness(unset);
        EXPECT_TRUE(log.contains(wxLOG_Error, "cortical density is not set"));
        EXPECT_TRUE(surface->meshes[0].no_thickness) << "refused: nothing changed";
    }
    surface->convert_mass_to_thickness(1600);
    const surface_mesh& m = surface->meshes[0];
    EXPECT_FALSE(m.no_thickness);
    EXPECT_DOUBLE_EQ(m.thickness[0], 1.0);
    EXPECT_DOUBLE_EQ(m.thickness[1], 2.0);
    EXPECT_EQ(m.thickness_err[2], unset) << "background as dense as the cortex gives no value";
    EXPECT_EQ(m.thickness[2], 0);
    EXPECT_DOUBLE_EQ(m.thickness[3], 100.0) << "an unmeasured vertex is left";
    // After the conversion the density array holds the cortical density in place of the
    // background.
    EXPECT_DOUBLE_EQ(m.density[0], 1600);
}

// Three frames of 10 x 10 pixels of 1 mm, planes at z 0, 2 and 4 mm, grey 10, 20 and 30.
class compounding_test : public thickness_colouring_test {
protected:
    void SetUp() override
    {
        thickness_colouring_test::SetUp();
        frame_buffer = new dynabuf;
        // Image, position and timestamp are pushed once per frame, so the same index finds all
        // three. Positions are in cm: frame f lies at z = 0.2 f with grey 10 (f + 1).
        for (int f = 0; f < 3; ++f) {
            auto pixels = std::make_unique<std::uint8_t[]>(100);
            std::fill(pixels.get(), pixels.get() + 100, std::uint8_t(10 * (f + 1)));
            frame_buffer->push_image(make_image_handle(std::move(pixels), 100));
            frame_buffer->push_position(make_pose_handle(std::make_unique<pose_t>(pose_t{0, 0, 0.2f * f, 0, 0, 0})));
            frame_buffer->push_timestamp(std::uint64_t(f));
        }
        set(res->buf_frames, 3L);
        set(res->buf_width, 10L);
        set(res->buf_height, 10L);
        set(res->xscale, 0.1);
        set(res->yscale, 0.1);
        set(res->pos_rec, true);
    }
    void TearDown() override
    {
        // The fixture owns this buffer; clearing the pointer keeps later tests from reaching a
        // deleted one.
        delete frame_buffer;
        frame_buffer = nullptr;
        thickness_colouring_test::TearDown();
    }

    // One vertex at (x, 0.5, z) cm looking along +z.
    int compound(double x, double depth, int type, double z = 0.1)
    {
        // The mesh carries no thickness values, so a colour other than 0 can only come from the
        // recorded images, and it is the combined grey itself.
        surface_mesh mesh;
        mesh.vertices.push_back({x, 0.5, z, 0, 0, 1, vertex_ordinary, 0});
        auto surface = surface_of({mesh});
        surface->compound_depth = depth;
        surface->compound_type = type;
        surface->colour_thickness_map(0);
        return surface->meshes[0].vertices[0].colour;
    }
};

TEST_F(compounding_test, samples_take_the_nearest_plane_and_combine_by_type)
{
    struct row {
        const char* what;
        double x, depth;
        int type, colour;
        double z;
    };
    // At depth 0.25 the samples at 0.1, 0.225 and 0.35 cm take frames 0, 1 and 2, with greys 10,
    // 20 and 30 and an average of 20. The first lies midway between two planes and goes to the
    // lower one. The images span 10 x 0.1 = 1 cm, so x = 5.0 misses them all.
    const row rows[] = {
        {"maximum over 0.1, 0.225 and 0.35 cm", 0.5, 0.25, 0, 30, 0.1},
        {"minimum", 0.5, 0.25, 1, 10, 0.1},
        {"average", 0.5, 0.25, 2, 20, 0.1},
        {"half a pixel deep samples the vertex alone, 0.2 mm from frame 1", 0.5, 0.05, 0, 20, 0.18},
        {"no plane within half a pixel", 0.5, 0.05, 0, 0, 0.1},
        {"outside every image, average", 5.0, 0.25, 2, 0, 0.1},
        {"outside every image, maximum", 5.0, 0.25, 0, 0, 0.1},
    };
    for (const row& r : rows)
        EXPECT_EQ(compound(r.x, r.depth, r.type, r.z), r.colour) << r.what;
}

TEST_F(compounding_test, nothing_is_compounded_without_recorded_positions)
{
    set(res->pos_rec, false);
    // With positions recorded the same arguments give 30, as in the first row of the test above.
    EXPECT_EQ(compound(0.5, 0.25, 0), 0);
}

} // namespace
