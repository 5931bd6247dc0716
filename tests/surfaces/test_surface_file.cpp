// Surface files: the binary PLY header byte for byte with its landmark and curve comments,
// 27-byte vertices and 13-byte faces read back by a reader written here from the format's
// description; VRML 2.0 and 1.0 byte for byte; caps left out and renumbered; failures reported.
#include "surface_resources_test.h"
#include "scratch_folder.h"

#include "resources/resource_record.h"
#include "segmentation/contour_object.h"
#include "segmentation/curve_set.h"
#include "segmentation/landmarks.h"
#include "surfaces/surface_file.h"
#include "surfaces/surface_interp.h"
#include "tests/support/captured_log.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <sstream>

namespace {

// Builds a vertex from centimetres. The normal has length 2 on purpose: a writer that skipped
// normalising would give 2 where the tests expect 1, and would move a layer twice as far.
surface_vertex vertex_at(double x, double y, double z, std::int32_t state = vertex_ordinary)
{
    surface_vertex v;
    v.x = x;
    v.y = y;
    v.z = z;
    v.nz = 2;  // written as a unit vector
    v.state = state;
    return v;
}

// The PLY body as the format describes it: per vertex 6 little-endian float32 and 3 uint8,
// per face a uint8 count and uint32 indices.
struct ply_body {
    // Position first, then normal: x, y, z, nx, ny, nz.
    std::vector<std::array<float, 6>> vertices;
    std::vector<std::array<int, 3>> colours;
    std::vector<std::vector<std::uint32_t>> faces;
};

// Walks the bytes from header_size with one running offset. The counts come from the caller and
// not from the header, so a file holding more or fewer records than expected fails the size check
// at the end.
ply_body read_body(const std::string& bytes, std::size_t header_size, std::size_t vertices, std::size_t faces)
{
    ply_body body;
    std::size_t at = header_size;
    // Copies the next n bytes and advances. memcpy is used because 27-byte records leave the
    // floats unaligned; the values are taken as they stand, so the host must be little-endian like
    // the file.
    const auto take = [&](void* out, std::size_t n) {
        std::memcpy(out, bytes.data() + at, n);
        at += n;
    };
    for (std::size_t i = 0; i < vertices; ++i) {
        std::array<float, 6> v;
        take(v.data(), sizeof v);
        std::array<std::uint8_t, 3> c;
        // Read apart from the floats, since a struct of both would be padded from 27 to 28 bytes.
        take(c.data(), 3);
        body.vertices.push_back(v);
        body.colours.push_back({c[0], c[1], c[2]});
    }
    for (std::size_t i = 0; i < faces; ++i) {
        std::uint8_t count = 0;
        take(&count, 1);
        // The count byte sizes the list, so a face with other than three corners is still read
        // whole and then fails the comparison in the test.
        std::vector<std::uint32_t> f(count);
        take(f.data(), 4u * count);
        body.faces.push_back(f);
    }
    EXPECT_EQ(at, bytes.size()) << "nothing after the last face";
    return body;
}

class surface_file_test : public surface_resources_test {
protected:
    surface_file_test()
    {
        // Pure red gives each channel an extreme value: 255, 0, 0 in PLY and 1.000 0.000 0.000 in
        // VRML.
        res->object->read()[0].colour = object_colour{255, 0, 0, 255};
    }

    // One triangle (0, 0, 0), (1, 0, 0), (0, 1, 0) cm and a cap triangle on a cap vertex.
    static std::unique_ptr<surface_interp> triangle_surface(bool with_cap = false)
    {
        surface_mesh mesh;
        mesh.vertices = {vertex_at(0, 0, 0), vertex_at(1, 0, 0), vertex_at(0, 1, 0)};
        mesh.triangles = {{0, 1, 2, 0}};
        if (with_cap) {
            // The cap vertex goes in front, which moves the ordinary vertices from 0, 1, 2 to 1,
            // 2, 3. Leaving it out therefore forces the writer to renumber, which a cap vertex at
            // the end would not show.
            mesh.vertices.insert(mesh.vertices.begin(), vertex_at(5, 5, 5, vertex_cap));
            mesh.triangles = {{0, 2, 3, triangle_cap}, {1, 2, 3, 0}};
        }
        return std::make_unique<surface_interp>(0, "Object 0", std::vector<surface_mesh>{mesh});
    }

