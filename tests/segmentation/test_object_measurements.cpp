// The measurement table and the mean value under contours: byte-exact tables for the edge
// cases, the value scales, quoting of names and a failed write that keeps the old table.
#include <gtest/gtest.h>

#include <wx/ffile.h>
#include <wx/filefn.h>

#include <cmath>
#include <numbers>

#include "segmentation/object_measurements.h"
#include "tests/segmentation/fake_surfaces.h"
#include "tests/segmentation/segmentation_fixture.h"
#include "tests/support/captured_log.h"

namespace {

// The geometry set in SetUp makes one pixel 0.1 cm, so lengths and areas in the table's mm and sq
// mm equal pixel counts.
constexpr int width = 40;
constexpr int height = 30;

// The first corner is not repeated: closed stands for the fourth side, and a side of 10 must give
// a perimeter of 40.
contour square(double x0, double y0, double side)
{
    contour c;
    c.points = {{x0, y0}, {x0 + side, y0}, {x0 + side, y0 + side}, {x0, y0 + side}};
    c.closed = true;
    return c;
}

contour disc(double cx, double cy, double r)
{
    contour c;
    for (int k = 0; k < 64; ++k) {
        const double a = 2 * std::numbers::pi * k / 64;
        c.points.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
    }
    c.closed = true;
    return c;
}

// With one value everywhere, the expected mean does not depend on which border pixels the
// rasteriser counts.
std::vector<std::uint8_t> flat_image(std::uint8_t value)
{
    return std::vector<std::uint8_t>(width * height, value);
}

class object_measurements_test : public segmentation_test {
protected:
    void SetUp() override
    {
        segmentation_test::SetUp();
        set_image_geometry(width, height, 0.1, 0.1);
        // Objects 0 to 2 are in range. Those with neither contours nor a surface must give no row
        // at all.
        res->current_max_objects->write(3);
        path = folder + "/table.csv";
    }

    // Image and position are pushed as a pair and buf_frames follows the new count, so every frame
    // has a pose. The samples hold the value while the display image differs from them.
    void add_16bit_frame(std::uint16_t value)
    {
        auto data = std::make_unique<std::uint16_t[]>(width * height);
        std::fill(data.get(), data.get() + width * height, value);
        // make_unique zeroes the array, so a mean of 0 tells that the display image was read and
        // not the samples.
        auto image = std::make_unique<std::uint8_t[]>(width * height);
        frame_buffer->push_image(make_16bit_image_handle(std::move(data), width * height, std::move(image)));
        frame_buffer->push_position(make_pose_handle(std::make_unique<pose_t>()));
        res->buf_frames->write(static_cast<long>(frame_buffer->images.size()));
    }

    // Binary mode keeps the \r\n line ends, which the tests compare byte for byte. A file that
    // cannot be read fails the expectation and gives an empty text.
    std::string table() const
    {
        wxFFile file(path, "rb");
        wxString text;
        EXPECT_TRUE(file.IsOpened() && file.ReadAll(&text, wxConvUTF8));
        return text.ToStdString();
    }

