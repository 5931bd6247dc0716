// Shape model files: the PLY template with its landmark and radius-hint comments, the .ssm
// file of mean and modes, the model object after a load, and the registration edits.
#include "shape_model_test.h"

#include "../support/captured_log.h"
#include "../files/special_files.h"
#include "segmentation/contour_object.h"
#include "surfaces/ply_reader.h"
#include "surfaces/shape_model_mesh.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <random>

namespace {

// A tetrahedron with a fifth vertex in no triangle; `comments` go into the header.
std::string tetra_ply(const std::vector<std::string>& comments, const std::string& faces = "")
{
    std::string text = "ply\nformat ascii 1.0\n";
    for (const std::string& c : comments)
        text += "comment " + c + "\n";
    // The header promises five vertices and four faces whatever `faces` holds, so a caller can
    // pass fewer or odd face rows and get a body that contradicts its header. The last valid
    // vertex index is 4, which makes 5 the first one out of range.
    text += "element vertex 5\nproperty float x\nproperty float y\nproperty float z\n"
            "element face 4\nproperty list uchar int vertex_indices\nend_header\n"
            "0 0 0\n10 0 0\n0 10 0\n0 0 10\n50 50 50\n";
    text += faces.empty() ? "3 0 2 1\n3 0 1 3\n3 0 3 2\n3 1 2 3\n" : faces;
    return text;
}

const std::vector<std::string> three_landmarks = {"FIT_MODEL_LM \"A\" 0", "FIT_MODEL_LM \"B\" 1",
                                                   "FIT_MODEL_LM \"C\" 2"};

std::vector<std::string> with(std::vector<std::string> comments, const std::string& more)
{
    // The list is taken by value, so adding a line leaves the shared three_landmarks as it is and
    // calls can be nested to add several.
    comments.push_back(more);
    return comments;
}

std::string le32(std::uint32_t v)
{
    std::string bytes(4, '\0');
    // Byte k takes bits 8k to 8k + 7, lowest first: 15 becomes 0f 00 00 00 on a machine of either
    // byte order.
    for (int k = 0; k < 4; ++k)
        bytes[static_cast<std::size_t>(k)] = static_cast<char>((v >> (8 * k)) & 0xff);
    return bytes;
}

// A .ssm for the five-vertex tetrahedron: V = 15, the given M, and `floats` values after the counts.
std::string tetra_ssm(std::uint32_t variables, std::uint32_t modes, std::size_t floats)
{
    std::string bytes = le32(variables) + le32(modes);
    for (std::size_t k = 0; k < floats; ++k) {
        // Each float equals its own position in the file, so a value read back tells which place
        // it was read from.
        const float f = static_cast<float>(k);
        bytes.append(reinterpret_cast<const char*>(&f), 4);
    }
    return bytes;
}

class fit_model_files_test : public shape_model_test {
protected:
    int load(const std::string& ply_text, const std::string& name = "model.ply")
    {
        // The PLY goes under the given name into the test's folder. With the default name, a
        // model.ssm written there beforehand is picked up as its partner, so tests write or remove
        // that file before they call this.
        return model().parse_ply_and_ssm_files(wxString::FromUTF8(folder.write(name, ply_text)));
    }
    // Empty means no vertices, no landmarks and no published surface. The target is left out on
    // purpose of this check, since clearing the model keeps it.
    bool emptied() { return model().model.count == 0 && model().model_landmarks.empty() && !res->surface200->current_value(); }
};

} // namespace

