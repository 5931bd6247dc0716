/*
 * Renders frames of a fixed random texture at known true placements and stores them with recorded
 * poses that may be shifted in the image plane, so that a correction can be measured. The two part
 * in the loader: pixels come from the true transform, the stored pose from the shifted one. The
 * loader fills the global frame buffer and resources first, then a job is fed, and its corrected
 * transforms are compared with the true ones.
 */
#include "tests/reslice/textured_sweep.h"

#include "reslice/image_correlation.h"
#include "tests/reslice/analytic_sweep.h"
#include "resources/dynabuf.h"
#include "resources/resource_record.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <random>

namespace {

constexpr double cal_x = 0.3, cal_y = -0.1, cal_z = 0.8, cal_azimuth = 10, cal_elevation = -4, cal_roll = 3;
constexpr pose_t base_pose{1.0f, 2.0f, 3.0f, 20.0f, 6.0f, -4.0f};

struct plane_wave {
    double kx, ky, kz, phase, amplitude;
};

// Random directions, wavelengths 0.06 .. 0.2 cm: a texture without finer detail.
const std::vector<plane_wave>& waves()
{
    // The constant seed 7 gives the same texture on every call; the seed in the options affects
    // just the jitter.
    static const std::vector<plane_wave> list = [] {
        std::mt19937 random(7);
        std::uniform_real_distribution<double> unit(-1, 1), wavelength(0.06, 0.2), phase(0, 2 * std::numbers::pi);
        std::vector<plane_wave> made;
        while (made.size() < 48) {
            const double x = unit(random), y = unit(random), z = unit(random);
            const double length = std::sqrt(x * x + y * y + z * z);
            // Dropping points outside the unit ball keeps directions from favouring the cube's
            // corners; dropping short ones keeps the division by length away from zero.
            if (length < 0.2 || length > 1)
                continue;
            const double k = 2 * std::numbers::pi / wavelength(random) / length;
            made.push_back({x * k, y * k, z * k, phase(random), 1.0});
        }
        return made;
    }();
    return list;
}

mtx calibration()
{
    return mtx_from_pose(cal_x, cal_y, cal_z, cal_azimuth, cal_elevation, cal_roll);
}

// An image-to-world transform is pose times calibration, so multiplying by the inverse calibration
// on the right leaves the pose, here rounded to float.
pose_t pose_of(const mtx& image_to_world)
{
    double p[6];
    const mtx inverse = mtx_inverse_from_pose(cal_x, cal_y, cal_z, cal_azimuth, cal_elevation, cal_roll);
    mtx_to_pose(mtx_multiply(image_to_world, inverse), p[0], p[1], p[2], p[3], p[4], p[5]);
    return {float(p[0]), float(p[1]), float(p[2]), float(p[3]), float(p[4]), float(p[5])};
}

// Compressed tissue: the pixel at depth v shows what lay at depth v / (1 - compression).
std::unique_ptr<std::uint8_t[]> frame_image(const mtx& T, const textured_sweep_options& o, double compression)
{
    auto image = std::make_unique_for_overwrite<std::uint8_t[]>(std::size_t(o.width) * o.height);
    for (int v = 0; v < o.height; ++v)
        for (int u = 0; u < o.width; ++u) {
            // With compression 0.03 and 0.01 cm pixels, row 97 samples depth 0.97 / 0.97 = 1 cm.
            // Compression must stay below 1.
            const point3 p = mtx_transform_point(T, {u * o.pixel_cm, v * o.pixel_cm / (1 - compression), 0});
            image[std::size_t(v) * o.width + u] = static_cast<std::uint8_t>(std::lround(texture_value(p.x, p.y, p.z)));
        }
    return image;
}

mtx moved_in_plane(const mtx& T, double du, double dv)
{
    mtx moved = T;
    // Rows 0 and 1 are the image's x and y axes in the world, row 3 its origin; the rotation is
    // kept.
    for (int j = 0; j < 3; ++j)
        moved.m[3][j] += du * T.m[0][j] + dv * T.m[1][j];
    return moved;
}

} // namespace

double texture_value(double x, double y, double z)
{
    double sum = 0;
    for (const plane_wave& w : waves())
        sum += w.amplitude * std::cos(w.kx * x + w.ky * y + w.kz * z + w.phase);
    // A sum of 9 gives 254; beyond about 9.07 either way the value is clipped. The lower bound
    // keeps 0 out of the images.
    return std::clamp(128 + 14 * sum, 1.0, 255.0);
}

