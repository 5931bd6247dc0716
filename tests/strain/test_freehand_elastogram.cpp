// Freehand strain over phantom frames with poses: spatial persistence over close frames, a
// far frame and a frame without a pose keeping their own strain, temporal persistence, and the
// question, progress, Cancel and up-to-date handling of the whole computation.
#include "reslice/reslice_services.h"
#include "resources/display_derivation.h"
#include "strain/freehand_elastogram.h"
#include "strain/post_filter_reach.h"
#include "strain/rf_conversion.h"
#include "views/colour_tables.h"
#include "tests/strain/elastogram_fixture.h"
#include "tests/support/captured_log.h"

#include <cmath>

namespace {

// A curved probe's grid: radius 4 cm, 128 vectors 0.03 cm apart (half sector 0.24 rad), 100
// rows of 0.01 cm, apex above the middle of a 384-pixel-wide image.
elastography::freehand_grid curved_grid(int first_vector, int vectors)
{
    elastography::freehand_grid g;
    g.scan.radius = 4;
    g.scan.vector_scale = 0.03;
    g.scan.rf_scale = 0.01;
    g.scan.image_width = 384;
    g.scan.image_height = 200;
    g.region.full_vectors = 128;
    g.region.full_rows = 100;
    // The region may be a part of the 128 vectors, but its angles count from the middle of the
    // full sector: a region starting at vector 80 begins 16 vectors to the right of the middle.
    g.region.first_vector = first_vector;
    g.region.vectors = vectors;
    g.region.rows = 100;
    g.skip = 8;
    g.step = 1;
    // One window to every 8 rows, starting with row 0: 99 / 8 + 1 = 13 windows, the last at row
    // 96.
    g.windows = (g.region.rows - 1) / g.skip + 1;
    g.lines = vectors;
    g.pitch = g.effective_pitch = 0.03;
    g.radius = 4;
    g.apex_x = 1.92;
    // Puts the outer ends of the probe's face, 0.24 rad off the middle, at y = 0. The middle of
    // the face then lies at 4 - 4 cos 0.24 = 0.114648.
    g.apex_y = -4 * std::cos(0.24);
    return g;
}

elastography::freehand_grid linear_grid()
{
    elastography::freehand_grid g;
    g.scan.rf_scale = 0.01;
    g.region.full_vectors = g.region.vectors = 127;
    g.region.full_rows = g.region.rows = 190;
    g.skip = 8;
    g.step = 2;
    g.windows = (g.region.rows - 1) / g.skip + 1;
    // With a step of 2 over 127 vectors this gives 126 / 2 + 1 = 64 lines, the first on vector 0
    // and the last on vector 126. The 190 rows give 189 / 8 + 1 = 24 windows.
    g.lines = (g.region.vectors - 1) / g.step + 1;
    g.pitch = g.effective_pitch = 0.03;
    g.x0 = 0.1;
    g.y0 = 0.05;
    return g;
}

// How a sweep is persisted by the filter chosen: spatially by the Mean and Gaussian filters,
// within their range; over neighbouring frames in time by the others, which ask first, and by
// the Mean filter of range 0, which does not; and the filter the program starts with, which
// nobody chose for a sweep, persists it as the freehand presets do and asks nothing.
TEST(freehand_persistence, follows_the_filter_chosen_and_asks_only_about_a_chosen_one)
{
    // The last row is the filter the program starts with. Its range tells it from a chosen one:
    // the same algorithm over 10 asks. The range also decides for algorithm 1, which is spatial
    // over 2 but not over 0.
    const struct {
        int algorithm, range;
        bool spatial, gaussian, asks;
        int persisted_range;
    } cases[] = {{1, 2, true, false, false, 1}, {3, 1, true, true, false, 1},  {1, 0, false, false, false, 0},
                 {2, 2, false, false, true, 2}, {0, 25, false, false, true, 25}, {4, 10, false, false, true, 10},
                 {4, 25, true, true, false, 1}};
    for (const auto& c : cases) {
        strain_settings s;
        s.post_filter.algorithm = c.algorithm;
        // The range asked for is set beside the bounded one because bounding can lose it: 2 for
        // the Mean filter becomes 1.
        s.filter_range_asked = c.range;
        s.filter_range = elastography::bounded_filter_range(c.algorithm, c.range, 0.8);
        const elastography::freehand_persistence p = elastography::freehand_persistence_of(s);
        SCOPED_TRACE(testing::Message() << "filter " << c.algorithm << " over " << c.range);
        EXPECT_EQ(p.spatial, c.spatial);
        EXPECT_EQ(p.gaussian, c.gaussian);
        EXPECT_EQ(p.asks, c.asks);
        // The range is compared for spatial persistence alone, so the persisted_range of the other
        // rows, such as 25 or 10, is not tested.
        if (p.spatial) {
            EXPECT_EQ(p.range, c.persisted_range);
        }
    }
}

TEST(freehand_grid, a_curved_region_is_bounded_by_its_sector)
{
    struct sector_case {
        const char* name;
        int first_vector, vectors;
        // A sector across the middle is deepest on its axis and not at an edge: y_max is 5 - 4 cos
        // 0.24 = 1.114648, where the edges reach only 5 cos 0.24 - 4 cos 0.24 = 0.971338.
        double x_min, x_max, y_min, y_max;  // worked out by hand from the edge angles and radii
    };
    // The 128 vectors span 0.48 rad, 0.00375 rad a vector. For 40 vectors from 80 the edges lie at
    // 16 * 0.00375 = 0.06 and 56 * 0.00375 = 0.21 rad, and the radii run from 4 to 5 cm. So x runs
    // from 1.92 + 4 sin 0.06 = 2.159856 to 1.92 + 5 sin 0.21 = 2.962299, and y from 4 cos 0.21 - 4
    // cos 0.24 = 0.026772 to 5 cos 0.06 - 4 cos 0.24 = 1.105651.
    const sector_case cases[] = {
        {"across the middle", 0, 128, 0.731487, 3.108513, 0.0, 1.114648},
        {"right of the middle", 80, 40, 2.159856, 2.962299, 0.026772, 1.105651},
        {"left of the middle", 8, 40, 0.877701, 1.680144, 0.026772, 1.105651},
    };
    for (const sector_case& c : cases) {
        const elastography::freehand_grid g = curved_grid(c.first_vector, c.vectors);
        // The corners go round the box from the least x and y, so corners 0 and 2 are opposite and
        // bound the grid points tested below.
        const std::array<point3, 4> corners = g.corners();
        const point3 expected[4] = {{c.x_min, c.y_min, 0}, {c.x_max, c.y_min, 0}, {c.x_max, c.y_max, 0},
                                    {c.x_min, c.y_max, 0}};
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(corners[i].x, expected[i].x, 1e-5) << c.name << " corner " << i;
            EXPECT_NEAR(corners[i].y, expected[i].y, 1e-5) << c.name << " corner " << i;
            EXPECT_EQ(corners[i].z, 0.0);
        }
        for (int line = 0; line < g.lines; ++line)
            for (int window = 0; window < g.windows; ++window) {
                const point3 p = g.point(line, window);
                // Points on the border of the sector may miss the bound by rounding, hence the
                // 1e-9.
                ASSERT_TRUE(p.x >= corners[0].x - 1e-9 && p.x <= corners[2].x + 1e-9 &&
                            p.y >= corners[0].y - 1e-9 && p.y <= corners[2].y + 1e-9)
                    << c.name << ": grid point " << line << ", " << window << " at " << p.x << ", " << p.y
                    << " outside the bounds";
            }
    }
}

