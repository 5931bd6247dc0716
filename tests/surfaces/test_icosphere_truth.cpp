// Known truth: the phantom's icosphere model (radius 20 mm, 20,480 triangles) imported into a
// synthetic recording; each frame's cut lies on the analytic circle where the frame's plane
// meets the sphere, and each row's crossings at cx +- sqrt(r^2 - dy^2).
#include "scratch_folder.h"

#include "tests/segmentation/segmentation_fixture.h"

#include "resources/mtx.h"
#include "surfaces/surface_interp.h"
#include "surfaces/wrl_object.h"
#include "tools/icosphere_ply.h"
#include "tools/synthetic_recording.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

class icosphere_truth : public segmentation_test {
protected:
    void SetUp() override
    {
        segmentation_test::SetUp();
        make_synthetic_recording(options);
    }

    // The sphere's centre in frame f's image: (column, row, cm off the plane).
    point3 centre_in_frame(int f) const
    {
        const mtx calibration = mtx_from_pose(res->xtrans->read(), res->ytrans->read(), res->ztrans->read(),
                                              res->azimuth->read(), res->elevation->read(), res->roll->read());
        const mtx to_world = mtx_multiply(mtx_from_pose_f(*frame_buffer->positioncp(f).pose()), calibration);
        const point3 centre{phantom_icosphere_centre_mm[0] / 10, phantom_icosphere_centre_mm[1] / 10,
                            phantom_icosphere_centre_mm[2] / 10};
        const point3 p = mtx_transform_point(mtx_rigid_inverse(to_world), centre);
        return {p.x / res->xscale->read(), p.y / res->yscale->read(), p.z};
    }

    scratch_folder scratch;
    synthetic_recording_options options;
};

TEST_F(icosphere_truth, frame_cuts_and_row_crossings_follow_the_analytic_circles)
{
    const std::string model = scratch.file("sphere.ply");
    ASSERT_TRUE(write_icosphere_ply(model, phantom_icosphere_centre_mm, phantom_icosphere_radius_mm,
                                    phantom_icosphere_subdivisions));
    ASSERT_TRUE(res->wrl_object->read()->parse_ply_file(model));
    EXPECT_EQ(res->wrl_object->read()->n_triangles, 20480);
    const surface_interp sphere(1.0, 0, 0, 0, false, 0, nullptr, surface_from_imported_model, -1);
    const double radius = phantom_icosphere_radius_mm / 10;  // cm
    const double pixel = res->xscale->read();
    ASSERT_EQ(pixel, res->yscale->read());
    int frames_checked = 0;
    for (int f = 0; f < options.frames; ++f) {
        const point3 c = centre_in_frame(f);
        const double circle = std::sqrt(std::max(0.0, radius * radius - c.z * c.z));  // cm
        if (circle < radius / 2)
            continue;  // near the poles a small error of the model moves the circle far
        ++frames_checked;
        const auto cut = sphere.plane_contour(f, 0, false, 0, 0.0);
        ASSERT_EQ(cut->contours.size(), 1u) << "frame " << f;
        EXPECT_TRUE(cut->contours[0].closed);
        for (const point2& p : cut->contours[0].points) {
            const double d = std::hypot(p.x - c.x, p.y - c.y) * pixel;
            EXPECT_NEAR(d, circle, 0.002) << "frame " << f << ": within 0.02 mm";
        }
        const row_crossings rows = sphere.intersection(-1, f, 0);
        ASSERT_EQ(rows.rows.size(), static_cast<std::size_t>(options.height));
        for (int row = 0; row < options.height; ++row) {
            const double dy = (row - c.y) * pixel;
            if (std::fabs(dy) > circle - pixel)
                continue;
            const double half = std::sqrt(circle * circle - dy * dy) / pixel;
            ASSERT_EQ(rows.rows[row].size(), 2u) << "frame " << f << " row " << row;
            // Columns are whole pixels, cut towards zero.
            EXPECT_NEAR(rows.rows[row][0], std::trunc(c.x - half), 1.0) << "frame " << f << " row " << row;
            EXPECT_NEAR(rows.rows[row][1], std::trunc(c.x + half), 1.0) << "frame " << f << " row " << row;
        }
    }
    EXPECT_GT(frames_checked, 10);
}

} // namespace
