// The reslice engine: pixel mapping, plane placement of each entry, extents, frame cuts and
// snapping, the change procedure per watched resource, and the setters.
#include "tests/reslice/reslice_fixture.h"
#include "tests/support/captured_log.h"

#include "reslice/multi_sweeps.h"

#include <cmath>
#include <functional>
#include <random>

namespace {

// Row i of a frame's transform is the world direction of that frame's axis i: row 0 runs along its
// width, row 1 along its height and row 2 is its normal. The expected planes below are built from
// these rows.
point3 row_of(const mtx& M, int row)
{
    return {M.m[row][0], M.m[row][1], M.m[row][2]};
}

double length(const point3& p)
{
    return std::sqrt(point3_dot(p, p));
}

// Compares each coordinate on its own with an absolute tolerance, so a failure shows which one is
// off. A tolerance of 0 asks for exact equality.
void expect_near(const point3& a, const point3& b, double tolerance)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

// Holds the sweep's options beside the engine so that expected values can be computed from the
// same frame count, size and scale that were loaded. Call load() before make_engine() in tests
// that need data, since placement happens when the engine is made.
class reslice_engine : public reslice_test {
protected:
    // Sets the frame count each time, so a plain load() goes back to 20 frames. A test may call it
    // again with an engine alive to put a good scale and calibration back.
    void load(int frames = 20)
    {
        options.frames = frames;
        options.width = 100;
        options.height = 80;
        load_analytic_sweep(options);
    }

    // Takes a point in a frame's own plane, in centimetres from its corner, to world. It is worked
    // out from the analytic pose and calibration rather than asked of the engine, so it can serve
    // as the expected value.
    mtx frame_transform(int frame) const
    {
        return mtx_multiply(mtx_from_pose_f(analytic_pose(frame, options)), analytic_calibration());
    }

    // Every corner of every frame lies within the image and the extent.
    void expect_frames_inside(const reslice_internals& e) const
    {
        const reslice_info& d = e.description();
        const double W = options.width * options.pixel_cm, H = options.height * options.pixel_cm;
        // The mapping to pixels is affine, so four corners inside the image mean that the whole
        // frame is inside.
        for (int f = 0; f < options.frames; ++f)
            for (const point3& c : {point3{0, 0, 0}, point3{0, H, 0}, point3{W, 0, 0}, point3{W, H, 0}}) {
                point3 p;
                const point3 w = mtx_transform_point(frame_transform(f), c);
                e.world_to_pixel(&w, &p, 1);
                // Pixel coordinates are continuous here: 0 is the near edge of the image and the
                // width its far edge, so both bounds are inclusive.
                EXPECT_GE(p.x, 0);
                EXPECT_LE(p.x, d.width);
                EXPECT_GE(p.y, 0);
                EXPECT_LE(p.y, d.height);
                // The constant of the plane parallel to the reslice that passes through this
                // corner, from n.p + constant = 0. With normal (0, 0, 1) and a corner at z = 2 it
                // is -2. The extent must hold this constant for each corner, so that moving the
                // plane along its normal can reach every frame.
                const double constant = -point3_dot(to_point3(d.normal), w);
                EXPECT_GE(constant, d.extent_min - 1e-9);
                EXPECT_LE(constant, d.extent_max + 1e-9);
            }
    }

