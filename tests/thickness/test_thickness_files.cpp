// Per-vertex thickness files: stems of both schemes, the header bytes, values written and read
// back, the overwrite question, failures that keep the older set, and damaged sets refused.
#include "surfaces/surface_interp.h"
#include "tests/resources/resource_record_fixture.h"
#include "tests/files/special_files.h"
#include "tests/support/captured_log.h"
#include "thickness/thickness_files.h"

#include <wx/ffile.h>
#include <wx/filename.h>

#include <clocale>
#include <cstring>
#include <filesystem>
#include <random>

namespace {

// Saves a small surface with known per-vertex values, inspects the resulting files byte by byte,
// and loads them back whole, damaged or partly missing. A fixture gives the tests a data folder
// and helpers to read, write and decode raw bytes, and mapped_mesh supplies the values they
// expect. Value files carry a 256-byte header before their doubles while error files are bare
// doubles, so the offset passed to doubles_from has to match the kind of file. Vertices on a cap
// are left out of the files, so five vertices give four entries, and loading must put the gap
// back.
constexpr double unset = 1e10;

TEST(thickness_file_stem, the_longest_known_suffix_goes)
{
    struct row {
        const char* picked;
        bool current, saving;
        const char* stem;
    };
    // The longest match matters for "_trab_density_err": taking off only "_density_err" would
    // leave "bone_trab". The folder and the extension go in every row, even where no suffix is
    // known, and a name that is nothing but a suffix gives an empty stem.
    const row rows[] = {
        {"/d/bone_thick_dat.bin", true, false, "bone"},
        {"/d/bone_thick_err.bin", false, false, "bone"},  // no "_dat": the older scheme
        {"/d/bone_soft_density.bin", false, false, "bone"},
        {"/d/bone_trab_density_err.bin", false, false, "bone"},
        {"/d/bone_joint_err.bin", true, true, "bone"},
        {"/d/bone_joint_err.bin", true, false, "bone_joint_err"},  // not in the loading list
        {"/d/bone_smthick_dat.bin", true, true, "bone_smthick_dat"},
        {"/d/bone_THICK_DAT.bin", true, false, "bone_THICK_DAT"},  // suffixes are case-sensitive
        {"/d/bone.bin", true, true, "bone"},
        {"/d/_thick_dat.bin", true, false, ""},
    };
    for (const row& r : rows)
        EXPECT_EQ(thickness_file_stem(r.picked, r.current, r.saving), r.stem) << r.picked;
}

// A tetrahedron with a fifth vertex on a cap, which carries no values.
surface_mesh mapped_mesh()
{
    surface_mesh mesh;
    // Vertex 2 is the one on the cap. Vertex 4 belongs to no triangle but is ordinary, so it still
    // has an entry in the files: vertices 0, 1, 3 and 4 make up the four values.
    mesh.vertices = {{0, 0, 0, -1, -1, -1, vertex_ordinary, 0},
                     {1, 0, 0, 1, 0, 0, vertex_ordinary, 0},
                     {0, 1, 0, 0, 1, 0, vertex_cap, 0},
                     {0, 0, 1, 0, 0, 1, vertex_ordinary, 0},
                     {1, 1, 1, 0, 0, 1, vertex_ordinary, 0}};
    mesh.triangles = {{0, 2, 1, 0}, {0, 1, 3, 0}, {0, 3, 2, 0}, {1, 2, 3, 0}};
    // Entry 2 is 0 in the value arrays and unset in the error arrays, just what loading fills in
    // for a cap vertex. That is what lets a reloaded mesh compare equal to this one. The joint,
    // endo and trabecular arrays stay empty on purpose, so that their files should not appear.
    mesh.thickness = {1.5, 2.5, 0, 3.5, 4.5};
    mesh.display_value = {1.4, 2.4, 0, 3.4, 4.4};
    mesh.thickness_err = {0.05, 0.06, unset, 0.07, unset};
    mesh.density = {1500, 1550, 0, 1600, 0};
    mesh.surface_offset = {0.1, -0.1, 0, 0.2, 0};
    mesh.blur = {0.4, 0.5, 0, 0.6, 0};
    mesh.blur_err = {0.01, 0.02, unset, 0.03, unset};
    mesh.soft_tissue = {10, 20, 0, 30, 0};
    return mesh;
}

class thickness_files_test : public resource_record_test {
protected:
    void SetUp() override
    {
        // Copied into a string because the next setlocale call may overwrite the text behind the
        // returned pointer. The "C" locale keeps number and date formatting independent of the
        // machine.
        saved_locale_ = std::setlocale(LC_ALL, nullptr);
        std::setlocale(LC_ALL, "C");
        resource_record_test::SetUp();
        data = folder + "/data";
        ASSERT_TRUE(wxFileName::Mkdir(data));
    }
    void TearDown() override
    {
        // The installed question may hold references to locals of the test that has just ended, so
        // it is removed here.
        install_thickness_overwrite_question(nullptr);
        resource_record_test::TearDown();
        std::setlocale(LC_ALL, saved_locale_.c_str());
    }