// Every grid point of a tilted frame, stepped onto the other frame's plane, lands where the
// line along its normal meets that plane.
TEST(freehand_grid, stepped_grid_points_meet_the_other_plane_where_their_normals_do)
{
    struct tilt_case {
        const char* name;
        elastography::freehand_grid grid;
        pose_t pose;  // of the tilted frame in the other frame's image plane
    };
    pose_t tilted;
    // Shifts along and turns about all three axes, so that line, window and distance all depend on
    // the pose.
    tilted.x = 0.05f, tilted.y = -0.03f, tilted.z = 0.04f;
    tilted.azimuth = 3.0f, tilted.elevation = 5.0f, tilted.roll = -4.0f;
    const tilt_case cases[] = {{"linear probe", linear_grid(), tilted},
                               {"curved probe", curved_grid(0, 128), tilted},
                               {"curved probe, part of the sector", curved_grid(80, 40), tilted}};
    for (const tilt_case& c : cases) {
        const mtx to_other = mtx_from_pose_f(c.pose);
        // The tilted frame's z axis in the other frame's coordinates: the direction in which its
        // grid points are stepped.
        const point3 normal = {to_other.m[2][0], to_other.m[2][1], to_other.m[2][2]};
        int visited = 0;
        elastography::for_each_grid_hit(c.grid, to_other, [&](int line, int window, const elastography::grid_hit& hit) {
            ++visited;
            const point3 origin = mtx_transform_point(to_other, c.grid.point(line, window));
            // The identity stands for the other frame's own plane, z = 0. The result holds the
            // place on that plane in x and y, and the distance along the normal in z.
            const point3 uvs = mtx_intersect_plane(origin, normal, mtx_identity());
            double expected_line, expected_window;
            c.grid.grid_position(uvs.x, uvs.y, expected_line, expected_window);
            // A failed ASSERT leaves only the callback and not the test, so the walk goes on and
            // the count of visits still tells whether points were left out.
            ASSERT_NEAR(hit.line, expected_line, 1e-6) << c.name << " " << line << ", " << window;
            ASSERT_NEAR(hit.window, expected_window, 1e-6) << c.name << " " << line << ", " << window;
            ASSERT_NEAR(hit.distance, uvs.z, 1e-9) << c.name << " " << line << ", " << window;
        });
        // The callback checks only the hits it is given, so the count is what shows that no grid
        // point was passed over.
        EXPECT_EQ(visited, c.grid.count()) << c.name;
    }
}