    analytic_sweep_options options;
};

TEST_F(reslice_engine, pixels_and_world_points_round_trip_on_random_planes)
{
    // A fixed seed gives the same planes on each run, so a failing trial can be repeated.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> any(-5, 5);
    for (int trial = 0; trial < 50; ++trial) {
        reslice_info d;
        const point3 n = point3_unit({any(random), any(random), any(random)});
        point3 up = point3_unit({any(random), any(random), any(random)});
        // Takes away the part of up that lies along the normal. The round trip needs in-plane axes
        // at right angles to the normal, and a random up is not.
        up = point3_unit(point3_sub(up, point3_scale(point3_dot(up, n), n)));
        const point3 centre{any(random), any(random), any(random)};
        d.normal = to_array(n);
        d.centre = to_array(centre);
        d.up_point = to_array(point3_add(centre, up));
        // Sizes run from 1 x 1 at trial 0 to 1814 x 540 at trial 49, with odd and even values, so
        // the half-pixel position of the centre is covered too.
        d.width = 1 + trial * 37;
        d.height = 1 + trial * 11;
        const plane_axes axes = plane_axes_of(d, 0.013 + trial * 0.001);
        // x and y range over -200 to 200 and z over -5 to 5, so points outside the image and off
        // the plane must convert as well.
        const point3 pixel{any(random) * 40, any(random) * 40, any(random)};
        const point3 w = pixel_to_world(axes, pixel.x, pixel.y, pixel.z);
        expect_near(world_to_pixel(axes, w), pixel, 1e-9);
        // The centre is the middle of the image; the distance is n.p + plane constant.
        expect_near(world_to_pixel(axes, centre), {d.width / 2.0, d.height / 2.0, 0}, 1e-9);
        EXPECT_NEAR(world_to_pixel(axes, w).z, point3_dot(n, w) - point3_dot(n, centre), 1e-9);
    }
    // Without an up direction the in-plane axes are zero rather than undefined.
    reslice_info flat;
    flat.normal = {0, 0, 1};
    const plane_axes none = plane_axes_of(flat, 0.1);
    EXPECT_EQ(length(none.up), 0);
    EXPECT_EQ(length(none.right), 0);
}

TEST_F(reslice_engine, fresh_descriptions_and_engines_keep_their_size)
{
    // A reference into the stored description, not a copy. It stays usable after the engine is
    // destroyed, which the owner checks below depend on.
    const reslice_info& d = plane(0);
    EXPECT_EQ(d.width, 512);
    EXPECT_EQ(d.height, 512);
    EXPECT_EQ(d.crop_surface, -1);
    EXPECT_TRUE(d.interpolate);
    EXPECT_TRUE(d.keep_slices);
    EXPECT_FALSE(d.placed);
    reslice_internals& e = make_engine(0, 0, 300);
    EXPECT_EQ(d.width, 512);  // a size of 0 keeps the stored one
    EXPECT_EQ(d.owner, &e);
    EXPECT_EQ(e.image(), nullptr);  // no data: never placed, no image
    // Destroying the engine must give up its ownership of the description; otherwise the entry
    // would keep pointing at an engine that is gone.
    engine.reset();
    EXPECT_EQ(d.owner, nullptr);
    make_engine(0, 64, 32);
    EXPECT_EQ(plane(0).width, 64);
    EXPECT_EQ(plane(0).height, 32);
}

TEST_F(reslice_engine, entries_0_to_2_are_placed_through_the_current_frame)
{
    load();
    // The current frame after loading is the middle one, frame 10 of 20. All three planes pass
    // through the centre of that frame.
    const mtx T = frame_transform(options.frames / 2);
    const point3 centre = mtx_transform_point(T, {options.width * options.pixel_cm / 2, options.height * options.pixel_cm / 2, 0});
    struct row {
        int entry;
        point3 normal;   // in world
        point3 up;
        int width, height;
    };
    // Entry 0 cuts across the frame's height and keeps the stored 512 x 512. Entry 1 cuts across
    // its width and takes the frame height for both sides, 80 x 80. Entry 2 has the normal of
    // entry 0 but is turned to look along the sweep, at 100 x 80.
    const row rows[] = {
        {0, row_of(T, 1), row_of(T, 0), 512, 512},
        {1, point3_scale(-1, row_of(T, 0)), point3_scale(-1, row_of(T, 2)), options.height, options.height},
        {2, row_of(T, 1), point3_scale(-1, row_of(T, 2)), options.width, options.height},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.entry);
        reslice_internals& e = make_engine(r.entry);
        const reslice_info& d = plane(r.entry);
        EXPECT_TRUE(d.placed);
        expect_near(to_point3(d.normal), r.normal, 1e-9);
        expect_near(to_point3(d.centre), centre, 1e-9);
        // Only the direction from centre to up point is compared; its length is left open.
        expect_near(point3_unit(point3_sub(to_point3(d.up_point), centre)), r.up, 1e-9);
        EXPECT_NEAR(d.plane_constant, -point3_dot(to_point3(d.normal), centre), 1e-9);
        EXPECT_EQ(d.width, r.width);
        EXPECT_EQ(d.height, r.height);
        ASSERT_NE(e.image(), nullptr);
        engine.reset();
    }
}