TEST_F(fit_model_files_test, header_comments_and_bodies_decide_the_load)
{
    const struct {
        const char* what;
        std::vector<std::string> comments;
        std::string faces;
        // 0 is a loaded model, 1 a failure on the PLY side; the SSM tests below add 2 for a
        // failure in the .ssm file.
        int result;
        const char* warning;
        std::vector<std::string> names;
        double hint;
    } cases[] = {
        {"three landmarks", three_landmarks, "", 0, nullptr, {"A", "B", "C"}, 1.0},
        {"two landmarks", {"FIT_MODEL_LM \"A\" 0", "FIT_MODEL_LM \"B\" 1"}, "", 1,
         "Insufficient model fitting landmarks", {}, 1.0},
        {"five landmarks: the match table follows the list",
         with(with(three_landmarks, "FIT_MODEL_LM \"D\" 3"), "FIT_MODEL_LM \"E\" 4"), "", 0, nullptr,
         {"A", "B", "C", "D", "E"}, 1.0},
        {"the hint", with(three_landmarks, "LAD sphere radius hint 2.5"), "", 0, nullptr, {"A", "B", "C"}, 2.5},
        {"hint and keyword on one line: the hint only",
         with(three_landmarks, "FIT_MODEL_LM \"X\" LAD sphere radius hint 3"), "", 0, nullptr, {"A", "B", "C"}, 3.0},
        {"a hint followed by text is ignored", with(three_landmarks, "LAD sphere radius hint 3 mm"), "", 0, nullptr,
         {"A", "B", "C"}, 1.0},
        {"quotes inside a name", with(three_landmarks, "FIT_MODEL_LM \"a \"b\" c\" 3"), "", 0, nullptr,
         {"A", "B", "C", "a \"b\" c"}, 1.0},
        {"an index followed by letters is skipped", with(three_landmarks, "FIT_MODEL_LM \"D\" 3abc"), "", 0, nullptr,
         {"A", "B", "C"}, 1.0},
        {"a landmark past the last vertex", with(three_landmarks, "FIT_MODEL_LM \"Far\" 5"), "", 1, "\"Far\" names vertex 5",
         {}, 1.0},
        {"a negative landmark vertex", with(three_landmarks, "FIT_MODEL_LM \"Neg\" -1"), "", 1, "\"Neg\" names vertex -1",
         {}, 1.0},
        {"a face of four corners", three_landmarks, "4 0 1 2 3\n3 0 1 3\n3 0 3 2\n3 1 2 3\n", 1,
         "Could not parse body of ply file", {}, 1.0},
        {"a face naming a vertex the file lacks", three_landmarks, "3 0 2 9\n3 0 1 3\n3 0 3 2\n3 1 2 3\n", 1,
         "Could not parse body of ply file", {}, 1.0},
        {"a short body", three_landmarks, "3 0 2 1\n", 1, "Could not parse body of ply file", {}, 1.0},
    };
    for (const auto& c : cases) {
        // A fresh log for each case, so that a warning from an earlier case cannot satisfy a later
        // one.
        captured_log log;
        EXPECT_EQ(load(tetra_ply(c.comments, c.faces)), c.result) << c.what;
        if (c.warning) {
            EXPECT_TRUE(log.contains(wxLOG_Warning, c.warning)) << c.what;
        }
        std::vector<std::string> names;
        for (const model_landmark& mark : model().model_landmarks)
            names.push_back(mark.name.utf8_string());
        EXPECT_EQ(names, c.names) << c.what;
        // The cases share one model. Those after a hint of 2.5 or 3 expect their own value again,
        // so a load must reset the hint to 1.0 when its file gives none.
        EXPECT_EQ(model().lad_radius_hint, c.hint) << c.what;
        // Checked both ways: a failed load leaves nothing of the model loaded by the case before,
        // and a good one is not empty.
        EXPECT_EQ(c.result != 0, emptied()) << c.what;
    }
}

TEST_F(fit_model_files_test, unreadable_files_and_suffixes_fail_as_the_ply_side)
{
    const struct {
        const char* what;
        // The files are written while the table is being initialised, so they are all on disk
        // before the loop starts.
        std::string path;
        const char* warning;
    } cases[] = {
        {"no file", folder.file("missing.ply"), "Could not open ply file"},
        {"not a PLY", folder.write("text.ply", "solid nothing\n"), "Could not parse ply header"},
        {"upper-case suffix", folder.write("upper.PLY", tetra_ply(three_landmarks)), "Surface file suffix is not .ply"},
        {"\".ply\" in a folder name too",
         (std::filesystem::create_directories(folder.file("set.ply.d")), folder.write("set.ply.d/model.ply", tetra_ply(three_landmarks))),
         "Surface file suffix is not .ply"},
    };
    for (const auto& c : cases) {
        captured_log log;
        EXPECT_EQ(model().parse_ply_and_ssm_files(wxString::FromUTF8(c.path)), 1) << c.what;
        EXPECT_TRUE(log.contains(wxLOG_Warning, c.warning)) << c.what;
        EXPECT_TRUE(emptied()) << c.what;
    }
}

