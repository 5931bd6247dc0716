// Building thin reslices from small hand-made recordings: frames of one value each, placed
// along world z, cut by a plane whose rows run along z.
#include "reslice/image_correlation.h"
#include "reslice/multi_sweeps.h"
#include "resources/display_derivation.h"
#include "tests/reslice/reslice_fixture.h"
#include "tests/reslice/value_frames.h"
#include "tests/support/captured_log.h"
#include "views/globcmap.h"

#include <cmath>
#include <cstring>
#include <functional>

namespace {

constexpr int frame_side = 40;       // pixels
constexpr double pixel_cm = 0.05;    // frames are 2 cm square; an eighth of the width is 0.25 cm
constexpr int image_side = 64;       // reslice pixels of 0.05 cm

class reslice_build : public reslice_test {
protected:
    void load(const std::vector<test_frame>& frames) { load_value_frames(frames, frame_side, pixel_cm); }

    // The plane x = 1 cm: columns along world y, rows along world z, row centre z = 0.025 + 0.05 (r - 32) + z0.
    reslice_internals& perpendicular(bool accurate, double z0 = 0.0)
    {
        // Described before the engine exists, so that the engine builds once.
        reslice_info& d = plane(0);
        d.interpolate = accurate;
        d.normal = {1, 0, 0};
        d.plane_constant = -1;
        d.centre = {1, 1, z0};
        d.up_point = {1, 1, z0 + 1};
        d.placed = true;
        return make_engine(0, image_side, image_side);
    }

    // The value at world height z along the plane's middle column (0 when z is outside).
    int value_at(const reslice_internals& e, double z, double z0 = 0.0) const
    {
        const int row = static_cast<int>(std::floor((z - z0) / pixel_cm + image_side / 2.0));
        if (e.image() == nullptr || row < 0 || row >= image_side)
            return -1;
        return e.image()[std::size_t(row) * image_side + image_side / 2];
    }

    // RF frames convert to images of one value; the conversion goes with the test.
    void install_rf_conversion_to(int value)
    {
        install_rf_display_conversion([value](const std::int16_t*, std::int32_t, std::unique_ptr<std::uint8_t[]>& image,
                                              std::int32_t& size, std::int32_t& stamp, bool) {
            stamp = static_cast<std::int32_t>(res->rf_redraw->raise_count_value());
            std::memset(image.get(), value, size);
        });
    }

    void TearDown() override
    {
        install_rf_display_conversion({});
        reslice_test::TearDown();
    }

