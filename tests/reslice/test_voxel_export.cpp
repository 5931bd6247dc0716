// The recording resampled on a regular grid: the resolution choices, data sets read back
// through the program's reader, numbered pictures, and the refusals.
#include "reslice/colour_picture.h"
#include "reslice/voxel_export.h"

#include "files/line_codec_slots.h"
#include "files/line_codecs.h"
#include "files/data_set_io.h"
#include "resources/dynabuf.h"
#include "segmentation/contour_object.h"
#include "segmentation/landmarks.h"
#include "tests/reslice/reslice_fixture.h"
#include "tests/support/captured_log.h"

#include <wx/ffile.h>
#include <wx/dir.h>
#include <wx/textfile.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Exports a reslice as a stack of parallel slices and compares the files with the engine they came
// from. The grid tests cover the arithmetic alone, from a choice to a step and from a step to a
// grid. For a full comparison the fixture loads an analytic sweep, makes an engine and refreshes
// its extent, export_voxels writes the files, expected_slices repeats the walk of the plane on the
// same engine, and expect_read_back loads the files through the program's reader. The reading back
// has to come last, because it resets the engine and clears the recording.
TEST(voxel_grid, the_choices_show_sizes_and_give_steps_spacings_and_slice_counts)
{
    // 512 x 512 pixels of 0.01 cm over 4 cm of data.
    const std::vector<wxString> labels = voxel_choice_labels(512, 512, 4.0, 0.01);
    // Choices 0 to 7 set the pixel step and the spacing together, to 1 to 8 pixel widths. Choices
    // 8 to 27 keep every pixel and set the slices 1 to 20 mm apart, so the spacing in millimetres
    // is the choice less 7.
    ASSERT_EQ(labels.size(), 28u);
    EXPECT_EQ(labels[0], "Resolution and spacing =  1 pixel widths       (size = 100.00Mb)");
    EXPECT_EQ(labels[8], "Resolution = 1 pixel width, spacing =  1 mm   (size = 10.00Mb)");
    EXPECT_EQ(labels[27], "Resolution = 1 pixel width, spacing = 20 mm   (size =  0.50Mb)");
    struct row {
        int choice;
        const char* size;
        int step;
        double spacing;
        std::int64_t side, slices;
    };
    // Sides round up: 512 / 3 gives 171 columns. Slices count both ends: 4 / 0.03 is 133.3, which
    // gives 133 + 1 = 134. The sizes shown are estimates, not the product of the grid: 512 x 512 x
    // 401 bytes are 100.25 Mb but show as 100.00, and the other sizes follow from the first of
    // their group, as in 100 / 8 = 12.50, 100 / 27 = 3.70 and 10 / 10 = 1.00.
    const row rows[] = {
        {0, "100.00", 1, 0.01, 512, 401}, {1, "12.50", 2, 0.02, 256, 201}, {2, " 3.70", 3, 0.03, 171, 134},
        {7, " 0.20", 8, 0.08, 64, 51},    {8, "10.00", 1, 0.1, 512, 41},   {17, " 1.00", 1, 1.0, 512, 5},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.choice);
        EXPECT_TRUE(labels[r.choice].Contains(wxString("(size = ") + r.size + "Mb)")) << labels[r.choice];
        const voxel_step step = voxel_step_of_choice(r.choice, 0.01);
        EXPECT_EQ(step.pixel_step, r.step);
        EXPECT_NEAR(step.spacing, r.spacing, 1e-12);
        const voxel_grid grid = voxel_grid_of(512, 512, 4.0, step);
        EXPECT_EQ(grid.width, r.side);
        EXPECT_EQ(grid.height, r.side);
        EXPECT_EQ(grid.slices, r.slices);
    }
}

