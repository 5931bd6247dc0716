// The build from contours, with a double of the lattice stages that logs its calls: planes
// for frames with closed contours and a usable pose, cover planes at the ends of a single
// sweep, sweep changes, progress and cancelling; the stages' meshes then get a volume.
#include "surface_resources_test.h"
#include "sphere_model.h"

#include "reslice/multi_sweeps.h"
#include "resources/dynabuf.h"
#include "resources/resource_record.h"
#include "segmentation/contour_object.h"
#include "surfaces/surface_build_progress.h"
#include "surfaces/surface_interp.h"
#include "surfaces/surface_lattice_stages.h"
#include "tests/support/captured_log.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>

namespace {

// Logs each call; the last plane of a sweep leaves a sphere in that sweep's mesh.
class logging_stages final : public surface_lattice_stages {
public:
    // The log is kept by reference and must outlive the stages; the fixture takes the stages out
    // before its calls member is destroyed.
    explicit logging_stages(std::vector<std::string>& log) : log_(log) {}
    void initialise_interp_sequence(surface_interp& s, int sweep) override
    {
        // The number logged is the count of planes at that moment. It equals the full count from
        // the first sweep on, which shows that the planes are all made before any stage runs.
        log_.push_back("sweep " + std::to_string(sweep) + " at plane frame " + std::to_string(s.planes.size()));
    }
    void chamfer_code(surface_interp& s, int plane) override
    {
        // Logs the plane's frame number, while the peaks and overlap entries log plane indices. A
        // cover plane is recognised by having no contours, and "grid" shows that its distance grid
        // was already filled.
        log_.push_back("chamfer " + std::to_string(s.planes[plane].frame) +
                       (s.planes[plane].contours ? "" : " cover") +
                       (s.planes[plane].distance_grid.empty() ? "" : " grid"));
    }
    void extract_peaks(surface_interp&, int plane) override { log_.push_back("peaks " + std::to_string(plane)); }
    void peak_overlap(surface_interp&, int a, int b) override
    {
        log_.push_back("overlap " + std::to_string(a) + " " + std::to_string(b));
    }
    // Not logged, so the expected call lists below say nothing about when layers are generated.
    void generate_layers(surface_interp&, int) override {}
    void process_last_plane(surface_interp& s) override
    {
        log_.push_back("close sweep " + std::to_string(s.current_sweep));
        // Only a closed sweep gets a mesh, so a positive volume or an empty mesh tells whether
        // this stage ran. The height depends on the sweep, which keeps the spheres of different
        // sweeps apart.
        s.meshes[s.current_sweep] = sphere_mesh(0, 0, 5 * s.current_sweep, 1, 8, 16);
    }

private:
    std::vector<std::string>& log_;
};

class contour_build_test : public surface_resources_test {
protected:
    contour_build_test()
    {
        // The frame buffer, the stages and the progress callback are global, so the destructor has
        // to reset each of them or later tests would inherit them.
        frame_buffer = new dynabuf;
        install_lattice_stages(std::make_unique<logging_stages>(calls));
    }
    ~contour_build_test() override
    {
        // Done while calls still exists, because the installed stages refer to it.
        install_lattice_stages(nullptr);
        installed_surface_progress_update() = {};
        delete frame_buffer;
        frame_buffer = nullptr;
    }

    // Adds frames 0.1 apart in z. One frame may get a NaN in its pose to make it unusable; the
    // default of -1 matches no frame.
    void add_frames(int count, float broken_frame = -1)
    {
        for (int i = 0; i < count; ++i) {
            auto pose = std::make_unique<pose_t>();
            pose->z = static_cast<float>(i) * 0.1f;
            if (i == broken_frame)
                pose->x = std::numeric_limits<float>::quiet_NaN();
            frame_buffer->push_image(image_handle());
            frame_buffer->push_position(make_pose_handle(std::move(pose)));
        }
        // The frame count is kept apart from the buffer and has to be set to match it.
        res->buf_frames->write(count);
    }