    fake_surfaces surfaces;
    wxString path;
    // The centre columns have a space after their commas and the others do not; the comparison is
    // exact, so a change in spacing breaks every table here.
    const std::string header = "Object,Frame,Volume (cc),Area (sq mm),Perimeter (mm),Average enclosed data, "
                               "Centre x (mm), Centre y (mm), Centre z (mm)";
};

// Object 0 encloses 100 sq mm of value 50 and 16 sq mm of value 100, so its summary mean is (5000
// + 1600) / 116 = 56.897, not the plain average 75.
TEST_F(object_measurements_test, objects_are_summarised_first_then_their_frames_in_object_order)
{
    add_frame(pose_t{}, flat_image(50));
    add_frame(pose_t{1, 2, 3, 0, 0, 0}, flat_image(100));
    object(0).add_contour(0, square(10, 10, 10));
    // The centre is pixel (12, 12), or 12 mm each way; the pose adds 10, 20 and 30 mm, which gives
    // 22, 32, 30 in the frame's row.
    object(0).add_contour(1, square(10, 10, 4));
    object(0).volume = 1.25;
    // Object 1 holds only an entry that encloses nothing.
    contour line;
    line.points = {{5, 5}, {6, 5}, {7, 5}};
    // Such an entry gets no frame row and leaves the summary mean blank, but the object's volume
    // is still listed.
    object(1).add_contour(0, line).area = 0;
    object(1).volume = 0.5;
    // Object 2 has a surface cut by frame 1 only.
    surface_interp& s = surfaces.add(2);
    s.volume = 2.0;
    // Centroids are held in centimetres and written in millimetres: 1.5 becomes 15.000.
    s.centroid = point3{1.5, -2.0, 0.25};
    // Cuts are looked up by frame number. This one supplies the area, perimeter and mean that
    // object 2 has no contours to give.
    s.cuts[1].contours.push_back(square(0, 0, 2));

    ASSERT_TRUE(write_object_measurements_csv(path, -1));
    // Frame 1's centre is carried by its pose, 1, 2, 3 cm; object 0's mean is weighted by area.
    EXPECT_EQ(table(), header + "\r\n"
                       "Object 0, ,1.250, , ,56.897, , , \r\n"
                       "Object 1, ,0.500, , , , , , \r\n"
                       "Object 2, ,2.000, , ,100.000,15.000,-20.000,2.500\r\n"
                       "Object 0,0, ,100.000,40.000,50.000,15.000,15.000,0.000\r\n"
                       "Object 0,1, ,16.000,16.000,100.000,22.000,32.000,30.000\r\n"
                       "Object 2,1, ,4.000,8.000,100.000,11.000,21.000,30.000\r\n");

    // One object alone, and an earlier longer table replaced.
    ASSERT_TRUE(write_object_measurements_csv(path, 2));
    // Comparing the whole file shows that no rows of the longer table remain after the shorter
    // one.
    EXPECT_EQ(table(), header + "\r\n"
                       "Object 2, ,2.000, , ,100.000,15.000,-20.000,2.500\r\n"
                       "Object 2,1, ,4.000,8.000,100.000,11.000,21.000,30.000\r\n");
}

// Without a cut there is nothing to average, so the mean stays blank rather than 0 and no frame
// row follows.
TEST_F(object_measurements_test, a_surface_without_cuts_gives_its_volume_and_centre_alone)
{
    add_frame(pose_t{}, flat_image(50));
    surface_interp& s = surfaces.add(1);
    s.volume = 3.5;
    s.centroid = point3{0.1, 0.2, 0.3};
    ASSERT_TRUE(write_object_measurements_csv(path, -1));
    EXPECT_EQ(table(), header + "\r\nObject 1, ,3.500, , , ,1.000,2.000,3.000\r\n");
}

// A name with a comma or quote is wrapped in quotes and its inner quotes are doubled, in summary
// and frame rows alike; a space alone does not call for quoting.
TEST_F(object_measurements_test, names_holding_separators_are_quoted)
{
    add_frame(pose_t{}, flat_image(7));
    object(0).name = "Liver, \"left\" lobe";
    object(0).add_contour(0, square(2, 2, 3));
    object(1).name = "Plain name";
    object(1).add_contour(0, square(2, 2, 3));
    ASSERT_TRUE(write_object_measurements_csv(path, -1));
    EXPECT_EQ(table(), header + "\r\n"
                       "\"Liver, \"\"left\"\" lobe\", ,0.000, , ,7.000, , , \r\n"
                       "Plain name, ,0.000, , ,7.000, , , \r\n"
                       "\"Liver, \"\"left\"\" lobe\",0, ,9.000,12.000,7.000,3.500,3.500,0.000\r\n"
                       "Plain name,0, ,9.000,12.000,7.000,3.500,3.500,0.000\r\n");
}

TEST_F(object_measurements_test, a_table_that_cannot_be_written_leaves_the_old_one)
{
    add_frame(pose_t{}, flat_image(50));
    object(0).add_contour(0, square(10, 10, 10));
    {
        // The block closes the file, which flushes the old text to disk before the failing write
        // and the read back.
        wxFFile old(path, "wb");
        old.Write(wxString("old table\r\n"));
    }
    // A folder where the temporary file would go makes every write fail.
    ASSERT_TRUE(wxMkdir(path + ".tmp"));
    // The capture has to exist before the call, or the error message would be missed.
    captured_log log;
    EXPECT_FALSE(write_object_measurements_csv(path, -1));
    EXPECT_TRUE(log.contains(wxLOG_Error, "Unable to write the measurement table"));
    EXPECT_EQ(table(), "old table\r\n");
}

// Values of 16-bit imported data in the table's units, with the header's unit suffix.
struct value_case {
    const char* name;
    bool dicom;
    double bmd_scale;
    double bmd_offset;
    const char* suffix;
    const char* mean;
};

// GoogleTest finds this overload by argument type and prints the case's name in failure messages
// instead of its raw bytes.
void PrintTo(const value_case& c, std::ostream* out)
{
    *out << c.name;
}

class value_mode_test : public object_measurements_test, public testing::WithParamInterface<value_case> {};

TEST_P(value_mode_test, means_are_shown_in_the_data_sets_units)
{
    const value_case& c = GetParam();
    // 1200 does not fit in 8 bits, so a correct mean can come only from the 16-bit samples.
    add_16bit_frame(1200);
    res->buf_dicom->write(c.dicom);
    res->dicom_hum->write(2.0);
    res->dicom_hub->write(-1024.0);
    res->dicom_bmd_scale->write(c.bmd_scale);
    res->dicom_bmd_offset->write(c.bmd_offset);
    object(0).add_contour(0, square(1, 1, 2));
    ASSERT_TRUE(write_object_measurements_csv(path, 0));
    const std::string text = table();
    // The header is checked on its own, up to the first line end, because only the unit suffix
    // varies between cases.
    EXPECT_EQ(text.substr(0, text.find("\r\n")),
              std::string("Object,Frame,Volume (cc),Area (sq mm),Perimeter (mm),Average enclosed data") + c.suffix +
                  ", Centre x (mm), Centre y (mm), Centre z (mm)");
    // The display image is all zeros; the samples are 1200.
    EXPECT_NE(text.find(std::string(",8.000,") + c.mean + ",2.000,2.000,0.000"), std::string::npos) << text;
}

// Hounsfield is 1200 * 2 - 1024 = 1376. Bone density subtracts the offset and divides by the
// scale: (1376 - 100) / 2 = 638, and (1376 - 76) / 1 = 1300. Scale 1 with offset 0 changes nothing
// and a scale of 0 cannot divide, so both stay in HU. The names become test names, hence
// underscores and no spaces.
INSTANTIATE_TEST_SUITE_P(
    cases, value_mode_test,
    testing::Values(value_case{"display_image", false, 1.0, 0.0, "", "0.000"},
                    value_case{"hounsfield", true, 1.0, 0.0, " (HU)", "1376.000"},
                    value_case{"bone_density", true, 2.0, 100.0, " (mg/ml)", "638.000"},
                    value_case{"offset_alone", true, 1.0, 76.0, " (mg/ml)", "1300.000"},
                    value_case{"scale_0_shows_hounsfield", true, 0.0, 0.0, " (HU)", "1376.000"}),
    [](const testing::TestParamInfo<value_case>& info) { return std::string(info.param.name); });

TEST_F(object_measurements_test, the_mean_under_a_disc_of_known_values_is_exact)
{
    // 200 within 12 pixels of (20, 15), 10 beyond; the contour lies well inside.
    std::vector<std::uint8_t> image(width * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image[y * width + x] = std::hypot(x - 20, y - 15) <= 12 ? 200 : 10;
    add_frame(pose_t{}, image);
    // A reference is needed here: the area measured by the call below is read back through it.
    frame_contours& entry = object(0).add_contour(0, disc(20, 15, 8));
    double mean = 0;
    ASSERT_TRUE(contour_mean_value(entry, mean));
    // Radius 8 stays 4 pixels clear of the change at 12, so rounding at the rim cannot bring in a
    // 10 and exact equality holds.
    EXPECT_EQ(mean, 200.0);
    EXPECT_GT(entry.area, 150);  // measured as a side effect
}

TEST_F(object_measurements_test, no_mean_outside_the_frames_or_the_image)
{
    add_frame(pose_t{}, flat_image(9));
    double mean = -1;
    // Only frame 0 exists, so frame 3 has no image to read. The entries in this test are copies,
    // unaffected by later additions to the object.
    frame_contours beyond = object(0).add_contour(3, square(2, 2, 3));
    EXPECT_FALSE(contour_mean_value(beyond, mean));
    frame_contours outside = object(0).add_contour(0, square(-20, -20, 5));
    EXPECT_FALSE(contour_mean_value(outside, mean));
    // The square spans -3 to 3, so only its corner at the origin covers the image. Pixels off the
    // image must be skipped; counted as zeros they would pull the mean below 9.
    frame_contours half = object(0).add_contour(0, square(-3, -3, 6));
    ASSERT_TRUE(contour_mean_value(half, mean));
    EXPECT_EQ(mean, 9.0);
}

} // namespace