TEST(voxel_grid, sizes_beyond_32_bits_and_extents_without_slices)
{
    // 40000 x 40000 pixels over 100 cm at 0.01 cm: 16 terabytes, far beyond 32-bit counts.
    EXPECT_TRUE(voxel_choice_labels(40000, 40000, 100.0, 0.01)[0].Contains("(size = 15260314.00Mb)"));
    struct row {
        const char* name;
        double extent;
        double spacing;
    };
    // Extent over spacing is -5, not a number or infinite in these rows. Converting the last two
    // kinds to an integer is undefined in C++, so the grid has to settle on no slice before any
    // conversion.
    for (const row& r : {row{"negative extent", -0.5, 0.1}, row{"not a number", std::nan(""), 0.1},
                         row{"zero spacing", 1.0, 0.0}, row{"infinite extent", INFINITY, 0.1}}) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(voxel_grid_of(64, 64, r.extent, {1, r.spacing}).slices, 0);
    }
    // An extent of zero is valid, unlike the rows above: the one position there is gives one
    // slice.
    EXPECT_EQ(voxel_grid_of(64, 64, 0.0, {1, 0.1}).slices, 1);
}

// sweep_engine returns a reference to the engine held by the base fixture, which engine.reset()
// ends. Whatever a test still needs from it afterwards, such as pixels, corner points or the
// plane, must have been copied out before.
class voxel_export : public reslice_test {
protected:
    void SetUp() override
    {
        reslice_test::SetUp();
        install_line_codecs();
        install_default_voxel_export_services();
    }
    void TearDown() override
    {
        // The default services go back first, since the functions a test installs capture its
        // local variables by reference and those are gone by now. The codec slots, filled after
        // the base set-up, are cleared after the base tear-down.
        install_default_voxel_export_services();
        reslice_test::TearDown();
        clear_line_codec_slots();
    }

    // Entry 0 through the middle frame of the known field, 64 x 48 pixels.
    reslice_internals& sweep_engine(int entry = 0, int width = 64, int height = 48)
    {
        analytic_sweep_options options;
        options.frames = 40;
        load_analytic_sweep(options);
        reslice_internals& e = make_engine(entry, width, height);
        // The grid is worked out from the description's extent_min and extent_max, so they have to
        // be up to date before an export or a call of expected_slices.
        refresh_voxel_extent(e);
        return e;
    }

    struct expected_slice {
        std::vector<std::uint8_t> pixels;  // every f-th pixel of every f-th row
        point3 origin, right_end, top_end;  // exported positions of three corner pixels
    };

    // What each slice should hold, from the engine itself moved as the export moves it.
    std::vector<expected_slice> expected_slices(reslice_internals& e, const voxel_step& step, const mtx& A)
    {
        // Copied by value, because set_plane in the loop changes the description that the grid,
        // the walk and the final return to the start all depend on.
        const plane_state d0 = copy_of(e.description());
        const voxel_grid grid = voxel_grid_of(d0.width, d0.height, d0.extent_max - d0.extent_min, step);
        std::vector<expected_slice> slices;
        for (std::int64_t k = 0; k < grid.slices; ++k) {
            const double dk = d0.extent_min + k * step.spacing;
            // With a unit normal n, the plane is n . p + constant = 0, so going from constant c to
            // dk moves its points by c - dk along n: from 0 to 0.5 is half a centimetre against
            // the normal. The c read here is that of the slice before, as set_plane has already
            // moved the centre and the up point with it.
            const point3 shift = point3_scale(e.description().plane_constant - dk, to_point3(e.description().normal));
            e.set_plane(e.description().normal, dk, to_array(point3_add(to_point3(e.description().centre), shift)),
                        to_array(point3_add(to_point3(e.description().up_point), shift)), false);
            expected_slice s;
            const int f = step.pixel_step;
            // Sampling starts at pixel 0 of row 0: with f = 3 and a width of 512, x ends at 170
            // and reads column 510. A missing image counts as zeros, as it does in the exported
            // file.
            for (std::int64_t y = 0; y < grid.height; ++y)
                for (std::int64_t x = 0; x < grid.width; ++x)
                    s.pixels.push_back(e.image() ? e.image()[y * f * d0.width + x * f] : 0);
            s.origin = mtx_transform_point(A, e.pixel_to_world(0, 0, 0));
            // The ends are those of the last pixel exported, not of the plane: for 171 columns at
            // step 3 that is pixel 510, not 511.
            s.right_end = mtx_transform_point(A, e.pixel_to_world(double((grid.width - 1) * f), 0, 0));
            s.top_end = mtx_transform_point(A, e.pixel_to_world(0, double((grid.height - 1) * f), 0));
            slices.push_back(std::move(s));
        }
        // Callers go on reading the description after this, for instance to compute the grid
        // again, so the plane must stand where it stood.
        e.set_plane(d0.normal, d0.plane_constant, d0.centre, d0.up_point, false);
        return slices;
    }