TEST_F(reslice_engine, entries_3_and_4_and_minimum_voxels_are_sized_to_the_frames)
{
    load();
    // Written before any engine exists, so that the first placement of entry 3 already sees the
    // isocentre.
    res->isocentre_xtrans->write(1.5);
    res->isocentre_azimuth->write(30);
    struct row {
        int entry;
        std::function<void(reslice_internals&)> place;
        point3 normal;
    };
    const mtx M = mtx_from_pose(1.5, 0, 0, 30, 0, 0);
    // The inverse of a rigid transform has the transposed rotation, so its row 2 is column 2 of M.
    // Entry 3 looks along the negative of that direction.
    const mtx I = mtx_rigid_inverse(M);
    // Sums of the frames' axes. Scaling the sum to unit length gives the mean direction, so no
    // division by the frame count is needed.
    point3 x_sum, normal_sum;
    for (int f = 0; f < options.frames; ++f) {
        x_sum = point3_add(x_sum, row_of(frame_transform(f), 0));
        normal_sum = point3_add(normal_sum, row_of(frame_transform(f), 2));
    }
    // Entry 3 takes its normal from the isocentre, entry 4 from the mean width direction of the
    // frames, and entry 0, once located for minimum voxels, from the mean frame normal. The last
    // one therefore lies roughly parallel to the frames.
    const row rows[] = {
        {3, [](reslice_internals&) {}, point3_scale(-1, row_of(I, 2))},
        {4, [](reslice_internals&) {}, point3_unit(x_sum)},
        {0, [](reslice_internals& e) { e.locate_for_minimum_voxels(); }, point3_unit(normal_sum)},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.entry);
        reslice_internals& e = make_engine(r.entry);
        r.place(e);
        const reslice_info& d = plane(r.entry);
        EXPECT_TRUE(d.placed);
        expect_near(to_point3(d.normal), r.normal, 1e-6);
        EXPECT_LE(d.extent_min, d.extent_max);
        expect_frames_inside(e);
        EXPECT_NE(e.image(), nullptr);
        engine.reset();
    }
}

TEST_F(reslice_engine, entry_4_follows_the_chosen_sweep_and_keeps_its_plane_beyond_the_count)
{
    load(30);
    multi_sweeps& partition = *res->sweeps->read();
    // add_sweep takes the last frame of a sweep, so these two calls give sweeps of frames 0..9 and
    // 10..29. The pressure_sweep service counts from 1, which makes 3 the first number beyond the
    // count.
    partition.add_sweep(9);
    partition.add_sweep(29);
    reslice_internals& e = make_engine(4);  // sweep 1: frames 0..9
    // Copied by value, because reset_plane() overwrites the stored extent.
    const double first_sweep_minimum = plane(4).extent_min;
    installed_reslice_services().pressure_sweep = [] { return 2; };
    e.reset_plane();
    EXPECT_TRUE(plane(4).placed);
    EXPECT_NE(plane(4).extent_min, first_sweep_minimum);  // sized to frames 10..29 only
    installed_reslice_services().pressure_sweep = [] { return 3; };
    const std::array<double, 3> kept = plane(4).centre;
    e.reset_plane();
    EXPECT_EQ(plane(4).centre, kept);
    EXPECT_FALSE(plane(4).placed);  // reset cleared it and the placement did nothing
    EXPECT_EQ(e.image(), nullptr);
}

TEST_F(reslice_engine, a_page_shown_again_finds_its_plane_and_settings)
{
    load();
    reslice_internals& e = make_engine(0);
    // These settings are written into the stored description, not kept in the engine alone. That
    // is why a second engine for the same entry finds them after the first has been destroyed.
    e.set_width(320);
    e.set_compounding(1);
    e.set_thickness(0.3);
    const std::array<double, 3> centre{plane(0).centre[0] + 0.2, plane(0).centre[1], plane(0).centre[2]};
    e.set_centre(centre);
    engine.reset();  // the page is left
    EXPECT_EQ(plane(0).owner, nullptr);
    // No size is passed, so the stored width of 320 must survive. Passing one here would replace
    // it.
    reslice_internals& again = make_engine(0);
    EXPECT_EQ(plane(0).centre, centre);  // placed already: not placed anew
    EXPECT_EQ(plane(0).width, 320);
    EXPECT_EQ(plane(0).compounding, 1);
    EXPECT_EQ(plane(0).thickness, 0.3);
    EXPECT_NE(again.image(), nullptr);
}

