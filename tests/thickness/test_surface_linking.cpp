// Comparing a surface with a second one: corresponding vertices linked, intersections along the
// normals mapped, the density sampled between the frame planes, and the guards round them.
#include "resources/dynabuf.h"
#include "resources/image_handle.h"
#include "resources/pose_handle.h"
#include "segmentation/contour_object.h"
#include "surfaces/surface_interp.h"
#include "surfaces/surface_operation_progress.h"
#include "tests/resources/resource_record_fixture.h"
#include "thickness/imported_volume.h"
#include "thickness/surface_linking.h"

#include <cmath>

namespace {

// Drives link_surface_points over spheres of known size in a synthetic frame stack and compares
// the per-vertex thickness, error and density with values worked out by hand. A test first fills
// the frame buffer and the resource record through load_frames, then publishes surfaces for
// objects 0 and 1, links, and reads the result from the mesh of the surface it passed in. Geometry
// is in cm while thickness comes out in mm, hence the factor of ten in the expectations. The frame
// buffer, the volume query and the progress factory outlive a single test, so TearDown has to put
// them back.
constexpr double unset = 1e10;
constexpr double pi = 3.14159265358979323846;
constexpr double centre = 2.0;  // cm, on every axis

// A sphere of `radius` cm about (2, 2, 2) cm: rings of longitude points between two poles,
// normals outward.
surface_mesh sphere(double radius, int rings = 12, int around = 24)
{
    // The vertex order matters as much as the shape: two spheres with the same rings and around
    // have equal counts, and vertex k lies in the same direction from the centre in both. The
    // default gives 1 + 11 * 24 + 1 = 266 vertices, with the poles first and last.
    surface_mesh mesh;
    const auto add = [&](double theta, double phi) {
        const double nx = std::sin(theta) * std::cos(phi), ny = std::sin(theta) * std::sin(phi), nz = std::cos(theta);
        mesh.vertices.push_back({centre + radius * nx, centre + radius * ny, centre + radius * nz, nx, ny, nz,
                                 vertex_ordinary, 0});
    };
    add(0, 0);
    for (int r = 1; r < rings; ++r)
        for (int k = 0; k < around; ++k)
            add(pi * r / rings, 2 * pi * k / around);
    add(pi, 0);
    const int last = int(mesh.vertices.size()) - 1;
    // Ring r runs from 1 to rings - 1 because index 0 is the pole. The modulo closes the seam: for
    // k = 23, k + 1 becomes 24 and wraps to the ring's first vertex.
    const auto at = [&](int r, int k) { return 1 + (r - 1) * around + (k % around); };
    for (int k = 0; k < around; ++k) {
        mesh.triangles.push_back({0, at(1, k), at(1, k + 1), 0});
        for (int r = 1; r + 1 < rings; ++r) {
            mesh.triangles.push_back({at(r, k), at(r + 1, k), at(r + 1, k + 1), 0});
            mesh.triangles.push_back({at(r, k), at(r + 1, k + 1), at(r, k + 1), 0});
        }
        // The two ring vertices are swapped compared with the cap at vertex 0, so that the winding
        // stays outward at this pole too.
        mesh.triangles.push_back({last, at(rings - 1, k + 1), at(rings - 1, k), 0});
    }
    return mesh;
}

class surface_linking_test : public resource_record_test {
protected:
    void SetUp() override
    {
        // The base class comes first, since the lines below already use res.
        resource_record_test::SetUp();
        frame_buffer = new dynabuf;
        res->object->read()[0].name = "left femur";
        res->object->read()[1].name = "tibia";
        // The query hands out the fixture's facts as they are at the time of the call, so
        // load_frames can change them later. It captures this, which is why TearDown must
        // uninstall it before the fixture goes.
        install_imported_volume_query([this] { return facts; });
    }
    void TearDown() override
    {
        installed_surface_progress_factory() = nullptr;
        install_imported_volume_query(nullptr);
        delete frame_buffer;
        frame_buffer = nullptr;
        resource_record_test::TearDown();
    }

