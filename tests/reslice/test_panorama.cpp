// Panoramas of frames slid within their image plane: crops of a known image laid out again,
// the panoramic test, alignment, sizes, the zero-value rule, the change procedure while
// recording, and saving.
#include "reslice/colour_picture.h"
#include "reslice/panorama_internals.h"

#include "reslice/image_correlation.h"
#include "reslice/multi_sweeps.h"
#include "tests/reslice/reslice_fixture.h"
#include "tests/support/captured_log.h"

#include <cmath>
#include <vector>

namespace {

// Checks a panorama builder by cutting frames out of a computed image at chosen poses, building
// from them, and comparing the result with what that image and simple arithmetic predict. The
// fixture writes frames into the shared frame buffer and their size, scale and count into the
// resources, commits those writes, and then constructs the builder, which reads both. Because the
// computed image is positive over the area cropped, a 0 in a panorama can be read as a place no
// frame covers. Later changes go through resource writes and another commit, and are judged by the
// builder's build count and the redisplay event's raise count. The layout tests need none of this
// and call the placement functions directly on pose transforms.
constexpr int frame_width = 80;
constexpr int frame_height = 60;
constexpr double pixel_cm = 0.05;

// The known image the frames are cut from: neighbouring values differ.
int known_value(int x, int y)
{
    // For coordinates of 0 and up the result lies in 1 to 250, so no cropped pixel is 0 and none
    // can be mistaken for an uncovered one. For example (0, 0) gives 1, (1, 0) gives 8, and (1, 1)
    // gives 1 + (7 + 13 + 1) = 22. The product term keeps the pattern from being a plain ramp.
    return 1 + (x * 7 + y * 13 + (x * y) % 11) % 250;
}

// Where one crop is taken. In-plane shifts are in pixels, so expected panorama columns can be read
// straight from the numbers, while the shift along the normal is in cm like a stored pose.
struct frame_pose {
    double x, y;          // pixels of the known image
    double angle = 0.0;   // degrees about the image normal
    double z = 0.0;       // cm along the normal
};

class panorama_test : public reslice_test {
protected:
    void TearDown() override
    {
        // Deleting the builder clears its entry in the resources, so it goes while the fixture's
        // own state is still up, before the base class tears that down.
        panorama.reset();
        reslice_test::TearDown();
    }

    // Frames cut from the known image at the poses; frame pixel (c, r) holds the known value
    // nearest to where it lies. The probe calibration is the identity.
    static void load_crops(const std::vector<frame_pose>& poses, bool commit = true)
    {
        // Starting from an erased buffer makes frame i the crop of poses[i], also when a test
        // loads several sets in turn.
        frame_buffer->erase_frames(0, 0);
        for (const frame_pose& p : poses)
            push_crop(p);
        res->buf_width->write(frame_width);
        res->buf_height->write(frame_height);
        res->xscale->write(pixel_cm);
        res->yscale->write(pixel_cm);
        res->pos_rec->write(true);
        // The count goes out in the same batch as size, scale and position flag, so one commit
        // makes a consistent recording visible. The images are already in the buffer by then.
        res->buf_frames->write(static_cast<long>(poses.size()));
        if (commit)
            base_res_t::make_pending_writes_happen();
    }