TEST_F(fit_model_files_test, ssm_counts_and_lengths_are_checked_before_anything_is_read)
{
    // 47 floats: 15 mean coordinates, 2 eigenvalues and 15 rows of 2 basis coefficients.
    const std::size_t full = 15 + 2 + 15 * 2;
    const struct {
        const char* what;
        std::string bytes;
        int result;
        const char* warning;
        int modes;
    } cases[] = {
        {"two modes", tetra_ssm(15, 2, full), 0, nullptr, 2},
        {"bytes after the last row are ignored", tetra_ssm(15, 2, full + 7), 0, nullptr, 2},
        {"two bytes", "\x0f\x00", 2, "Could not read number of variables from SSM file", 0},
        {"no mode count", le32(15) + "\x02", 2, "Could not read the number of modes from SSM file", 0},
        {"variables for another surface", tetra_ssm(12, 2, full), 2, "Number of SSM variables does not match surface", 0},
        {"one mode", tetra_ssm(15, 1, full), 2, "Need at least two SSM modes", 0},
        {"cut inside the basis", tetra_ssm(15, 2, full - 1), 2, "Could not read SSM mean, eigenvalues and basis vectors", 0},
        {"a mode count far beyond the file", tetra_ssm(15, 0xffffffffu, full), 2,
         "Could not read SSM mean, eigenvalues and basis vectors", 0},
    };
    for (const auto& c : cases) {
        captured_log log;
        folder.write("model.ssm", c.bytes);
        // The event is compared with its state before the load, because earlier successful cases
        // have already raised it.
        const long raised = res->new_shape_model->read();
        EXPECT_EQ(load(tetra_ply(three_landmarks)), c.result) << c.what;
        if (c.warning) {
            EXPECT_TRUE(log.contains(wxLOG_Warning, c.warning)) << c.what;
        }
        // A case that fails after a good one must also drop the two modes left from before.
        EXPECT_EQ(model().mode_count, c.modes) << c.what;
        EXPECT_EQ(res->new_shape_model->read() > raised, c.result == 0) << c.what;
        // By the time the .ssm is refused the PLY has been accepted, so the failure has to undo
        // the mesh and the landmarks too.
        EXPECT_EQ(emptied(), c.result != 0) << c.what;
    }
    folder.write("model.ssm", tetra_ssm(15, 2, full));
    ASSERT_EQ(load(tetra_ply(three_landmarks)), 0);
    // With values equal to positions, the mean is 0 to 14, the eigenvalues are 15 and 16, and the
    // basis starts at 17. The basis is stored by variable, two modes each, so variable 14, mode 1
    // is at 17 + 29 = 46, the last of the 47 floats.
    EXPECT_EQ(model().ssm_mean[14], 14.0f);
    EXPECT_EQ(model().ssm_eigenvalues[1], 16.0f);
    EXPECT_EQ(model().ssm_basis[2 * 14 + 1], 17.0f + 2 * 14 + 1) << "the last coefficient of the last variable";
}

// A FIFO without a writer would hold a blocking open for good: this test would then never end.
TEST_F(fit_model_files_test, an_ssm_that_is_no_file_is_refused_by_name_and_the_model_loads_without_modes)
{
    for (const qv_test::special_file& s : qv_test::special_files()) {
        SCOPED_TRACE(s.what);
        // The name has to be free before a special file can be made under it, and it is freed
        // again at the end for the next kind.
        std::filesystem::remove_all(folder.file("model.ssm"));
        ASSERT_TRUE(qv_test::make_special_file(s.what, folder.file("model.ssm")));
        captured_log log;
        // The load still returns 0, not 2: something that is no regular file counts as an absent
        // .ssm, with an error in the log as the only trace.
        ASSERT_EQ(load(tetra_ply(three_landmarks)), 0);
        EXPECT_EQ(model().mode_count, 0);
        EXPECT_TRUE(log.contains(wxLOG_Error, folder.file("model.ssm") + " is " + s.kind + ", not a file that can be read."));
        std::filesystem::remove_all(folder.file("model.ssm"));
    }
}