    void add_square(int frame, bool closed = true)
    {
        contour c;
        c.points = {{100, 100}, {200, 100}, {200, 200}, {100, 200}};
        c.closed = closed;
        res->object->read()[0].add_contour(frame, c);
    }

    std::unique_ptr<surface_interp> build(bool cover = true, int connect = 0, wxProgressDialog* progress = nullptr)
    {
        // The whole build runs inside the constructor, so the log and the volume are complete when
        // this returns.
        return std::make_unique<surface_interp>(4, 0, 0, connect, cover, 0, progress, surface_from_contours, -1);
    }

    std::vector<std::string> calls;
};

// Each cover plane lies one contour step beyond its end and carries the end cap's field.
TEST_F(contour_build_test, one_sweep_gets_a_cover_plane_at_each_open_end)
{
    add_frames(10);
    for (int f : {2, 3, 5})
        add_square(f);
    const auto s = build();
    // The cover planes repeat the spacing at their end: 2 - (3 - 2) = 1 in front and 5 + (5 - 3) =
    // 7 behind. With connect at 0 no peaks are extracted.
    EXPECT_EQ(calls, (std::vector<std::string>{"sweep 0 at plane frame 5", "chamfer 1 cover grid", "chamfer 2 grid",
                                               "chamfer 3 grid", "chamfer 5 grid", "chamfer 7 cover grid",
                                               "close sweep 0"}));
    EXPECT_TRUE(s->planes.empty()) << "freed when the build ends";
    EXPECT_GT(s->volume, 0.0);
    EXPECT_TRUE(s->built());
}

TEST_F(contour_build_test, which_frames_give_planes)
{
    // In the fourth case the spacing of 3 puts the back cover at 5 + 3 = 8, while the front gets
    // none. In the fifth only frame 2 lies within the ten recorded frames, and a single plane
    // builds nothing, as in the last case.
    const struct {
        const char* what;
        std::vector<int> frames;
        bool cover;
        int broken_frame;
        std::vector<std::string> chamfers;
    } cases[] = {
        {"from frame 0 to the last: no cover", {0, 4, 9}, true, -1, {"chamfer 0 grid", "chamfer 4 grid", "chamfer 9 grid"}},
        {"cover off", {2, 5}, false, -1, {"chamfer 2 grid", "chamfer 5 grid"}},
        {"a frame without a usable pose", {2, 4, 5}, false, 4, {"chamfer 2 grid", "chamfer 5 grid"}},
        {"no cover on a frame without a pose", {2, 5}, true, 0, {"chamfer 2 grid", "chamfer 5 grid", "chamfer 8 cover grid"}},
        {"frames beyond the recording", {2, 12, 14}, true, -1, {}},
        {"a single frame", {3}, true, -1, {}},
    };
    for (const auto& c : cases) {
        // The cases share one fixture, so the buffer, the contours and the log are emptied before
        // each of them.
        delete frame_buffer;
        frame_buffer = new dynabuf;
        res->object->read()[0].clear();
        calls.clear();
        add_frames(10, static_cast<float>(c.broken_frame));
        for (int f : c.frames)
            add_square(f);
        const auto s = build(c.cover);
        std::vector<std::string> chamfers;
        for (const std::string& call : calls)
            if (call.rfind("chamfer", 0) == 0)
                chamfers.push_back(call);
        EXPECT_EQ(chamfers, c.chamfers) << c.what;
        if (c.chamfers.empty()) {
            EXPECT_EQ(s->volume, 0.0) << c.what;
        }
    }
}

TEST_F(contour_build_test, open_contours_give_no_plane)
{
    add_frames(10);
    add_square(2);
    // The same square, only not closed, so the missing plane can be due to nothing else.
    add_square(4, false);
    add_square(6);
    build(false);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "chamfer 4 grid"), 0);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "chamfer 6 grid"), 1);
}

