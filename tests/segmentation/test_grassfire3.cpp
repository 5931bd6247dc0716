// Grassfire segmentation through every N-th frame: frame selection, growth across frames,
// topology in three dimensions, wall removal, progress and cancel, memory fallback.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "resources/late_bound_delete.h"
#include "resources/mtx.h"
#include "resources/timestamp.h"
#include "segmentation/grassfire3.h"
#include "segmentation/planimetry.h"
#include "tests/segmentation/segmentation_fixture.h"
#include "tests/support/captured_log.h"
#include "tools/synthetic_recording.h"

namespace {

// slice_image allocates by these sizes and SetUp writes them to the buffer resources. A test with
// another frame size must write the resources itself and build its own pixel vectors, as the voxel
// ball test does.
constexpr int width = 40;
constexpr int height = 30;
constexpr std::uint8_t in_range = 199;  // the threshold falls on the pixel edge against 0
constexpr std::uint8_t dim = 90;        // neutral, but brighter than the background
// Above the 220 that run() passes as the "not" threshold, so neither growth nor gap bridging may
// enter these pixels.
constexpr std::uint8_t excluded = 250;

struct slice_image {
    std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(std::size_t(width) * height, 0);
    // Corners are inclusive and not checked against the frame. Later fills overwrite earlier ones,
    // so cavities and channels are painted after the walls.
    slice_image& fill(int x0, int y0, int x1, int y1, std::uint8_t value)
    {
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                pixels[std::size_t(y) * width + x] = value;
        return *this;
    }
};

// Reports every stage, and cancels from the first message that begins with `cancel_at`.
class recording_progress final : public segmentation_progress {
public:
    // With the default empty text the run is never cancelled.
    explicit recording_progress(std::string cancel_at = {}) : cancel_at_(std::move(cancel_at)) {}

    void begin(int maximum) override { maximum_ = maximum; }
    bool pulse(const wxString& message) override { return report(message); }
    bool update(int, const wxString& message) override { return report(message); }
    void end() override { ended_ = true; }

    // rfind with position 0 can match at the beginning only, which makes this a prefix test: the
    // counters at the end of a message need not be spelled out.
    bool saw(const std::string& start) const
    {
        return std::any_of(messages_.begin(), messages_.end(), [&](const std::string& m) { return m.rfind(start, 0) == 0; });
    }
    // Stays at -1 until begin() is called, which is how a test sees that no progress dialog was
    // opened.
    int maximum_ = -1;
    bool ended_ = false;
    std::vector<std::string> messages_;

private:
    // The message is stored before the cancel decision, so saw() also finds the one that triggered
    // it. The empty check is needed because an empty prefix matches any text. Once set, cancelled_
    // stays set, and all later reports return false too.
    bool report(const wxString& message)
    {
        messages_.push_back(message.ToStdString());
        if (!cancel_at_.empty() && message.ToStdString().rfind(cancel_at_, 0) == 0)
            cancelled_ = true;
        return !cancelled_;
    }
    std::string cancel_at_;
    bool cancelled_ = false;
};

// A clock that has moved on by a fifth of a second whenever it is read, so that every
// progress text is due.
class hurrying_clock final : public tick_source {
public:
    std::uint64_t now() const override { return ticks_ += 2'000'000; }
    // Returns at once: a wait on this clock costs the test no real time.
    void sleep_until(std::uint64_t) override {}

private:
    // Mutable because now() is const in the interface but has to advance the time on each reading.
    mutable std::uint64_t ticks_ = 0;
};

class grassfire3_test : public segmentation_test {
protected:
    // The base fixture comes first, ahead of the writes through res. The clock is owned here and
    // deleted in TearDown. Connectivity and region type are not written, so a test that depends on
    // a particular value sets it itself.
    void SetUp() override
    {
        segmentation_test::SetUp();
        program_clock = new timestamp(std::make_unique<hurrying_clock>());
        res->buf_width->write(width);
        res->buf_height->write(height);
        res->segment_frame->write(1);
        res->segment_ridges->write(false);
        res->cmap_grey_lo->write(100);
        res->cmap_grey_hi->write(200);
    }
    void TearDown() override
    {
        delete program_clock;
        // Cleared after the delete so that the global does not point at a dead clock while the
        // base fixture is taken down.
        program_clock = nullptr;
        segmentation_test::TearDown();
    }