    template <typename R, typename V>
    static void set(R* resource, V value)
    {
        // A write only becomes visible to read() once pending writes are carried out, so both
        // steps are kept together here.
        resource->write(value);
        base_res_t::make_pending_writes_happen();
    }

    // Slices of 40 x 40 pixels of 1 mm every `spacing` cm along z from 0 to 4 cm; frame f
    // holds value(f) everywhere, as 8-bit images or 16-bit samples.
    void load_frames(double spacing, bool sixteen_bit, const std::function<int(int)>& value)
    {
        // Both ends are included: a spacing of 0.1 cm gives 41 frames, from z = 0 to z = 4. With
        // 40 pixels of 0.1 cm across, the stack encloses even the sphere of radius 1.3, which
        // spans 0.7 to 3.3 cm.
        const int frames = int(std::lround(4.0 / spacing)) + 1;
        for (int f = 0; f < frames; ++f) {
            if (sixteen_bit) {
                auto samples = std::make_unique<std::uint16_t[]>(1600);
                std::fill(samples.get(), samples.get() + 1600, std::uint16_t(value(f)));
                frame_buffer->push_image(make_16bit_image_handle(std::move(samples), 1600, nullptr));
            } else {
                auto pixels = std::make_unique<std::uint8_t[]>(1600);
                std::fill(pixels.get(), pixels.get() + 1600, std::uint8_t(value(f)));
                frame_buffer->push_image(make_image_handle(std::move(pixels), 1600));
            }
            frame_buffer->push_position(make_pose_handle(std::make_unique<pose_t>(pose_t{0, 0, float(f * spacing), 0, 0, 0})));
            frame_buffer->push_timestamp(std::uint64_t(f));
        }
        set(res->buf_frames, long(frames));
        set(res->buf_width, 40L);
        set(res->buf_height, 40L);
        set(res->xscale, 0.1);
        set(res->yscale, 0.1);
        set(res->pos_rec, true);
        // The sample width and this flag change together: only the 16-bit stack counts as loaded
        // imported data, with 0 as its padding value.
        facts.data_loaded = sixteen_bit;
        facts.slice_thickness_cm = spacing;
        facts.padding_value = 0;
    }

    // A surface for object `object` published in its resource in place of the one before; the
    // record frees the last.
    surface_interp* publish(int object, surface_mesh mesh)
    {
        std::vector<surface_mesh> meshes;
        meshes.push_back(std::move(mesh));
        auto* surface = new surface_interp(object, res->object->read()[object].name, std::move(meshes));
        surface_interp* replaced = res->surface(object)->read();
        set(res->surface(object), surface);
        // Deleted only after the new pointer is in place, so the resource does not point at a
        // freed surface. Pointers and mesh references from an earlier publish for the same object
        // are dead from here on.
        delete replaced;
        return surface;
    }

