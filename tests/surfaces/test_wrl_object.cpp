// Imported models: PLY and VRML readers with their failures, and the ".mtx" and ".euler"
// companion files that move the model.
#include "scratch_folder.h"

#include "surfaces/wrl_object.h"
#include "tests/support/captured_log.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <string>

namespace {

// An ascii PLY of one triangle, vertex lines given.
std::string ascii_ply(const std::string& vertex_properties, const std::string& vertices, const std::string& faces,
                      int face_count = 1, const std::string& face_property = "property list uchar int vertex_indices")
{
    // The header always announces three vertices, so a text with fewer lines makes a truncated
    // file. The comment line is there to be skipped by every read. Vertex properties must bring
    // their own line ends; the face property must not.
    return "ply\nformat ascii 1.0\ncomment LANDMARK \"a\" 1 2 3\nelement vertex 3\n" + vertex_properties +
           "element face " + std::to_string(face_count) + "\n" + face_property + "\nend_header\n" + vertices + faces;
}

// Ends in a line break so that tests can append normal properties directly.
const std::string xyz = "property float x\nproperty float y\nproperty float z\n";
const std::string triangle_vertices = "0 0 0\n10 0 0\n0 10 0\n";

class wrl_object_test : public testing::Test {
protected:
    // One model serves all the reads of a test, so each read has to replace what the one before
    // left behind.
    scratch_folder folder;
    wrl_object model;
};

TEST_F(wrl_object_test, a_ply_triangle_reads_with_or_without_normals)
{
    EXPECT_TRUE(model.parse_ply_file(folder.write("t.ply", ascii_ply(xyz, triangle_vertices, "3 0 1 2\n"))));
    EXPECT_EQ(model.n_points, 3);
    EXPECT_EQ(model.n_normals, 0);
    EXPECT_EQ(model.n_triangles, 1);
    EXPECT_EQ(model.points[1][0], 10);
    EXPECT_EQ(model.triangles[0], (std::array<std::int32_t, 3>{0, 1, 2}));

    // The columns are nz, z, ny, x, nx, y. The last vertex line "1 0 0 0 1 10" therefore gives the
    // normal (1, 0, 1) and the point (0, 10, 0). The normal has length sqrt(2) and is kept as
    // written.
    const std::string with_normals = "property float nz\nproperty float z\nproperty float ny\nproperty float x\n"
                                     "property float nx\nproperty float y\n";
    EXPECT_TRUE(model.parse_ply_file(folder.write(
        "n.ply", ascii_ply(with_normals, "1 0 0 0 1 0\n1 0 10 0 1 0\n1 0 0 0 1 10\n", "3 2 1 0\n", 1,
                           "property list uchar uint vertex_index"))));
    EXPECT_EQ(model.n_normals, 3);
    EXPECT_EQ(model.normals[2], (std::array<double, 3>{1, 0, 1})) << "properties in any order";
    EXPECT_EQ(model.points[2], (std::array<double, 3>{0, 10, 0}));
    EXPECT_EQ(model.triangles[0], (std::array<std::int32_t, 3>{2, 1, 0}));
}

TEST_F(wrl_object_test, bad_ply_files_fail_with_a_warning_and_leave_the_model_empty)
{
    // Three vertices allow indices 0 to 2, so 3 is the first one refused. The huge count announces
    // two billion vertices but brings two bytes of data; the read must fail when the data runs
    // out, whatever the header promises.
    const struct {
        const char* what;
        std::string bytes;
        const char* warning;
    } cases[] = {
        {"quadrilateral", ascii_ply(xyz, triangle_vertices, "4 0 1 2 0\n"), "Could not parse ply file"},
        {"index equal to the count", ascii_ply(xyz, triangle_vertices, "3 0 1 3\n"), "Could not parse ply file"},
        {"negative index", ascii_ply(xyz, triangle_vertices, "3 0 -1 2\n"), "Could not parse ply file"},
        {"no z", ascii_ply("property float x\nproperty float y\n", "0 0\n1 0\n0 1\n", "3 0 1 2\n"),
         "need x, y and z"},
        {"not a number", ascii_ply(xyz, "0 0 0\nnan 0 0\n0 1 0\n", "3 0 1 2\n"), "not a number"},
        {"infinite", ascii_ply(xyz, "0 0 0\ninf 0 0\n0 1 0\n", "3 0 1 2\n"), "not a number"},
        {"truncated", ascii_ply(xyz, "0 0 0\n1 0", ""), "Could not parse ply file"},
        {"no triangles", ascii_ply(xyz, triangle_vertices, "", 0), "No triangles found in file"},
        {"not ply", "solid cube\n", "Could not parse ply header"},
        {"huge count", "ply\nformat binary_little_endian 1.0\nelement vertex 2000000000\n" + xyz +
                           "element face 2000000000\nproperty list uchar int vertex_indices\nend_header\n\1\2",
         "Could not parse ply file"},
    };
    for (const auto& c : cases) {
        // A fresh log for each case, so a warning from an earlier file cannot satisfy a later
        // check.
        captured_log log;
        // A stale point, put in before each read, shows that a failing read clears the model and
        // does not just add nothing.
        model.points.push_back({1, 2, 3});
        EXPECT_FALSE(model.parse_ply_file(folder.write("bad.ply", c.bytes))) << c.what;
        EXPECT_TRUE(log.contains(wxLOG_Warning, c.warning)) << c.what;
        EXPECT_TRUE(model.triangles.empty()) << c.what;
        // A file without triangles fails only after its vertices have been read properly, so its
        // points are not required to be gone. The text is compared with strcmp because what is a
        // plain character pointer.
        if (std::strcmp(c.what, "no triangles") != 0) {
            EXPECT_TRUE(model.points.empty()) << c.what;
        }
    }
    captured_log log;
    EXPECT_FALSE(model.parse_ply_file(folder.file("missing.ply")));
    EXPECT_TRUE(log.contains(wxLOG_Warning, "Could not open ply file"));
}

TEST_F(wrl_object_test, partial_normals_count_as_none)
{
    // Without nz no complete normal can be formed, so nx and ny are read past and the file still
    // loads.
    const std::string props = xyz + "property float nx\nproperty float ny\n";
    EXPECT_TRUE(model.parse_ply_file(folder.write("p.ply", ascii_ply(props, "0 0 0 1 0\n1 0 0 1 0\n0 1 0 1 0\n", "3 0 1 2\n"))));
    EXPECT_EQ(model.n_normals, 0);
    EXPECT_TRUE(model.normals.empty());
}

// Each entry stands on a line of its own, some with a trailing comma and some without, and both
// forms must read. The first shape has one normal for three points and the second has none. The
// damage test at the end also starts from this text.
const char* two_shapes = "#VRML V2.0 utf8\n"
                         "Shape { geometry IndexedFaceSet {\n"
                         "  coord Coordinate { point [\n"
                         "   1.5 2 3,\n"
                         "   4 5 6,\n"
                         "   7 8 9\n"
                         "  ] }\n"
                         "  normal Normal { vector [\n"
                         "   0 0 1,\n"
                         "  ] }\n"
                         "  coordIndex [\n"
                         "   0, 1, 2, -1\n"
                         "  ]\n"
                         "} }\n"
                         "Shape { geometry IndexedFaceSet { coord Coordinate { point [\n"
                         "   0 0 0,\n"
                         "   1 0 0,\n"
                         "   0 1 0\n"
                         "  ] }\n"
                         "  coordIndex [\n"
                         "   2, 1, 0, -1\n"
                         "  ]\n"
                         "} }\n";

TEST_F(wrl_object_test, a_vrml_file_with_two_shapes_shifts_the_second_shapes_indices)
{
    ASSERT_TRUE(model.parse_wrl_file(folder.write("s.wrl", two_shapes)));
    EXPECT_EQ(model.n_points, 6);
    EXPECT_EQ(model.n_normals, 1);
    EXPECT_EQ(model.n_triangles, 2);
    EXPECT_EQ(model.points[0], (std::array<double, 3>{1.5, 2, 3}));
    // The second shape's 2, 1, 0 count from its own first point. Three points came before it, so
    // they become 5, 4, 3 in the joined list.
    EXPECT_EQ(model.triangles[1], (std::array<std::int32_t, 3>{5, 4, 3}));
}

TEST_F(wrl_object_test, vrml_entries_need_blanks_and_indices_within_the_points)
{
    // The line "4 5 6," would be a good entry, but the block has already ended at the line before
    // it. With no points at all, even index 0 is out of range.
    const std::string commas = "Shape { coord Coordinate { point [\n 1.5,2,3,\n 4 5 6,\n ] }\n coordIndex [\n 0, 0, 0, -1\n ]\n";
    {
        captured_log log;
        EXPECT_FALSE(model.parse_wrl_file(folder.write("c.wrl", commas)));
        EXPECT_TRUE(log.contains(wxLOG_Warning, "face index 0")) << "the comma-only entry ended the block: no points";
    }
    captured_log log;
    // The reader needs no Shape around the blocks; the words before the brackets are enough. Index
    // 3 equals the number of points, the first value out of range.
    const std::string out_of_range = "point [\n 0 0 0,\n 1 0 0,\n 0 1 0\n ]\ncoordIndex [\n 0, 1, 3, -1\n ]\n";
    EXPECT_FALSE(model.parse_wrl_file(folder.write("r.wrl", out_of_range)));
    EXPECT_TRUE(log.contains(wxLOG_Warning, "face index 3"));
    EXPECT_TRUE(model.triangles.empty());

    // In a second shape an index near the long limit would wrap past the limit when the first
    // shape's point count is added, and come out negative.
    const std::string at_the_limit = "point [\n 0 0 0,\n ]\ncoordIndex [\n 0, 0, 0, -1\n ]\n"
                                     "point [\n 0 0 0,\n 1 0 0,\n 0 1 0\n ]\n"
                                     "coordIndex [\n 0, 1, " + std::to_string(LONG_MAX) + ", -1\n ]\n";
    EXPECT_FALSE(model.parse_wrl_file(folder.write("l.wrl", at_the_limit)));
    // The warning names the index as it stands in the file, before the first shape's point count
    // is added.
    EXPECT_TRUE(log.contains(wxLOG_Warning, "face index " + std::to_string(LONG_MAX)));
    EXPECT_TRUE(model.triangles.empty());

    // The word starts with "point" but is a different word, so it must not open a point block, and
    // the file yields no model.
    const std::string not_a_word = "pointer [\n 0 0 0,\n ]\n";
    EXPECT_FALSE(model.parse_wrl_file(folder.write("w.wrl", not_a_word)));
    EXPECT_FALSE(model.parse_wrl_file(folder.file("absent.wrl")));
}

// A PLY triangle at known places, moved by the companion files written beside it.
class companion_files : public wrl_object_test {
protected:
    bool read_with(const std::string& mtx, const std::string& euler)
    {
        // The points have distinct coordinates and the normals lie along x, y and z in turn, so a
        // swapped axis or a wrong sign shows. The PLY is read afresh each time, so movements from
        // earlier calls do not add up.
        const std::string ply = folder.write(
            "m.ply", ascii_ply(xyz + "property float nx\nproperty float ny\nproperty float nz\n",
                               "1 2 3 1 0 0\n0 0 0 0 1 0\n-4 5 -6 0 0 1\n", "3 0 1 2\n"));
        // A test may call this several times, and a companion left from the previous call would
        // move the model again. An empty text means that the file is absent, not that it is empty.
        std::remove(folder.file("m.mtx").c_str());
        std::remove(folder.file("m.euler").c_str());
        if (!mtx.empty())
            folder.write("m.mtx", mtx);
        if (!euler.empty())
            folder.write("m.euler", euler);
        // Only the PLY is named here; the reader finds the companions itself by the shared stem,
        // so they must be on disk before this call.
        return model.parse_ply_file(ply);
    }
    void expect_point(int i, double x, double y, double z)
    {
        EXPECT_NEAR(model.points[i][0], x, 1e-9) << i;
        EXPECT_NEAR(model.points[i][1], y, 1e-9) << i;
        EXPECT_NEAR(model.points[i][2], z, 1e-9) << i;
    }
};

TEST_F(companion_files, the_matrix_file_example_shifts_by_10_mm)
{
    ASSERT_TRUE(read_with("# shift\n1 0 0 10\n0 1 0 0\n0 0 1 0\n0 0 0 1\n", ""));
    // The shift stands in the last column: 1 + 10 = 11 for point 0 and -4 + 10 = 6 for point 2.
    // Normals are directions, so a shift leaves them as they are.
    expect_point(0, 11, 2, 3);
    expect_point(2, 6, 5, -6);
    EXPECT_EQ(model.normals[0], (std::array<double, 3>{1, 0, 0}));
}

TEST_F(companion_files, a_scale_stays_and_a_shear_goes)
{
    ASSERT_TRUE(read_with("2 0 0 0\n0 2 0 0\n0 0 2 0\n0 0 0 1\n", ""));
    expect_point(0, 2, 4, 6);
    EXPECT_NEAR(model.normals[2][2], 1.0, 1e-12) << "normals stay unit";
    // Column 1 = (1, 1, 0): its part along column 0 is dropped and its length sqrt(2) kept.
    ASSERT_TRUE(read_with("1 1 0 0\n0 1 0 0\n0 0 1 0\n0 0 0 1\n", ""));
    // Column 1 becomes (0, sqrt(2), 0), so y is 2 x sqrt(2) and x stays 1. With the shear kept, x
    // would be 1 + 2 = 3.
    expect_point(0, 1, 2 * std::sqrt(2.0), 3);
}

TEST_F(companion_files, unusable_matrix_files_are_ignored)
{
    // A wrong layout, three rows or a row of five numbers, is passed over silently. A full matrix
    // that cannot be used is warned about: a column of zeros, a column 1 that runs along column 0
    // and so vanishes when that part is removed, or an entry that is not finite.
    const struct {
        const char* text;
        bool warns;
    } cases[] = {{"1 0 0 10\n0 1 0 0\n0 0 1 0\n", false},
                 {"1 0 0 10\n0 1 0 0 5\n0 0 1 0\n0 0 0 1\n", false},
                 {"1 0 0 10\n0 0 0 0\n0 0 1 0\n0 0 0 1\n", true},
                 {"1 0 0 10\n2 0 0 0\n0 0 1 0\n0 0 0 1\n", true},
                 {"1 2 0 10\n0 0 0 0\n0 0 1 0\n0 0 0 1\n", true},
                 {"1 0 0 nan\n0 1 0 0\n0 0 1 0\n0 0 0 1\n", true},
                 {"1 0 0 inf\n0 1 0 0\n0 0 1 0\n0 0 0 1\n", true}};
    for (const auto& c : cases) {
        captured_log log;
        ASSERT_TRUE(read_with(c.text, "")) << c.text;
        // The model still loads, and the unmoved point shows that not even the shift of 10 was
        // taken from the refused matrix.
        expect_point(0, 1, 2, 3);
        EXPECT_EQ(log.count(wxLOG_Warning), c.warns ? 1u : 0u) << c.text;
    }
}

TEST_F(companion_files, the_euler_file_example_turns_about_z_then_shifts)
{
    ASSERT_TRUE(read_with("", "(TransformParameters 0 0 1.5707963267948966 5 0 0)\n(CenterOfRotationPoint 0 0 0)\n"));
    // The parameters are three angles in radians, then three shifts. A quarter turn about z takes
    // (1, 2, 3) to (-2, 1, 3), and the shift of 5 then gives x = 3.
    expect_point(0, -2 + 5, 1, 3);
    EXPECT_NEAR(model.normals[0][1], 1.0, 1e-12);
    // About a centre, after the matrix file.
    ASSERT_TRUE(read_with("1 0 0 10\n0 1 0 0\n0 0 1 0\n0 0 0 1\n",
                          "(CenterOfRotationPoint 11 2 0)\n(TransformParameters 0 0 3.141592653589793 0 0 1)\n"));
    // The matrix first moves the point to (11, 2, 3), which is on the axis of the half turn, so
    // only the shift of 1 in z shows. In the other order x would come out at 31.
    expect_point(0, 11, 2, 4);
}

TEST_F(companion_files, only_complete_last_euler_readings_count)
{
    // An incomplete later line cancels the complete one before it, so the first case moves
    // nothing. Missing numbers are passed over silently, while a nan in a complete line is warned
    // about.
    const struct {
        const char* text;
        bool warns;
    } cases[] = {{"(TransformParameters 0 0 1 5 0 0)\n(TransformParameters 0 0 1 5 0)\n(CenterOfRotationPoint 0 0 0)\n", false},
                 {"(TransformParameters 0 0 1 5 0 0)\n(CenterOfRotationPoint 0 0)\n", false},
                 {"(TransformParameters 0 0 nan 5 0 0)\n(CenterOfRotationPoint 0 0 0)\n", true}};
    for (const auto& c : cases) {
        captured_log log;
        ASSERT_TRUE(read_with("", c.text));
        expect_point(0, 1, 2, 3);
        EXPECT_EQ(log.count(wxLOG_Warning), c.warns ? 1u : 0u) << c.text;
    }
}

} // namespace

