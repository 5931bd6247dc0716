// The exported landmark table: each type's line, fields that do not apply left empty (also a
// reference landmark of the spine and a surface outside the objects), quoting, and appending.
#include "segmentation/landmark_table.h"

#include "tests/support/captured_log.h"

#include <gtest/gtest.h>

#include <wx/ffile.h>
#include <wx/filefn.h>
#include <wx/filename.h>

namespace {

// Builds landmarks of each type and compares the text that the export makes of them. One test
// checks landmark_table_line by itself, without a file; the others run export_landmark_table on a
// real path and read the bytes back, covering a new file, an existing one and one that cannot be
// opened. The name, data file and object names are passed in, so the expected lines can be written
// out in full.
landmark entry(const wxString& name, std::int32_t type, std::array<double, 3> position)
{
    landmark e;
    e.name = name;
    e.type = type;
    e.position = position;
    return e;
}

wxString read_file(const wxString& path)
{
    wxString text;
    // Binary mode keeps the \r\n line ends as written, so the tests can compare them on every
    // platform.
    wxFFile file(path, "rb");
    file.ReadAll(&text);
    return text;
}

const std::vector<wxString> objects = {"Object 1", "Object 2", "Object 3", "Object 4"};
const wxString data_file = "/data/knee_1.qv";

} // namespace

TEST(landmark_table, each_type_has_its_line)
{
    landmark surface = entry("Surface 1", landmark_surface, {0.1, 0.2, 0.3});
    // Surfaces count from zero into the object names, so 2 gives Object 3.
    surface.surface = 2;
    landmark spine = entry("T4 Left Lamina", landmark_spine, {0.1, 0.2, 0.3});
    spine.vertebra = 8;
    landmark reference = entry("Spine Left Lower", landmark_spine, {0.1, 0.2, 0.3});
    // A reference landmark belongs to no vertebra; -1 leaves the fourth field empty, where 8 gives
    // T4.
    reference.vertebra = -1;
    landmark lost_surface = surface;
    // 250 lies past the four object names, so the field must come out empty and not be read from
    // beyond the list.
    lost_surface.surface = 250;
    // Each line has eight fields. The 2-D row fills Frame with 17 from a z of 17.9 and leaves the
    // last field empty, and the name containing a comma is quoted so that it stays one field.
    const struct {
        landmark e;
        const char* line;
    } cases[] = {
        {entry("Landmark 1", landmark_3d, {1.25, -0.325, 10}),
         "/data/knee_1.qv, Landmark 1, 3D, , , 12.5000, -3.2500, 100.0000"},
        {entry("Fiducial 1", landmark_fiducial, {0.1, 0.2, 0.3}),
         "/data/knee_1.qv, Fiducial 1, Fiducial, , , 1.0000, 2.0000, 3.0000"},
        {entry("Landmark 2", landmark_in_frame, {0.55, 0.625, 17.9}),
         "/data/knee_1.qv, Landmark 2, 2D, , 17, 5.5000, 6.2500, "},
        {surface, "/data/knee_1.qv, Surface 1, Surface, Object 3, , 1.0000, 2.0000, 3.0000"},
        {spine, "/data/knee_1.qv, T4 Left Lamina, Spine, T4, , 1.0000, 2.0000, 3.0000"},
        {reference, "/data/knee_1.qv, Spine Left Lower, Spine, , , 1.0000, 2.0000, 3.0000"},
        {lost_surface, "/data/knee_1.qv, Surface 1, Surface, , , 1.0000, 2.0000, 3.0000"},
        {entry("Tip, left", landmark_3d, {0, 0, 0}), "/data/knee_1.qv, \"Tip, left\", 3D, , , 0.0000, 0.0000, 0.0000"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(landmark_table_line(data_file, c.e, objects), c.line) << c.line;
}

TEST(landmark_table, a_new_file_gets_the_header_and_a_second_export_appends_without_one)
{
    // The temporary file is created without the extension, so the .csv path does not exist yet and
    // the first export has to write the header.
    const wxString path = wxFileName::CreateTempFileName("marks") + ".csv";
    landmarks list;
    list.entries.push_back(entry("Landmark 1", landmark_3d, {0.1, 0.2, 0.3}));
    ASSERT_TRUE(export_landmark_table(path, list, data_file, objects));
    const wxString line = "/data/knee_1.qv, Landmark 1, 3D, , , 1.0000, 2.0000, 3.0000\r\n";
    const wxString header = "File, Landmark, Type, Surface, Frame, x (mm), y (mm), z (mm)\r\n";
    EXPECT_EQ(read_file(path), header + line);
    ASSERT_TRUE(export_landmark_table(path, list, data_file, objects));
    EXPECT_EQ(read_file(path), header + line + line);
    wxRemoveFile(path);
}

TEST(landmark_table, lines_kept_without_a_final_line_end_are_not_run_on)
{
    const wxString path = wxFileName::CreateTempFileName("marks") + ".txt";
    {
        // The inner block closes the file, which puts its buffered text on disk before the export
        // opens it.
        wxFFile file(path, "wb");
        file.Write(wxString("earlier line\n"));
        file.Write(wxString("last line"));
    }
    landmarks list;
    list.entries.push_back(entry("Landmark 1", landmark_3d, {0, 0, 0}));
    ASSERT_TRUE(export_landmark_table(path, list, data_file, objects));
    // A line end is added after the unfinished last line, the older \n is left as it was, and no
    // header appears because the file already had content.
    EXPECT_EQ(read_file(path),
              "earlier line\nlast line\r\n/data/knee_1.qv, Landmark 1, 3D, , , 0.0000, 0.0000, 0.0000\r\n");
    wxRemoveFile(path);
}

TEST(landmark_table, a_file_that_cannot_be_written_is_reported)
{
    captured_log log;
    landmarks list;
    list.entries.push_back(entry("Landmark 1", landmark_3d, {0, 0, 0}));
    EXPECT_FALSE(export_landmark_table("/no such folder/marks.csv", list, data_file, objects));
    EXPECT_TRUE(log.contains(wxLOG_Error, "Unable to write the landmark table"));
}