    // The plane's fields the export moves and reads.
    struct plane_state {
        std::array<double, 3> normal, centre, up_point;
        double plane_constant, extent_min, extent_max;
        int width, height;
    };
    static plane_state copy_of(const reslice_info& d)
    {
        plane_state copy;
        copy.normal = d.normal;
        copy.centre = d.centre;
        copy.up_point = d.up_point;
        copy.plane_constant = d.plane_constant;
        copy.extent_min = d.extent_min;
        copy.extent_max = d.extent_max;
        copy.width = d.width;
        copy.height = d.height;
        return copy;
    }

    // The frames read back match the expected slices, pixel for pixel and in position.
    void expect_read_back(const wxString& path, const std::vector<expected_slice>& slices, std::int64_t width,
                          std::int64_t height, double pixel_cm)
    {
        // The expected slices hold their own pixels and points, so the engine and the recording
        // can go before the exported set is loaded in their place.
        engine.reset();
        clear_data();
        // A failed ASSERT leaves this helper only; the calling test goes on with its next
        // statement.
        ASSERT_TRUE(try_read_quorvane_file(path));
        ASSERT_EQ(res->buf_frames->read(), long(slices.size()));
        ASSERT_EQ(res->buf_width->read(), width);
        ASSERT_EQ(res->buf_height->read(), height);
        EXPECT_NEAR(res->xscale->read(), pixel_cm, 1e-9);
        EXPECT_NEAR(res->yscale->read(), pixel_cm, 1e-9);
        const mtx calibration = mtx_from_pose(res->xtrans->read(), res->ytrans->read(), res->ztrans->read(),
                                              res->azimuth->read(), res->elevation->read(), res->roll->read());
        for (std::size_t k = 0; k < slices.size(); ++k) {
            SCOPED_TRACE(k);
            const std::uint8_t* image = frame_buffer->imagecp(int(k)).image();
            ASSERT_NE(image, nullptr);
            EXPECT_EQ(std::vector<std::uint8_t>(image, image + width * height), slices[k].pixels);
            const pose_handle pose = frame_buffer->positioncp(int(k));
            ASSERT_TRUE(pose);
            // The calibration acts on a frame's point first and the pose second. Just the product
            // is checked, so the export may share the position between the two as it likes.
            const mtx T = mtx_multiply(mtx_from_pose_f(*pose.pose()), calibration);
            // Three corners that are not in line fix the frame's position, its turn and both pixel
            // spacings. The last pixel of a row lies at (width - 1) * pixel_cm: 63 x 0.02 = 1.26
            // cm for 64 pixels.
            const struct {
                point3 frame_point;
                point3 expected;
            } checks[] = {{{0, 0, 0}, slices[k].origin},
                          {{(width - 1) * pixel_cm, 0, 0}, slices[k].right_end},
                          {{0, (height - 1) * pixel_cm, 0}, slices[k].top_end}};
            for (const auto& c : checks) {
                const point3 p = mtx_transform_point(T, c.frame_point);
                // The margin of 2e-4 cm is a hundredth of a 0.02 cm pixel.
                EXPECT_NEAR(p.x, c.expected.x, 2e-4);
                EXPECT_NEAR(p.y, c.expected.y, 2e-4);
                EXPECT_NEAR(p.z, c.expected.z, 2e-4);
            }
        }
    }