namespace {

// Every cut of a good file and a spread of flipped bytes: each read ends, with a warning when it fails.
void read_damaged_copies(const scratch_folder& folder, const std::string& name, const std::string& good,
                         bool (wrl_object::*parse)(const wxString&))
{
    // Files under 300 bytes are cut at every byte and longer ones at wider steps, which keeps the
    // number of cuts below 300 for any size.
    const std::size_t step = std::max<std::size_t>(1, good.size() / 150);
    for (std::size_t cut = 0; cut < good.size(); cut += step) {
        std::string damaged = good.substr(0, cut);
        wrl_object model;
        captured_log log;
        if (!(model.*parse)(folder.write(name, damaged))) {
            EXPECT_TRUE(model.triangles.empty() || log.count(wxLOG_Warning) > 0) << cut;
        }
        damaged = good;
        // The start and the flipped bits both change with the cut, so the rounds damage different
        // bytes: cut 0 changes bytes 0, 97, 194 and so on.
        for (std::size_t k = cut % 7; k < damaged.size(); k += 97)
            damaged[k] = static_cast<char>(damaged[k] ^ (0x5a + cut));
        (model.*parse)(folder.write(name, damaged));
        // The result of the second read is not checked, since some flips leave a readable file.
        // Whatever triangles the model then holds must still point into its own points.
        for (const auto& t : model.triangles)
            for (std::int32_t v : t)
                EXPECT_TRUE(v >= 0 && v < model.n_points) << "a read triangle names its own points";
    }
}

TEST_F(wrl_object_test, damaged_files_fail_cleanly)
{
    std::string binary = "ply\nformat binary_big_endian 1.0\nelement vertex 3\nproperty double x\nproperty double y\n"
                         "property double z\nelement face 1\nproperty list uchar int vertex_indices\nend_header\n";
    // Nine doubles make three points of x, y and z. The bytes are appended from last to first,
    // which turns a little-endian machine's order into the big-endian order that the header
    // announces.
    for (int i = 0; i < 9; ++i) {
        const double v = i % 4;
        char raw[8];
        std::memcpy(raw, &v, 8);
        for (int k = 7; k >= 0; --k)
            binary.push_back(raw[k]);
    }
    // One count byte and three four-byte indices make 13 bytes. The length has to be given because
    // the text contains zero bytes, and the string would otherwise end at the first of them.
    binary += std::string("\3\0\0\0\0\0\0\0\1\0\0\0\2", 13);
    read_damaged_copies(folder, "d.ply", binary, &wrl_object::parse_ply_file);
    read_damaged_copies(folder, "a.ply", ascii_ply(xyz, triangle_vertices, "3 0 1 2\n"), &wrl_object::parse_ply_file);
    read_damaged_copies(folder, "s.wrl", two_shapes, &wrl_object::parse_wrl_file);
    folder.write("m.ply", ascii_ply(xyz, triangle_vertices, "3 0 1 2\n"));
    const std::string matrix = "# m\n1 0 0 10\n0 1 0 0\n0 0 1 0\n0 0 0 1\n";
    const std::string euler = "(TransformParameters 0 0 1.5708 5 0 0)\n(CenterOfRotationPoint 0 0 0)\n";
    // The last damaged m.mtx stays in the folder during the second round, so the m.euler reads
    // meet both companions.
    for (const auto& [companion, text] : {std::pair{"m.mtx", matrix}, std::pair{"m.euler", euler}})
        for (std::size_t cut = 0; cut < text.size(); ++cut) {
            // An "e" put into a number can make it an exponent: "1.5708" becomes "1.e5708", far
            // beyond the range of a double. Such values must not reach the points as infinities.
            std::string damaged = text.substr(0, cut) + "e" + text.substr(cut);
            folder.write(companion, damaged);
            wrl_object model;
            // The PLY itself is intact, so a damaged companion must never make the read fail.
            EXPECT_TRUE(model.parse_ply_file(folder.file("m.ply")));
            for (const auto& p : model.points)
                for (double c : p)
                    EXPECT_TRUE(std::isfinite(c)) << damaged;
        }
}

} // namespace