textured_sweep load_textured_sweep(const textured_sweep_options& o)
{
    std::mt19937 random(o.seed);
    std::uniform_real_distribution<double> jitter(-o.jitter_cm, o.jitter_cm);
    const mtx first = mtx_multiply(mtx_from_pose_f(base_pose), calibration());
    textured_sweep sweep;
    frame_buffer->erase_frames(0, 0);
    for (int i = 0; i < o.frames; ++i) {
        mtx truth = first;
        for (int j = 0; j < 3; ++j)
            truth.m[3][j] += i * o.spacing_cm * first.m[2][j];
        // A list that is not empty needs an entry for each frame.
        const double compression = o.compression.empty() ? 0.0 : o.compression[i];
        const double drift = o.frames > 1 ? o.drift_cm * i / (o.frames - 1) : 0.0;
        const mtx recorded = i == 0 ? truth : moved_in_plane(truth, drift + jitter(random), jitter(random));
        sweep.truth.push_back(truth);
        // Rebuilt from the float pose, so that it carries the same rounding as the pose pushed to
        // the frame buffer below.
        sweep.recorded.push_back(mtx_multiply(mtx_from_pose_f(pose_of(recorded)), calibration()));
        frame_buffer->push_image(make_image_handle(frame_image(truth, o, compression), o.width * o.height));
        frame_buffer->push_position(make_pose_handle(std::make_unique<pose_t>(pose_of(recorded))));
        frame_buffer->push_timestamp(std::uint64_t(i) * 33000);
    }
    commit_recording_resources(o.width, o.height, o.pixel_cm,
                               {cal_x, cal_y, cal_z, cal_azimuth, cal_elevation, cal_roll},
                               o.frames);
    return sweep;
}

void feed_sweep(image_correlation& job, int count)
{
    for (int k = 0; k < count; ++k)
        job.correct_frame(k);
    if (job.correct_pressure)
        job.normalise_pressure();
    // Records are appended, so feeding a second sweep keeps those finished by the first.
    for (correction_record& record : job.work_records)
        job.finished_records.push_back(std::move(record));
    job.work_records.clear();
    job.previous = -1;
}

pose_t moved_along_image_x(const pose_t& pose, double cm)
{
    const mtx calibration = mtx_from_pose(res->xtrans->read(), res->ytrans->read(), res->ztrans->read(),
                                          res->azimuth->read(), res->elevation->read(), res->roll->read());
    const mtx T = mtx_multiply(mtx_from_pose_f(pose), calibration);
    pose_t moved = pose;
    // The pose acts after the calibration, so adding a world vector to its position shifts the
    // whole image by that vector.
    moved.x += static_cast<float>(cm * T.m[0][0]);
    moved.y += static_cast<float>(cm * T.m[0][1]);
    moved.z += static_cast<float>(cm * T.m[0][2]);
    return moved;
}

// Needs at least two frames. Five frames with peak 0.04 give 0, 0.02, 0.04, 0.02, 0; an even count
// steps over the peak itself.
std::vector<double> compression_wave(int frames, double peak)
{
    std::vector<double> compression;
    for (int i = 0; i < frames; ++i)
        compression.push_back(peak / 2 * (1 - std::cos(2 * std::numbers::pi * i / (frames - 1))));
    return compression;
}

std::vector<mtx> corrected_transforms(const image_correlation& job)
{
    std::vector<mtx> placed;
    for (const correction_record& record : job.finished_records)
        placed.push_back(record.corrected_transform);
    return placed;
}

double largest_difference(const mtx& a, const mtx& b)
{
    double largest = 0;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j)
            largest = std::max(largest, std::fabs(a.m[i][j] - b.m[i][j]));
    return largest;
}

double corner_rms_cm(const std::vector<mtx>& placed, const std::vector<mtx>& truth, double width_cm, double height_cm)
{
    const point3 corners[4] = {{0, 0, 0}, {width_cm, 0, 0}, {width_cm, height_cm, 0}, {0, height_cm, 0}};
    double sum = 0;
    // Lists are paired by index, so truth needs at least as many entries as placed, which must not
    // be empty. A constant offset of 0.05 cm yields 0.05.
    for (std::size_t i = 0; i < placed.size(); ++i)
        for (const point3& c : corners) {
            const point3 a = mtx_transform_point(placed[i], c), b = mtx_transform_point(truth[i], c);
            sum += (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z);
        }
    return std::sqrt(sum / (4.0 * placed.size()));
}