TEST_F(reslice_engine, frame_cuts_and_snapping)
{
    load();
    reslice_internals& e = make_engine(0);
    const int current = options.frames / 2;
    std::array<point3, 2> ends;
    ASSERT_TRUE(e.frame_intersection(current, ends));
    // The plane crosses the current frame along its middle row: the whole frame width.
    EXPECT_NEAR(std::hypot(ends[1].x - ends[0].x, ends[1].y - ends[0].y), options.width, 1e-6);
    // Valid frames are 0 to frames - 1. Both neighbours of that range must be refused rather than
    // read.
    EXPECT_FALSE(e.frame_intersection(-1, ends));
    EXPECT_FALSE(e.frame_intersection(options.frames, ends));

    // Starts from the middle of the current frame's cut, moved 0.2 pixels each way so that it lies
    // off the line. snap_to_frame() takes the point by reference and moves it, so the check below
    // reads the snapped position.
    point3 near{(ends[0].x + ends[1].x) / 2 + 0.2, (ends[0].y + ends[1].y) / 2 + 0.2, 0};
    const int snapped = e.snap_to_frame(near);
    ASSERT_GE(snapped, 0);
    std::array<point3, 2> snapped_ends;
    ASSERT_TRUE(e.frame_intersection(snapped, snapped_ends));
    // The point now lies on that frame's segment.
    const double cross = (snapped_ends[1].x - snapped_ends[0].x) * (near.y - snapped_ends[0].y) -
                         (snapped_ends[1].y - snapped_ends[0].y) * (near.x - snapped_ends[0].x);
    // The cross product is twice the area of the triangle formed by the two ends and the point.
    // Zero means that the three are in line.
    EXPECT_NEAR(cross, 0, 1e-6);

    // A plane that meets no frame: nothing to snap to.
    const point3 far{100, 100, 100};
    // The plane z = 100: the normal (0, 0, 1) and constant -100 agree with the centre and the up
    // point, both at height 100, far above the sweep.
    e.set_plane({0, 0, 1}, -100, to_array(far), {100, 101, 100}, false);
    point3 point{3, 4, 0};
    // With no frame to snap to, the result is -1 and the caller's point must be left as it was.
    EXPECT_EQ(e.snap_to_frame(point), -1);
    EXPECT_EQ(point.x, 3);
    EXPECT_EQ(point.y, 4);
}

TEST_F(reslice_engine, frames_extent_of_no_frame_is_all_zeros)
{
    load();
    reslice_internals& e = make_engine(0);
    // Starts from ones, so that zeros written for an empty range can be told from values left
    // untouched.
    point3 max{1, 1, 1}, min{1, 1, 1};
    // First frame 5 and last frame 4 make an empty range.
    e.frames_extent(5, 4, max, min);
    expect_near(max, {}, 0);
    expect_near(min, {}, 0);
    e.frames_extent(0, options.frames - 1, max, min);
    // z is the signed distance from the plane, so opposite signs show that there are frames on
    // both sides of it.
    EXPECT_LT(min.z, 0);
    EXPECT_GT(max.z, 0);  // the plane runs through the middle of the sweep
}

// One watched resource changed: whether the engine rebuilds, and what else it does.
TEST_F(reslice_engine, change_procedure_rebuilds_after_each_watched_resource)
{
    load();
    reslice_internals& e = make_engine(0);
    struct row {
        const char* name;
        std::function<void()> change;
        bool rebuilds;
    };
    // The rows share one engine and run in order, so each starts from what the earlier ones left.
    // The width row first writes the value already held, then 101, then 100 again, so that the
    // rows after it work with the loaded frame size.
    const row rows[] = {
        {"RES_BUF_WIDTH", [] { res->buf_width->write(res->buf_width->read()); res->buf_width->write(101); res->buf_width->write(100); }, true},
        {"RES_XSCALE", [] { res->xscale->write(0.021); }, true},
        {"RES_ROLL", [] { res->roll->write(5); }, true},
        {"RES_DIVIDING_PLANES", [] { res->dividing_planes->write(); }, true},
        {"RES_RF_REDRAW", [] { res->rf_redraw->write(); }, true},
        {"RES_DICOM_REDRAW", [] { res->dicom_redraw->write(); }, true},
        {"RES_CORRECTED_POS", [] { res->corrected_pos->write(true); }, true},
        {"RES_CORRECTED_PRESSURE", [] { res->corrected_pressure->write(true); }, true},
        {"RES_MASKED_DATA", [] { res->masked_data->write(1); }, true},
        {"RES_POS_REC", [] { res->pos_rec->write(false); }, true},
        {"RES_CMAP_CHANGED", [] { res->cmap_changed->write(); }, false},
        {"RES_DYNAMIC_UPDATE on", [] { res->dynamic_update->write(true); }, false},
        {"RES_DYNAMIC_UPDATE off after a subsampled build", [] { res->dynamic_update->write(false); }, true},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        // Matches the last row only. Ending a drag calls for a rebuild only when the image was
        // built at half resolution, so such a build is made first, before the counts below are
        // taken.
        if (std::string(r.name).find("subsampled") != std::string::npos) {
            res->dynamic_update->write(true);
            e.set_frame_thickness(0.01);  // a build while dragging
            EXPECT_EQ(e.pixel_subsampling(), 2);
        }
        const long builds = e.builds_started();
        const std::uint32_t raised = redisplays(0);
        r.change();
        // Compared with "greater than" because a row may write more than once and so cause several
        // builds.
        EXPECT_EQ(e.builds_started() > builds, r.rebuilds);
        EXPECT_EQ(redisplays(0) > raised, r.rebuilds);
        EXPECT_NE(e.image(), nullptr);
    }
    // The last row ended the drag, and its rebuild must have gone back to full resolution.
    EXPECT_EQ(e.pixel_subsampling(), 1);
}