    // Slice k becomes frame k, one unit further along z than the one before and with no rotation,
    // so the frames form a straight stack.
    void add_frames(const std::vector<slice_image>& slices)
    {
        for (std::size_t k = 0; k < slices.size(); ++k)
            add_frame(pose_t{0, 0, float(k), 0, 0, 0}, slices[k].pixels);
    }

    // The class table is built from the same 100 and 200 that SetUp writes to the colour map
    // resources, and the two must agree. limit is the largest voxel grid allowed; lowering it
    // forces the frame-by-frame path.
    void run(std::int32_t frame, int x, int y, int gap, recording_progress& progress,
             std::size_t limit = default_voxel_grid_limit())
    {
        segment3(frame, x, y, gap, 0.0, threshold_settings{100, 200, 220}.classes(), progress, limit);
    }
    // For tests that look at the contours alone: the progress object is thrown away and never
    // cancels.
    void run(std::int32_t frame, int x, int y, int gap)
    {
        recording_progress progress;
        run(frame, x, y, gap, progress);
    }

    // The frames of object 0 that received contours.
    std::vector<std::int32_t> frames_with_contours()
    {
        std::vector<std::int32_t> frames;
        for (const frame_contours& e : object(0).frames)
            frames.push_back(e.frame);
        return frames;
    }
    // Null when the frame received no contours, and the tests use that as the answer to "was this
    // frame reached". The pointer leads into the object's own list, so it must not be kept across
    // another run.
    const frame_contours* entry(std::int32_t frame)
    {
        for (const frame_contours& e : object(0).frames)
            if (e.frame == frame)
                return &e;
        return nullptr;
    }
    // Subtracts the signed areas, since outer boundaries are negative: the result is positive,
    // with holes taken out. A frame without an entry counts as 0.
    double area_in(std::int32_t frame)
    {
        const frame_contours* e = entry(frame);
        if (!e)
            return 0;
        double sum = 0;
        for (const contour& c : e->contours)
            sum -= c.signed_area();
        return sum;
    }
    double max_x_in(std::int32_t frame)
    {
        // Below any pixel coordinate, so a frame without contours fails a "> 0" test.
        double most = -1;
        if (const frame_contours* e = entry(frame))
            for (const contour& c : e->contours)
                for (const point2& p : c.points)
                    most = std::max(most, p.x);
        return most;
    }
};

TEST_F(grassfire3_test, every_n_th_frame_from_the_clicked_one_is_segmented)
{
    std::vector<slice_image> slices(10);
    for (slice_image& s : slices)
        s.fill(5, 5, 12, 12, in_range);
    add_frames(slices);
    res->segment_frame->write(2);
    recording_progress progress;
    run(5, 6, 6, 0, progress);
    // The clicked frame fixes the phase: 5 modulo 2 is 1, so the selection starts at frame 1 and
    // includes the click.
    EXPECT_EQ(frames_with_contours(), (std::vector<std::int32_t>{1, 3, 5, 7, 9}));
    EXPECT_EQ(progress.maximum_, 5);
    EXPECT_TRUE(progress.ended_);
    // Progress counts positions within the selection, not recording frames: "of 5" is the number
    // of frames chosen from the ten.
    EXPECT_TRUE(progress.saw("Extracting contours: frame 0 of 5"));
}

TEST_F(grassfire3_test, a_click_outside_the_range_changes_nothing_and_opens_no_dialog)
{
    std::vector<slice_image> slices(3);
    slices[1].fill(5, 5, 12, 12, in_range);
    add_frames(slices);
    recording_progress progress;
    run(1, 20, 20, 0, progress);
    EXPECT_TRUE(object(0).frames.empty());
    EXPECT_EQ(progress.maximum_, -1);
    // The click at (6, 6) is now a valid one, so the frame step of 0 is the one thing left that
    // can stop the run.
    res->segment_frame->write(0);
    run(1, 6, 6, 0, progress);
    EXPECT_TRUE(object(0).frames.empty()) << "a frame step below 1 does nothing";
}

TEST_F(grassfire3_test, frame_numbers_beyond_16_bits_are_kept)
{
    // Empty handles make the recording long without the cost of 40000 images. The step of 20000
    // selects just the two frames that are given pixels below.
    for (int k = 0; k < 40000; ++k)
        frame_buffer->push_image(image_handle());
    slice_image block;
    block.fill(5, 5, 12, 12, in_range);
    for (int k : {19999, 39999}) {
        // Each frame gets its own copy, because the handle takes over the buffer it is given.
        auto pixels = std::make_unique<std::uint8_t[]>(block.pixels.size());
        std::copy(block.pixels.begin(), block.pixels.end(), pixels.get());
        frame_buffer->images[k] = make_image_handle(std::move(pixels), std::int32_t(block.pixels.size()));
    }
    // The images went into the buffer directly, so the frame count is written by hand. 39999 does
    // not fit a signed 16-bit number, and 39999 modulo 20000 gives the other selected frame,
    // 19999.
    res->buf_frames->write(40000);
    res->segment_frame->write(20000);
    run(39999, 6, 6, 0);
    EXPECT_EQ(frames_with_contours(), (std::vector<std::int32_t>{19999, 39999}));
}

struct reach_case {
    bool connected;
    bool reaches_frame_3;
};

class reach_across_frames : public grassfire3_test, public testing::WithParamInterface<reach_case> {};

// Frames 0 and 1 hold one object; frame 3 another, with nothing in range in frame 2.
TEST_P(reach_across_frames, only_through_neighbouring_frames_unless_unconnected)
{
    std::vector<slice_image> slices(4);
    slices[0].fill(5, 5, 12, 12, in_range);
    slices[1].fill(6, 6, 14, 14, in_range);
    // Set apart in the plane as well as in time: columns 20 to 30 do not overlap the blocks of
    // frames 0 and 1, so no link of any kind leads here.
    slices[3].fill(20, 5, 30, 12, in_range);
    add_frames(slices);
    res->segment_connected->write(GetParam().connected);
    res->segment_type->write(0);
    run(0, 6, 6, 0);
    EXPECT_TRUE(entry(1)) << "grown from frame 0 into frame 1";
    EXPECT_EQ(entry(3) != nullptr, GetParam().reaches_frame_3);
}

INSTANTIATE_TEST_SUITE_P(cases, reach_across_frames, testing::Values(reach_case{true, false}, reach_case{false, true}));

struct across_case {
    const char* what;
    // Two or three. With two, frame 1 is the last one and last_frame_value is not used.
    int frames;
    std::uint8_t last_frame_value;
    bool bridged;
};

class gaps_across_frames : public grassfire3_test, public testing::WithParamInterface<across_case> {};

// A dim block in frame 1 between in-range blocks of frames 0 and 2.
TEST_P(gaps_across_frames, are_bridged_between_neighbours_that_support_them)
{
    const across_case& c = GetParam();
    std::vector<slice_image> slices(static_cast<std::size_t>(c.frames));
    slices[0].fill(5, 5, 12, 12, in_range);
    slices[1].fill(5, 5, 12, 12, dim);
    if (c.frames > 2)
        slices[2].fill(5, 5, 12, 12, c.last_frame_value);
    add_frames(slices);
    // Frame 1 holds no in-range pixel at all, so a gap of 1 can find its support only in the
    // frames before and after, never within the plane.
    run(0, 6, 6, 1);
    EXPECT_EQ(entry(1) != nullptr, c.bridged) << c.what;
}

INSTANTIATE_TEST_SUITE_P(cases, gaps_across_frames,
                         testing::Values(across_case{"in range on both sides", 3, in_range, true},
                                         across_case{"excluded on one side", 3, excluded, false},
                                         across_case{"the last frame has no far side", 2, 0, false}));

// A square tube whose cavity is closed in frames 0 and 2 and open to the outside in frame 1.
TEST_F(grassfire3_test, body_fills_a_cavity_only_where_it_is_closed_in_its_own_frame)
{
    std::vector<slice_image> slices(3);
    for (slice_image& s : slices)
        s.fill(5, 5, 24, 24, in_range).fill(10, 10, 19, 19, 0);
    // Cuts a slit two pixels wide through the lower wall, from the cavity to the background
    // outside the tube.
    slices[1].fill(14, 20, 15, 24, 0);
    add_frames(slices);
    run(0, 6, 6, 0);
    // 20 x 20 pixels less four corner cuts of 0.125. In three dimensions the cavity does reach the
    // outside by way of frame 1, so a full area here shows that filling is decided frame by frame.
    EXPECT_NEAR(area_in(0), 400 - 0.5, 1e-6);
    EXPECT_NEAR(area_in(2), 400 - 0.5, 1e-6);
    // The limit of 301 is the ring without its cavity, with one pixel to spare. The slit takes
    // another 10 pixels or so, while a filled cavity would give nearly 400.
    EXPECT_LT(area_in(1), 400 - 100 + 1);
}

struct pocket_case {
    int chamber_width;
    int chamber_height;
    bool filled;
};

class pockets : public grassfire3_test, public testing::WithParamInterface<pocket_case> {};

// A chamber of excluded pixels behind a wall pierced by three one-pixel channels: a pocket
// counts as a concavity of the outside while its inside is at most ten times the square of
// its mouth (three pixels), and as an enclosed hole beyond that.
TEST_P(pockets, of_up_to_90_inner_pixels_behind_three_mouth_pixels_stay_outside)
{
    const pocket_case& c = GetParam();
    slice_image s;
    // The outer wall is one pixel thick, so the inside runs from x0 + 1 to x1 - 1 and measures
    // exactly chamber_width by chamber_height.
    const int x0 = 5, y0 = 5, x1 = x0 + c.chamber_width + 1, y1 = y0 + c.chamber_height + 1;
    s.fill(x0, y0, x1, y1, in_range).fill(x0 + 1, y0 + 1, x1 - 1, y1 - 1, excluded);
    // Wall pixels remain between the channels, so the mouth is three separate pixels and not one
    // wide opening. The offsets up to 6 stay within the wall above the narrower chamber, which is
    // 7 wide.
    for (int k : {2, 4, 6})
        s.fill(x0 + k, y0, x0 + k, y0, excluded);
    add_frames({s});
    res->segment_connected->write(false);
    run(0, x0, y0 + 2, 1);
    const double chamber = c.chamber_width * c.chamber_height;
    // A filled chamber adds its own area to the walls, so the total must exceed it. Unfilled, just
    // the walls count: for 9 x 10 inner pixels the full frame of wall is 11 x 12 - 90 = 42, which
    // is 2 * (9 + 10) + 4, and the channels take a little more away.
    if (c.filled)
        EXPECT_GT(area_in(0), chamber);
    else
        EXPECT_LT(area_in(0), 2.0 * (c.chamber_width + c.chamber_height) + 4);
}

// One pixel on either side of the limit: ten times three squared is 90, 9 x 10 = 90 still counts
// as outside, and 7 x 13 = 91 is a hole and gets filled.
INSTANTIATE_TEST_SUITE_P(cases, pockets, testing::Values(pocket_case{9, 10, false}, pocket_case{7, 13, true}));

struct reselection_case {
    const char* what;
    int x, y;
    bool keeps_left, keeps_right;
};

class wall_removal : public grassfire3_test, public testing::WithParamInterface<reselection_case> {};

// A bright line with a dim stretch in frame 1 only, bridged there by a ridge walk; the
// bridge is a one-voxel wall, and only the part holding the clicked voxel stays. Pixel
// (0, 0) of the first frame is a click like any other.
TEST_P(wall_removal, keeps_only_the_part_holding_the_click)
{
    const reselection_case& c = GetParam();
    std::vector<slice_image> slices(3);
    for (slice_image& s : slices)
        s.fill(0, 0, 4, 0, in_range).fill(4, 0, 4, 10, in_range).fill(4, 10, 12, 10, in_range).fill(20, 10, 30, 10,
                                                                                                    in_range);
    // Frames 0 and 2 keep a black gap over columns 13 to 19, so frame 1 is the sole place where
    // the two parts of the line can join.
    slices[1].fill(13, 10, 19, 10, dim);
    add_frames(slices);
    res->segment_ridges->write(true);
    run(0, c.x, c.y, 10);
    // Measured in frame 0, which has no bridge of its own: contours of the far part could turn up
    // here only by growth through frame 1 and back. The left part ends at column 12 and the right
    // one at 30, so the limits 16 and 25 tell them apart.
    const double right_most = max_x_in(0);
    EXPECT_EQ(right_most > 0, c.keeps_left || c.keeps_right) << c.what;
    if (c.keeps_right)
        EXPECT_GT(right_most, 25) << c.what;
    else
        EXPECT_LT(right_most, 16) << c.what;
}

INSTANTIATE_TEST_SUITE_P(cases, wall_removal,
                         testing::Values(reselection_case{"click at pixel (0, 0)", 0, 0, true, false},
                                         reselection_case{"click on the right part", 25, 10, false, true}));

TEST_F(grassfire3_test, unconnected_thresholding_without_gaps_segments_frame_by_frame)
{
    std::vector<slice_image> slices(3);
    for (slice_image& s : slices)
        s.fill(5, 5, 8, 8, in_range).fill(20, 5, 24, 8, in_range);
    add_frames(slices);
    res->segment_connected->write(false);
    res->segment_type->write(0);
    recording_progress progress;
    // A limit of one voxel leaves no room for a grid, so the run has to succeed without building
    // one.
    run(1, 6, 6, 0, progress, 1);
    EXPECT_TRUE(progress.saw("2D segmentation: frame 0 of 3"));
    EXPECT_FALSE(progress.saw("Connected component analysis"));
    for (std::int32_t f : {0, 1, 2})
        ASSERT_TRUE(entry(f)) << f;
    // Both blocks are outlined although the click lies in the first: with connectivity off it
    // merely has to be in range.
    EXPECT_EQ(entry(1)->contours.size(), 2u);
}

TEST_F(grassfire3_test, a_grid_over_the_memory_limit_falls_back_to_frames_with_a_warning)
{
    std::vector<slice_image> slices(3);
    for (slice_image& s : slices)
        s.fill(5, 5, 8, 8, in_range);
    add_frames(slices);
    captured_log log;
    recording_progress progress;
    // The three frames need 40 x 30 x 3 = 3600 voxels and the limit is 3599, the smallest
    // shortfall possible. The gap of 3 means this run would otherwise use the grid.
    run(1, 6, 6, 3, progress, std::size_t(width) * height * 3 - 1);
    EXPECT_TRUE(log.contains(wxLOG_Warning, "Unable to allocate enough memory for 3D segmentation."));
    EXPECT_TRUE(progress.saw("2D segmentation: frame 2 of 3"));
    EXPECT_EQ(frames_with_contours(), (std::vector<std::int32_t>{0, 1, 2}));
}

TEST_F(grassfire3_test, cancelling_the_growth_skips_the_later_stages_and_adds_nothing)
{
    std::vector<slice_image> slices(3);
    for (slice_image& s : slices)
        s.fill(5, 5, 12, 12, in_range);
    add_frames(slices);
    // Cancels at the first report of the growth stage. Contours are stored during the later
    // extraction, so the object must still be empty, and end() has to be called all the same.
    recording_progress progress("Connected component analysis:");
    run(1, 6, 6, 0, progress);
    EXPECT_TRUE(progress.saw("Connected component analysis:"));
    EXPECT_FALSE(progress.saw("3D topological analysis"));
    EXPECT_TRUE(object(0).frames.empty());
    EXPECT_TRUE(progress.ended_);
}

TEST_F(grassfire3_test, cancelling_the_extraction_keeps_the_frames_already_done)
{
    std::vector<slice_image> slices(3);
    for (slice_image& s : slices)
        s.fill(5, 5, 12, 12, in_range);
    add_frames(slices);
    // The report for frame 2 is refused before its contours are stored, while those of frames 0
    // and 1 are already in the object and stay there.
    recording_progress progress("Extracting contours: frame 2");
    run(1, 6, 6, 0, progress);
    EXPECT_EQ(frames_with_contours(), (std::vector<std::int32_t>{0, 1}));
}

// At file level because the deleter installed in the test captures nothing and needs somewhere to
// leave its record.
std::vector<std::pair<surface_interp*, surface_interp*>> freed_surfaces;  // (surface, resource at the time)

TEST_F(grassfire3_test, the_object_s_surface_is_freed_after_its_resource_lets_go)
{
    std::vector<slice_image> slices(2);
    for (slice_image& s : slices)
        s.fill(5, 5, 12, 12, in_range);
    add_frames(slices);
    // Not a real surface but an int behind a cast pointer, good only for comparing addresses. The
    // deleter casts it back, so that it is deleted as the type it was created with.
    auto* fake = reinterpret_cast<surface_interp*>(new int(7));
    late_bound_delete<surface_interp>::install([](surface_interp* s) {
        // Reads the resource at the moment of freeing. A null here shows that the resource no
        // longer pointed at the surface when it was destroyed; a check after the run could not
        // show the order.
        freed_surfaces.emplace_back(s, res->surface(0)->current_value());
        delete reinterpret_cast<int*>(s);
    });
    res->surface(0)->write(fake);
    run(0, 6, 6, 0);
    // Removed before the assertions, since a failing ASSERT leaves the test at once and would
    // leave the deleter installed for later tests.
    late_bound_delete<surface_interp>::install(nullptr);
    ASSERT_EQ(freed_surfaces.size(), 1u);
    EXPECT_EQ(freed_surfaces[0].first, fake);
    EXPECT_EQ(freed_surfaces[0].second, nullptr) << "the resource let go first";
    EXPECT_EQ(res->surface(0)->current_value(), nullptr);
    EXPECT_EQ(frames_with_contours().size(), 2u);
}

// A voxel ball of radius 30: every slice's contour encloses the disc of the ball's cross
// section to within one pixel times its perimeter, and planimetry gives the ball's volume.
TEST_F(grassfire3_test, a_voxel_ball_is_segmented_slice_by_slice_and_measured)
{
    // 2 * 30 + 5 = 65 frames with the middle at 32, so the ball covers frames 2 to 62 and has two
    // empty frames at either end.
    constexpr int size = 80, radius = 30, frames = 2 * radius + 5;
    constexpr double centre = 40, middle = frames / 2;
    // Replaces the 40 x 30 of SetUp. It has to come before the frames are added, as these images
    // hold 80 x 80 pixels.
    res->buf_width->write(size);
    res->buf_height->write(size);
    res->xscale->write(0.1);
    res->yscale->write(0.1);
    for (int z = 0; z < frames; ++z) {
        std::vector<std::uint8_t> image(std::size_t(size) * size, 0);
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                if (std::pow(x - centre, 2) + std::pow(y - centre, 2) + std::pow(z - middle, 2) <= radius * radius)
                    image[std::size_t(y) * size + x] = in_range;
        // Frames are 0.1 apart, the same as the pixel scale, so the voxels are cubes and the ball
        // is not stretched along z.
        add_frame(pose_t{0, 0, float(z * 0.1), 0, 0, 0}, image);
    }
    run(std::int32_t(middle), int(centre), int(centre), 10);
    int slices_checked = 0;
    for (int z = 0; z < frames; ++z) {
        // Squared radius of the ball's cross section at this frame. Leaving out values below 4
        // drops the tiny end caps and keeps the negative values beyond the ball away from the
        // square root.
        const double r2 = radius * radius - std::pow(z - middle, 2);
        if (r2 < 4)
            continue;
        const double expected = std::numbers::pi * r2;
        EXPECT_NEAR(area_in(z), expected, 2 * std::numbers::pi * std::sqrt(r2)) << "frame " << z;
        ++slices_checked;
    }
    // Guards against a loop that skips everything. The frames up to 29 on either side of the
    // middle pass the test, since 900 - 841 = 59, which makes 59 slices.
    EXPECT_GT(slices_checked, 50);
    // In scaled units the radius is 30 * 0.1 = 3, which gives a volume of about 113.1.
    const double ball = 4.0 / 3.0 * std::numbers::pi * std::pow(radius * 0.1, 3);
    EXPECT_NEAR(planimetry_volume(object(0)), ball, 0.02 * ball);
}

// End to end: a synthetic recording of spheres in water swept with frames 0.5 mm apart, the
// thresholds set to the spheres' echo, one click at each sphere's centre in the frame nearest
// to it, found through the pose and calibration the recording stores. The lower threshold lies
// halfway between the spheres' bright rims and the water, so that the sub-pixel edges fall on
// the true surface.
TEST_F(grassfire3_test, one_click_in_each_recorded_sphere_measures_its_volume)
{
    synthetic_recording_options options;
    // The spacing is 0.05 cm. One more frame than intervals is needed to cover both ends: a sweep
    // of 10 cm would take 201. Rounding keeps an inexact quotient from losing a frame.
    options.frames = static_cast<std::int32_t>(std::lround(options.sweep_length_cm / 0.05)) + 1;
    make_synthetic_recording(options);
    // The same range as in the class table passed to segment3() below. With 255 at the top no echo
    // is too bright, and a "not" of 0 excludes nothing.
    res->cmap_grey_lo->write(100);
    res->cmap_grey_hi->write(255);
    res->segment_frame->write(1);
    res->segment_ridges->write(true);
    const mtx calibration = mtx_from_pose(res->xtrans->read(), res->ytrans->read(), res->ztrans->read(),
                                          res->azimuth->read(), res->elevation->read(), res->roll->read());
    const auto spheres = synthetic_phantom_spheres();
    for (std::size_t k = 0; k < spheres.size(); ++k) {
        const phantom_sphere& s = spheres[k];
        SCOPED_TRACE(testing::Message() << "sphere " << k);
        const point3 centre{s.centre[0], s.centre[1], s.centre[2]};
        std::int32_t nearest = -1;
        point3 in_image{};
        for (std::int32_t f = 0; f < options.frames; ++f) {
            // Calibration takes image coordinates to the tracked sensor and the pose takes those
            // on to the world, so the inverse of the product brings the sphere centre into the
            // image. There x and y are the position in the plane and z is the distance from it.
            const mtx to_world = mtx_multiply(mtx_from_pose_f(*frame_buffer->positioncp(f).pose()), calibration);
            const point3 p = mtx_transform_point(mtx_rigid_inverse(to_world), centre);
            // The first frame has to be taken unconditionally: in_image starts out as zero, and no
            // distance is smaller than that.
            if (nearest < 0 || std::abs(p.z) < std::abs(in_image.z)) {
                nearest = f;
                in_image = p;
            }
        }
        ASSERT_LT(std::abs(in_image.z), 0.05) << "a frame passes within half a frame spacing of the centre";
        // The speckle darkens some of a dim sphere's pixels below the threshold: the click goes on
        // the in-range pixel nearest to the centre, as a user's would.
        const image_handle frame = frame_buffer->imagecp(nearest);
        const std::uint8_t* image = frame.image();
        // From centimetres to pixels, since the search below and the click work in pixel
        // coordinates.
        const double cx = in_image.x / options.pixel_size_cm, cy = in_image.y / options.pixel_size_cm;
        // A negative x means nothing found yet. The search tests it first, so the distance to this
        // placeholder is never compared. Among pixels equally near, the first in row order is
        // kept.
        int x = -1, y = -1;
        for (int v = 0; v < options.height; ++v)
            for (int u = 0; u < options.width; ++u)
                if (image[std::size_t(v) * options.width + u] >= 100 &&
                    (x < 0 || std::hypot(u - cx, v - cy) < std::hypot(x - cx, y - cy))) {
                    x = u;
                    y = v;
                }
        // Keeps the substitute click close to the centre, so that it cannot have landed on some
        // bright spot outside the sphere.
        ASSERT_LT(std::hypot(x - cx, y - cy), 3.0);
        // segment3() stores its contours in the current object, so each sphere gets an object of
        // its own and its volume is measured separately.
        res->current_object->write(static_cast<long>(k));
        recording_progress progress;
        segment3(nearest, x, y, 10, 0.3, threshold_settings{100, 255, 0}.classes(), progress);
        // Ends the test if nothing was segmented, since a volume taken from no contours would say
        // little about the cause.
        ASSERT_FALSE(object(static_cast<int>(k)).frames.empty());
        const double sphere = 4.0 / 3.0 * std::numbers::pi * std::pow(s.radius, 3);
        EXPECT_NEAR(planimetry_volume(object(static_cast<int>(k))), sphere, 0.01 * sphere);
    }
}

} // namespace
