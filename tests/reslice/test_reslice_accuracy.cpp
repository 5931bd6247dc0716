// Reslices of a recorded analytic field compared with the field itself at reslice pixel centres.
#include "tests/reslice/reslice_fixture.h"

#include <cmath>

namespace {

// Rebuilds the plane of each recorded frame from the options that generated the sweep, then judges
// a reslice pixel by pixel against the analytic field. Only pixels between two neighbouring frames
// count, so areas the sweep never reached do not lower the coverage. The test runs this for a
// perpendicular and an oblique plane, each with interpolation on and off, and limits both missing
// pixels and error.
struct frame_plane {
    mtx to_frame;  // world to frame centimetres
};

struct comparison {
    long region = 0;   // pixels inside the swept region
    long covered = 0;  // of those, pixels with data
    double rmse = 0;
};

// A point lies in the swept region when it lies between two consecutive frames and inside
// both rectangles, a pixel's margin in.
bool in_swept_region(const std::vector<frame_plane>& frames, const point3& w, const analytic_sweep_options& o)
{
    const double margin = o.pixel_cm;
    const double W = o.width * o.pixel_cm - margin, H = o.height * o.pixel_cm - margin;
    auto inside = [&](const point3& q) { return q.x >= margin && q.x <= W && q.y >= margin && q.y <= H; };
    // Written as f + 1 < size so that an empty list or a single frame gives false without unsigned
    // wrap-around.
    for (std::size_t f = 0; f + 1 < frames.size(); ++f) {
        const point3 a = mtx_transform_point(frames[f].to_frame, w);
        const point3 b = mtx_transform_point(frames[f + 1].to_frame, w);
        // z is the signed distance from a frame's plane, so differing signs put the point between
        // the two: 0.01 and -0.02 pass, 0.01 and 0.03 do not. A point exactly on a plane counts as
        // positive.
        if ((a.z >= 0) != (b.z >= 0) && inside(a) && inside(b))
            return true;
    }
    return false;
}

comparison compare_with_field(const reslice_internals& engine, const analytic_sweep_options& o)
{
    std::vector<frame_plane> frames;
    for (int i = 0; i < o.frames; ++i)
        frames.push_back({mtx_rigid_inverse(mtx_multiply(mtx_from_pose_f(analytic_pose(i, o)), analytic_calibration()))});
    const std::uint8_t* image = engine.image();
    comparison result;
    // Leaves region at 0, which the caller's minimum of 5000 pixels turns into a failure.
    if (image == nullptr)
        return result;
    const reslice_info& d = engine.description();
    double squares = 0;
    for (int y = 0; y < d.height; ++y)
        for (int x = 0; x < d.width; ++x) {
            const point3 w = engine.pixel_to_world(x + 0.5, y + 0.5, 0);
            if (!in_swept_region(frames, w, o))
                continue;
            ++result.region;
            const int v = image[std::size_t(y) * d.width + x];
            // Zero means no data. The pixel is already counted in region, so a hole lowers
            // coverage but does not enter the error.
            if (v == 0)
                continue;
            ++result.covered;
            const double e = v - analytic_field(w);
            squares += e * e;
        }
    // With nothing covered the error becomes huge, so it cannot pass a limit. Errors of 1 and 3
    // give sqrt(10 / 2), about 2.24.
    result.rmse = result.covered > 0 ? std::sqrt(squares / result.covered) : 1e9;
    return result;
}

class reslice_accuracy : public reslice_test {
protected:
    void SetUp() override
    {
        reslice_test::SetUp();
        load_analytic_sweep(options);
    }

    // An oblique plane through the middle of the sweep.
    void make_oblique(reslice_internals& e)
    {
        const mtx T = mtx_multiply(mtx_from_pose_f(analytic_pose(options.frames / 2, options)), analytic_calibration());
        const point3 x{T.m[0][0], T.m[0][1], T.m[0][2]}, y{T.m[1][0], T.m[1][1], T.m[1][2]},
            z{T.m[2][0], T.m[2][1], T.m[2][2]};
        // The middle frame's normal is tilted towards both image axes. The sum has length
        // sqrt(1.8), so the plane leans about 42 degrees from the frame.
        const point3 n = point3_unit(point3_add(point3_add(z, point3_scale(0.8, x)), point3_scale(0.4, y)));
        const point3 centre = mtx_transform_point(T, {2.0, 1.5, 0});
        // Removing the part along n puts the up direction inside the plane.
        point3 up = point3_sub(y, point3_scale(point3_dot(y, n), n));
        up = point3_unit(up);
        e.set_plane(to_array(n), -point3_dot(n, centre), to_array(centre), to_array(point3_add(centre, up)), true);
    }

    // Used both to generate the sweep and to rebuild its frames, so it must not change after
    // SetUp.
    analytic_sweep_options options;
};

TEST_F(reslice_accuracy, oblique_and_perpendicular_reslices_match_the_field)
{
    struct row {
        const char* name;
        bool oblique;
        bool accurate;
        double max_rmse;
    };
    const row rows[] = {
        {"perpendicular, accurate", false, true, 2.0},
        {"perpendicular, fast", false, false, 4.0},
        {"oblique, accurate", true, true, 2.0},
        {"oblique, fast", true, false, 4.0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        reslice_internals& e = make_engine(0, 300, 300);
        e.set_interpolate(r.accurate);
        if (r.oblique)
            make_oblique(e);
        const comparison c = compare_with_field(e, options);
        // Also keeps the division below from having a zero divisor.
        ASSERT_GT(c.region, 5000);
        EXPECT_GE(double(c.covered) / c.region, 0.99);
        EXPECT_LE(c.rmse, r.max_rmse);
        RecordProperty(r.name, testing::PrintToString(c.rmse));
        // Drops the engine and the plane's placement, so an oblique row does not affect the next
        // one.
        engine.reset();
        plane(0).placed = false;
    }
}

} // namespace
