// The generator's sphere recording resliced at each sphere's stated centre: the disc of the
// sphere lies there, centred on it and of its radius, so the images agree with the poses and
// the calibration the recording stores.
#include "tests/reslice/reslice_fixture.h"

#include "tools/synthetic_recording.h"

#include <cmath>
#include <numbers>

namespace {

class phantom_reslice : public reslice_test {};

TEST_F(phantom_reslice, each_sphere_s_disc_lies_at_its_stated_centre)
{
    synthetic_recording_options options;
    options.frames = 200;
    make_synthetic_recording(options);
    constexpr int side = 300;  // pixels of the recording's size: 6 cm
    constexpr int sphere_level = 50;  // between the water (at most 15) and the dimmest sphere (at least 84)
    const auto spheres = synthetic_phantom_spheres();
    for (std::size_t k = 0; k < spheres.size(); ++k) {
        const phantom_sphere& s = spheres[k];
        SCOPED_TRACE(testing::Message() << "sphere " << k);
        const point3 centre{s.centre[0], s.centre[1], s.centre[2]};
        // The plane across the sweep through the centre, its up along the depth.
        reslice_internals& e = make_engine(0, side, side);
        e.set_plane({0, 0, 1}, -centre.z, to_array(centre), to_array(point3_add(centre, {0, 1, 0})), false);
        const std::uint8_t* image = e.image();
        ASSERT_NE(image, nullptr);
        const double pixel = res->xscale->read();  // the reslice's pixel is the recording's
        // The bright pixels within a quarter more than the radius of the stated centre (the flat
        // reflector lies below).
        double count = 0, sx = 0, sy = 0;
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                const point3 w = e.pixel_to_world(x + 0.5, y + 0.5, 0);
                const double dx = w.x - centre.x, dy = w.y - centre.y;
                if (dx * dx + dy * dy > 1.5625 * s.radius * s.radius || image[std::size_t(y) * side + x] < sphere_level)
                    continue;
                ++count;
                sx += dx;
                sy += dy;
            }
        ASSERT_GT(count, 0) << "nothing bright at the stated centre";
        const double radius = std::sqrt(count * pixel * pixel / std::numbers::pi);
        EXPECT_NEAR(radius, s.radius, 0.02 * s.radius);
        EXPECT_NEAR(sx / count, 0, pixel / 4) << "the disc's centre across the image";
        EXPECT_NEAR(sy / count, 0, pixel / 4) << "the disc's centre in depth";
        engine.reset();
        plane(0).placed = false;
    }
}

} // namespace