// Runs the persistence and the whole computation over recorded phantom frames with poses. A test
// records a sweep first; own_grids, expect_own_grids and summary_of then need the grid that
// persisted leaves behind.
class freehand : public elastogram_test {
protected:
    void SetUp() override
    {
        elastogram_test::SetUp();
        // The hooks and the reslice services outlive a test, so they are reset before it as well
        // as after it, and one test's answers and progress windows do not reach the next.
        elastography::installed_freehand_hooks() = {};
        install_default_reslice_services();
        install_rf_display_conversion(rf_utility::filter_rf);
        res->rf_display->write(3);
    }
    void TearDown() override
    {
        install_rf_display_conversion({});
        // Hooks and progress windows installed by a test may refer to its local variables, which
        // are gone by now, so they are dropped before the base class takes down the rest.
        elastography::installed_freehand_hooks() = {};
        install_default_reslice_services();
        elastogram_test::TearDown();
    }

    // Frames compressed by one ε each, 0.02 cm apart along z; `far` is moved 5 cm away and
    // `no_pose` has none.
    void record_sweep(int frames, int far = -1, int no_pose = -1)
    {
        rf_phantom p;
        record(p, frames);
        // The defaults of -1 match no frame index, so without these arguments all frames get close
        // poses.
        for (int k = 0; k < frames; ++k) {
            if (k == no_pose) {
                // An empty handle is pushed in the frame's turn, so that the positions after it
                // still belong to their own frames.
                frame_buffer->push_position(pose_handle());
                continue;
            }
            auto pose = std::make_unique<pose_t>();
            pose->z = k == far ? 5.0f : 0.02f * static_cast<float>(k);
            frame_buffer->push_position(make_pose_handle(std::move(pose)));
        }
        res->buf_height->write(rows());
        // The width of the probe's face, vectors times pitch, in pixels of rf_scale, with the
        // fraction cut off.
        res->buf_width->write(static_cast<long>(p.vectors * p.pitch / res->rf_scale->read()));
        res->strain_normalise->write(10);
    }

