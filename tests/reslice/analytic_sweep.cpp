/*
 * Makes a synthetic recording whose grey levels come from one formula in space. For each frame,
 * the pose times the calibration gives a matrix that carries pixel centres into the field, and the
 * value there becomes the pixel. Image, pose and timestamp are pushed together per frame, and the
 * resources that describe the recording are committed once the buffer is full.
 */
#include "tests/reslice/analytic_sweep.h"

#include "resources/dynabuf.h"
#include "resources/resource_record.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

namespace {

// Lengths are in cm and angles in degrees. The images and the committed resources both take the
// calibration from here, so the two agree.
constexpr double cal_x = 0.4, cal_y = -0.2, cal_z = 1.1, cal_azimuth = 12, cal_elevation = -6, cal_roll = 4;
constexpr pose_t base_pose{1.0f, 2.0f, 3.0f, 25.0f, 8.0f, -5.0f};

// Deterministic jitter in -1..1.
double jitter(int i, int salt)
{
    // Unsigned arithmetic wraps by definition, so a given index and salt give the same value on
    // every run. The salt keeps the three angles of one frame apart.
    std::uint32_t h = static_cast<std::uint32_t>(i) * 2654435761u ^ static_cast<std::uint32_t>(salt) * 40503u;
    h ^= h >> 15;
    h *= 0x2c1b3c6du;
    h ^= h >> 12;
    // The low 16 bits, 0 to 65535, map to -1 to 1 with both ends included.
    return (h & 0xFFFF) / 32767.5 - 1.0;
}

std::unique_ptr<std::uint8_t[]> frame_image(const mtx& T, const analytic_sweep_options& o)
{
    auto image = std::make_unique_for_overwrite<std::uint8_t[]>(std::size_t(o.width) * o.height);
    for (int v = 0; v < o.height; ++v)
        for (int u = 0; u < o.width; ++u) {
            // The half pixel puts the sample at the pixel's centre: at 0.02 cm per pixel the first
            // lies at 0.01 cm. The image is the plane z = 0 of the frame.
            const point3 p = mtx_transform_point(T, {(u + 0.5) * o.pixel_cm, (v + 0.5) * o.pixel_cm, 0});
            image[std::size_t(v) * o.width + u] = static_cast<std::uint8_t>(std::lround(analytic_field(p)));
        }
    return image;
}

} // namespace

double analytic_field(const point3& p)
{
    constexpr double two_pi = 2 * std::numbers::pi;
    // The sum stays within 128 plus or minus 110, that is 18 to 238, so the clamp acts only if the
    // amplitudes are raised. Rounded values therefore fit a byte and are never 0.
    const double value = 128 + 55 * std::sin(two_pi * p.x / 4 + 0.3) +
                         55 * std::sin(two_pi * p.y / 5) * std::cos(two_pi * p.z / 6);
    return std::clamp(value, 1.0, 255.0);
}

mtx analytic_calibration()
{
    return mtx_from_pose(cal_x, cal_y, cal_z, cal_azimuth, cal_elevation, cal_roll);
}

pose_t analytic_pose(int i, const analytic_sweep_options& o)
{
    // The normal comes from the base pose without jitter, so sensor positions lie on one straight
    // line and jitter changes the angles alone. At 0.05 cm spacing, frame 10 is moved 0.5 cm.
    const mtx first = mtx_multiply(mtx_from_pose_f(base_pose), analytic_calibration());
    const point3 normal{first.m[2][0], first.m[2][1], first.m[2][2]};
    pose_t pose = base_pose;
    pose.x += static_cast<float>(normal.x * o.spacing_cm * i);
    pose.y += static_cast<float>(normal.y * o.spacing_cm * i);
    pose.z += static_cast<float>(normal.z * o.spacing_cm * i);
    pose.azimuth += static_cast<float>(o.jitter_degrees * jitter(i, 1));
    pose.elevation += static_cast<float>(o.jitter_degrees * jitter(i, 2));
    pose.roll += static_cast<float>(o.jitter_degrees * jitter(i, 3));
    return pose;
}

void load_analytic_sweep(const analytic_sweep_options& o)
{
    frame_buffer->erase_frames(0, 0);
    // Zero gives each frame its own image. With 10 distinct images, frame 23 gets image 3 again
    // but keeps its own pose, so its pixels no longer match the field there.
    const int distinct = o.distinct_images > 0 ? o.distinct_images : o.frames;
    for (int i = 0; i < o.frames; ++i) {
        const pose_t pose = analytic_pose(i, o);
        if (i < distinct)
            frame_buffer->push_image(make_image_handle(
                frame_image(mtx_multiply(mtx_from_pose_f(pose), analytic_calibration()), o), o.width * o.height));
        else
            frame_buffer->push_image(frame_buffer->imagecp(i % distinct));
        frame_buffer->push_position(make_pose_handle(std::make_unique<pose_t>(pose)));
        // Widened before multiplying, as a 32-bit int would overflow from frame 5369 on.
        frame_buffer->push_timestamp(std::uint64_t(i) * 400000);
    }
    commit_recording_resources(o.width, o.height, o.pixel_cm,
                               {cal_x, cal_y, cal_z, cal_azimuth, cal_elevation, cal_roll},
                               o.frames);
}

void commit_recording_resources(int width, int height, double pixel_cm, const std::array<double, 6>& calibration,
                                int frames)
{
    // The values are written first and committed together by the last call; leaving that out would
    // leave them pending.
    res->buf_width->write_no_changeprocs(width);
    res->buf_height->write_no_changeprocs(height);
    res->xscale->write_no_changeprocs(pixel_cm);
    res->yscale->write_no_changeprocs(pixel_cm);
    res->xtrans->write_no_changeprocs(calibration[0]);
    res->ytrans->write_no_changeprocs(calibration[1]);
    res->ztrans->write_no_changeprocs(calibration[2]);
    res->azimuth->write_no_changeprocs(calibration[3]);
    res->elevation->write_no_changeprocs(calibration[4]);
    res->roll->write_no_changeprocs(calibration[5]);
    res->pos_rec->write_no_changeprocs(true);
    // Integer division: 60 frames give frame 30, a single frame gives 0.
    res->buf_current_frame->write_no_changeprocs(frames / 2);
    res->buf_frames->write_no_changeprocs(frames);
    base_res_t::make_pending_writes_happen();
}