    static std::vector<wxString> lines_of(const wxString& path)
    {
        wxTextFile file(path);
        std::vector<wxString> lines;
        // A file that does not open gives no lines, so a later has_line check fails in the test
        // that asked for it.
        if (!file.Open())
            return lines;
        for (wxString line = file.GetFirstLine(); !file.Eof(); line = file.GetNextLine())
            lines.push_back(line);
        return lines;
    }

    // The whole line has to match, so the number of decimals is tested too: "RES_XSCALE 0.03"
    // would not match "RES_XSCALE 0.030000".
    static bool has_line(const std::vector<wxString>& lines, const wxString& line)
    {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    static void expect_plane(const reslice_info& d, const plane_state& before)
    {
        // The slices are parallel, so the normal has no reason to change and must match exactly.
        // The constant and the points are moved along it and get a margin for rounding.
        EXPECT_EQ(d.normal, before.normal);
        EXPECT_NEAR(d.plane_constant, before.plane_constant, 1e-12);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(d.centre[i], before.centre[i], 1e-12);
            EXPECT_NEAR(d.up_point[i], before.up_point[i], 1e-12);
        }
    }

    int subsampling = 1;
};

TEST_F(voxel_export, a_data_set_reads_back_with_the_engines_slices_where_they_lie)
{
    struct row {
        int choice;
        int pixel_step;
    };
    // Choice 10 keeps every pixel and spaces the slices 3 mm apart. Choice 1 takes every second
    // pixel at a spacing of 2 x 0.02 = 0.04 cm, which covers the subsampled path.
    for (const row& r : {row{10, 1}, row{1, 2}}) {
        SCOPED_TRACE(r.choice);
        reslice_internals& e = sweep_engine();
        const plane_state before = copy_of(e.description());
        // Read before the export, so that the comparison afterwards shows a redisplay was raised
        // by it.
        const std::uint32_t raised = redisplays(0);
        const voxel_step step = voxel_step_of_choice(r.choice, res->xscale->read());
        subsampling = step.pixel_step;
        // The name has no extension: the header is expected at .qv and its pixels beside it at
        // .qvi.
        const wxString path = folder + wxString::Format("/voxels%d", r.choice);
        ASSERT_TRUE(export_voxels(e, {step, path, 0}));
        // The plane is back and shown again, at full resolution.
        expect_plane(e.description(), before);
        EXPECT_GT(redisplays(0), raised);
        EXPECT_FALSE(res->dynamic_update->read());
        EXPECT_EQ(e.pixel_subsampling(), 1);
        EXPECT_TRUE(wxFileExists(path + ".qvi"));
        // The expected slices are built at the export's resolution.
        res->dynamic_update->write(step.pixel_step > 1);
        // The flag is pending until this call, and the engine has to see it before expected_slices
        // starts to move the plane. The same pair of steps below takes it back before the
        // comparison.
        base_res_t::make_pending_writes_happen();
        const std::vector<expected_slice> slices = expected_slices(e, step, mtx_identity());
        res->dynamic_update->write(false);
        base_res_t::make_pending_writes_happen();
        EXPECT_GE(slices.size(), 5u);
        const voxel_grid grid = voxel_grid_of(before.width, before.height, before.extent_max - before.extent_min, step);
        expect_read_back(path + ".qv", slices, grid.width, grid.height, step.pixel_step * 0.02);
        sweep_engine();  // the next row starts from the recording again
        engine.reset();
    }
}