TEST_F(reslice_engine, live_imaging_defers_the_rebuild_until_it_stops)
{
    load();
    reslice_internals& e = make_engine(0);
    res->toggle_live->write(true);
    // Counted after live imaging is switched on, so anything that the switch itself causes is left
    // out.
    const long builds = e.builds_started();
    res->rf_redraw->write();
    EXPECT_EQ(e.builds_started(), builds);
    EXPECT_EQ(e.image(), nullptr);  // stale while live
    const std::uint32_t raised = redisplays(0);
    res->toggle_live->write(false);
    EXPECT_EQ(e.builds_started(), builds + 1);
    EXPECT_EQ(redisplays(0), raised + 2);  // after the build, and again for live off
    EXPECT_NE(e.image(), nullptr);
}

TEST_F(reslice_engine, new_frames_place_the_plane_again_through_the_current_frame)
{
    load();
    make_engine(0);
    const std::array<double, 3> before = plane(0).centre;
    // Changes the current frame without running change procedures, so the plane moves only because
    // of the writes to the frame count that follow.
    res->buf_current_frame->write_no_changeprocs(2);
    res->buf_frames->write(options.frames);  // rewritten: a data set loaded
    // One frame fewer is a real change of value, and frame 2 is still within the 19 that remain.
    res->buf_frames->write(options.frames - 1);
    // The expected centre now comes from frame 2, where the first placement went through frame 10.
    const mtx T = frame_transform(2);
    expect_near(to_point3(plane(0).centre),
                mtx_transform_point(T, {options.width * options.pixel_cm / 2, options.height * options.pixel_cm / 2, 0}), 1e-9);
    EXPECT_NE(plane(0).centre, before);
}

TEST_F(reslice_engine, setters_rebuild_and_raise_only_on_a_change)
{
    load();
    reslice_internals& e = make_engine(0);
    struct row {
        const char* name;
        std::function<void()> set;
        bool rebuilds;
        bool raises;
    };
    const std::array<double, 3> centre = plane(0).centre;
    const std::array<double, 3> moved{centre[0] + 0.1, centre[1], centre[2]};
    // The rows run in order on one engine, and the lambdas read plane(0) when they are called.
    // "same normal" thus passes the constant that the row before it has just raised by 0.01.
    // Thickness 0.0 is the value already stored, which is also why a change of compounding has
    // nothing to rebuild but is still announced.
    const row rows[] = {
        {"width", [&] { e.set_width(300); }, true, true},
        {"same width", [&] { e.set_width(300); }, false, false},
        {"height", [&] { e.set_height(200); }, true, true},
        {"thickness", [&] { e.set_thickness(0.0); }, false, false},
        {"frame thickness", [&] { e.set_frame_thickness(0.05); }, true, true},
        {"compounding of a thin reslice", [&] { e.set_compounding(2); }, false, true},
        {"centre", [&] { e.set_centre(moved); }, true, true},
        {"up point", [&] { e.set_up_point({moved[0], moved[1] + 1, moved[2]}); }, true, true},
        {"normal", [&] { e.set_normal(plane(0).normal, plane(0).plane_constant + 0.01); }, true, true},
        {"same normal", [&] { e.set_normal(plane(0).normal, plane(0).plane_constant); }, false, false},
        {"crop surface", [&] { e.set_crop_surface(3); }, true, true},
        {"use correction", [&] { e.set_use_correction(true); }, true, true},
        {"interpolate", [&] { e.set_interpolate(false); }, true, true},
        {"plane without raise", [&] { e.set_plane(plane(0).normal, plane(0).plane_constant, centre, plane(0).up_point, false); }, true, false},
        {"keep slices off", [&] { e.set_keep_slices(false, true); }, false, false},
        {"keep slices on", [&] { e.set_keep_slices(true, true); }, true, false},
        {"refresh", [&] { e.refresh(); }, true, true},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        const long builds = e.builds_started();
        const std::uint32_t raised = redisplays(0);
        r.set();
        EXPECT_EQ(e.builds_started() > builds, r.rebuilds);
        EXPECT_EQ(redisplays(0) > raised, r.raises);
    }
    // The counts above show only that something was built; these check that the values reached the
    // description.
    EXPECT_EQ(plane(0).width, 300);
    EXPECT_EQ(plane(0).height, 200);
    EXPECT_EQ(plane(0).compounding, 2);
    EXPECT_FALSE(plane(0).interpolate);
    EXPECT_NE(e.image(), nullptr);
}