TEST_F(fit_model_files_test, a_ply_without_ssm_loads_without_modes_and_announces_the_model)
{
    const long raised = res->new_shape_model->read();
    ASSERT_EQ(load(tetra_ply(three_landmarks)), 0);
    EXPECT_EQ(model().mode_count, 0);
    EXPECT_GT(res->new_shape_model->read(), raised);
    const fit_model_part& part = model().model;
    EXPECT_EQ(part.count, 5);
    EXPECT_EQ(part.triangle_count, 4);
    EXPECT_EQ(part.closest_index.size(), 5u);
    // A squared radius cannot be negative, so -1 stands for no search done yet.
    EXPECT_EQ(part.searched_radius2, -1.0);
    EXPECT_EQ(model().neighbours.size(), 5u);
    EXPECT_EQ(model().lad_parameters.size(), 5u);
    // The first face (0, 2, 1) looks down -z: vertex 2's normal leans out of the tetrahedron.
    EXPECT_LT(part.normals[0].x + part.normals[0].y + part.normals[0].z, 0);
    EXPECT_GT(part.normals[1].x, 0);
    // No face adds to this vertex, so its normal sum has length zero. It must stay zero and not
    // become NaN through a division by that length.
    EXPECT_EQ(part.normals[4].x, 0) << "a vertex in no triangle";
    EXPECT_EQ(part.normals[4].y, 0);
    EXPECT_EQ(part.normals[4].z, 0);
    // The centroid counts the vertex that no triangle uses: (0 + 10 + 0 + 0 + 50) / 5 = 12. The
    // four corners alone would give 2.5.
    EXPECT_NEAR(part.centroid.x, 12, 1e-12);
    EXPECT_NEAR(part.max_x, 50, 1e-12);
    const surface_interp* surface = res->surface200->current_value();
    ASSERT_NE(surface, nullptr);
    EXPECT_NEAR(surface->meshes[0].vertices[1].x, 1.0, 1e-12) << "millimetres become centimetres";
    const contour_object& record = res->object->current_value()[shape_model_object];
    EXPECT_EQ(record.colour->red, 255);
    EXPECT_EQ(record.colour->green, 0);
    EXPECT_EQ(record.opacity, 1.0);
}

TEST_F(fit_model_files_test, clearing_keeps_the_target_and_frees_the_model_surface)
{
    ASSERT_EQ(load(tetra_ply(three_landmarks)), 0);
    // Both the target and the registration get a value first, so that the checks after clear() can
    // tell a reset from a default: the registration goes back, the target stays.
    model().add_target({1, 2, 3}, {0, 0, 1});
    model().registration.m[3][0] = 5;
    model().clear();
    EXPECT_TRUE(emptied());
    EXPECT_EQ(model().target.count, 1);
    EXPECT_EQ(model().registration.m[3][0], 0.0);
    EXPECT_EQ(res->surface200->current_value(), nullptr);
}

TEST_F(fit_model_files_test, cut_and_mutated_files_give_a_warning_and_an_empty_model)
{
    const std::string ply = ellipsoid_shape_model(1).ply_text();
    const std::string ssm = ellipsoid_shape_model(1).ssm_bytes();
    // The seed is fixed, so the same damaged files come up each time and a failing run number can
    // be repeated.
    std::mt19937 random(7);
    for (int run = 0; run < 120; ++run) {
        std::string p = ply, s = ssm;
        // A reference, so the edits below land in one of the two copies: even runs damage the PLY,
        // odd runs the .ssm. The other file stays intact.
        std::string& changed = run % 2 == 0 ? p : s;
        // Every third run cuts the file, to anything from 0 bytes to one short of its length; the
        // others overwrite up to four bytes at random places.
        if (run % 3 == 0)
            changed.resize(random() % changed.size());
        else
            for (int k = 0; k < 4; ++k)
                changed[random() % changed.size()] = static_cast<char>(random());
        folder.write("model.ssm", s);
        wxLogNull quiet;
        // Damage need not be fatal, as a changed digit still parses, so both outcomes are
        // accepted. A failure must empty the model even if the run before had loaded one, and a
        // success must still have the three landmarks that a load demands.
        if (load(p) != 0) {
            EXPECT_TRUE(emptied()) << "run " << run;
        } else {
            EXPECT_GE(model().model_landmarks.size(), 3u) << "run " << run;
        }
    }
}