TEST_F(voxel_export, choice_three_of_a_512_pixel_reslice_writes_171_pixel_frames_of_0_03_cm)
{
    reslice_internals& e = sweep_engine(0, 512, 512);
    res->xscale->write(0.01);
    res->yscale->write(0.01);
    base_res_t::make_pending_writes_happen();
    refresh_voxel_extent(e);
    // Only a few slices: the plane's data extent narrowed to 0.1 cm.
    e.description().extent_max = e.description().extent_min + 0.1;
    subsampling = 3;
    const wxString path = folder + "/choice3.qv";
    // Index 2 is the third choice: step 3 and a spacing of 0.03 cm. An extent of 0.1 cm gives 0.1
    // / 0.03 = 3.3, so 3 + 1 = 4 slices, and frame pixels measure 3 x 0.01 = 0.03 cm.
    ASSERT_TRUE(export_voxels(e, {voxel_step_of_choice(2, 0.01), path, 0}));
    const std::vector<wxString> lines = lines_of(path);
    for (const char* line : {"RES_BUF_FRAMES 4", "RES_BUF_WIDTH 171", "RES_BUF_HEIGHT 171", "RES_XSCALE 0.030000",
                             "RES_YSCALE 0.030000", "RES_BIN_IM_FILENAME choice3.qvi"})
        EXPECT_TRUE(has_line(lines, line)) << line;
    wxFFile image(folder + "/choice3.qvi", "rb");
    // One byte a pixel and no header: 4 x 171 x 171 = 116964 bytes exactly.
    EXPECT_EQ(image.Length(), 4 * 171 * 171);
}

TEST_F(voxel_export, the_isocentre_entry_writes_zero_isocentre_lines_and_poses_through_its_transform)
{
    res->isocentre_xtrans->write(1.5);
    res->isocentre_ytrans->write(-2.0);
    res->isocentre_ztrans->write(0.5);
    res->isocentre_azimuth->write(20.0);
    res->isocentre_elevation->write(-10.0);
    res->isocentre_roll->write(35.0);
    res->isocentre_cal_date->write("12/12/26");
    base_res_t::make_pending_writes_happen();
    reslice_internals& e = sweep_engine(3);
    EXPECT_EQ(voxel_export_entry(), 3);
    // Built from the six values written above, so the expected corners go through the same
    // transform as the exported poses.
    const mtx A = mtx_from_pose(1.5, -2.0, 0.5, 20.0, -10.0, 35.0);
    const voxel_step step = voxel_step_of_choice(12, res->xscale->read());  // 5 mm
    const wxString path = folder + "/iso.qv";
    ASSERT_TRUE(export_voxels(e, {step, path, 0}));
    const std::vector<wxString> lines = lines_of(path);
    EXPECT_TRUE(has_line(lines, "RES_ISOCENTRE_CAL_DATE 12/12/26"));
    // The transform is already in the poses, so isocentre values left in the file would describe
    // it a second time. The calibration date is kept all the same.
    for (const char* line : {"RES_ISOCENTRE_XTRANS 0", "RES_ISOCENTRE_YTRANS 0", "RES_ISOCENTRE_ZTRANS 0",
                             "RES_ISOCENTRE_AZIMUTH 0", "RES_ISOCENTRE_ELEVATION 0", "RES_ISOCENTRE_ROLL 0"})
        EXPECT_TRUE(has_line(lines, line)) << line;
    // Computed after the export, which works because the export puts the plane back where it was.
    const std::vector<expected_slice> slices = expected_slices(e, step, A);
    const voxel_grid grid =
        voxel_grid_of(e.description().width, e.description().height,
                      e.description().extent_max - e.description().extent_min, step);
    expect_read_back(path, slices, grid.width, grid.height, res->xscale->read());
}

TEST_F(voxel_export, other_entries_carry_the_current_isocentre_values)
{
    res->isocentre_xtrans->write(1.25);
    res->isocentre_roll->write(-3.5);
    base_res_t::make_pending_writes_happen();
    reslice_internals& e = sweep_engine(0);
    const wxString path = folder + "/plain.qv";
    ASSERT_TRUE(export_voxels(e, {voxel_step_of_choice(17, 0.02), path, 0}));
    const std::vector<wxString> lines = lines_of(path);
    // For this entry the poses stay in world coordinates, so the isocentre values go along
    // unchanged, with six decimals. A value the test never set comes out as 0.000000.
    for (const char* line : {"RES_ISOCENTRE_XTRANS 1.250000", "RES_ISOCENTRE_YTRANS 0.000000",
                             "RES_ISOCENTRE_ROLL -3.500000"})
        EXPECT_TRUE(has_line(lines, line)) << line;
}

