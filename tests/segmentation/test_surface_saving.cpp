// Saving surfaces by the save dialog's filter: one VRML file with one header, one PLY file
// per object named safely inside the chosen folder, and the refusals without a surface.
#include <gtest/gtest.h>

#include <wx/dir.h>
#include <wx/ffile.h>
#include <wx/filefn.h>

#include <fstream>

#include "segmentation/surface_saving.h"
#include "tests/segmentation/fake_surfaces.h"
#include "tests/segmentation/segmentation_fixture.h"
#include "tests/support/captured_log.h"

namespace {

// Saves surfaces through save_object_surfaces with the real surface writer replaced by a fake,
// then reads the files back from the fixture's folder. The fake writes one header per call and one
// line per surface, with the volume as a label, so the contents show how surfaces were grouped
// into calls and which format was passed. An object number of -1 asks for all surfaces. The
// refusals are checked through the captured log and, for missing surfaces, by counting files.
class surface_saving_test : public segmentation_test {
protected:
    void SetUp() override
    {
        segmentation_test::SetUp();
        // The base SetUp runs first and the service is replaced after it, so the tests exercise
        // the choice of files and names without a real mesh.
        installed_surface_measure_services().save = [](const wxString& path,
                                                       const std::vector<const surface_interp*>& list, int format) {
            std::ofstream out(path.fn_str(), std::ios::binary | std::ios::trunc);
            out << "#VRML V2.0 utf8\n";
            for (const surface_interp* s : list)
                out << (format == save_filter_ply ? "ply " : "shape ") << s->volume << "\n";
            // The stream turns false when the file could not be opened or written, and that result
            // is what the caller reports as an error.
            return static_cast<bool>(out);
        };
    }

    std::string contents(const wxString& path) const
    {
        wxFFile file(path, "rb");
        wxString text;
        EXPECT_TRUE(file.IsOpened() && file.ReadAll(&text)) << path;
        return text.ToStdString();
    }
    std::size_t files_in_folder() const
    {
        wxArrayString found;
        return wxDir::GetAllFiles(folder, &found, wxEmptyString, wxDIR_FILES);
    }

    fake_surfaces surfaces;
};

TEST_F(surface_saving_test, all_surfaces_as_vrml_share_one_file_and_one_header)
{
    surfaces.add(0).volume = 1;
    surfaces.add(3).volume = 4;
    const wxString path = folder + "/all.wrl";
    ASSERT_TRUE(save_object_surfaces(path, save_filter_vrml, -1));
    EXPECT_EQ(contents(path), "#VRML V2.0 utf8\nshape 1\nshape 4\n");
}

TEST_F(surface_saving_test, all_surfaces_as_ply_get_a_file_each_named_safely_in_the_folder)
{
    // Each name meets a different rule: separators and colons become underscores, the second A
    // gets its object number 3 appended so that it does not overwrite the first, and a bare .. is
    // replaced by Object 4.
    const char* names[] = {"A", "../up", "a/b\\c:d", "A", ".."};
    for (int i = 0; i < 5; ++i) {
        surfaces.add(i).volume = i;
        object(i).name = names[i];
    }
    ASSERT_TRUE(save_object_surfaces(folder + "/out.ply", save_filter_ply, -1));
    EXPECT_EQ(contents(folder + "/out_A.ply"), "#VRML V2.0 utf8\nply 0\n");
    EXPECT_EQ(contents(folder + "/out_.._up.ply"), "#VRML V2.0 utf8\nply 1\n");
    EXPECT_EQ(contents(folder + "/out_a_b_c_d.ply"), "#VRML V2.0 utf8\nply 2\n");
    EXPECT_EQ(contents(folder + "/out_A_3.ply"), "#VRML V2.0 utf8\nply 3\n");
    EXPECT_EQ(contents(folder + "/out_Object 4.ply"), "#VRML V2.0 utf8\nply 4\n");
    EXPECT_EQ(files_in_folder(), 5u);
}

TEST_F(surface_saving_test, surface_filters_without_a_surface_write_nothing)
{
    for (const int filter : {save_filter_vrml, save_filter_ply, save_filter_mask}) {
        captured_log log;
        EXPECT_FALSE(save_object_surfaces(folder + "/none.wrl", filter, -1));
        EXPECT_TRUE(log.contains(wxLOG_Warning, "You need to update the surface before saving"));
    }
    // Only object 1 has a surface, so asking for object 0 has to be refused even though the list
    // is not empty.
    surfaces.add(1);
    captured_log log;
    EXPECT_FALSE(save_object_surfaces(folder + "/none.wrl", save_filter_vrml, 0));
    EXPECT_TRUE(log.contains(wxLOG_Warning, "You need to update the surface before saving"));
    EXPECT_EQ(files_in_folder(), 0u);
}

TEST_F(surface_saving_test, an_unopenable_file_is_an_error)
{
    surfaces.add(0);
    captured_log log;
    // The subfolder missing was not created, so the fake's stream cannot open the file.
    EXPECT_FALSE(save_object_surfaces(folder + "/missing/one.wrl", save_filter_vrml, 0));
    EXPECT_TRUE(log.contains(wxLOG_Error, "Error opening surface file for writing."));
}

TEST_F(surface_saving_test, table_filters_write_the_measurement_table)
{
    // No surface is added here: these filters write a table and are not held back by the check
    // that stops the surface filters.
    for (const int filter : {3, 4, 5}) {
        const wxString path = folder + wxString::Format("/table%d.csv", filter);
        ASSERT_TRUE(save_object_surfaces(path, filter, -1));
        // A backward search limited to position 0 can match only at the start, so this tests the
        // beginning of the header line.
        EXPECT_EQ(contents(path).rfind("Object,Frame,Volume (cc)", 0), 0u);
    }
}

} // namespace