    static std::unique_ptr<surface_interp> surface_of(surface_mesh mesh)
    {
        std::vector<surface_mesh> meshes;
        meshes.push_back(std::move(mesh));
        return std::make_unique<surface_interp>(0, "bone", std::move(meshes));
    }

    wxString path(const wxString& name) const { return data + "/" + name; }

    std::vector<unsigned char> bytes_of(const wxString& name) const
    {
        // A file that cannot be opened gives an empty vector, the same as an empty file. Tests
        // that depend on its existence check the size or look for the file itself.
        wxFFile f(path(name), "rb");
        std::vector<unsigned char> out(f.IsOpened() ? std::size_t(f.Length()) : 0);
        if (!out.empty())
            f.Read(out.data(), out.size());
        return out;
    }

    void write_bytes(const wxString& name, const std::vector<unsigned char>& bytes) const
    {
        // Opening with "wb" truncates, so writing fewer bytes than before leaves no tail of the
        // old contents.
        wxFFile f(path(name), "wb");
        f.Write(bytes.data(), bytes.size());
    }

    static std::vector<double> doubles_from(const std::vector<unsigned char>& bytes, std::size_t offset)
    {
        // The offset must not be larger than the number of bytes, since the subtraction is
        // unsigned and would wrap. Trailing bytes that do not make up a full double are dropped.
        std::vector<double> out((bytes.size() - offset) / 8);
        if (!out.empty())
            std::memcpy(out.data(), bytes.data() + offset, out.size() * 8);
        return out;
    }