TEST_F(voxel_export, landmarks_objects_and_surface_cuts_are_written)
{
    reslice_internals& e = sweep_engine(0);
    landmarks& marks = *res->landmarks->read();
    // The four kinds differ in the file: a surface landmark is written as a plain LANDMARK by its
    // position alone, a fiducial has its own keyword, and one in a frame is left out.
    marks.add({1, 2, 3}, "Apex", landmark_3d);
    marks.add({4, 5, 6}, "Fiducial A", landmark_fiducial);
    marks.add({7, 8, 9}, "In frame", landmark_in_frame);
    marks.add_surface({0.5, 0.25, 0.125}, {0, 0, 1}, 1, "Surface 1");
    contour_object* objects = res->object->read();
    // These fields come back in the OBJECT line: the 0 after the object's number is the cap turned
    // off, then the colour, the opacity with three decimals and the name.
    objects[1].name = "Liver";
    objects[1].colour = object_colour{10, 20, 30};
    objects[1].opacity = 0.5;
    objects[1].cap = false;
    // Object 1 has a surface; object 2 is past CURRENT_MAX_OBJECTS and is not written.
    res->current_max_objects->write(2);
    base_res_t::make_pending_writes_happen();
    // The pointers just have to be non-null. They are contour objects cast to another type and
    // must not be followed, which is why they are stored without running change callbacks and why
    // the service below answers for the cut.
    res->surface(1)->write_no_changeprocs(reinterpret_cast<surface_interp*>(&objects[1]));
    res->surface(2)->write_no_changeprocs(reinterpret_cast<surface_interp*>(&objects[2]));
    std::vector<double> cut_constants;
    // The checks inside run for every slice and fail if object 2 is cut, or if a cut is asked for
    // another entry than 0.
    installed_voxel_export_services().slice_contours = [&](int object, int entry, double constant) {
        EXPECT_EQ(object, 1);
        EXPECT_EQ(entry, 0);
        cut_constants.push_back(constant);
        // Points are given in pixels of the reslice and written in pixels of the exported frame,
        // so step 2 halves them: 10 and 30.5 become 5.00 and 15.25. The same contour is returned
        // for each slice, hence the two equal CONT lines for slices 0 and 1.
        return std::vector<slice_contour>{{true, {{10.0, 20.0}, {30.5, 41.0}}}};
    };
    const voxel_step step{2, 1.0};
    subsampling = 2;
    const wxString path = folder + "/marks.qv";
    ASSERT_TRUE(export_voxels(e, {step, path, 0}));
    const std::vector<wxString> lines = lines_of(path);
    for (const char* line : {"LANDMARK 1.000000 2.000000 3.000000 Apex", "FIDUCIAL 4.000000 5.000000 6.000000 Fiducial A",
                             "LANDMARK 0.500000 0.250000 0.125000 Surface 1", "OBJECT 1 0 10 20 30 0.500 Liver",
                             "CONT 1 0 1 5.00 10.00 15.25 20.50", "CONT 1 1 1 5.00 10.00 15.25 20.50"})
        EXPECT_TRUE(has_line(lines, line)) << line;
    for (const wxString& line : lines) {
        EXPECT_FALSE(line.Contains("In frame")) << line;
        EXPECT_FALSE(line.StartsWith("OBJECT 2")) << line;
    }
    ASSERT_GE(cut_constants.size(), 2u);
    // The cuts follow the same walk as the images: they start at extent_min and rise by the 1 cm
    // spacing. A contour cut elsewhere would not lie on its frame.
    EXPECT_NEAR(cut_constants[1] - cut_constants[0], 1.0, 1e-12);
    EXPECT_NEAR(cut_constants[0], e.description().extent_min, 1e-12);
    // The data set reads back with its contours.
    engine.reset();
    clear_data();
    EXPECT_TRUE(try_read_quorvane_file(path));
}