TEST_F(fit_model_files_test, the_model_surface_follows_the_registration_and_keeps_facing_out_when_mirrored)
{
    ASSERT_EQ(load(tetra_ply(three_landmarks)), 0);
    model().registration = mtx_translation(10, 0, 0);
    surface_mesh direct = shape_model_mesh(model());
    // The registration works in millimetres and the surface in centimetres: vertex 1 goes from 10
    // to 20 mm, which is 2.0 here.
    EXPECT_NEAR(direct.vertices[1].x, 2.0, 1e-12);
    EXPECT_EQ(direct.triangles[0].index1, 2);
    // Translation sits in row 3 and stays at 10, so only the x axis is turned round: vertex 1 goes
    // to -10 + 10 = 0.
    model().registration.m[0][0] = -1;
    surface_mesh mirrored = shape_model_mesh(model());
    EXPECT_NEAR(mirrored.vertices[1].x, 0.0, 1e-12);
    // The first face is 0 2 1 in the file. Mirroring alone would turn its winding inwards, so the
    // order becomes 0 1 2 and the surface still faces out.
    EXPECT_EQ(mirrored.triangles[0].index1, 1) << "a mirror reverses each triangle";
    EXPECT_EQ(mirrored.triangles[0].index2, 2);
    EXPECT_NEAR(mirrored.vertices[1].nx, -direct.vertices[1].nx, 1e-12);
}

TEST_F(fit_model_files_test, scaling_and_mirroring_move_the_model_about_its_centroid)
{
    {
        captured_log log;
        // Without a model there is no centroid to scale or mirror about, so each of the two calls
        // gives one warning and does nothing more.
        model().set_scaled_registration_matrix(mtx_identity(), 2);
        model().reflect_registration_matrix();
        EXPECT_EQ(log.count(wxLOG_Warning), 2u);
        EXPECT_TRUE(log.contains(wxLOG_Warning, "First load a shape model"));
    }
    ASSERT_EQ(load(tetra_ply(three_landmarks)), 0);
    const point3 c = model().model.centroid;
    model().set_scaled_registration_matrix(mtx_translation(1, 2, 3), 2);
    // The centroid is (12, 12, 12) and the matrix alone takes it to (13, 14, 15). Scaling about
    // the centroid must leave it there, while the determinant becomes 2 x 2 x 2 = 8.
    point3 centre = mtx_transform_point(model().registration, c);
    EXPECT_NEAR(centre.x, c.x + 1, 1e-12);
    EXPECT_NEAR(centre.z, c.z + 3, 1e-12);
    EXPECT_NEAR(mtx_det3(model().registration), 8, 1e-12);
    model().reflect_registration_matrix();
    centre = mtx_transform_point(model().registration, c);
    EXPECT_NEAR(centre.x, c.x + 1, 1e-12) << "the centroid stays";
    EXPECT_NEAR(mtx_det3(model().registration), -8, 1e-12);
    // The mirror lives in the matrix, as the negative determinant shows; this flag is not set by
    // it.
    EXPECT_FALSE(model().reflected);
    ASSERT_NE(res->surface200->current_value(), nullptr);
    // The two edits publish the new surface themselves, so no rebuild_surface() is called here.
    // The division by 10 turns millimetres into centimetres.
    EXPECT_NEAR(res->surface200->current_value()->meshes[0].vertices[0].x,
                mtx_transform_point(model().registration, point3{}).x / 10, 1e-12);
}

TEST_F(fit_model_files_test, the_saved_model_surface_reads_back_as_ply)
{
    ASSERT_EQ(load(ellipsoid.ply_text()), 0);
    model().registration = mtx_translation(5, 0, 0);
    // Writing the registration directly does not touch the published surface, so it has to be
    // rebuilt before it is saved.
    model().rebuild_surface();
    const std::string saved = folder.file("saved.ply");
    std::FILE* stream = std::fopen(saved.c_str(), "wb");
    ASSERT_NE(stream, nullptr);
    EXPECT_TRUE(res->surface200->current_value()->save_surface(stream, true, true, false, 0));
    // Closing flushes the buffered output; the reader opens the same path next and would otherwise
    // find a short file.
    std::fclose(stream);
    ply_reader reader;
    ASSERT_TRUE(reader.open(saved));
    std::vector<double> xs;
    // Callbacks go in between open() and read(). The call already returns the number of vertices,
    // which is known from the header. The comma expression in the lambda stores the value and then
    // returns true.
    EXPECT_EQ(reader.set_callback("vertex", "x", [&](const ply_value& v) { return xs.push_back(v.value), true; }),
              static_cast<long>(ellipsoid.size()));
    ASSERT_TRUE(reader.read());
    EXPECT_NEAR(xs[0], ellipsoid.mean[0].x + 5, 1e-3) << "written in millimetres";
}