    // Writes the settings, reads them back and persists the whole buffer. The filter stays written
    // and the grid stays in the fixture for the helpers below, until another call replaces both.
    elastography::freehand_grids persisted(long postfilter, long filter_range, long persistence, bool& completed)
    {
        res->strain_postfilter_algorithm->write(postfilter);
        res->strain_filter_range->write(filter_range);
        res->strain_persistence->write(persistence);
        const strain_settings s = read_strain_settings();
        grid = elastography::freehand_grid_of(s);
        EXPECT_TRUE(grid);
        elastography::freehand_grids out;
        completed = elastography::persist_freehand_strain(*grid, s, res->buf_frames->read(), true, nullptr, out);
        return out;
    }

    // Frame k's own filtered strain and weight grids under the current settings.
    void own_grids(int k, std::vector<float>& strain, std::vector<float>& weight)
    {
        // The computation writes through plain pointers, so both arrays must have the grid's size
        // beforehand.
        strain.assign(static_cast<std::size_t>(grid->count()), 0.0f);
        weight.assign(strain.size(), 0.0f);
        ASSERT_TRUE(elastography::generate_elastogram(phantom.samples, phantom.vectors, rf_of(k), rows(), nullptr, 0,
                                                      samples_per_row(), 0, 0, 0, 0, 0, -1, 0, strain.data(),
                                                      weight.data(), nullptr));
    }

    void expect_own_grids(elastography::freehand_grids& g, int k)
    {
        std::vector<float> strain, weight;
        own_grids(k, strain, weight);
        const int count = grid->count();
        for (int i = 0; i < count; ++i) {
            // The persisted grids hold strain 0 where a window has no weight, whatever the frame's
            // own computation left there, so the expected value is zeroed in the same way.
            ASSERT_FLOAT_EQ(g.strain_of(k, count)[i], weight[i] > 0 ? strain[i] : 0.0f) << i;
            ASSERT_FLOAT_EQ(g.weight_of(k, count)[i], weight[i]) << i;
        }
    }

    // Mean strain and total weight of frame k's grid, away from its edges.
    struct summary {
        double strain = 0, weight = 0;
    };
    // Averages the strain without regard to weight and adds the weights up over the same windows.
    // It leaves out 3 lines on either side, the first sixth of the windows and the last 2, so the
    // grid must have more than 6 lines for n to be above 0.
    summary summary_of(elastography::freehand_grids& g, long k)
    {
        const int count = grid->count();
        const float* strain = g.strain_of(k, count);
        const float* weight = g.weight_of(k, count);
        summary s;
        int n = 0;
        for (int line = 3; line < grid->lines - 3; ++line)
            for (int w = grid->windows / 6; w < grid->windows - 2; ++w) {
                // The windows of a line lie together, line after line.
                const int i = w + line * grid->windows;
                s.strain += strain[i];
                s.weight += weight[i];
                ++n;
            }
        s.strain /= n;
        return s;
    }

    // Empty until persisted has run; the helpers dereference it without a check.
    std::optional<elastography::freehand_grid> grid;
};

