// OBJECT, CONT, CURVE, SWEEPS, LANDMARK and FIDUCIAL lines: reading, writing, edge cases.
#include <gtest/gtest.h>

#include <array>
#include <tuple>

#include "files/data_set_io.h"
#include "files/landmark_lines.h"
#include "files/object_lines.h"
#include "segmentation/curve_set.h"
#include "tests/files/data_set_fixture.h"
#include "tests/files/line_helpers.h"
#include "tools/synthetic_recording.h"

namespace {

// Feeds single text lines through read_line, checks what they leave in the values behind res, and
// compares the text the writers make of those values with exact strings. The accessors hand out
// references to the current values, so a test sees or changes the stored objects, landmarks and
// curves directly. One group of parameterised cases covers lines that fail with an error, another
// covers lines that are passed over with a warning, and a third the choice of sweep frames. CONT
// lines depend on the frame count that SetUp marks as written. The last test takes a mixed set of
// lines through a complete save, read and second save.
class segmentation_lines : public data_set_test {
protected:
    void SetUp() override
    {
        data_set_test::SetUp();
        // Without this mark the CONT reader refuses its lines. The value does not matter to it:
        // the count here is 0, yet the tests below read contours on frames 9 and 5000.
        res->buf_frames->write_no_changeprocs(0);  // as after the header's frame-count line
    }
    // k has to lie from 0 to user_object_count - 1; nothing is checked here.
    contour_object& object(int k) { return res->object->current_value()[k]; }
    landmarks& marks() { return *res->landmarks->current_value(); }
    std::vector<surface_curve>& curves() { return res->curve->current_value()->curves; }
};

// --- OBJECT ----------------------------------------------------------------------------

TEST_F(segmentation_lines, object_line_sets_colour_opacity_visibility_and_name)
{
    // The name is put together from the remaining words with one blank between them, so the tab
    // and the trailing blanks vanish: "Left \t kidney  " becomes "Left kidney".
    ASSERT_TRUE(read_line("OBJECT 2 1 256 -1 128 2.5 Left \t kidney  "));
    const contour_object& o = object(2);
    EXPECT_EQ(o.name, "Left kidney");
    ASSERT_TRUE(o.colour.has_value());
    // Colour parts wrap round to a byte and are not clamped: 256 becomes 0, -1 becomes 255, and
    // 128 stays.
    EXPECT_EQ(o.colour->red, 0);
    EXPECT_EQ(o.colour->green, 255);
    EXPECT_EQ(o.colour->blue, 128);
    // The line has no field for alpha; a colour that was read is fully opaque, and the opacity of
    // 2.5 is kept apart from it, even above 1.
    EXPECT_EQ(o.colour->alpha, 255);
    EXPECT_EQ(o.opacity, 2.5);
    EXPECT_TRUE(o.cap);
    // A line may end after the opacity. The object then goes by its number, and the 0 in the
    // second field turns cap off.
    EXPECT_TRUE(read_line("OBJECT 4 0 1 2 3 0.5"));
    EXPECT_EQ(object(4).name, "Object 4");
    EXPECT_FALSE(object(4).cap);
}

// A line to read and a part of the message it must log. The skipped lines further down use it too,
// with a warning in place of an error.
struct refused_line {
    const char* line;
    const char* message;
};

// Runs on the same fixture as the plain tests, so each bad line meets empty lists.
class refused_segmentation_lines : public segmentation_lines, public testing::WithParamInterface<refused_line> {};

TEST_P(refused_segmentation_lines, fail_with_their_message_and_store_nothing)
{
    // The OBJECT cases with a readable number all name object 2, so a line applied in part before
    // its bad field would show in this name.
    object(2).name = "unchanged";
    captured_log log;
    EXPECT_FALSE(read_line(GetParam().line)) << GetParam().line;
    EXPECT_TRUE(log.contains(wxLOG_Error, GetParam().message)) << GetParam().message;
    EXPECT_EQ(object(2).name, "unchanged");
    // The CONT cases with a readable number all name object 0. In "CONT 0 3 1 10 20 30" the
    // failure comes after a whole vertex, and still neither the contour nor an empty frame 3 may
    // stay behind.
    EXPECT_TRUE(object(0).frames.empty());
    EXPECT_TRUE(curves().empty());
    EXPECT_TRUE(marks().entries.empty());
    EXPECT_TRUE(res->sweeps->current_value()->sweeps.empty());
}

// Each case breaks one field, and the message names that field. "CONT 0 3 1 10 20 30" has an x of
// 30 without its y. "CURVE 1 1 1 2 3 4 5 6" spends its last six numbers on one vertex and has none
// left for a name. "2d" in lower case is not the 2D token, so it is tried as an x coordinate and
// fails there.
INSTANTIATE_TEST_SUITE_P(
    cases, refused_segmentation_lines,
    testing::Values(refused_line{"OBJECT x 1 2 3 4 1.0", "Problem reading object number in OBJECT line"},
                    refused_line{"OBJECT 2 y 2 3 4 1.0", "Problem reading object type in OBJECT line"},
                    refused_line{"OBJECT 2 1 255 0 0 x", "Problem reading colour in OBJECT line"},
                    refused_line{"OBJECT 2 1 255 0", "Problem reading colour in OBJECT line"},
                    refused_line{"CONT x 3 1", "Problem reading object number in CONT line"},
                    refused_line{"CONT 0 3.5 1", "Problem reading frame number in CONT line"},
                    refused_line{"CONT 0 3 c", "Problem reading contour closed status in CONT line"},
                    refused_line{"CONT 0 3 1 10 20 30", "Problem reading vertex in CONT line"},
                    refused_line{"CURVE x 0 Rim", "Problem reading object number in CURVE line"},
                    refused_line{"CURVE 1 x Rim", "Problem reading curve closed status in CURVE line"},
                    refused_line{"CURVE 1 1 1 2 3 0 0 1", "Problem reading name in CURVE line"},
                    refused_line{"CURVE 1 1 1 2 3 4 5 6", "Problem reading name in CURVE line"},
                    refused_line{"SWEEPS", "Problem reading frame number in SWEEPS line"},
                    refused_line{"SWEEPS x 1", "Problem reading frame number in SWEEPS line"},
                    refused_line{"LANDMARK", "Problem reading x/2D/SURF token in LANDMARK line"},
                    refused_line{"LANDMARK 2d 1 2 3 Tip", "Problem reading x coordinate in LANDMARK line"},
                    refused_line{"LANDMARK 2D x 2 3 Tip", "Problem reading x coordinate in LANDMARK line"},
                    refused_line{"LANDMARK SURF x 1 2 3 0 0 1 Top", "Problem reading object in LANDMARK SURF line"},
                    refused_line{"LANDMARK SURF 3 x 2 3 0 0 1 Top", "Problem reading x coordinate in LANDMARK SURF line"},
                    refused_line{"LANDMARK 1 y 3 Tip", "Problem reading y coordinate in LANDMARK line"},
                    refused_line{"LANDMARK 1 2 z Tip", "Problem reading z coordinate in LANDMARK line"},
                    refused_line{"LANDMARK SURF 3 1 2 3 a 0 1 Top",
                                 "Problem reading normal x coordinate in LANDMARK SURF line"},
                    refused_line{"LANDMARK SURF 3 1 2 3 0 b 1 Top",
                                 "Problem reading normal y coordinate in LANDMARK SURF line"},
                    refused_line{"LANDMARK SURF 3 1 2 3 0 0 c Top",
                                 "Problem reading normal z coordinate in LANDMARK SURF line"},
                    refused_line{"LANDMARK 1 2 3", "Problem reading name in LANDMARK line"},
                    refused_line{"FIDUCIAL x 2 3 N", "Problem reading x coordinate in FIDUCIAL line"},
                    refused_line{"FIDUCIAL 1 y 3 N", "Problem reading y coordinate in FIDUCIAL line"},
                    refused_line{"FIDUCIAL 1 2 z N", "Problem reading z coordinate in FIDUCIAL line"},
                    refused_line{"FIDUCIAL 1 2 3", "Problem reading name in FIDUCIAL line"}));

// Lines that are well formed but name an object or frame that cannot be held. They differ from the
// refused ones in the result of read_line: true, so one such line does not cost the user the rest
// of the file.
class skipped_segmentation_lines : public segmentation_lines, public testing::WithParamInterface<refused_line> {};

TEST_P(skipped_segmentation_lines, warn_store_nothing_and_let_the_read_go_on)
{
    captured_log log;
    EXPECT_TRUE(read_line(GetParam().line)) << GetParam().line;
    EXPECT_TRUE(log.contains(wxLOG_Warning, GetParam().message)) << GetParam().message;
    // Looks at all objects, since a number out of range must not end up on some other object, such
    // as the last one or object 0.
    for (int k = 0; k < user_object_count; ++k)
        EXPECT_TRUE(object(k).frames.empty());
    EXPECT_TRUE(curves().empty());
    EXPECT_TRUE(marks().entries.empty());
    // Number 250 must not raise the count of rows either. The pending value is compared because it
    // would also show a write that has not been carried out yet.
    EXPECT_EQ(res->current_max_objects->pending_value(), 12);
}

// 199 is the highest object number taken, so 200 is the first to be skipped. Negative numbers have
// a message of their own. In the 2D landmark the third number is the frame, which is why -4 is
// refused there, while a plain landmark takes it as a coordinate.
INSTANTIATE_TEST_SUITE_P(
    cases, skipped_segmentation_lines,
    testing::Values(refused_line{"CONT 250 3 1 10 10", "Ignoring objects greater than 199 in CONT line"},
                    refused_line{"OBJECT 200 1 255 0 0 1.0", "Ignoring objects greater than 199 in OBJECT line"},
                    refused_line{"CURVE 250 0 Rim", "Ignoring objects greater than 199 in CURVE line"},
                    refused_line{"CONT -1 3 1 10 10", "Ignoring the negative object number -1 in CONT line"},
                    refused_line{"OBJECT -5 1 255 0 0 1.0", "Ignoring the negative object number -5 in OBJECT line"},
                    refused_line{"CURVE -2 0 Rim", "Ignoring the negative object number -2 in CURVE line"},
                    refused_line{"CONT 0 -1 1 10 10", "Ignoring the negative frame number -1 in CONT line"},
                    refused_line{"LANDMARK SURF 250 1 2 3 0 0 1 Top", "Ignoring objects greater than 199"},
                    refused_line{"LANDMARK SURF -3 1 2 3 0 0 1 Top", "Ignoring the negative object number -3"},
                    refused_line{"LANDMARK 2D 1 2 -4 Tip", "Ignoring the negative frame number -4 in LANDMARK 2D line"}));

TEST_F(segmentation_lines, objects_beyond_the_rows_shown_survive_the_next_save)
{
    // With 12 rows shown the last row is object 11, so 15 and 17 both lie outside them. Object 15
    // has a contour, object 17 only its OBJECT line; both have to come back out.
    ASSERT_TRUE(read_line("OBJECT 15 1 1 2 3 1.0 Far"));
    ASSERT_TRUE(read_line("CONT 15 0 1 1 1"));
    ASSERT_TRUE(read_line("OBJECT 17 1 1 2 3 1.0 Named"));
    // How many rows are shown is the Draw page's business, not the reader's.
    EXPECT_EQ(res->current_max_objects->pending_value(), 12);
    // Carries out what the reads left pending, so that the writers run on settled values as they
    // would in a save.
    base_res_t::make_pending_writes_happen();
    EXPECT_NE(written_by(write_out_object_dat).find("OBJECT 17 1 1 2 3 1.000 Named\n"), std::string::npos);
    EXPECT_NE(written_by(write_out_object_dat).find("OBJECT 15 1 1 2 3 1.000 Far\n"), std::string::npos);
    EXPECT_NE(written_by(write_out_contour_dat).find("CONT 15 0 1 1.00 1.00\n"), std::string::npos);
}

TEST_F(segmentation_lines, object_lines_are_written_for_the_objects_in_use)
{
    // With two rows the writer makes lines for objects 0 and 1 although no OBJECT line was read.
    // Object 0 shows the values an untouched object starts with.
    res->current_max_objects->write(2);
    object(1).opacity = 0.25;
    object(1).cap = false;
    // An empty name still leaves the blank after the opacity, hence "0.250 " before the line end.
    object(1).name = "";
    EXPECT_EQ(written_by(write_out_object_dat), "OBJECT 0 1 255 255 51 1.000 Object 0\n"
                                                "OBJECT 1 0 51 255 0 0.250 \n");
}

// --- CONT ------------------------------------------------------------------------------

TEST_F(segmentation_lines, contour_lines_file_by_frame_and_write_back_in_frame_order)
{
    // One row keeps the output to object 0, so the expected text is the contours alone.
    res->current_max_objects->write(1);
    // Frames come in the order 9, 2, 2, 5000 to show that the reader sorts them. Coordinates are
    // written with two decimals, so 10.004 comes back as 10.00.
    ASSERT_TRUE(read_line("CONT 0 9 1 10.004 3.5 4 5"));
    // Any closed status other than 0 counts as closed and is written as 1. A contour without
    // vertices is kept.
    ASSERT_TRUE(read_line("CONT 0 2 7"));
    // A word that is no number where an x is expected ends the vertices quietly: 10 20 is kept,
    // "abc 5" is dropped. A missing y, as in the next test, is an error instead.
    ASSERT_TRUE(read_line("CONT 0 2 0 10 20 abc 5"));
    ASSERT_TRUE(read_line("CONT 0 5000 1 1 1"));
    ASSERT_EQ(object(0).frames.size(), 3u);
    // Frames are sorted, so the first entry is frame 2, holding its two contours in the order they
    // were read.
    EXPECT_EQ(object(0).frames[0].contours.size(), 2u);
    EXPECT_EQ(written_by(write_out_contour_dat), "CONT 0 2 1\n"
                                                 "CONT 0 2 0 10.00 20.00\n"
                                                 "CONT 0 9 1 10.00 3.50 4.00 5.00\n"
                                                 "CONT 0 5000 1 1.00 1.00\n");
}

TEST_F(segmentation_lines, a_bad_vertex_removes_only_the_contour_being_read)
{
    // This contour shares frame 3 with the bad one below and must outlive it.
    ASSERT_TRUE(read_line("CONT 0 3 1 1 1"));
    EXPECT_FALSE(read_line("CONT 0 3 1 10 20 30"));
    ASSERT_EQ(object(0).frames.size(), 1u);
    EXPECT_EQ(object(0).frames[0].contours.size(), 1u);
    // Frame 4 did not exist before this line, so the failed read must take the new frame entry
    // away along with the contour.
    EXPECT_FALSE(read_line("CONT 0 4 1 10 20 30"));
    EXPECT_EQ(object(0).frames.size(), 1u);
}

TEST_F(segmentation_lines, contour_lines_need_a_frame_count_in_the_header)
{
    // SetUp left a pending write that counts as the header's line; it has to go first, or the CONT
    // line would be accepted.
    base_res_t::discard_pending_writes();
    res->buf_frames->write(5);  // committed: its written mark is gone
    captured_log log;
    EXPECT_FALSE(read_line("CONT 0 3 1"));
    EXPECT_TRUE(log.contains(wxLOG_Error,
                             "Header of data file does not contain RES_BUF_FRAMES line but body contains CONT lines"));
}

// --- CURVE -----------------------------------------------------------------------------

TEST_F(segmentation_lines, curve_lines_take_whole_groups_of_six_numbers_as_vertices)
{
    ASSERT_TRUE(read_line("CURVE 1 0 1 2 3 0 0 1 Rim"));
    // A curve needs a name but no vertices.
    ASSERT_TRUE(read_line("CURVE 1 0 Rim"));
    ASSERT_TRUE(read_line("CURVE 1 7 1 2 3 0 0 1 7 8 Rim"));
    ASSERT_EQ(curves().size(), 3u);
    EXPECT_EQ(curves()[0].vertices.size(), 1u);
    EXPECT_EQ(curves()[0].name, "Rim");
    EXPECT_TRUE(curves()[1].vertices.empty());
    EXPECT_EQ(curves()[2].name, "7 8 Rim");
    EXPECT_TRUE(curves()[2].closed);
}

TEST_F(segmentation_lines, curves_are_written_with_eight_decimals_whatever_their_object)
{
    // Object 150 is far beyond the rows shown and its curve is written all the same. The normal 0
    // 0 2 keeps its length, unlike that of a surface landmark, which is scaled to 1.
    ASSERT_TRUE(read_line("CURVE 150 1 0.5 1 2 0 0 2 Rim"));
    // The normal travels with the point.
    EXPECT_EQ(written_by(write_out_curve_dat),
              "CURVE 150 1 0.50000000 1.00000000 2.00000000 0.00000000 0.00000000 2.00000000 Rim\n");
}

TEST_F(segmentation_lines, curve_vertices_keep_their_normals_through_a_save)
{
    // Already in the form the writer uses, with eight decimals and single blanks, so the output
    // can be compared with the input itself.
    const std::string line = "CURVE 3 0 1.00000000 2.00000000 3.00000000 0.60000000 -0.80000000 0.00000000 "
                             "4.00000000 5.00000000 6.00000000 0.00000000 0.00000000 1.00000000 Rim";
    ASSERT_TRUE(read_line(line));
    ASSERT_EQ(curves().at(0).vertices.size(), 2u);
    const curve_vertex& first = curves()[0].vertices[0];
    // The normal has two unequal parts and a minus sign, so swapped parts or a lost sign would
    // show.
    EXPECT_EQ((std::array{first.position[0], first.position[1], first.position[2], first.nx, first.ny,
                           first.nz}),
              (std::array{1.0, 2.0, 3.0, 0.6, -0.8, 0.0}));
    EXPECT_EQ(written_by(write_out_curve_dat), line + "\n");
}

// --- SWEEPS ----------------------------------------------------------------------------

struct sweeps_case {
    const char* line;
    // The frames that must be kept, in order; empty if the line gives no sweep.
    std::vector<std::int32_t> last_frames;
};

// GoogleTest finds this by argument-dependent lookup and prints the line for a parameter. Without
// it the struct would be shown as raw bytes.
void PrintTo(const sweeps_case& c, std::ostream* out)
{
    *out << c.line;
}

class sweeps_lines : public segmentation_lines, public testing::WithParamInterface<sweeps_case> {};

TEST_P(sweeps_lines, keep_increasing_frames_and_drop_the_others_without_a_message)
{
    captured_log log;
    ASSERT_TRUE(read_line(GetParam().line));
    // The message after << is evaluated only if the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(log.records().empty()) << log.records().front().text;
    std::vector<std::int32_t> got;
    for (const sweep_record& sweep : res->sweeps->current_value()->sweeps)
        got.push_back(sweep.last_frame);
    EXPECT_EQ(got, GetParam().last_frames);
}

// A frame is kept if it is above the last one kept, or not negative if it is the first. In 0 120
// 80 200 the 80 is dropped and 200 is then compared with 120. A word that is no number ends the
// line, so the 10 after abc is lost. A lone -3 leaves no sweep and is still no error.
INSTANTIATE_TEST_SUITE_P(cases, sweeps_lines,
                         testing::Values(sweeps_case{"SWEEPS 0 120 80 200", {0, 120, 200}},
                                         sweeps_case{"SWEEPS 0 -5 10", {0, 10}},
                                         sweeps_case{"SWEEPS 5 abc 10", {5}},
                                         sweeps_case{"SWEEPS -3", {}}));

TEST_F(segmentation_lines, no_sweeps_write_no_line)
{
    // The writer has to stay silent here, because the reader refuses a bare "SWEEPS" and the saved
    // file could not be read again.
    EXPECT_EQ(written_by(write_out_sweep_dat), "");
    ASSERT_TRUE(read_line("SWEEPS 4 9"));
    EXPECT_EQ(written_by(write_out_sweep_dat), "SWEEPS 4 9\n");
}

// --- LANDMARK and FIDUCIAL --------------------------------------------------------------

TEST_F(segmentation_lines, landmark_forms_read_and_write_back)
{
    ASSERT_TRUE(read_line("LANDMARK 2D 1.5 2.5 12 Tip"));
    // The normal is scaled to length 1 on reading, so 0 0 2 is stored and written as 0 0 1.
    ASSERT_TRUE(read_line("LANDMARK SURF 3 1 2 3 0 0 2 Top"));
    // A normal of length zero has no direction to scale; it must stay zero and not turn into NaN.
    ASSERT_TRUE(read_line("LANDMARK SURF 3 1 2 3 0 0 0 Zero"));
    // Has the same form as any plain landmark; the spine type comes from the name, so the line is
    // written back without a token for it.
    ASSERT_TRUE(read_line("LANDMARK 4 5 6 L4 Spinous Process"));
    ASSERT_TRUE(read_line("FIDUCIAL 1.5 0 0 Nasion"));
    ASSERT_EQ(marks().entries.size(), 5u);
    EXPECT_EQ(marks().entries[0].type, 2);
    EXPECT_EQ(marks().entries[1].normal, (std::array<double, 3>{0, 0, 1}));
    EXPECT_EQ(marks().entries[2].normal, (std::array<double, 3>{0, 0, 0}));
    EXPECT_EQ(marks().entries[3].type, landmark_spine);
    // Landmarks and fiducials share one list, and each writer picks its own: four of the five
    // entries come out here and the fiducial below.
    EXPECT_EQ(written_by(write_out_landmark_dat),
              "LANDMARK 2D 1.500000 2.500000 12.000000 Tip\n"
              "LANDMARK SURF 3 1.000000 2.000000 3.000000 0.000000 0.000000 1.000000 Top\n"
              "LANDMARK SURF 3 1.000000 2.000000 3.000000 0.000000 0.000000 0.000000 Zero\n"
              "LANDMARK 4.000000 5.000000 6.000000 L4 Spinous Process\n");
    EXPECT_EQ(written_by(write_out_fiducial_dat), "FIDUCIAL 1.500000 0.000000 0.000000 Nasion\n");
}

TEST_F(segmentation_lines, repeated_names_move_landmarks_and_fiducials_instead_of_adding)
{
    // A surface landmark is matched by name and object together. The second line moves the first
    // one to 4 5 6, while the same name on object 4 adds an entry, which makes two.
    ASSERT_TRUE(read_line("LANDMARK SURF 3 1 2 3 0 0 1 Top"));
    ASSERT_TRUE(read_line("LANDMARK SURF 3 4 5 6 0 1 0 Top"));
    ASSERT_TRUE(read_line("LANDMARK SURF 4 1 2 3 0 0 1 Top"));
    EXPECT_EQ(marks().entries.size(), 2u);
    EXPECT_EQ(marks().entries[0].position, (std::array<double, 3>{4, 5, 6}));
    ASSERT_TRUE(read_line("FIDUCIAL 1 1 1 Nasion"));
    ASSERT_TRUE(read_line("FIDUCIAL 2 2 2 Nasion"));
    EXPECT_EQ(marks().entries.size(), 3u);
    EXPECT_EQ(marks().entries[2].position, (std::array<double, 3>{2, 2, 2}));
    // One name matches across landmarks and fiducials.
    ASSERT_TRUE(read_line("LANDMARK 7 7 7 Nasion"));
    // The entry also takes on the type of the line that matched it, so the fiducial has become a
    // plain landmark.
    EXPECT_EQ(marks().entries[2].type, landmark_3d);
}

// --- A whole segmented data set --------------------------------------------------------

TEST_F(segmentation_lines, a_segmented_data_set_survives_write_read_write_byte_identical)
{
    synthetic_recording_options o;
    o.frames = 3;
    o.width = 8;
    o.height = 8;
    make_synthetic_recording(o);
    res->buf_frames->write_no_changeprocs(o.frames);  // as the header's frame-count line does
    // At least one line of each kind. The two blanks in "Left  kidney" are reduced to one on
    // reading, so the first save already holds the final text.
    for (const char* line :
         {"OBJECT 0 1 10 20 30 0.5 Liver", "OBJECT 1 0 200 100 50 1.0 Left  kidney", "CONT 0 1 1 1.5 2.5 3.5 4.5",
          "CONT 0 1 0 5 5", "CONT 1 2 1", "CURVE 0 1 0.1 0.2 0.3 0 0 1 0.4 0.5 0.6 0 1 0 Rim of liver",
          "SWEEPS 0 2", "LANDMARK 1 2 3 Tip", "LANDMARK 2D 0.5 0.5 1 Mark", "LANDMARK SURF 0 1 1 1 1 0 0 Top",
          "FIDUCIAL 4 5 6 Nasion"})
        ASSERT_TRUE(read_line(line)) << line;
    base_res_t::make_pending_writes_happen();
    res->ascii_filename->write(wxFileName(path("seg.qv")));
    res->bin_im_filename->write("seg.qvi");
    ASSERT_TRUE(try_write_quorvane_file(path("seg.qv")));
    // Rounding happens in this first write. Reading the rounded numbers and writing them again
    // gives the same digits, which is why the files can be compared byte by byte.
    const std::string first = file_bytes(path("seg.qv"));

    // Empties the data set, so that what the second save writes has to come from the file.
    clear_data();
    res->buf_frames->write(0);
    ASSERT_TRUE(try_read_quorvane_file(path("seg.qv")));
    EXPECT_EQ(res->object->current_value()[1].name, "Left kidney");
    EXPECT_EQ(res->curve->current_value()->curves.size(), 1u);
    ASSERT_TRUE(try_write_quorvane_file(path("seg.qv")));
    EXPECT_EQ(file_bytes(path("seg.qv")), first);
}

} // namespace