    // Appends one frame with its pose and a timestamp. A fill of 0 cuts the crop from the known
    // image; any other fill gives a flat frame of value fill - 1, so that a fill of 1 can ask for
    // an all-zero frame. With rf set, the same 8-bit image is handed over together with a short
    // buffer of 16-bit samples.
    static void push_crop(const frame_pose& p, std::uint8_t fill = 0, bool rf = false)
    {
        // Pixels become cm here: a shift of 7 pixels is stored as 0.35 cm. The pose is single
        // precision, which is why some width checks below allow one pixel either way.
        const pose_t pose{float(p.x * pixel_cm), float(p.y * pixel_cm), float(p.z), float(p.angle), 0, 0};
        const mtx T = mtx_from_pose_f(pose);
        auto image = std::make_unique<std::uint8_t[]>(frame_width * frame_height);
        for (int r = 0; r < frame_height; ++r)
            for (int c = 0; c < frame_width; ++c) {
                // The frame pixel goes to world cm through the pose and back to known-image pixels
                // by rounding. With the frame at x = 7, column 3 lies at 0.5 cm, which is known
                // column 10. The z of the point is not used, so frames differing only along the
                // normal carry identical images.
                const point3 w = mtx_transform_point(T, {c * pixel_cm, r * pixel_cm, 0});
                image[r * frame_width + c] = fill != 0 ? fill - 1
                                                       : std::uint8_t(known_value(int(std::lround(w.x / pixel_cm)),
                                                                                  int(std::lround(w.y / pixel_cm))));
            }
        if (rf)
            frame_buffer->push_image(make_rf_image_handle(std::make_unique<std::int16_t[]>(16), 16, std::move(image),
                                                          frame_width * frame_height));
        else
            frame_buffer->push_image(make_image_handle(std::move(image), frame_width * frame_height));
        // Image, position and timestamp are pushed together so that one index addresses the same
        // frame in all three lists.
        frame_buffer->push_position(make_pose_handle(std::make_unique<pose_t>(pose)));
        frame_buffer->push_timestamp(0);
    }

    // Builds from whatever has been committed, so the frames must be loaded first. The assignment
    // constructs the new builder before it deletes an old one; tests that build in a loop
    // therefore reset the old one themselves. The returned reference dies with that reset.
    panorama_internals& make_panorama(bool keep_size = false)
    {
        panorama = std::make_unique<panorama_internals>(keep_size);
        return *panorama;
    }

    // Where the known image's origin lies in the panorama: frame 0 keeps the known image's grid.
    static point3 origin_of(const panorama_internals& p)
    {
        // Corner 0 is the frame's own pixel (0, 0), and frame 0 was cut at the known image's
        // origin, so its position is the offset from known-image pixels to panorama pixels.
        std::array<point3, 4> corners;
        EXPECT_TRUE(p.frame_corners(0, corners));
        return corners[0];
    }