TEST_F(freehand, close_frames_keep_the_compression_with_more_weight_and_a_far_frame_keeps_its_own)
{
    // Frame 3 lies at 0.06 cm, so frames 0 to 5, at 0 to 0.1 cm, are at most 0.06 cm from it.
    // Frame 6 at 5 cm is far out of reach of them all.
    record_sweep(7, 6);
    bool completed = false;
    // Mean, its range of 2 bounded to one window: over 0.08 cm.
    elastography::freehand_grids spatial = persisted(1, 2, 0, completed);
    ASSERT_TRUE(completed);
    // Laid out like the persisted grids, so that summary_of can read both at the same frame index.
    // Only frame 3 is filled in; the others stay 0.
    elastography::freehand_grids own;
    own.strain.resize(spatial.strain.size());
    own.weight.resize(spatial.weight.size());
    std::vector<float> strain, weight;
    own_grids(3, strain, weight);
    std::copy(strain.begin(), strain.end(), own.strain_of(3, grid->count()));
    std::copy(weight.begin(), weight.end(), own.weight_of(3, grid->count()));
    const summary alone = summary_of(own, 3), together = summary_of(spatial, 3);
    // The grids hold percent: for a phantom strain of 0.01 the mean must lie within 0.05 of 1.
    EXPECT_NEAR(together.strain, 100 * phantom.strain, 5 * phantom.strain);
    EXPECT_GT(together.weight, 3 * alone.weight) << "frames 0 to 5 lie within the persistence distance";
    expect_own_grids(spatial, 6);
}

TEST_F(freehand, gaussian_persistence_weights_by_distance_and_keeps_the_compression)
{
    record_sweep(5);
    bool completed = false;
    // The Median filter with a persistence of 0 mixes in no other frame, so this gives the frames'
    // own strain to compare against.
    elastography::freehand_grids own = persisted(2, 2, 0, completed);
    elastography::freehand_grids gaussian = persisted(3, 2, 0, completed);
    // Both summaries go by the grid of the second call, which works only while the two filters
    // give grids of the same size.
    const summary alone = summary_of(own, 2), together = summary_of(gaussian, 2);
    EXPECT_NEAR(together.strain, 100 * phantom.strain, 5 * phantom.strain);
    EXPECT_GT(together.weight, alone.weight);
}

TEST_F(freehand, a_frame_without_a_pose_keeps_its_own_strain)
{
    // Frame 2 stands between frames with poses at 0.02 and 0.06 cm, so finding its own grids
    // unchanged shows that no place was made up for it.
    record_sweep(5, -1, 2);
    bool completed = false;
    elastography::freehand_grids spatial = persisted(1, 2, 0, completed);
    ASSERT_TRUE(completed);
    expect_own_grids(spatial, 2);
    std::vector<float> strain, weight;
    own_grids(1, strain, weight);
    double own_weight = 0;
    for (float w : weight)
        own_weight += w;
    double persisted_weight = 0;
    // Frame 0 lies 0.02 cm from frame 1, and frame 3, on the other side of the frame without a
    // pose, 0.04 cm. The gap must not end the persistence.
    for (int i = 0; i < grid->count(); ++i)
        persisted_weight += spatial.weight_of(1, grid->count())[i];
    EXPECT_GT(persisted_weight, 2 * own_weight) << "frames 0 and 3 reach frame 1";
}

