// Surface files as other programs see them: the VRML 2.0 and 1.0 we write are read by Coin with
// the same triangles, and PLY files written by assimp, ascii and binary, import with the same
// triangles.
#include "surface_resources_test.h"
#include "scratch_folder.h"
#include "sphere_model.h"

#include "resources/resource_record.h"
#include "surfaces/surface_file.h"
#include "surfaces/surface_interp.h"
#include "surfaces/wrl_object.h"

#include <Inventor/SoDB.h>
#include <Inventor/SoInput.h>
#include <Inventor/SoPrimitiveVertex.h>
#include <Inventor/actions/SoCallbackAction.h>
#include <Inventor/nodes/SoSeparator.h>
#include <Inventor/nodes/SoShape.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <sstream>

// Coin keeps its type registry for the life of the process: not our leak.
extern "C" const char* __lsan_default_suppressions()
{
    // LeakSanitizer matches this pattern against the frames of a leak's allocation stack, so it
    // covers whatever is allocated from within Coin, scene graphs included.
    return "leak:libCoin";
}

namespace {

// A triangle as its corners rounded to 0.001, rotated so the smallest corner leads: the same
// triangle with the same winding compares equal whatever the vertex numbering.
using corner = std::array<long, 3>;
using triangle_key = std::array<corner, 3>;

// Whole thousandths compare exactly and have an order, which canonical and sorted both need. Small
// float or text differences vanish: 12.34561 and 12.34558 both become 12346.
corner key_of(double x, double y, double z)
{
    return {std::lround(x * 1000), std::lround(y * 1000), std::lround(z * 1000)};
}

triangle_key canonical(corner a, corner b, corner c)
{
    triangle_key t{a, b, c};
    // Rotating keeps the cyclic order: corners ranked 3, 1, 2 become 1, 2, 3, while the reverse
    // winding 3, 2, 1 becomes 1, 3, 2. Sorting the corners would make the two equal and hide a
    // flipped face.
    std::rotate(t.begin(), std::min_element(t.begin(), t.end()), t.end());
    return t;
}

// Makes the comparison independent of the order of triangles in a file. Duplicates stay, so a
// triangle written twice still shows as a difference.
std::vector<triangle_key> sorted(std::vector<triangle_key> triangles)
{
    std::sort(triangles.begin(), triangles.end());
    return triangles;
}

std::vector<triangle_key> triangles_of(const wrl_object& model)
{
    std::vector<triangle_key> out;
    for (const auto& t : model.triangles) {
        // The imported points are taken unscaled, with the triangle's indices counting from 0.
        const auto at = [&](int i) { return key_of(model.points[i][0], model.points[i][1], model.points[i][2]); };
        out.push_back(canonical(at(t[0]), at(t[1]), at(t[2])));
    }
    return sorted(out);
}

// Files are written in millimetres from centimetre meshes.
std::vector<triangle_key> triangles_in_millimetres(const surface_mesh& mesh)
{
    std::vector<triangle_key> out;
    for (const auto& t : mesh.triangles) {
        const auto at = [&](int i) {
            const surface_vertex& v = mesh.vertices[i];
            return key_of(10 * v.x, 10 * v.y, 10 * v.z);
        };
        out.push_back(canonical(at(t.index0), at(t.index1), at(t.index2)));
    }
    return sorted(out);
}

// Coin calls this for each triangle it generates, with the list as user data. The points are in
// the shape's own coordinates, without any transform node applied, so the written coordinates
// themselves must be in millimetres.
void collect_triangle(void* into, SoCallbackAction*, const SoPrimitiveVertex* a, const SoPrimitiveVertex* b,
                      const SoPrimitiveVertex* c)
{
    const auto at = [](const SoPrimitiveVertex* v) {
        const SbVec3f& p = v->getPoint();
        return key_of(p[0], p[1], p[2]);
    };
    static_cast<std::vector<triangle_key>*>(into)->push_back(canonical(at(a), at(b), at(c)));
}

std::vector<triangle_key> triangles_read_by_coin(const std::string& path)
{
    // Coin must be initialised before any other use of it; repeating the call for the second file
    // does no harm.
    SoDB::init();
    SoInput in;
    if (!in.openFile(path.c_str()))
        return {};
    SoSeparator* root = SoDB::readAll(&in);
    if (!root)
        return {};
    // The root arrives with a reference count of zero. Without this reference, applying the action
    // could delete the graph when it releases its own; the unref below then frees it.
    root->ref();
    std::vector<triangle_key> triangles;
    SoCallbackAction action;
    // Registering for the base shape type also catches every derived shape, so one callback serves
    // both VRML versions.
    action.addTriangleCallback(SoShape::getClassTypeId(), collect_triangle, &triangles);
    action.apply(root);
    root->unref();
    return sorted(triangles);
}

class foreign_readers_test : public surface_resources_test {
protected:
    scratch_folder folder;
};

TEST_F(foreign_readers_test, coin_reads_our_vrml_2_and_1_with_the_same_triangles)
{
    const surface_mesh sphere = sphere_mesh(1, -2, 0.5, 2, 8, 12);
    const surface_interp surface(0, "Object 0", std::vector<surface_mesh>{sphere});
    const std::vector<triangle_key> expected = triangles_in_millimetres(sphere);
    // Pins the count at 168, so the empty list returned for an unreadable file cannot pass the
    // comparison below.
    ASSERT_EQ(expected.size(), 2u * 12 * 7);

    for (const bool version2 : {true, false}) {
        // The save call takes no version, so this setting must be written before it.
        res->vrml2_surfaces->write(version2);
        const std::string path = folder.file(version2 ? "v2.wrl" : "v1.wrl");
        ASSERT_TRUE(save_surfaces_to_file(path, {&surface}, false));
        EXPECT_EQ(triangles_read_by_coin(path), expected) << (version2 ? "VRML 2.0" : "VRML 1.0");
    }
}

// An octahedron as assimp's input; the exported PLY files are its own writing.
const char* const octahedron_obj = "v 10 0 0\nv -10 0 0\nv 0 20 0\nv 0 -20 0\nv 0 0 30\nv 0 0 -30\n"
                                   "f 1 3 5\nf 3 2 5\nf 2 4 5\nf 4 1 5\nf 3 1 6\nf 2 3 6\nf 4 2 6\nf 1 4 6\n";

TEST_F(foreign_readers_test, ply_files_written_by_assimp_import_with_the_same_triangles)
{
    const std::string obj = folder.write("octahedron.obj", octahedron_obj);
    std::vector<triangle_key> expected;
    {
        std::istringstream in(octahedron_obj);
        std::vector<corner> points;
        for (std::string kind; in >> kind;) {
            if (kind == "v") {
                double x, y, z;
                in >> x >> y >> z;
                points.push_back(key_of(x, y, z));
            } else {
                int a, b, c;
                in >> a >> b >> c;
                // OBJ indices count from 1: "f 1 3 5" takes points 0, 2 and 4, and canonical then
                // puts (0, 0, 30) first.
                expected.push_back(canonical(points[a - 1], points[b - 1], points[c - 1]));
            }
        }
        expected = sorted(expected);
    }

    for (const char* format : {"ply", "plyb"}) {
        const std::string ply = folder.file(std::string("octahedron_") + format + ".ply");
        const std::string command = "assimp export '" + obj + "' '" + ply + "' -f" + format + " > /dev/null 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        // The first "format" in the file must be where the expected variant starts, which shows
        // that assimp wrote the encoding asked for. The std::string makes this a comparison of
        // text, not of pointers.
        ASSERT_EQ(read_file(ply).find(format == std::string("ply") ? "format ascii" : "format binary"),
                  read_file(ply).find("format"))
            << format;
        wrl_object model;
        ASSERT_TRUE(model.parse_ply_file(ply)) << format;
        EXPECT_EQ(triangles_of(model), expected) << format;
    }
}

}  // namespace