    imported_volume_facts facts;
};

TEST_F(surface_linking_test, corresponding_vertices_of_spheres_3_mm_apart_are_3_mm_apart)
{
    load_frames(0.1, false, [](int) { return 50; });
    surface_interp* inner = publish(0, sphere(1.0));
    publish(1, sphere(1.3));
    std::vector<wxString> titles;
    // Returning null means the linking runs without a progress object. It must still finish, as
    // the checks on the vertices show.
    installed_surface_progress_factory() = [&](const surface_progress_request& request) {
        titles.push_back(request.title);
        EXPECT_EQ(request.minimum_width, 500);
        return nullptr;
    };
    link_surface_points(*inner, 1);
    EXPECT_EQ(titles, std::vector<wxString>{"Linking points between left femur and tibia"});
    const surface_mesh& m = inner->meshes[0];
    for (std::size_t k = 0; k < m.vertices.size(); ++k) {
        // Both spheres come from the same ring layout, so vertex k pairs with vertex k: (1.3 -
        // 1.0) cm is 3 mm. An error of 1 marks a vertex that got a value, as opposed to unset.
        ASSERT_NEAR(m.thickness[k], 3.0, 0.05) << "vertex " << k;
        ASSERT_EQ(m.thickness_err[k], 1);
        ASSERT_DOUBLE_EQ(m.density[k], 50) << "the grey level between them";
    }
    EXPECT_TRUE(m.blur.empty() && m.surface_offset.empty() && m.trabecular.empty());
}

TEST_F(surface_linking_test, unrelated_surfaces_are_mapped_along_the_normals)
{
    load_frames(0.1, false, [](int) { return 50; });
    struct row {
        const char* what;
        bool shifted_partner;  // the outer sphere gets a vertex more: no longer the same mesh
        long map;
        double expected_mm;  // 0 for no value
    };
    // From an equator vertex, 1.0 cm from the centre, the far side of the outer sphere is 1.0 +
    // 1.3 = 2.3 cm away, so 23 mm. Map 6 measures between both crossings of that sphere instead: 2
    // * 1.3 cm, so 26 mm.
    const row rows[] = {
        {"another sphere 3 mm outside, crossed behind the vertex", true, 0, 0},
        {"joint space between the two crossings of the other sphere", true, 6, 26},
    };
    for (const row& r : rows) {
        set(res->thickness_disp_map, r.map);
        // The repeated vertex belongs to no triangle. It makes the counts 267 and 266, which rules
        // out pairing by index, but leaves the geometry to be crossed unchanged.
        surface_mesh outer = sphere(1.3);
        if (r.shifted_partner)
            outer.vertices.push_back(outer.vertices.back());
        surface_interp* inner = publish(0, sphere(1.0));
        publish(1, outer);
        link_surface_points(*inner, 1);
        const surface_mesh& m = inner->meshes[0];
        // The equator's vertices: along -normal the outer sphere is crossed only on the far side
        // (23 mm behind); the first crossing with parameter >= 0 is that one.
        const std::size_t equator = 1 + 5 * 24;
        if (r.map == 6)
            EXPECT_NEAR(m.thickness[equator], r.expected_mm, 0.3) << r.what;
        else
            EXPECT_NEAR(m.thickness[equator], 23, 0.3) << r.what;
        EXPECT_EQ(m.thickness_err[equator], 1) << r.what;
    }
}

TEST_F(surface_linking_test, a_surface_compared_with_itself_measures_to_the_opposite_wall)
{
    load_frames(0.1, false, [](int) { return 50; });
    surface_interp* ball = publish(0, sphere(1.0));
    link_surface_points(*ball, 2);  // object 2 has no surface: the surface's own object
    const surface_mesh& m = ball->meshes[0];
    // Both poles and one vertex on ring 7 (index 148). Each has an antipodal vertex in this
    // layout, so the way through the centre is the full diameter of 2 cm.
    for (std::size_t k : {std::size_t(0), std::size_t(1 + 6 * 24 + 3), m.vertices.size() - 1})
        EXPECT_NEAR(m.thickness[k], 20, 0.4) << "vertex " << k;
}

TEST_F(surface_linking_test, paired_halves_link_within_one_mesh_only_when_the_count_is_even)
{
    load_frames(0.1, false, [f = 0](int frame) mutable { return frame < 20 ? 40 : 80; });
    surface_mesh two_layers = sphere(1.0, 4, 8);
    const surface_mesh outer = sphere(1.2, 4, 8);
    // Taken before the second layer is appended: 1 + 3 * 8 + 1 = 26. Vertex k of the inner layer
    // then has its partner at k + 26, and the outer triangles need the same shift to keep pointing
    // at their own vertices.
    const std::size_t half = two_layers.vertices.size();
    two_layers.vertices.insert(two_layers.vertices.end(), outer.vertices.begin(), outer.vertices.end());
    for (surface_triangle t : outer.triangles) {
        t.index0 += int(half), t.index1 += int(half), t.index2 += int(half);
        two_layers.triangles.push_back(t);
    }
    surface_interp* layers = publish(0, two_layers);
    layers->double_layer = true;
    link_surface_points(*layers, 0);
    const surface_mesh& m = layers->meshes[0];
    for (std::size_t k = 0; k < half; ++k) {
        ASSERT_NEAR(m.thickness[k], 2.0, 1e-9);
        ASSERT_NEAR(m.thickness[k + half], 2.0, 1e-9) << "the partner gets the same distance";
    }
    // The south pole (vertex half - 1) lies in 40s, its partner too.
    EXPECT_DOUBLE_EQ(m.density[half - 1], 40);
    // Frames 0 to 19, below z = 2 cm, hold 40. The inner pole is at z = 1.0 and the outer one at
    // 0.8, so the line between them stays well inside that half.
    EXPECT_DOUBLE_EQ(m.density[2 * half - 1], 40);

    two_layers.vertices.push_back(two_layers.vertices.back());  // an odd count cannot pair
    // The mesh is copied on the way in, so two_layers could grow without touching the first
    // surface. This call frees that surface, so layers and m must not be used any more.
    surface_interp* odd = publish(0, two_layers);
    odd->double_layer = true;
    link_surface_points(*odd, 0);
    EXPECT_NEAR(odd->meshes[0].thickness[0], 20, 0.4) << "mapped: inward the pole meets the opposite wall";
    EXPECT_GT(odd->meshes[0].thickness[half], 0) << "every vertex is walked";
}

TEST_F(surface_linking_test, sixteen_bit_density_skips_padding_and_samples_above_the_cortex)
{
    // HU = sample - 1024; frames cycle padding, 1200 HU, 1976 HU (above 1500), 1200 HU.
    load_frames(0.1, true, [](int f) {
        // Sample 0 is the padding value, 2224 gives 1200 HU and 3000 gives 1976 HU, over the limit
        // of 1500 set below. Once both are left out only 1200 remains, so the mean is exactly 1200
        // however many samples a line takes. A single padding sample let in would add -1024 and
        // show at once.
        const int cycle[4] = {0, 2224, 3000, 2224};
        return cycle[f % 4];
    });
    set(res->dicom_hum, 1.0);
    set(res->dicom_hub, -1024.0);
    set(res->thickness_b, 1500.0);
    surface_interp* inner = publish(0, sphere(1.0));
    publish(1, sphere(1.3));
    link_surface_points(*inner, 1);
    const surface_mesh& m = inner->meshes[0];
    for (std::size_t k = 0; k < m.vertices.size(); ++k)
        ASSERT_NEAR(m.density[k], 1200, 1e-9) << "vertex " << k;
}

TEST_F(surface_linking_test, nothing_changes_without_positions_and_cancelling_leaves_the_rest_cleared)
{
    load_frames(0.1, false, [](int) { return 50; });
    surface_interp* inner = publish(0, sphere(1.0));
    publish(1, sphere(1.3));
    set(res->pos_rec, false);
    link_surface_points(*inner, 1);
    // Still empty rather than filled with zeros: without recorded positions the call returns
    // before it sizes the arrays.
    EXPECT_TRUE(inner->meshes[0].thickness.empty());

    set(res->pos_rec, true);
    class cancel_at_once final : public surface_operation_progress {
    public:
        bool update(int, const wxString&) override { return false; }
    };
    installed_surface_progress_factory() = [](const surface_progress_request&) {
        return std::make_unique<cancel_at_once>();
    };
    link_surface_points(*inner, 1);  // the last vertex always reports, so the cancel is seen there
    const surface_mesh& m = inner->meshes[0];
    // The arrays exist and hold their reset values, 0 for thickness and unset for the error. So
    // clearing comes before the walk, and the vertex at which the cancel is seen keeps no value.
    EXPECT_EQ(m.thickness_err.back(), unset);
    EXPECT_EQ(m.thickness.back(), 0);
}

} // namespace