TEST_F(freehand, a_compound_sweep_is_persisted_from_its_zero_degree_lines)
{
    record_sweep(4);
    bool completed = false;
    elastography::freehand_grids plain = persisted(1, 2, 0, completed);
    ASSERT_TRUE(completed);
    // Kept here because the next call of persisted replaces the grid.
    const int count = grid->count();

    // The same frames as the middle of three steering angles, between lines of another phantom.
    rf_phantom decoy = phantom;
    // Other speckle and another compression, so that a decoy line taken for a zero-degree one
    // changes the result.
    decoy.seed = 91;
    decoy.strain = 0.03;
    const std::vector<phantom_scatterer> decoy_scatterers = phantom_scatterers(decoy);
    std::vector<std::vector<std::int16_t>> compound;
    for (int k = 0; k < 4; ++k) {
        const std::vector<std::int16_t> other = phantom_frame(decoy, decoy_scatterers, k);
        const std::int16_t* own = rf_of(k);
        std::vector<std::int16_t> lines;
        for (int v = 0; v < phantom.vectors; ++v)
            for (const std::int16_t* line : {other.data(), own, other.data()})
                lines.insert(lines.end(), line + v * phantom.samples, line + (v + 1) * phantom.samples);
        compound.push_back(std::move(lines));
    }
    // The compound frames must be complete by now, since their middle lines were copied from the
    // recorded sweep that is erased here.
    frame_buffer->erase_frames(0, 0);
    for (int k = 0; k < 4; ++k) {
        record_frame(compound[static_cast<std::size_t>(k)], k * 1'000'000ULL);
        auto pose = std::make_unique<pose_t>();
        // The same spacing as in record_sweep, because the distances decide which frames are
        // persisted together.
        pose->z = 0.02f * static_cast<float>(k);
        frame_buffer->push_position(make_pose_handle(std::move(pose)));
    }
    // The reader keeps its own copy of the phantom and must be in place before read_probe_data.
    // The angle of 0 is the second of three, matching the place of the frames' own lines.
    install_probe_reader([p = phantom] {
        rf_probe = phantom_probe(p);
        rf_probe.steering_angles = {-0.2, 0.0, 0.2};
    });
    read_probe_data();
    res->rf_focii->write(3);
    res->rf_focus->write(0);
    res->rf_vectors->write(3 * phantom.vectors);
    // The work arrays served the plain sweep, whose frames had a third of the lines.
    elastography::free_work_arrays();
    elastography::freehand_grids from_compound = persisted(1, 2, 0, completed);
    ASSERT_TRUE(completed);
    // The grid must count the zero-degree lines alone, or the frames could not be compared window
    // by window.
    ASSERT_EQ(grid->count(), count);
    for (int k = 0; k < 4; ++k)
        for (int i = 0; i < count; ++i) {
            ASSERT_FLOAT_EQ(from_compound.strain_of(k, count)[i], plain.strain_of(k, count)[i]) << k << " " << i;
            ASSERT_FLOAT_EQ(from_compound.weight_of(k, count)[i], plain.weight_of(k, count)[i]) << k << " " << i;
        }
}

TEST_F(freehand, temporal_persistence_spreads_over_neighbours_and_a_failed_frame_contributes_nothing)
{
    record_sweep(4);
    res->texo_tx_type->write(5);  // every frame against frame 0: frame 0 itself has no reference
    bool completed = false;
    elastography::freehand_grids own = persisted(2, 2, 0, completed);
    const summary zero = summary_of(own, 0);
    EXPECT_EQ(zero.weight, 0.0) << "frame 0's own computation failed";
    elastography::freehand_grids temporal = persisted(2, 2, 2, completed);  // one frame each side
    const int count = grid->count();
    // Frame 0 takes in frames 0 and 1 and adds nothing itself, so its weight is frame 1's own.
    // Frame 1 takes in frames 0, 1 and 2 and gets the sum of the last two.
    for (int i = 0; i < count; ++i) {
        ASSERT_FLOAT_EQ(temporal.weight_of(0, count)[i], own.weight_of(1, count)[i]) << i;
        ASSERT_FLOAT_EQ(temporal.weight_of(1, count)[i], own.weight_of(1, count)[i] + own.weight_of(2, count)[i]);
    }
}

// Progress windows that count their updates and may cancel at one of them.
class counting_progress final : public build_progress {
public:
    // The count lives in the test, which reads it after the computation has finished with the
    // window. Windows that share it count on from one another, so cancel_at refers to the running
    // count and not to one window's own updates.
    counting_progress(int& updates, int cancel_at) : updates_(updates), cancel_at_(cancel_at) {}
    // Returning false cancels. The count rises from 0, so a cancel_at of -1 is not met and the
    // window lets the computation run to its end.
    bool update(int, const wxString&) override { return ++updates_ != cancel_at_; }

private:
    int& updates_;
    int cancel_at_;
};