    wxString data;

private:
    std::string saved_locale_;
};

TEST_F(thickness_files_test, headers_hold_range_unit_and_creation_text)
{
    auto surface = surface_of(mapped_mesh());
    ASSERT_TRUE(save_thickness(*surface, path("bone.bin"), true));
    struct row {
        const char* file;
        double low, high;
        const char* unit;
    };
    const row rows[] = {{"bone_thick_dat.bin", 0, 4, "mm"},     {"bone_smthick_dat.bin", 0, 4, "mm"},
                        {"bone_surface_dat.bin", 0, 4, "mm"},   {"bone_blur_dat.bin", 0, 4, "mm"},
                        {"bone_density_dat.bin", 0, 2000, "HU"}, {"bone_tissue_dat.bin", 0, 2000, "HU"}};
    for (const row& r : rows) {
        const std::vector<unsigned char> b = bytes_of(r.file);
        // Header plus one double for each vertex off the cap: 256 + 32 = 288 bytes.
        ASSERT_EQ(b.size(), 256u + 4 * 8) << r.file;
        // The header starts with two doubles, the low and high end of the range, followed by two
        // unit characters at bytes 16 and 17 and a zero at 18.
        const std::vector<double> range = doubles_from({b.begin(), b.begin() + 16}, 0);
        EXPECT_EQ(range[0], r.low) << r.file;
        EXPECT_EQ(range[1], r.high) << r.file;
        EXPECT_EQ(std::string(b.begin() + 16, b.begin() + 18), r.unit) << r.file;
        EXPECT_EQ(b[18], 0) << r.file;
        // The text starts at byte 19 and is read up to its first zero byte. A fixed prefix is
        // followed by 24 characters for the time, and whatever is left up to byte 256 must be
        // zero.
        const std::string text(reinterpret_cast<const char*>(b.data()) + 19);
        EXPECT_EQ(text.rfind("Created by Quorvane v6.03 on ", 0), 0u) << text;
        EXPECT_EQ(text.size(), std::strlen("Created by Quorvane v6.03 on ") + 24) << text;
        for (std::size_t k = 19 + text.size(); k < 256; ++k)
            ASSERT_EQ(b[k], 0) << r.file << " byte " << k;
    }
    for (const char* plain : {"bone_thick_err.bin", "bone_density_err.bin", "bone_blur_err.bin"})
        EXPECT_EQ(bytes_of(plain).size(), 4u * 8) << plain << " has no header";
    // The density values get the thickness errors as their error file: 0.05, 0.06, 0.07 and unset
    // in both.
    EXPECT_EQ(bytes_of("bone_density_err.bin"), bytes_of("bone_thick_err.bin"));
    EXPECT_EQ(doubles_from(bytes_of("bone_thick_dat.bin"), 256), (std::vector<double>{1.5, 2.5, 3.5, 4.5}))
        << "the cap vertex has no entry";
    for (const char* absent : {"bone_joint_dat.bin", "bone_endo_dat.bin", "bone_trab_dat.bin"})
        EXPECT_FALSE(wxFileName::FileExists(path(absent))) << absent;
    const std::vector<unsigned char> ply = bytes_of("bone.ply");
    ASSERT_GT(ply.size(), 4u);
    EXPECT_EQ(std::string(ply.begin(), ply.begin() + 4), "ply\n");
    EXPECT_TRUE(wxFileName::FileExists(path("bone_outer.ply")));
    EXPECT_TRUE(wxFileName::FileExists(path("bone_inner.ply")));
}

TEST_F(thickness_files_test, a_saved_set_loads_back_equal_in_either_scheme)
{
    for (const bool current : {true, false}) {
        res->dat_thickness_files->write(current);
        base_res_t::make_pending_writes_happen();
        const surface_mesh original = mapped_mesh();
        auto saved = surface_of(original);
        ASSERT_TRUE(save_thickness(*saved, path("leg.bin"), true));
        // The copy keeps geometry and vertex kinds, which loading needs to know which vertices
        // have entries. Only the value arrays are emptied, so whatever is compared below must have
        // come from the files.
        surface_mesh bare = original;
        for (auto* a : {&bare.thickness, &bare.thickness_err, &bare.density, &bare.surface_offset, &bare.blur,
                        &bare.blur_err, &bare.soft_tissue, &bare.display_value})
            a->clear();
        bare.joint = {1, 1, 1, 1, 1};  // a stale array the set does not hold goes
        bare.no_thickness = true;
        auto loaded = surface_of(bare);
        // Either name leads to the stem "leg". The scheme comes from the resource written at the
        // top of the loop, so the picked name has to suit it.
        ASSERT_TRUE(load_thickness(*loaded, path(current ? "leg_thick_dat.bin" : "leg_thickness.bin")));
        const surface_mesh& m = loaded->meshes[0];
        std::vector<double> expected_err = original.thickness_err;
        expected_err[2] = unset;
        // The four stored values are spread over five vertices again: 3.5, third in the file,
        // returns to index 3, and the cap vertex at index 2 gets 0.
        EXPECT_EQ(m.thickness, original.thickness);
        EXPECT_EQ(m.thickness_err, expected_err);
        EXPECT_EQ(m.density, original.density);
        EXPECT_EQ(m.surface_offset, original.surface_offset);
        EXPECT_EQ(m.blur, original.blur);
        EXPECT_EQ(m.blur_err, original.blur_err);
        EXPECT_EQ(m.soft_tissue, original.soft_tissue);
        EXPECT_TRUE(m.joint.empty() && m.endo.empty() && m.trabecular.empty());
        // Only the length is checked, since display_value may be worked out anew on loading.
        EXPECT_EQ(m.display_value.size(), 5u);
        EXPECT_FALSE(m.no_thickness);
        EXPECT_TRUE(loaded->has_thickness());
    }
    // These belong to the older scheme, which ran last. They can be checked after the loop because
    // both passes save into the same folder.
    EXPECT_TRUE(wxFileName::FileExists(path("leg.wrl")));
    EXPECT_TRUE(wxFileName::FileExists(path("leg_cortex.wrl")));
    EXPECT_TRUE(wxFileName::FileExists(path("leg_gauss_err.bin")));
}

TEST_F(thickness_files_test, the_overwrite_question_lists_the_set_and_a_no_keeps_it)
{
    auto surface = surface_of(mapped_mesh());
    ASSERT_TRUE(save_thickness(*surface, path("bone.bin"), true));
    const std::vector<unsigned char> before = bytes_of("bone_thick_dat.bin");
    wxString asked;
    install_thickness_overwrite_question([&](const wxString& text, const wxString& caption) {
        asked = text;
        EXPECT_EQ(caption, "Overwrite files");
        return false;
    });
    // Changes one value so that a file written in spite of the refusal would differ from the bytes
    // kept above.
    surface->meshes[0].thickness[0] = 9;
    // With false as the last argument the installed question decides. The picked name is one of
    // the files of the set, yet the stem is still "bone", so the question concerns the existing
    // files.
    EXPECT_FALSE(save_thickness(*surface, path("bone_thick_dat.bin"), false));
    EXPECT_EQ(bytes_of("bone_thick_dat.bin"), before);
    EXPECT_TRUE(asked.StartsWith("One of the files\n\n" + path("bone_thick_dat.bin") + "\n"
                                 + path("bone_smthick_dat.bin") + "\n" + path("bone_thick_err.bin") + "\n"
                                 + path("bone_surface_dat.bin") + "\n" + path("bone.ply") + "\n"
                                 + path("bone_density_dat.bin") + "\n"))
        << asked;
    EXPECT_TRUE(asked.EndsWith("\nalready exists. Overwrite?"));
    res->in_script->write(true);
    base_res_t::make_pending_writes_happen();
    asked.clear();
    // The installed question would still answer no, so a successful save shows that it was not
    // consulted.
    EXPECT_TRUE(save_thickness(*surface, path("bone.bin"), false));
    EXPECT_TRUE(asked.empty()) << "a script is not asked";
    EXPECT_NE(bytes_of("bone_thick_dat.bin"), before);
}

TEST_F(thickness_files_test, a_save_that_fails_leaves_the_older_set_whole)
{
    auto surface = surface_of(mapped_mesh());
    ASSERT_TRUE(save_thickness(*surface, path("bone.bin"), true));
    const std::vector<unsigned char> thick = bytes_of("bone_thick_dat.bin"), blur = bytes_of("bone_blur_dat.bin");
    // A folder where one of the new files would be written.
    ASSERT_TRUE(wxFileName::Mkdir(path("bone_blur_err.bin.part")));
    // The new value makes an early replacement visible: had the thickness file been swapped before
    // the blur error file failed, the bytes would no longer match.
    surface->meshes[0].thickness[0] = 7;
    captured_log log;
    EXPECT_FALSE(save_thickness(*surface, path("bone.bin"), true));
    EXPECT_TRUE(log.contains(wxLOG_Error, "Error opening binary thickness files for writing."));
    // The new files are first written under a ".part" name, and a failure in one of them must stop
    // the replacement of all. Two members of the set are compared, and the leftover check covers a
    // part file other than the blocked one.
    EXPECT_EQ(bytes_of("bone_thick_dat.bin"), thick);
    EXPECT_EQ(bytes_of("bone_blur_dat.bin"), blur);
    EXPECT_FALSE(wxFileName::FileExists(path("bone_thick_dat.bin.part"))) << "no leftovers";
}

TEST_F(thickness_files_test, loads_refuse_missing_short_and_long_files_and_change_nothing)
{
    auto saved = surface_of(mapped_mesh());
    ASSERT_TRUE(save_thickness(*saved, path("bone.bin"), true));
    struct row {
        const char* what;
        const char* file;
        long new_length;  // -1 removes the file
        const char* message;
        wxLogLevel level;
    };
    // Lengths are chosen per kind of file: 256 + 3 * 8 is a header with three values, while 3 * 8
    // is an error file with three. A header alone counts as zero values and is refused as well. A
    // missing thickness or error file only warns, whereas a wrong count is an error.
    const row rows[] = {
        {"no thickness file", "bone_thick_dat.bin", -1, "Could not find binary thickness or error files", wxLOG_Warning},
        {"no error file", "bone_thick_err.bin", -1, "Could not find binary thickness or error files", wxLOG_Warning},
        {"short thickness file", "bone_thick_dat.bin", 256 + 3 * 8, "contain 3 values, whereas surface contains 4 values",
         wxLOG_Error},
        {"long value file", "bone_density_dat.bin", 256 + 5 * 8, "whereas surface contains 4 values", wxLOG_Error},
        {"short error file", "bone_thick_err.bin", 3 * 8, "whereas surface contains 4 values", wxLOG_Error},
        {"a header only", "bone_blur_dat.bin", 256, "whereas surface contains 4 values", wxLOG_Error},
        {"short error of a pair", "bone_blur_err.bin", 8, "whereas surface contains 4 values", wxLOG_Error},
    };
    for (const row& r : rows) {
        const std::vector<unsigned char> kept = bytes_of(r.file);
        if (r.new_length < 0) {
            wxRemoveFile(path(r.file));
        } else {
            std::vector<unsigned char> changed = kept;
            // Cutting drops values from the end and growing appends zero bytes, so only the count
            // is wrong and the values in front stay as saved.
            changed.resize(std::size_t(r.new_length), 0);
            write_bytes(r.file, changed);
        }
        surface_mesh untouched = mapped_mesh();
        // Nines occur nowhere in the saved thickness file, so even a partly applied load would
        // show.
        untouched.thickness = {9, 9, 9, 9, 9};
        auto target = surface_of(untouched);
        captured_log log;
        EXPECT_FALSE(load_thickness(*target, path("bone_thick_dat.bin"))) << r.what;
        EXPECT_TRUE(log.contains(r.level, r.message)) << r.what;
        EXPECT_EQ(target->meshes[0].thickness, untouched.thickness) << r.what;
        EXPECT_EQ(target->meshes[0].density, untouched.density) << r.what;
        // Puts the whole set back, so that the next row has only its own damage.
        write_bytes(r.file, kept);
    }
}

// A FIFO without a writer would hold a blocking open for good: this test would then never end.
TEST_F(thickness_files_test, a_file_of_the_set_that_is_no_file_is_refused_by_name_and_changes_nothing)
{
    auto saved = surface_of(mapped_mesh());
    ASSERT_TRUE(save_thickness(*saved, path("bone.bin"), true));
    // The first is the file picked for loading and has a header, the second is a companion without
    // one. The refusal must name the exact file in both cases.
    for (const char* file : {"bone_thick_dat.bin", "bone_blur_err.bin"})
        for (const qv_test::special_file& s : qv_test::special_files()) {
            SCOPED_TRACE(std::string(file) + ", " + s.what);
            const std::vector<unsigned char> kept = bytes_of(file);
            wxRemoveFile(path(file));
            ASSERT_TRUE(qv_test::make_special_file(s.what, path(file).utf8_string()));
            surface_mesh untouched = mapped_mesh();
            untouched.thickness = {9, 9, 9, 9, 9};
            auto target = surface_of(untouched);
            captured_log log;
            EXPECT_FALSE(load_thickness(*target, path("bone_thick_dat.bin")));
            EXPECT_TRUE(log.contains(wxLOG_Error, (path(file) + " is " + s.kind + ", not a file that can be read.").utf8_string()));
            EXPECT_EQ(target->meshes[0].thickness, untouched.thickness);
            // Removes the entry whatever its kind, a folder included, so that the ordinary file
            // can be written under the same name again.
            std::filesystem::remove_all(path(file).utf8_string());
            write_bytes(file, kept);
        }
}

TEST_F(thickness_files_test, damaged_sets_never_corrupt_the_surface)
{
    auto saved = surface_of(mapped_mesh());
    ASSERT_TRUE(save_thickness(*saved, path("bone.bin"), true));
    const char* files[] = {"bone_thick_dat.bin", "bone_thick_err.bin", "bone_density_dat.bin", "bone_surface_dat.bin",
                           "bone_blur_dat.bin",  "bone_blur_err.bin",  "bone_tissue_dat.bin"};
    // A fixed seed makes a failing run repeatable. The engine's sequence is laid down by the
    // standard, unlike that of the distributions, so plain remainders are used.
    std::mt19937 random(42);
    for (int run = 0; run < 200; ++run) {
        const char* file = files[random() % std::size(files)];
        const std::vector<unsigned char> kept = bytes_of(file);
        std::vector<unsigned char> changed = kept;
        if (random() % 2)
            changed.resize(random() % (kept.size() + 16), 0x5a);
        // Up to three bytes are overwritten, and only if any are left, since a remainder by a size
        // of zero is undefined. About half the runs have first been resized to anything from
        // nothing to 15 bytes over the original.
        for (int flips = int(random() % 4); flips > 0 && !changed.empty(); --flips)
            changed[random() % changed.size()] = std::uint8_t(random());
        write_bytes(file, changed);
        auto target = surface_of(mapped_mesh());
        wxLogNull quiet;
        const bool loaded = load_thickness(*target, path("bone_thick_dat.bin"));
        // Length alone decides. Changed bytes in the header or the values still load, while 290
        // bytes instead of 288 are refused although they would hold the same four whole values.
        EXPECT_EQ(loaded, changed.size() == kept.size()) << file << " of " << changed.size() << " bytes";
        for (const surface_mesh& m : target->meshes)
            EXPECT_EQ(m.thickness.size(), m.vertices.size());
        write_bytes(file, kept);
    }
}

TEST_F(thickness_files_test, a_later_mesh_without_an_array_of_the_first_saves_its_empty_values)
{
    surface_mesh second = mapped_mesh();
    second.blur.clear();
    second.blur_err.clear();
    std::vector<surface_mesh> meshes;
    meshes.push_back(mapped_mesh());
    meshes.push_back(second);
    surface_interp surface(0, "bone", std::move(meshes));
    ASSERT_TRUE(save_thickness(surface, path("two.bin"), true));
    // Meshes follow one another in a single file, four entries each with the cap vertices left
    // out. The second has no blur of its own but must still fill its four places, with 0 here and
    // unset in the error file, or the total of eight would not match the surface.
    EXPECT_EQ(doubles_from(bytes_of("two_blur_dat.bin"), 256), (std::vector<double>{0.4, 0.5, 0.6, 0, 0, 0, 0, 0}));
    EXPECT_EQ(doubles_from(bytes_of("two_blur_err.bin"), 0),
              (std::vector<double>{0.01, 0.02, 0.03, unset, unset, unset, unset, unset}));
    // Both meshes start out with the blur of mapped_mesh, so the zeros found in the second one
    // below must have been read from the file.
    std::vector<surface_mesh> bare(2, mapped_mesh());
    surface_interp loaded(0, "bone", std::move(bare));
    ASSERT_TRUE(load_thickness(loaded, path("two_thick_dat.bin")));
    EXPECT_EQ(loaded.meshes[1].blur, (std::vector<double>{0, 0, 0, 0, 0}));
    EXPECT_EQ(loaded.meshes[1].thickness, mapped_mesh().thickness);
}

TEST_F(thickness_files_test, normal_blur_follows_each_normal_between_the_two_blurs)
{
    auto surface = surface_of(mapped_mesh());
    EXPECT_FALSE(save_normal_blur(*surface, path("bone.bin"))) << "the in-plane blur is unset";
    res->thickness_gauss->write(0.04);
    res->thickness_rect->write(0.1);
    base_res_t::make_pending_writes_happen();
    ASSERT_TRUE(save_normal_blur(*surface, path("bone_normal_blur.bin")));
    const std::vector<double> blurs = doubles_from(bytes_of("bone_normal_blur.bin"), 0);
    ASSERT_EQ(blurs.size(), 4u);
    const double c0 = -1 / std::sqrt(3.0);
    // The two blurs are mixed by the square of the normal's z part: sqrt((1 - nz^2) * 0.04^2 +
    // nz^2 * 0.1^2). The normal of vertex 0 is stored as (-1, -1, -1) and has to be scaled to unit
    // length first, giving nz^2 = 1/3 and about 0.066. Without the scaling nz^2 would be 1 and the
    // result 0.1.
    EXPECT_NEAR(blurs[0], std::sqrt((1 - c0 * c0) * 0.04 * 0.04 + c0 * c0 * 0.1 * 0.1), 1e-12);
    EXPECT_DOUBLE_EQ(blurs[1], 0.04) << "a normal in the slices";
    // Entry 2 belongs to vertex 3, whose normal points along z, because the cap vertex before it
    // has no entry.
    EXPECT_DOUBLE_EQ(blurs[2], 0.1) << "a normal across the slices";
}

TEST_F(thickness_files_test, thickness_needs_both_the_values_and_their_errors)
{
    surface_mesh mesh = mapped_mesh();
    // The errors stay in place, so the missing values alone must be enough for a no.
    mesh.thickness.clear();
    EXPECT_FALSE(surface_of(mesh)->has_thickness());
    EXPECT_TRUE(surface_of(mapped_mesh())->has_thickness());
}

} // namespace