    std::unique_ptr<panorama_internals> panorama;
};

// Poses stepping along x by step pixels, each turned by a further turn degrees. slide(12, 7.0)
// puts the last frame at x = 77, so the set spans 77 + 80 = 157 pixels.
std::vector<frame_pose> slide(int frames, double step, double turn = 0.0)
{
    std::vector<frame_pose> poses;
    for (int i = 0; i < frames; ++i)
        poses.push_back({i * step, 0.0, i * turn});
    return poses;
}

// Reads the finished panorama back pixel by pixel and looks up which known value belongs there, so
// a wrong shift, a wrong turn or a bad seam between strips shows as an unmatched pixel.
TEST_F(panorama_test, a_slide_of_crops_lays_the_known_image_out_again)
{
    struct row {
        const char* name;
        std::vector<frame_pose> poses;
        // Whole-pixel shifts need no rounding and must match exactly. Turned crops were rounded to
        // the nearest known pixel when cut, so their values may sit one pixel off.
        int tolerance;  // pixels
    };
    const row rows[] = {
        {"integer shifts", slide(12, 7.0), 0},
        {"shifts and small turns", slide(12, 6.0, 0.4), 1},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        load_crops(r.poses);
        panorama_internals& p = make_panorama();
        p.toggle_alignment();  // the first frame upright: the known image's own grid
        ASSERT_EQ(p.alignment(), 1);
        ASSERT_NE(p.image(), nullptr);
        int width = 0, height = 0;
        p.get_size(width, height);
        const point3 origin = origin_of(p);
        int covered = 0, matched = 0;
        for (int Y = 0; Y < height; ++Y)
            for (int X = 0; X < width; ++X) {
                const int v = p.image()[Y * width + X];
                // No cropped value is 0, so a 0 marks a pixel outside the strips and has nothing
                // to compare.
                if (v == 0)
                    continue;
                ++covered;
                // Subtracting the origin turns panorama pixels into known-image pixels. This holds
                // only with frame 0 upright, which the toggle above arranged.
                const int x = int(std::lround(X - origin.x)), y = int(std::lround(Y - origin.y));
                bool found = false;
                // Tolerance 1 tries the 3 x 3 neighbourhood; tolerance 0 leaves just the pixel
                // itself.
                for (int dy = -r.tolerance; dy <= r.tolerance && !found; ++dy)
                    for (int dx = -r.tolerance; dx <= r.tolerance && !found; ++dx)
                        found = known_value(x + dx, y + dy) == v;
                matched += found;
            }
        // The slide covers about 11 steps plus one frame.
        EXPECT_GT(covered, (frame_width + 10 * 6) * (frame_height - 2));
        // The lower bound on covered stops this equality from passing on an empty or nearly empty
        // panorama, where 0 would match 0.
        EXPECT_EQ(matched, covered);
        panorama.reset();
    }
}

// Being panoramic depends on both the motion and the sweep division: the same twelve poses pass as
// an open or single closed sweep and fail when split in two.
TEST_F(panorama_test, only_slides_within_the_image_plane_of_one_sweep_are_panoramic)
{
    struct row {
        const char* name;
        std::vector<frame_pose> poses;
        // Index of the last frame of each sweep: {11} closes all twelve frames as one, {5, 11}
        // makes two sweeps of six.
        std::vector<int> sweep_ends;
        bool panoramic;
    };
    std::vector<frame_pose> elevational;
    for (int i = 0; i < 12; ++i)
        elevational.push_back({0, 0, 0, i * 0.05});
    const row rows[] = {
        {"slide", slide(12, 5.0), {}, true},
        {"slide closed as one sweep", slide(12, 5.0), {11}, true},
        {"elevational sweep", elevational, {}, false},
        {"slide in two sweeps", slide(12, 5.0), {5, 11}, false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        // Sweeps live in the shared resources and would otherwise carry over from the row before.
        res->sweeps->read()->clear();
        for (int end : r.sweep_ends)
            res->sweeps->read()->add_sweep(end);
        load_crops(r.poses);
        EXPECT_EQ(make_panorama().is_panoramic(), r.panoramic);
        panorama.reset();
    }
}

// Alignment cycles 0, 1, 2 and back to 0, and coming back must reproduce the size and pixels of
// the first build exactly. The frames turn by 1.5 degrees each so that the alignments differ in
// layout.
TEST_F(panorama_test, three_alignment_toggles_return_to_the_first_image)
{
    load_crops(slide(10, 6.0, 1.5));
    panorama_internals& p = make_panorama();
    int width = 0, height = 0;
    p.get_size(width, height);
    // A copy, since the toggles below build new images and the builder's own pixels cannot serve
    // as the reference.
    const std::vector<std::uint8_t> first(p.image(), p.image() + std::size_t(width) * height);
    std::vector<std::pair<int, int>> sizes;
    const std::uint32_t raised = res->redisplay_panorama->raise_count_value();
    for (int i = 1; i <= 3; ++i) {
        p.toggle_alignment();
        EXPECT_EQ(p.alignment(), i % 3);
        int w = 0, h = 0;
        p.get_size(w, h);
        sizes.push_back({w, h});
    }
    // Three toggles must ask for three redraws, one each.
    EXPECT_EQ(res->redisplay_panorama->raise_count_value(), raised + 3);
    // Turning the frames' mean depth direction or the last frame upright changes the layout.
    EXPECT_NE(sizes[0], std::make_pair(width, height));
    // Fatal on failure because the next line reads width x height pixels from the current image,
    // which must have that size.
    ASSERT_EQ(sizes[2], std::make_pair(width, height));
    EXPECT_EQ(std::vector<std::uint8_t>(p.image(), p.image() + std::size_t(width) * height), first);
}

// With keep_size the previous size is kept if the content fits inside it, with the spare space
// split evenly: 300 x 200 in 310 x 240 leaves margins of 10 / 2 = 5 and 40 / 2 = 20. A previous
// size of 290 x 190 is too small and 0 x 0 means none, so both give the content's own size.
TEST(panorama_layout, keep_size_keeps_the_previous_size_and_centres_the_content)
{
    // Two frames of 200 x 199 pixels, the second 99 pixels on: 300 x 200.
    const mtx C = mtx_identity();
    std::vector<std::optional<frame_pixel_transforms>> frames;
    // Scales of 1.0 make one cm one pixel, so the poses read directly as pixel offsets.
    for (double x : {0.0, 99.0})
        frames.push_back(pixel_transforms(C, C, pose_t{float(x), 0, 0, 0, 0, 0}, 1.0, 1.0));
    panorama_placement_input input;
    input.frame_width = 200;
    input.frame_height = 199;
    input.x_scale = 1.0;
    struct row {
        bool keep_size;
        std::int64_t previous_width, previous_height;
        std::int64_t width, height;
        double left, top;
    };
    for (const row& r : {row{false, 310, 240, 300, 200, 0, 0}, row{true, 310, 240, 310, 240, 5, 20},
                         row{true, 290, 190, 300, 200, 0, 0}, row{true, 0, 0, 300, 200, 0, 0}}) {
        SCOPED_TRACE(testing::Message() << r.keep_size << " " << r.previous_width << " x " << r.previous_height);
        input.keep_size = r.keep_size;
        input.previous_width = r.previous_width;
        input.previous_height = r.previous_height;
        const panorama_placement placed = place_panorama(frames, input);
        EXPECT_EQ(placed.width, r.width);
        EXPECT_EQ(placed.height, r.height);
        // Corner 0 of the first frame is the content's top left, so it shows the centring margin.
        EXPECT_EQ(placed.frames[0].corners[0].x, r.left);
        EXPECT_EQ(placed.frames[0].corners[0].y, r.top);
    }
}

// Unplaceable frames keep their entry in the result, marked invalid, so indices still match the
// input. Their corners must be finite all the same, and the valid frames around them are placed as
// usual.
TEST(panorama_layout, a_frame_whose_strip_has_no_finite_boundary_is_not_placed)
{
    // The second frame turned half round within the plane: its depth axis opposes the first's.
    const mtx C = mtx_identity();
    std::vector<std::optional<frame_pixel_transforms>> frames;
    frames.push_back(pixel_transforms(C, C, pose_t{0, 0, 0, 0, 0, 0}, 1.0, 1.0));
    // Turned 180 degrees about its corner at (80, 60), this frame covers the same area as the
    // first one; only its direction is at odds.
    frames.push_back(pixel_transforms(C, C, pose_t{80, 60, 0, 180, 0, 0}, 1.0, 1.0));
    // A frame for which there are no transforms at all.
    frames.push_back(std::nullopt);
    frames.push_back(pixel_transforms(C, C, pose_t{10, 0, 0, 0, 0, 0}, 1.0, 1.0));
    panorama_placement_input input;
    input.frame_width = 80;
    input.frame_height = 60;
    input.x_scale = 1.0;
    const panorama_placement placed = place_panorama(frames, input);
    EXPECT_TRUE(placed.frames[0].valid);
    EXPECT_FALSE(placed.frames[1].valid);
    EXPECT_FALSE(placed.frames[2].valid);
    EXPECT_TRUE(placed.frames[3].valid);
    for (const panorama_frame& f : placed.frames)
        for (const point3& c : f.corners)
            EXPECT_TRUE(std::isfinite(c.x) && std::isfinite(c.y));
    // Only frames 0 and 3 set the extent: the last starts at 10 and is 80 wide, and one pixel is
    // added, giving 91.
    EXPECT_EQ(placed.width, 10 + 80 + 1);
}

// Two limits apply. A side may be at most 65536, so 65537 x 10 fails although its area is small,
// and the area may be at most 65536 x 32768 = 2^31 pixels, so one row more fails. The pair of
// negative sides has a positive product, so an area test alone would let it through.
TEST(panorama_layout, sizes_are_bounded)
{
    struct row {
        std::int64_t width, height;
        bool allowed;
    };
    for (const row& r : {row{1, 1, true}, row{65536, 32768, true}, row{65537, 10, false}, row{0, 10, false},
                         row{65536, 32769, false}, row{-5, -5, false}})
        EXPECT_EQ(panorama_size_allowed(r.width, r.height), r.allowed) << r.width << " x " << r.height;
}

// In the panorama 0 stands for no data. A black pixel inside a frame is therefore raised to 1,
// unless masked_data says that 0 already means no data in the frames, in which case it stays 0.
TEST_F(panorama_test, frame_zeros_show_as_one_unless_zero_means_no_data)
{
    struct row {
        const char* name;
        long masked;
        int expected;
    };
    for (const row& r : {row{"B-mode", 0, 1}, row{"masked", 1, 0}}) {
        SCOPED_TRACE(r.name);
        frame_buffer->erase_frames(0, 0);
        push_crop({0, 0}, 1);  // every pixel 0
        res->buf_width->write(frame_width);
        res->buf_height->write(frame_height);
        res->xscale->write(pixel_cm);
        res->yscale->write(pixel_cm);
        res->pos_rec->write(true);
        // Set in the same batch as the frame count, before the builder exists, so its first build
        // already sees it.
        res->masked_data->write(r.masked);
        res->buf_frames->write(1);
        base_res_t::make_pending_writes_happen();
        panorama_internals& p = make_panorama();
        int width = 0, height = 0;
        p.get_size(width, height);
        ASSERT_EQ(width, frame_width + 1);
        ASSERT_EQ(height, frame_height + 1);
        // Column 40 of row 30 is the middle of the single frame, well away from its edges.
        EXPECT_EQ(p.image()[30 * width + 40], r.expected);
        EXPECT_EQ(p.image()[0], 0);  // outside every strip
        panorama.reset();
    }
}

// The corner records belong to the last build, not to the buffer. Index 5 is a real buffer frame
// here, yet it must be refused, as must a negative index.
TEST_F(panorama_test, frame_corners_are_bounded_by_the_last_build)
{
    load_crops(slide(5, 6.0));
    panorama_internals& p = make_panorama();
    // Frames appended but not yet committed: the records still describe five.
    push_crop({30, 0});
    std::array<point3, 4> corners;
    EXPECT_TRUE(p.frame_corners(4, corners));
    EXPECT_FALSE(p.frame_corners(5, corners));
    EXPECT_FALSE(p.frame_corners(-1, corners));
}

// Each row changes one resource and commits. The builder must start a build and ask for a redraw
// together, or do neither.
TEST_F(panorama_test, rebuilds_follow_data_changes_only)
{
    load_crops(slide(5, 6.0));
    panorama_internals& p = make_panorama();
    struct row {
        const char* name;
        std::function<void()> change;
        bool rebuilds;
    };
    const row rows[] = {
        {"live display toggled", [] { res->toggle_live->write(!res->toggle_live->read()); }, false},
        {"colour map changed", [] { res->cmap_changed->write(); }, false},
        {"calibration moved", [] { res->xtrans->write(0.25); }, true},
        {"pixel scale changed", [] { res->yscale->write(0.06); }, true},
        {"corrected positions", [] { res->corrected_pos->write(!res->corrected_pos->read()); }, true},
        {"RF redraw", [] { res->rf_redraw->write(); }, true},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        // Counts are taken afresh per row because earlier changes stay in force and earlier
        // rebuilds have already raised them.
        const long builds = p.builds_started();
        const std::uint32_t raised = res->redisplay_panorama->raise_count_value();
        r.change();
        base_res_t::make_pending_writes_happen();
        EXPECT_EQ(p.builds_started() > builds, r.rebuilds);
        EXPECT_EQ(res->redisplay_panorama->raise_count_value() > raised, r.rebuilds);
    }
    const long builds = p.builds_started();
    // Correction is off to begin with, so switching it off again changes nothing and must not cost
    // a build. Switching it on rebuilds at once, without a commit.
    p.set_use_correction(false);
    EXPECT_EQ(p.builds_started(), builds);
    p.set_use_correction(true);
    EXPECT_EQ(p.builds_started(), builds + 1);
}

// Follows a recording one frame at a time: each capture event must give exactly one build and must
// not open a progress window. When recording ends, the same event no longer has an effect.
TEST_F(panorama_test, while_recording_every_paired_frame_rebuilds_without_dialogs)
{
    load_crops(slide(1, 0.0));
    panorama_internals& p = make_panorama();
    int dialogs = 0;
    // Counts attempts to open a progress window and hands back none.
    installed_reslice_services().open_progress = [&](const wxString&, const wxString&, int) {
        ++dialogs;
        return std::unique_ptr<build_progress>();
    };
    res->recording_now->write(true);
    base_res_t::make_pending_writes_happen();
    EXPECT_TRUE(p.following_live());
    int height = 0;
    for (int i = 1; i <= 8; ++i) {
        const long builds = p.builds_started();
        // The recorder appends the paired frame, then raises the capture event.
        push_crop({i * 4.0, 0});
        // The new count, frame 0 plus i more, is stored without running change procedures, so the
        // one build expected below comes from the capture event. It must be in place before the
        // event, or the build would miss the new frame.
        res->buf_frames->write_no_changeprocs(i + 1);
        res->live_pos_capture_event->write(nullptr);
        base_res_t::make_pending_writes_happen();
        EXPECT_EQ(p.builds_started(), builds + 1) << i;
        int width = 0;
        p.get_size(width, height);
        // The poses are single precision: the right edge may round one pixel either way.
        EXPECT_NEAR(width, frame_width + 1 + 4 * i, 1) << i;
    }
    EXPECT_EQ(dialogs, 0);
    res->recording_now->write(false);
    base_res_t::make_pending_writes_happen();
    EXPECT_FALSE(p.following_live());
    // No longer following: a capture event alone does not rebuild.
    const long builds = p.builds_started();
    res->live_pos_capture_event->write(nullptr);
    base_res_t::make_pending_writes_happen();
    EXPECT_EQ(p.builds_started(), builds);
}

// Saving is intercepted at the service that would write the picture, so the bytes handed over can
// be compared without decoding a file. With no frames the request must fail with a logged error
// before that service is reached.
TEST_F(panorama_test, saving_writes_the_colour_maps_colours_and_refuses_without_an_image)
{
    std::vector<std::uint8_t> seen;
    installed_reslice_services().save_picture = [&](std::uint8_t* rgb, int width, int height, const wxString&,
                                                    picture_type) {
        // Copied during the call, at three bytes per pixel, so the check does not depend on how
        // long the caller keeps its buffer.
        seen.assign(rgb, rgb + std::size_t(width) * height * 3);
        return true;
    };
    {
        res->buf_frames->write(0);
        base_res_t::make_pending_writes_happen();
        panorama_internals& empty = make_panorama();
        captured_log log;
        EXPECT_FALSE(empty.panorama_file_name_chosen(folder + "/empty.png", picture_type::png));
        EXPECT_TRUE(log.contains(wxLOG_Error, "There is no panorama to save"));
        EXPECT_TRUE(seen.empty());
        // The empty builder goes before new frames are loaded, so it does not react to their
        // commit.
        panorama.reset();
    }
    load_crops(slide(3, 10.0));
    panorama_internals& p = make_panorama();
    ASSERT_TRUE(p.panorama_file_name_chosen(folder + "/slide.png", picture_type::png));
    int width = 0, height = 0;
    p.get_size(width, height);
    // The size is settled first because the loop below indexes the expected picture by the length
    // of the saved one.
    ASSERT_EQ(seen.size(), std::size_t(width) * height * 3);
    // Each pixel in the colour map's colour of its value.
    const std::unique_ptr<std::uint8_t[]> want = colour_picture(p.image(), width, height, "test picture");
    ASSERT_NE(want, nullptr);
    for (std::size_t i = 0; i < seen.size(); ++i)
        ASSERT_EQ(seen[i], want[i]) << i;
}

// The resource holds a plain pointer to the builder. It must read null straight after the
// deletion, with no commit in between, or readers would follow a dangling pointer.
TEST_F(panorama_test, deleting_the_builder_clears_its_resource)
{
    load_crops(slide(2, 5.0));
    res->panorama->write(&make_panorama());
    base_res_t::make_pending_writes_happen();
    panorama.reset();
    EXPECT_EQ(res->panorama->read(), nullptr);
}

// Six frames 20 pixels apart are converted under a progress window that is cancelled at frame 3.
// What was converted before the cancel must still be laid out, and the rest left empty.
TEST_F(panorama_test, rf_frames_convert_under_progress_and_a_cancel_skips_the_rest)
{
    frame_buffer->erase_frames(0, 0);
    for (const frame_pose& p : slide(6, 20.0))
        push_crop(p, 0, true);
    res->buf_rf->write(true);
    res->buf_width->write(frame_width);
    res->buf_height->write(frame_height);
    res->xscale->write(pixel_cm);
    res->yscale->write(pixel_cm);
    res->pos_rec->write(true);
    res->buf_frames->write(6);
    base_res_t::make_pending_writes_happen();
    // The user cancels when frame 3 comes up.
    struct cancelling_progress final : build_progress {
        // Shares the test's message list, so the opening text and the later updates end up in one
        // sequence.
        explicit cancelling_progress(std::vector<wxString>& seen) : seen(seen) {}
        bool update(int value, const wxString& message) override
        {
            seen.push_back(message);
            // False asks for a cancel: frames 1 and 2 go on, frame 3 stops the conversion.
            return value < 3;
        }
        std::vector<wxString>& seen;
    };
    std::vector<wxString> titles, messages;
    installed_reslice_services().open_progress = [&](const wxString& title, const wxString& message, int range) {
        EXPECT_EQ(range, 6);
        titles.push_back(title);
        messages.push_back(message);
        return std::unique_ptr<build_progress>(new cancelling_progress(messages));
    };
    panorama_internals& p = make_panorama();
    ASSERT_EQ(titles, std::vector<wxString>{"Converting RF data"});
    // Entry 0 is the text the window opens with, so entry 3 is the third update. More entries are
    // allowed, but fewer would make the reads below run past the end.
    ASSERT_GE(messages.size(), 4u);
    EXPECT_EQ(messages[0], "Currently converting frame 0 of 6.");
    EXPECT_EQ(messages[3], "Currently converting frame 3 of 6.");
    int width = 0, height = 0;
    p.get_size(width, height);
    const point3 origin = origin_of(p);
    // The first frame's left half is drawn; the last frame's right half is not.
    EXPECT_NE(p.image()[30 * width + int(origin.x) + 10], 0);
    // Frame 4 ends at column 160 and frame 5 at 180 of a panorama about 181 wide. Ten columns from
    // the right edge only frame 5 has data, and it was never converted.
    EXPECT_EQ(p.image()[30 * width + width - 10], 0);
}

// The recorded poses and the corrected ones disagree on purpose: with the recorded poses the
// frames are no panorama, with the corrected ones they form the slide they were cut from. The
// result therefore shows which set was used.
TEST_F(panorama_test, with_corrections_in_use_the_corrected_poses_place_the_frames)
{
    // Crops of a slide recorded with poses that only step along the frame normal: the
    // correction puts each frame back where its crop came from.
    const std::vector<frame_pose> true_poses = slide(8, 9.0);
    load_crops(true_poses);
    auto correction = std::make_unique<image_correlation>(false, false);
    for (int i = 0; i < int(true_poses.size()); ++i) {
        correction_record record;
        record.frame = i;
        // The true pose is copied into the record before the buffer's pose is overwritten below;
        // the other way round would lose it.
        record.corrected_pose = *frame_buffer->positioncp(i).pose();
        correction->finished_records.push_back(std::move(record));
        *frame_buffer->positions[i].pose() = pose_t{0, 0, float(i * 0.05), 0, 0, 0};
    }
    // The resource gets a plain pointer while this test keeps ownership. Hence the order at the
    // end: the builder is deleted, then the resource is cleared and committed, before the
    // correction goes out of scope.
    res->correlation->write(correction.get());
    base_res_t::make_pending_writes_happen();
    panorama_internals& p = make_panorama();
    EXPECT_FALSE(p.is_panoramic());
    p.set_use_correction(true);
    EXPECT_TRUE(p.is_panoramic());
    int width = 0, height = 0;
    p.get_size(width, height);
    EXPECT_NEAR(width, 7 * 9 + frame_width + 1, 1);  // single-precision poses
    const point3 origin = origin_of(p);
    // Known column 103 is column 40 of the last frame, which starts at 63. Its value there is 1 +
    // (721 + 390 + 10) % 250 = 122, and it is found only if the corrected poses placed the frame.
    const int X = 7 * 9 + 40, Y = 30;
    EXPECT_EQ(p.image()[(Y + int(origin.y)) * width + X + int(origin.x)], known_value(X, Y));
    panorama.reset();
    res->correlation->write(nullptr);
    base_res_t::make_pending_writes_happen();
}

} // namespace