TEST_F(freehand, the_whole_computation_paints_every_frame_once_and_asks_only_for_other_filters)
{
    record_sweep(3);
    res->strain_postfilter_algorithm->write(1);
    res->strain_filter_range->write(2);
    int questions = 0, updates = 0;
    wxString title;
    // Answers yes, so a question asked by mistake would not stop the computation and shows in the
    // count alone.
    elastography::installed_freehand_hooks().continue_without_spatial_persistence = [&] {
        ++questions;
        return true;
    };
    installed_reslice_services().open_progress = [&](const wxString& t, const wxString&, int) {
        title = t;
        return std::unique_ptr<build_progress>(new counting_progress(updates, -1));
    };
    elastography::generate_freehand_3d_elastogram();
    EXPECT_EQ(questions, 0);
    EXPECT_EQ(title, "Calculating freehand 3D strain data");
    // One update a frame for the strain and one a frame for the display.
    EXPECT_EQ(updates, 3 + 3);
    EXPECT_EQ(elastography::freehand_completed_frames(), 3);
    for (int k = 0; k < 3; ++k) {
        const image_handle frame = frame_buffer->imagecp(k);
        // A painted frame carries the redraw count it was painted at, so an older stamp would give
        // away a frame left out.
        EXPECT_EQ(frame.rf_stamp(), static_cast<std::int32_t>(res->rf_redraw->raise_count_value()));
    }
    // A well-tracked middle shows on the full-quality segment of the strain scale.
    const std::uint8_t* image = frame_buffer->imagecp(1).image();
    const long width = res->buf_width->read();
    EXPECT_EQ(strain_segment_of(image[rows() / 2 * width + width / 2]), 0);
    elastography::generate_freehand_3d_elastogram();
    EXPECT_EQ(updates, 6) << "up to date: nothing computed again";

    res->strain_postfilter_algorithm->write(2);  // Median asks
    // Asks for a new computation after the filter has changed; its six updates bring the count
    // from 6 to 12.
    res->rf_redraw->write();
    elastography::generate_freehand_3d_elastogram();
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(updates, 12);
}

TEST_F(freehand, cancel_skips_the_frames_left_and_the_next_call_computes_again)
{
    record_sweep(3);
    res->strain_postfilter_algorithm->write(2);
    // Answering no ends the strain computation before its first update, which leaves the completed
    // frames at -1, but the frames are still painted.
    elastography::installed_freehand_hooks().continue_without_spatial_persistence = [] { return false; };
    int updates = 0;
    installed_reslice_services().open_progress = [&](const wxString&, const wxString&, int) {
        return std::unique_ptr<build_progress>(new counting_progress(updates, -1));
    };
    elastography::generate_freehand_3d_elastogram();
    EXPECT_EQ(elastography::freehand_completed_frames(), -1);
    EXPECT_EQ(updates, 3) << "only the display pass ran";
    // Every frame shows no estimate: quality 0 is the last segment of the strain scale.
    const std::uint8_t* image = frame_buffer->imagecp(1).image();
    ASSERT_NE(image, nullptr);
    const long width = res->buf_width->read();
    EXPECT_EQ(strain_segment_of(image[rows() / 2 * width + width / 2]), 9);

    elastography::installed_freehand_hooks().continue_without_spatial_persistence = [] { return true; };
    installed_reslice_services().open_progress = [&](const wxString&, const wxString&, int) {
        // The count goes on from the 3 updates of the call above, so the fifth is this window's
        // second, after frame 0.
        return std::unique_ptr<build_progress>(new counting_progress(updates, 5));  // Cancel at frame 1
    };
    elastography::generate_freehand_3d_elastogram();
    EXPECT_EQ(elastography::freehand_completed_frames(), -1);
    // No setting is written between the two calls, so the six updates that follow come from the
    // cancelled call not counting as up to date.
    updates = 0;
    installed_reslice_services().open_progress = [&](const wxString&, const wxString&, int) {
        return std::unique_ptr<build_progress>(new counting_progress(updates, -1));
    };
    elastography::generate_freehand_3d_elastogram();
    EXPECT_EQ(updates, 6) << "computed again after the cancelled call";
    EXPECT_EQ(elastography::freehand_completed_frames(), 3);
}

}  // namespace