    int non_zero(const reslice_internals& e) const
    {
        int count = 0;
        for (int i = 0; i < image_side * image_side; ++i)
            count += e.image()[i] != 0;
        return count;
    }
};

TEST_F(reslice_build, an_empty_buffer_gives_a_valid_empty_image)
{
    load({});
    reslice_internals& e = perpendicular(true);
    ASSERT_NE(e.image(), nullptr);
    EXPECT_EQ(non_zero(e), 0);
}

TEST_F(reslice_build, a_single_frame_fills_only_its_own_plane)
{
    load({{0.0, 90}});
    reslice_internals& e = make_engine(0, image_side, image_side);
    // In the frame's plane: the frame's 2 cm square, 40 x 40 of the reslice's pixels.
    e.set_plane({0, 0, 1}, 0, {1, 1, 0}, {1, 2, 0}, true);
    ASSERT_NE(e.image(), nullptr);
    EXPECT_EQ(non_zero(e), 40 * 40);
    // A thousandth of a centimetre off it: beyond the single frame's slab.
    e.set_plane({0, 0, 1}, -0.001, {1, 1, 0.001}, {1, 2, 0.001}, true);
    EXPECT_EQ(non_zero(e), 0);
    // Across it: pixel centres never lie within 0.00001 cm of the frame.
    reslice_internals& across = perpendicular(true);
    EXPECT_EQ(non_zero(across), 0);
}

TEST_F(reslice_build, pixels_between_two_frames)
{
    struct row {
        const char* name;
        bool accurate;
        double gap;
        double z;
        int value;
    };
    const row rows[] = {
        {"accurate: distance-weighted mean", true, 0.2, 0.025, 112},
        {"accurate: nearer the far frame", true, 0.2, 0.175, 187},
        {"fast: nearest frame", false, 0.2, 0.075, 100},
        {"fast: nearest frame beyond the middle", false, 0.2, 0.125, 200},
        {"accurate: a gap over an eighth of the width is not bridged", true, 0.3, 0.125, 0},
        {"fast: a gap under a quarter of the width is bridged", false, 0.4, 0.125, 100},
        {"fast: a gap over a quarter of the width is not bridged", false, 0.6, 0.125, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        load({{0.0, 100}, {r.gap, 200}});
        reslice_internals& e = perpendicular(r.accurate);
        EXPECT_EQ(value_at(e, r.z), r.value);
        engine.reset();
    }
}

TEST_F(reslice_build, frames_of_different_sweeps_are_never_bridged)
{
    load({{0.0, 100}, {0.2, 200}});
    res->sweeps->read()->add_sweep(0);
    reslice_internals& e = perpendicular(true);
    EXPECT_EQ(value_at(e, 0.1), 0);
}

TEST_F(reslice_build, zero_values_are_data_unless_zero_means_none)
{
    load({{0.0, 0}, {0.1, 0}});
    reslice_internals& e = perpendicular(false);
    EXPECT_EQ(value_at(e, 0.025), 1);
    res->masked_data->write(1);
    EXPECT_EQ(value_at(e, 0.025), 0);
    EXPECT_NE(e.image(), nullptr);
}

TEST_F(reslice_build, doppler_and_strain_blend_through_the_colour_map)
{
    load({{0.0, 100}, {0.2, 200}});
    res->buf_doppler->write(true);
    reslice_internals& e = perpendicular(true);
    // Grey and flow are not averaged: the nearer sample's value wins.
    EXPECT_EQ(value_at(e, 0.025), 100);
    EXPECT_EQ(value_at(e, 0.175), 200);
    engine.reset();
    res->buf_doppler->write(false);
    // Strain indices at the ends of the scale: the colour map's blend lands on the start of a
    // segment between them (181), far from their plain mean (95).
    load({{0.0, 1}, {0.2, 251}});
    int elastograms = 0;
    installed_reslice_services().generate_freehand_3d_elastogram = [&] { ++elastograms; };
    res->rf_display->write(3);
    res->buf_rf->write(true);
    reslice_internals& strain = perpendicular(true);
    const int behind_weight = 96;  // of 256: the far frame lies 0.125 cm behind, the near one 0.075 cm in front
    EXPECT_EQ(value_at(strain, 0.075),
              globcmap_t::blend_scale_indices(251, 1, behind_weight * 256, (256 - behind_weight) * 256));
    EXPECT_EQ(value_at(strain, 0.075), 181);
    EXPECT_GE(elastograms, 1);
}

// Two sweeps, each with a cell that covers everything.
void give_cells(multi_sweeps& partition, double split)
{
    auto square = [](double z_low, double z_high) {
        return std::vector<point3>{{0, -5, z_low}, {0, 5, z_low}, {0, 5, z_high}, {0, -5, z_high}};
    };
    partition.sweeps[0].cell = square(-5, split);
    partition.sweeps[1].cell = square(split, 5);
    for (sweep_record& sweep : partition.sweeps)
        sweep.direction = {1, 0, 0};
}

TEST_F(reslice_build, sweeps_show_singly_and_are_clipped_to_their_cells)
{
    load({{0.0, 100}, {0.2, 100}, {0.3, 200}, {0.5, 200}, {0.9, 250}});
    multi_sweeps& partition = *res->sweeps->read();
    partition.add_sweep(1);
    partition.add_sweep(3);
    give_cells(partition, 0.25);
    res->dividing_planes->write();
    reslice_internals& e = perpendicular(true);
    e.set_frame_thickness(0.2);  // slabs reach well into the other sweep
    EXPECT_EQ(value_at(e, 0.225), 100);  // below the division: sweep 0 only
    EXPECT_EQ(value_at(e, 0.275), 200);  // the row just past the division is not lost
    // Frame 4 follows the last record: a sweep still being recorded, without a cell.
    EXPECT_EQ(value_at(e, 0.9), 0);
    res->use_partitioning->write(false);
    e.refresh();
    EXPECT_NE(value_at(e, 0.225), 100);  // slabs of sweep 1 now reach there too
    res->use_single_sweep->write(true);
    res->sweep_disp_number->write(1);
    e.refresh();
    EXPECT_EQ(value_at(e, 0.025), 0);
    EXPECT_EQ(value_at(e, 0.4), 200);
}

TEST_F(reslice_build, a_crossing_list_crops_the_reslice)
{
    load({{0.0, 100}, {0.2, 100}});
    // Every row's spans: [10, 20] for surface 0, [30, 40] for surface 1.
    installed_reslice_services().surface_intersection = [](surface_interp* surface, int, int sub, double,
                                                           crossing_list& out) {
        const int start = surface == reinterpret_cast<surface_interp*>(0x10) ? 10 : 30;
        out.counts.assign(image_side / sub + 1, 2);
        out.rows.assign(image_side / sub + 1, std::vector<std::int32_t>{start, start + 10});
        return true;
    };
    res->surface(0)->write(reinterpret_cast<surface_interp*>(0x10));
    res->surface(1)->write(reinterpret_cast<surface_interp*>(0x20));
    reslice_internals& e = perpendicular(true);
    auto columns_with_data = [&](int row) {
        std::vector<int> columns;
        for (int c = 0; c < image_side; ++c)
            if (e.image()[std::size_t(row) * image_side + c] != 0)
                columns.push_back(c);
        return columns;
    };
    const int row = image_side / 2 + 1;
    const int uncropped = static_cast<int>(columns_with_data(row).size());
    e.set_crop_surface(0);
    // The frame covers columns 12..51.
    EXPECT_EQ(columns_with_data(row).front(), 12);
    EXPECT_EQ(columns_with_data(row).back(), 20);
    e.set_crop_surface(-2);
    EXPECT_EQ(columns_with_data(row).size(), 9u + 11u);
    e.set_crop_surface(5);  // an object without a surface: no crop
    EXPECT_EQ(static_cast<int>(columns_with_data(row).size()), uncropped);
}

TEST_F(reslice_build, dragging_builds_every_other_pixel_and_replicates_it)
{
    load({{0.0, 100}, {0.1, 140}, {0.2, 180}, {0.3, 220}});
    reslice_internals& e = perpendicular(true);
    res->dynamic_update->write(true);
    e.refresh();
    ASSERT_EQ(e.pixel_subsampling(), 2);
    const std::uint8_t* image = e.image();
    ASSERT_NE(image, nullptr);
    for (int r = 0; r + 1 < image_side; r += 2)
        for (int c = 0; c + 1 < image_side; c += 2) {
            const std::uint8_t v = image[r * image_side + c];
            EXPECT_EQ(image[r * image_side + c + 1], v);
            EXPECT_EQ(image[(r + 1) * image_side + c], v);
        }
    EXPECT_GT(non_zero(e), 0);
}

// A progress window whose updates answer from a script; it can also run something when opened.
class scripted_progress : public build_progress {
public:
    explicit scripted_progress(bool keep_going) : keep_going_(keep_going) {}
    bool update(int, const wxString&) override { return keep_going_; }

private:
    bool keep_going_;
};

TEST_F(reslice_build, cancelling_the_conversion_leaves_the_remaining_frames_out)
{
    install_rf_conversion_to(150);
    int opened = 0;
    installed_reslice_services().open_progress = [&](const wxString& title, const wxString&, int range) {
        ++opened;
        EXPECT_EQ(title, "Converting RF data");
        EXPECT_EQ(range, 4);
        return std::unique_ptr<build_progress>(new scripted_progress(false));
    };
    load({{0.0, 9, true}, {0.1, 9, true}, {0.2, 9, true}, {0.3, 9, true}});
    res->buf_rf->write(true);
    res->frames_in_vol->write(100);  // more than recorded: visited in plain order
    reslice_internals& e = perpendicular(false);
    EXPECT_EQ(opened, 1);
    ASSERT_NE(e.image(), nullptr);
    EXPECT_EQ(value_at(e, 0.025), 150);  // frame 0, converted before the cancel
    EXPECT_EQ(value_at(e, 0.225), 0);    // frames 1.. left out
}

TEST_F(reslice_build, a_build_asked_for_during_a_build_returns_at_once)
{
    install_rf_conversion_to(150);
    load({{0.0, 9, true}, {0.1, 9, true}});
    reslice_internals& e = perpendicular(false);
    long builds_inside = -1;
    long builds_before = -1;
    installed_reslice_services().open_progress = [&](const wxString&, const wxString&, int) {
        builds_before = e.builds_started();
        e.refresh();  // as a change procedure run while the dialog handles events
        builds_inside = e.builds_started();
        return std::unique_ptr<build_progress>(new scripted_progress(true));
    };
    res->buf_rf->write(true);
    res->rf_redraw->write();
    EXPECT_GE(builds_before, 0);
    EXPECT_EQ(builds_inside, builds_before);
    EXPECT_FALSE(e.building());
    ASSERT_NE(e.image(), nullptr);
    EXPECT_EQ(value_at(e, 0.025), 150);
}

TEST_F(reslice_build, a_frame_with_an_unusable_pose_takes_no_part)
{
    load({{0.0, 100}, {0.1, 100}, {0.2, 200}});
    frame_buffer->positions[2].pose()->azimuth = std::nanf("");
    reslice_internals& e = perpendicular(false);
    ASSERT_NE(e.image(), nullptr);
    EXPECT_EQ(value_at(e, 0.025), 100);
    EXPECT_EQ(value_at(e, 0.225), 0);
}

TEST_F(reslice_build, a_pose_changed_in_place_or_a_new_calibration_reaches_the_next_build)
{
    load({{0.0, 100}, {0.1, 100}, {0.2, 200}});
    reslice_internals& e = perpendicular(false);
    ASSERT_EQ(value_at(e, 0.225), 200);
    // The last frame moved in place 5 cm along z: too far to bridge, so nothing covers z = 0.225.
    frame_buffer->positions[2].pose()->z += 5;
    e.refresh();
    EXPECT_EQ(value_at(e, 0.225), 0);
    frame_buffer->positions[2].pose()->z -= 5;
    e.refresh();
    EXPECT_EQ(value_at(e, 0.225), 200);
    // A probe calibration 0.1 cm along z moves every frame up by as much: frame 1 (100) now
    // lies at z = 0.2.
    res->ztrans->write(0.1);
    base_res_t::make_pending_writes_happen();
    ASSERT_NE(e.image(), nullptr);
    EXPECT_EQ(value_at(e, 0.225), 100);
    EXPECT_EQ(value_at(e, 0.325), 200);
}

TEST_F(reslice_build, a_pending_correction_moves_the_content)
{
    analytic_sweep_options options;
    options.frames = 30;
    options.width = 100;
    options.height = 80;
    load_analytic_sweep(options);
    reslice_internals& e = make_engine(0, 200, 200);
    const std::vector<std::uint8_t> recorded(e.image(), e.image() + 200 * 200);
    std::array<point3, 2> recorded_cut;
    ASSERT_TRUE(e.frame_intersection(15, recorded_cut));
    // Every frame moved 0.2 cm along the reslice's right axis: the content moves 10 pixels right.
    const plane_axes axes = plane_axes_of(plane(0), options.pixel_cm);
    auto job = std::make_unique<image_correlation>(false, false);
    for (int f = 0; f < options.frames; ++f) {
        correction_record record;
        record.frame = f;
        record.corrected_pose = analytic_pose(f, options);
        record.corrected_pose.x += static_cast<float>(0.2 * axes.right.x);
        record.corrected_pose.y += static_cast<float>(0.2 * axes.right.y);
        record.corrected_pose.z += static_cast<float>(0.2 * axes.right.z);
        job->finished_records.push_back(std::move(record));
    }
    res->correlation->write(job.get());
    e.set_use_correction(true);
    const std::uint8_t* corrected = e.image();
    ASSERT_NE(corrected, nullptr);
    int compared = 0, equal = 0;
    for (int r = 0; r < 200; ++r)
        for (int c = 0; c + 10 < 200; ++c) {
            const std::uint8_t before = recorded[r * 200 + c];
            if (before == 0)
                continue;
            ++compared;
            equal += std::abs(int(corrected[r * 200 + c + 10]) - int(before)) <= 2;
        }
    EXPECT_GT(compared, 1000);
    EXPECT_GE(equal, compared * 95 / 100);
    // Frame cuts follow the corrected poses too; the plane stays where it was placed.
    std::array<point3, 2> corrected_cut;
    ASSERT_TRUE(e.frame_intersection(15, corrected_cut));
    EXPECT_NEAR(corrected_cut[0].x - recorded_cut[0].x, 10, 1e-3);
    EXPECT_NEAR(corrected_cut[0].y, recorded_cut[0].y, 1e-3);
    e.set_use_correction(false);
    EXPECT_EQ(std::memcmp(e.image(), recorded.data(), recorded.size()), 0);
    res->correlation->write(nullptr);
}

} // namespace

namespace {

TEST_F(reslice_build, frames_deleted_while_the_conversion_dialog_runs_are_still_read_safely)
{
    install_rf_conversion_to(150);
    // While the dialog handles events, another window empties the frame buffer.
    installed_reslice_services().open_progress = [](const wxString&, const wxString&, int) {
        frame_buffer->erase_frames(0, 0);
        return std::unique_ptr<build_progress>(new scripted_progress(true));
    };
    load({{0.0, 9, true}, {0.1, 9, true}, {0.2, 9, true}});
    res->buf_rf->write(true);
    reslice_internals& e = perpendicular(false);
    ASSERT_NE(e.image(), nullptr);
    EXPECT_EQ(value_at(e, 0.125), 150);  // the build kept its own references to the frames
}

} // namespace

namespace {

TEST_F(reslice_build, a_frame_image_smaller_than_the_frame_size_is_not_read)
{
    load({{0.0, 100}, {0.4, 200}, {0.8, 100}});
    frame_buffer->images[1] = make_image_handle(std::make_unique<std::uint8_t[]>(10), 10);
    reslice_internals& e = perpendicular(false);
    ASSERT_NE(e.image(), nullptr);
    EXPECT_EQ(value_at(e, 0.425), 0);
    EXPECT_EQ(value_at(e, 0.025), 100);
    image_correlation job(false, true);
    std::vector<std::uint8_t> out(frame_side * frame_side, 7);
    job.corrected_image(1, out.data());
    EXPECT_EQ(std::count(out.begin(), out.end(), 0), frame_side * frame_side);
}

} // namespace