TEST_F(voxel_export, slices_become_numbered_pictures_in_the_colour_maps_colours)
{
    struct row {
        const char* chosen;
        int filter;
        const char* first;
        const char* second;
        picture_type type;
    };
    // The slice number goes before the extension. A name without one gets .png for filter 2 and
    // .jpeg for filter 3, while vol.tif keeps its own; the type handed to the service is png in
    // both rows with filter 2.
    const row rows[] = {
        {"vol", 2, "vol0.png", "vol1.png", picture_type::png},
        {"vol.tif", 2, "vol0.tif", "vol1.tif", picture_type::png},
        {"pic", 3, "pic0.jpeg", "pic1.jpeg", picture_type::jpeg},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.chosen);
        reslice_internals& e = sweep_engine(0);
        std::vector<picture_type> types;
        installed_reslice_services().save_picture = [&](std::uint8_t* rgb, int width, int height, const wxString& to,
                                                        picture_type type) {
            // The service stores the raw colour bytes instead of an encoded picture, so that they
            // can be compared one by one below.
            types.push_back(type);
            wxFFile file(to, "wb");
            return file.Write(rgb, std::size_t(width) * height * 3) == std::size_t(width) * height * 3;
        };
        const voxel_step step = voxel_step_of_choice(14, 0.02);  // 7 mm
        ASSERT_TRUE(export_voxels(e, {step, folder + "/" + r.chosen, r.filter}));
        const std::vector<expected_slice> slices = expected_slices(e, step, mtx_identity());
        ASSERT_EQ(types.size(), slices.size());
        EXPECT_EQ(types[0], r.type);
        for (std::size_t k : {std::size_t(0), std::size_t(1)}) {
            const wxString name = folder + "/" + (k == 0 ? r.first : r.second);
            wxFFile file(name, "rb");
            ASSERT_TRUE(file.IsOpened()) << name;
            std::vector<std::uint8_t> rgb(std::size_t(file.Length()));
            file.Read(rgb.data(), rgb.size());
            ASSERT_EQ(rgb.size(), slices[k].pixels.size() * 3);
            // Each pixel in the colour map's colour of its value.
            const int count = static_cast<int>(slices[k].pixels.size());
            // Colours depend on each pixel's value alone, so the slice can be coloured as a single
            // row of count pixels, whatever its real sides.
            const std::unique_ptr<std::uint8_t[]> want = colour_picture(slices[k].pixels.data(), count, 1, "test picture");
            ASSERT_NE(want, nullptr);
            for (std::size_t i = 0; i < rgb.size(); ++i)
                ASSERT_EQ(rgb[i], want[i]) << i;
        }
        // No temporary file is left behind.
        wxArrayString files;
        wxDir::GetAllFiles(folder, &files);
        // The rows share one folder and use different names, so after row i it holds i + 1 times
        // the number of slices. &r - rows gives that i, which works because r refers into the
        // array and is not a copy.
        EXPECT_EQ(files.size(), slices.size() * (&r - rows + 1)) << files.size();
        engine.reset();
    }
}