TEST_F(reslice_engine, sizes_beyond_the_bounds_give_no_image_and_name_the_size)
{
    load();
    reslice_internals& e = make_engine(0);
    struct row {
        bool width;
        // 64 bits wide, because 5000000000 does not fit in 32: cut down, it would become 705032704
        // and the message would name the wrong size.
        std::int64_t size;
        const char* named;
    };
    const row rows[] = {
        {true, 20000, "20000 x 512"},
        {false, 5000000000LL, "512 x 5000000000"},
        {true, 0, "0 x 512"},
        {false, -3, "512 x -3"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.named);
        // A new log for each row, opened before the size is set, so a message from an earlier row
        // cannot satisfy this one.
        captured_log log;
        if (r.width)
            e.set_width(r.size);
        else
            e.set_height(r.size);
        EXPECT_EQ(e.image(), nullptr);
        EXPECT_EQ(plane(0).width, 512);  // the description keeps a size it can show
        EXPECT_TRUE(log.contains(wxLOG_Error, r.named));
        // The description already reads 512 x 512 here, yet these calls must bring the image back.
        // After a refused size, the setters cannot skip the rebuild just because the stored value
        // matches.
        e.set_width(512);
        e.set_height(512);
        ASSERT_NE(e.image(), nullptr);
    }
    // One pixel a side divides by nothing.
    e.set_width(1);
    e.set_height(1);
    EXPECT_NE(e.image(), nullptr);
}

TEST_F(reslice_engine, extents_too_large_to_show_give_no_image_and_name_the_size)
{
    load();
    // One frame a hundred kilometres away: entry 3 would need an image millions of pixels wide.
    frame_buffer->positions[3].pose()->x = 1.0e7f;
    // Opened before the engine is made, because the error is raised while the engine places its
    // plane and builds for the first time.
    captured_log log;
    reslice_internals& e = make_engine(3);
    EXPECT_EQ(e.image(), nullptr);
    bool named = false;
    // Both pieces of text must occur in the same error record; two separate messages with one
    // piece each do not count.
    for (const captured_log::record& record : log.records())
        named = named || (record.level == wxLOG_Error && record.text.find("beyond what can be shown") != std::string::npos &&
                          record.text.find(" x ") != std::string::npos);
    EXPECT_TRUE(named);
    EXPECT_EQ(plane(3).width, 512);  // the description keeps a size it can show
}

TEST_F(reslice_engine, unusable_scales_or_calibration_build_nothing_with_one_error)
{
    load();
    reslice_internals& e = make_engine(0);
    struct row {
        const char* name;
        std::function<void()> spoil;
    };
    // Each row spoils one value while the engine is alive, so the write itself sets off the build
    // that has to be refused. Zero, negative, infinite and NaN are separate rows because a plain
    // test for zero would let the others through.
    const row rows[] = {
        {"zero scale", [] { res->xscale->write(0.0); }},
        {"negative scale", [] { res->yscale->write(-0.02); }},
        {"infinite scale", [] { res->xscale->write(HUGE_VAL); }},
        {"NaN calibration", [] { res->azimuth->write(std::nan("")); }},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        captured_log log;
        r.spoil();
        EXPECT_EQ(e.image(), nullptr);
        // Exactly one: a refused build must say why, but must not repeat itself for each frame or
        // each stage.
        EXPECT_EQ(log.count(wxLOG_Error), 1u);
        load();  // a good calibration again
        // The same engine must recover as soon as the values are good again, without being made
        // anew.
        EXPECT_NE(e.image(), nullptr);
    }
}

} // namespace