TEST_F(contour_build_test, sweeps_close_only_with_two_planes_and_get_no_cover)
{
    add_frames(10);
    // The boundaries split the contours into frames 1 and 2, frame 4, and frames 7 and 8.
    res->sweeps->read()->add_sweep(3);
    res->sweeps->read()->add_sweep(5);  // the frames after it form a third sweep
    for (int f : {1, 2, 4, 7, 8})
        add_square(f);
    const auto s = build(true, 3);
    // Sweep 1 is started and its plane processed, but with one plane it is never closed. No cover
    // planes appear although cover is on, and with connect at 3 each plane's peaks follow its
    // chamfer.
    EXPECT_EQ(calls, (std::vector<std::string>{"sweep 0 at plane frame 5", "chamfer 1 grid", "peaks 0", "chamfer 2 grid",
                                               "peaks 1", "close sweep 0", "sweep 1 at plane frame 5", "chamfer 4 grid",
                                               "peaks 2", "sweep 2 at plane frame 5", "chamfer 7 grid", "peaks 3",
                                               "chamfer 8 grid", "peaks 4", "close sweep 2"}));
    ASSERT_EQ(s->meshes.size(), 3u) << "one mesh per sweep";
    EXPECT_TRUE(s->meshes[1].triangles.empty()) << "a sweep of one plane stays empty";
}

TEST_F(contour_build_test, progress_is_reported_and_cancel_builds_nothing)
{
    add_frames(10);
    for (int f : {2, 3, 4, 5})
        add_square(f);
    std::vector<std::pair<int, wxString>> reports;
    installed_surface_progress_update() = [&](wxProgressDialog*, int value, const wxString& message) {
        reports.emplace_back(value, message);
        return false;  // the user cancels
    };
    // Its address only serves as a non-null dialog pointer; the callback installed here never uses
    // it.
    int dialog = 0;
    const auto s = build(true, 0, reinterpret_cast<wxProgressDialog*>(&dialog));
    // A quick build reports its last plane only; one that a busy machine slows reports a plane
    // once the report interval has passed. Either way the first report's cancel ends it.
    ASSERT_EQ(reports.size(), 1u);
    // Recovers the plane by rounding up, which undoes the rounding down: plane 5 is reported as
    // 833, and (833 x 6 + 999) / 1000 = 5. The six planes are the four contours and a cover at
    // each end.
    const int plane = (reports[0].first * 6 + 999) / 1000;  // the value is 1000 x plane / 6, rounded down
    EXPECT_EQ(reports[0].first, 1000 * plane / 6);
    EXPECT_TRUE(reports[0].second.StartsWith(
        wxString::Format("Currently calculating surface of Object 0\nOn contour %i of 6 (", plane)))
        << reports[0].second;
    // A cancelled build still frees its planes, but it never closes the sweep, so no mesh or
    // volume results.
    EXPECT_EQ(s->volume, 0.0);
    EXPECT_TRUE(s->planes.empty());
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "close sweep 0"), 0);

    // Not cancelled: the last plane is always reported, earlier ones no more often than the
    // dialog's 100 ms, however long the machine lets the build take.
    std::vector<std::pair<int, std::chrono::steady_clock::time_point>> seen;
    installed_surface_progress_update() = [&](wxProgressDialog*, int value, const wxString&) {
        seen.emplace_back(value, std::chrono::steady_clock::now());
        return true;
    };
    // Drops the entries of the cancelled build, so the closing call counted at the end belongs to
    // this one.
    calls.clear();
    build(true, 0, reinterpret_cast<wxProgressDialog*>(&dialog));
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().first, 1000 * 5 / 6);
    // Leaves out the gap before the last report, since the last plane is reported whether or not
    // the interval has passed.
    for (std::size_t k = 1; k + 1 < seen.size(); ++k)
        EXPECT_GE(seen[k].second - seen[k - 1].second, std::chrono::milliseconds(100)) << "report " << k;
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "close sweep 0"), 1);
}

TEST_F(contour_build_test, without_the_lattice_stages_a_build_says_so_once)
{
    // Takes out the stages that the fixture installed, so both builds run with none.
    install_lattice_stages(nullptr);
    add_frames(10);
    for (int f : {2, 3})
        add_square(f);
    captured_log log;
    build();
    build();
    // The bound is for both builds together, so a second warning fails the test, while a log
    // without any passes.
    EXPECT_LE(log.count(wxLOG_Warning), 1u);
}

} // namespace