TEST_F(voxel_export, refusals_leave_files_on_disk_as_they_were)
{
    struct row {
        const char* name;
        std::function<void(reslice_internals&)> spoil;
        const char* message;
    };
    const row rows[] = {
        {"zero pixel size",
         [](reslice_internals&) {
             res->xscale->write(0.0);
             base_res_t::make_pending_writes_happen();
         },
         "pixel size (RES_XSCALE) is not positive"},
        {"extent giving no slice",
         [](reslice_internals& e) { e.description().extent_min = e.description().extent_max + 1.0; },
         "give no slice at this spacing"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        reslice_internals& e = sweep_engine(0);
        const wxString path = folder + "/kept.qv";
        {
            // The inner block closes the file before the export is given the same path.
            wxFFile old(path, "wb");
            old.Write(wxString("old content"));
        }
        // Spoiled once the engine and its extent are ready, so that the one fault of this row is
        // all that stands in the export's way.
        r.spoil(e);
        captured_log log;
        EXPECT_FALSE(export_voxels(e, {{1, 0.5}, path, 0}));
        EXPECT_TRUE(log.contains(wxLOG_Error, r.message));
        wxFFile old(path, "rb");
        wxString content;
        old.ReadAll(&content);
        EXPECT_EQ(content, "old content");
        // path + "i" is kept.qvi, the pixel file. A refusal has to come before either file is
        // opened for writing, since opening alone would empty the old one.
        EXPECT_FALSE(wxFileExists(path + "i"));
        engine.reset();
    }
}

TEST_F(voxel_export, an_unwritable_folder_is_reported_and_nothing_is_moved)
{
    reslice_internals& e = sweep_engine(0);
    const plane_state before = copy_of(e.description());
    captured_log log;
    // The folder "missing" was never made, so the header cannot be opened although the grid itself
    // is valid.
    EXPECT_FALSE(export_voxels(e, {{1, 0.5}, folder + "/missing/vol.qv", 0}));
    EXPECT_TRUE(log.contains(wxLOG_Error, "Error opening file for writing."));
    expect_plane(e.description(), before);
}

TEST_F(voxel_export, a_slice_without_image_is_written_as_zeros_with_one_warning)
{
    reslice_internals& e = sweep_engine(0);
    e.description().placed = false;  // the engine builds nothing from now on
    const voxel_step step{1, 0.5};
    const voxel_grid grid = voxel_grid_of(64, 48, e.description().extent_max - e.description().extent_min, step);
    // With a single slice, one warning would not show that repeated warnings are held back.
    ASSERT_GE(grid.slices, 2);
    captured_log log;
    // Missing images do not fail the export. Each slice still takes 64 x 48 = 3072 bytes, so the
    // file keeps the length its header promises.
    ASSERT_TRUE(export_voxels(e, {step, folder + "/empty.qv", 0}));
    EXPECT_EQ(log.count(wxLOG_Warning), 1u);
    wxFFile image(folder + "/empty.qvi", "rb");
    std::vector<std::uint8_t> bytes(std::size_t(image.Length()));
    image.Read(bytes.data(), bytes.size());
    EXPECT_EQ(bytes.size(), std::size_t(grid.slices * 64 * 48));
    EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t v) { return v == 0; }));
}

TEST_F(voxel_export, the_entry_is_the_isocentres_then_the_reslice_pressure_and_left_ortho_planes)
{
    struct row {
        std::vector<int> engines;
        int chosen;
    };
    // The order of preference is 3, 0, 4, 2: with 4 and 2 present 4 wins, with 0 added 0 wins, and
    // 3 beats them both. Entry 1 does not qualify even when alone, and -1 means there is nothing
    // to export.
    const row rows[] = {{{}, -1}, {{1}, -1}, {{2}, 2}, {{4, 2}, 4}, {{0, 4, 2}, 0}, {{3, 0, 4}, 3}};
    for (const row& r : rows) {
        reslice_info* entries = res->reslice->read();
        for (int i = 0; i < reslice_view_count; ++i)
            entries[i].owner = nullptr;
        // An entry counts as present when its owner is not null. The entry's own address serves as
        // that mark; it is no engine and must not be used as one.
        for (int i : r.engines)
            entries[i].owner = reinterpret_cast<reslice_internals*>(&entries[i]);
        EXPECT_EQ(voxel_export_entry(), r.chosen);
        // The marks are cleared after each row, so that none of these false owners is left when
        // the fixture is torn down.
        for (int i = 0; i < reslice_view_count; ++i)
            entries[i].owner = nullptr;
    }
}

} // namespace