    // Saves layer 0 to a file and returns its bytes. Each call overwrites the same file, so the
    // text must be taken from the return value before the next save.
    std::string save(const surface_interp& s, bool ply, bool first = true, bool omit_caps = false)
    {
        const std::string path = folder.file("out");
        // Binary mode keeps the line ends as written: a text stream on Windows would turn the \n
        // of the PLY header into \r\n.
        std::FILE* f = std::fopen(path.c_str(), "wb");
        EXPECT_TRUE(s.save_surface(f, first, ply, omit_caps, 0));
        std::fclose(f);
        return read_file(path);
    }

    scratch_folder folder;
};

// The counts in it fit only the plain triangle without a cap, landmarks or curves.
const char* const triangle_ply_header = "ply\n"
                                        "format binary_little_endian 1.0\n"
                                        "element vertex 3\n"
                                        "property float x\n"
                                        "property float y\n"
                                        "property float z\n"
                                        "property float nx\n"
                                        "property float ny\n"
                                        "property float nz\n"
                                        "property uchar red\n"
                                        "property uchar green\n"
                                        "property uchar blue\n"
                                        "element face 1\n"
                                        "property list uchar uint vertex_indices\n"
                                        "end_header\n";

TEST_F(surface_file_test, a_ply_file_has_its_exact_header_and_27_and_13_byte_records)
{
    const std::string bytes = save(*triangle_surface(), true);
    const std::string header = triangle_ply_header;
    ASSERT_EQ(bytes.substr(0, header.size()), header);
    // A vertex takes 6 * 4 + 3 = 27 bytes and a triangle 1 + 3 * 4 = 13, so the body is 81 + 13 =
    // 94 bytes.
    EXPECT_EQ(bytes.size(), header.size() + 27 * 3 + 13 * 1);
    const ply_body body = read_body(bytes, header.size(), 3, 1);
    // The vertex at x = 1 cm is written as 10 mm, and its normal (0, 0, 2) as (0, 0, 1).
    EXPECT_EQ(body.vertices[1], (std::array<float, 6>{10, 0, 0, 0, 0, 1})) << "millimetres, unit normal";
    EXPECT_EQ(body.colours[2], (std::array<int, 3>{255, 0, 0})) << "the object colour";
    EXPECT_EQ(body.faces[0], (std::vector<std::uint32_t>{0, 1, 2}));
}

TEST_F(surface_file_test, landmarks_and_curves_go_into_comments_on_one_line_each)
{
    landmark mark;
    mark.position = {1.5, 0, -0.25};
    // The line break has to become a space: written as it is, it would end the comment and leave
    // the rest of the name as a header line of its own.
    mark.name = "tip\nof nose";
    mark.type = landmark_surface;
    mark.surface = 0;
    res->landmarks->read()->entries.push_back(mark);
    // The same landmark again, now tied to surface 4; it must not appear in the file of object 0.
    mark.surface = 4;
    res->landmarks->read()->entries.push_back(mark);  // another object's
    surface_curve curve;
    curve.object = 0;
    curve.closed = true;
    curve.name = "Rim";
    curve_vertex v;
    v.position = {0.1, 0.2, 0.3};
    // The number after a curve's name counts its vertices, and one comment line follows for each.
    curve.vertices = {v};
    res->curve->read()->curves.push_back(curve);
    // A curve without vertices still gets its line, with a count of 0 and nothing after it.
    curve.closed = false;
    curve.name = "Empty";
    curve.vertices.clear();
    res->curve->read()->curves.push_back(curve);

    const std::string bytes = save(*triangle_surface(), true);
    // The text is matched from the format line to the first element line without a gap, which also
    // proves that the landmark of surface 4 was left out.
    EXPECT_NE(bytes.find("format binary_little_endian 1.0\n"
                         "comment LANDMARK \"tip of nose\" 15.00000 0.00000 -2.50000\n"
                         "comment CLOSED_LANDCURVE \"Rim\" 1\n"
                         "comment 1.00000 2.00000 3.00000\n"
                         "comment OPEN_LANDCURVE \"Empty\" 0\n"
                         "element vertex 3\n"),
              std::string::npos)
        << bytes.substr(0, 300);

    const std::string vrml = save(*triangle_surface(), false);
    // rfind with position 0 can match only at the very start, so this asks whether the file begins
    // with the text.
    EXPECT_EQ(vrml.rfind("#VRML V2.0 utf8\r\n"
                         "# LANDMARK \"tip of nose\" 15.00000 0.00000 -2.50000\r\n"
                         "# CLOSED_LANDCURVE \"Rim\" 1\r\n"
                         "# 1.00000 2.00000 3.00000\r\n"
                         "# OPEN_LANDCURVE \"Empty\" 0\r\n"
                         "Transform { children [ Shape {\r\n",
                         0),
              0u);
}

TEST_F(surface_file_test, vrml_2_and_1_are_written_byte_for_byte)
{
    // A comma follows every point but the last, and coordinates are in millimetres with five
    // decimals.
    const std::string points = "   0.00000 0.00000 0.00000,\r\n"
                               "   10.00000 0.00000 0.00000,\r\n"
                               "   0.00000 10.00000 0.00000\r\n";
    const std::string normals = "   0.00000 0.00000 1.00000,\r\n"
                                "   0.00000 0.00000 1.00000,\r\n"
                                "   0.00000 0.00000 1.00000\r\n";
    // The file stores transparency, the complement of opacity: 1 - 0.75 is written as 0.250 in
    // both versions.
    res->object->read()[0].opacity = 0.75;
    // Adjacent literals are joined before any + is applied, so the operators are needed only
    // around the shared point and normal lists.
    const std::string version2 = "#VRML V2.0 utf8\r\n"
                                 "Transform { children [ Shape {\r\n"
                                 " appearance Appearance { material Material {\r\n"
                                 "  ambientIntensity 0.2\r\n"
                                 "  diffuseColor 1.000 0.000 0.000\r\n"
                                 "  specularColor 0.1 0.1 0.1\r\n"
                                 "  emissiveColor 0 0 0\r\n"
                                 "  shininess     0.2\r\n"
                                 "  transparency  0.250\r\n"
                                 " } }\r\n"
                                 " geometry IndexedFaceSet {\r\n"
                                 "  coord Coordinate { point [\r\n" +
                                 points +
                                 "  ] }\r\n"
                                 "  normal Normal { vector [\r\n" +
                                 normals +
                                 "  ] }\r\n"
                                 "  coordIndex [\r\n"
                                 "   0, 1, 2, -1\r\n"
                                 "  ]\r\n"
                                 " }\r\n"
                                 "} ] }\r\n";
    EXPECT_EQ(save(*triangle_surface(), false), version2);
    // Several surfaces can follow one another in one file, so a later one must be identical except
    // for the missing first line, line end included.
    EXPECT_EQ(save(*triangle_surface(), false, false), version2.substr(std::strlen("#VRML V2.0 utf8\r\n")))
        << "without the header line for a later surface";

    // This setting chooses between the two versions, so the version 2 checks have to come before
    // it.
    res->vrml2_surfaces->write(false);
    const std::string version1 = "#VRML V1.0 ascii\r\n"
                                 "Separator {\r\n"
                                 " ShapeHints {\r\n"
                                 "  vertexOrdering COUNTERCLOCKWISE\r\n"
                                 "  shapeType SOLID\r\n"
                                 "  faceType CONVEX\r\n"
                                 " }\r\n"
                                 " MaterialBinding {\r\n"
                                 "  value OVERALL\r\n"
                                 " }\r\n"
                                 " Material {\r\n"
                                 "  ambientColor 0.2 0.2 0.2\r\n"
                                 "  diffuseColor 1.000 0.000 0.000\r\n"
                                 "  specularColor 0.1 0.1 0.1\r\n"
                                 "  emissiveColor 0 0 0\r\n"
                                 "  shininess     0.2\r\n"
                                 "  transparency  0.250\r\n"
                                 " }\r\n"
                                 " Coordinate3 {\r\n"
                                 "  point [\r\n" +
                                 points +
                                 "  ]\r\n"
                                 " }\r\n"
                                 " NormalBinding {\r\n"
                                 "  value PER_VERTEX_INDEXED\r\n"
                                 " }\r\n"
                                 " Normal {\r\n"
                                 "  vector [\r\n" +
                                 normals +
                                 "  ]\r\n"
                                 " }\r\n"
                                 " IndexedFaceSet {\r\n"
                                 "  coordIndex [\r\n"
                                 "   0, 1, 2, -1\r\n"
                                 "  ]\r\n"
                                 " }\r\n"
                                 "}\r\n";
    EXPECT_EQ(save(*triangle_surface(), false), version1);
}

TEST_F(surface_file_test, caps_are_left_out_and_the_faces_renumbered_when_the_object_hides_them)
{
    // Caps are written only if the object shows them and the caller does not ask to omit them. The
    // third row has the caller's request win over an object that shows its caps.
    const struct {
        bool cap_shown;
        bool omit_caps;
        std::size_t vertices, faces;
        std::vector<std::uint32_t> last_face;
    } cases[] = {{true, false, 4, 2, {1, 2, 3}}, {false, false, 3, 1, {0, 1, 2}}, {true, true, 3, 1, {0, 1, 2}}};
    for (const auto& c : cases) {
        res->object->read()[0].cap = c.cap_shown;
        const std::string bytes = save(*triangle_surface(true), true, true, c.omit_caps);
        const std::string counts = "element vertex " + std::to_string(c.vertices);
        ASSERT_NE(bytes.find(counts), std::string::npos) << c.cap_shown << c.omit_caps;
        // 11 is the length of end_header with its line feed, so this is the offset of the first
        // vertex record.
        const std::size_t header = bytes.find("end_header\n") + 11;
        const ply_body body = read_body(bytes, header, c.vertices, c.faces);
        // The ordinary triangle comes last with or without the cap: {1, 2, 3} while the cap vertex
        // is kept, {0, 1, 2} once it is gone.
        EXPECT_EQ(body.faces.back(), c.last_face);
        // With caps the first vertex is the cap's at 5 cm, hence 50 mm; otherwise it is the
        // triangle's corner at the origin.
        EXPECT_EQ(body.vertices[0][0], c.vertices == 4 ? 50.0f : 0.0f);
    }
}

TEST_F(surface_file_test, a_surface_without_meshes_writes_empty_lists)
{
    const surface_interp empty(0, "Object 0", {});
    const std::string bytes = save(empty, true);
    EXPECT_NE(bytes.find("element vertex 0\n"), std::string::npos);
    EXPECT_NE(bytes.find("element face 0\n"), std::string::npos);
    // The file ends with its header, so there is no body at all.
    EXPECT_EQ(bytes.substr(bytes.size() - 11), "end_header\n");
    const std::string vrml = save(empty, false);
    // The blank line is where the list items would stand; the brackets around it are still
    // written.
    EXPECT_NE(vrml.find("  coord Coordinate { point [\r\n\r\n  ] }\r\n"), std::string::npos);
    EXPECT_NE(vrml.find("  coordIndex [\r\n\r\n  ]\r\n"), std::string::npos);
}

TEST_F(surface_file_test, a_stream_that_cannot_be_written_is_reported)
{
    // The file must exist already, because opening with "rb" does not create one.
    const std::string path = folder.write("read_only", "");
    for (const bool ply : {true, false}) {
        // A fresh log per format, so that each failed save has to account for exactly one warning,
        // however many writes fail in it.
        captured_log log;
        std::FILE* f = std::fopen(path.c_str(), "rb");
        EXPECT_FALSE(triangle_surface()->save_surface(f, true, ply, false, 0)) << ply;
        std::fclose(f);
        EXPECT_EQ(log.count(wxLOG_Warning), 1u) << ply;
    }
    captured_log log;
    EXPECT_FALSE(triangle_surface()->save_surface(nullptr, true, true, false, 0));
    EXPECT_TRUE(log.contains(wxLOG_Warning, "not open"));
}

TEST_F(surface_file_test, a_layer_the_surface_cannot_supply_writes_nothing)
{
    const std::string path = folder.file("layer");
    std::FILE* f = std::fopen(path.c_str(), "wb");
    // A layer that is not available counts as nothing to do and not as a failure: the result is
    // true, yet not even a header is written.
    EXPECT_TRUE(triangle_surface()->save_surface(f, true, true, false, 1));
    std::fclose(f);
    EXPECT_TRUE(read_file(path).empty());
}

TEST_F(surface_file_test, layers_move_along_the_normals_by_offset_and_thickness)
{
    auto s = triangle_surface();
    // Thickness and offset are in millimetres and are added without the factor of 10 that
    // positions get.
    s->meshes[0].thickness.assign(3, 2.0);
    s->meshes[0].thickness_err.assign(3, 0.1);
    s->meshes[0].surface_offset.assign(3, 0.5);
    const struct {
        int layer;
        float z;
    } cases[] = {{1, 0.5f}, {-1, -1.5f}};
    // The triangle lies at z = 0 with its normal along +z. Layer 1 sits at the offset, 0.5; layer
    // -1 lies one thickness below that, 0.5 - 2.0 = -1.5.
    for (const auto& c : cases) {
        const std::string path = folder.file("layer");
        std::FILE* f = std::fopen(path.c_str(), "wb");
        EXPECT_TRUE(s->save_surface(f, true, true, false, c.layer));
        std::fclose(f);
        const std::string bytes = read_file(path);
        const ply_body body = read_body(bytes, bytes.find("end_header\n") + 11, 3, 1);
        EXPECT_EQ(body.vertices[1][2], c.z) << c.layer;
    }
}

TEST_F(surface_file_test, a_failed_save_keeps_the_old_file)
{
    const std::string path = folder.write("kept.ply", "old contents");
    const auto first = triangle_surface();
    const auto second = triangle_surface();
    {
        // The log lives in its own block and covers only the two refused saves, which give one
        // warning each.
        captured_log log;
        // The refusal must come before the target is touched, as the next line reads the old
        // contents back.
        EXPECT_FALSE(save_surfaces_to_file(path, {first.get(), second.get()}, true)) << "PLY holds one surface";
        EXPECT_EQ(read_file(path), "old contents");
        EXPECT_FALSE(save_surfaces_to_file(folder.file("no/such/folder.ply"), {first.get()}, true));
        EXPECT_EQ(log.count(wxLOG_Warning), 2u);
    }
    EXPECT_TRUE(save_surfaces_to_file(path, {first.get()}, true));
    EXPECT_EQ(read_file(path).rfind("ply\n", 0), 0u);
    // No partial file may stay beside the target after a successful save.
    EXPECT_FALSE(std::filesystem::exists(path + ".part"));
    const std::string scene = folder.file("two.wrl");
    EXPECT_TRUE(save_surfaces_to_file(scene, {first.get(), second.get()}, false));
    const std::string text = read_file(scene);
    EXPECT_EQ(text.rfind("#VRML V2.0 utf8\r\nTransform", 0), 0u);
    // The search starts at 1 to pass over the header at position 0; any further one would belong
    // to the second surface.
    EXPECT_EQ(text.find("#VRML", 1), std::string::npos) << "the header once";
    EXPECT_NE(text.find("} ] }\r\nTransform { children [ Shape {"), std::string::npos);
}

} // namespace
