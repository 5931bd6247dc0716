#include "tools/synthetic_recording.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <numbers>

#include <wx/filename.h>

#include "files/data_set_io.h"
#include "resources/dynabuf.h"
#include "resources/mtx.h"
#include "resources/resource_record.h"

namespace {

// The phantom, in centimetres: the probe looks down the y axis into water, sweeping along z.
struct sphere {
    std::array<double, 3> centre;
    double radius;
    double echo;  // brightness inside, 0..1
};

constexpr std::array<sphere, 3> spheres = {{
    {{-0.8, 1.8, 2.0}, 0.6, 0.75},
    {{0.9, 2.6, 3.5}, 0.9, 0.55},
    {{0.0, 1.2, 4.6}, 0.4, 0.95},
}};
constexpr double plane_depth_cm = 3.9;  // a flat reflector across the phantom
constexpr double water_echo = 0.06;

// A cheap deterministic speckle in 0..1.
double speckle(std::uint32_t a, std::uint32_t b, std::uint32_t c)
{
    std::uint32_t h = a * 73856093u ^ b * 19349663u ^ c * 83492791u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return (h & 0xFFFF) / 65535.0;
}

double echo_at(double x, double y, double z)
{
    if (std::abs(y - plane_depth_cm) < 0.04)
        return 1.0;
    for (const sphere& s : spheres) {
        const double dx = x - s.centre[0];
        const double dy = y - s.centre[1];
        const double dz = z - s.centre[2];
        const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
        if (d < s.radius)
            return std::abs(d - s.radius) < 0.05 ? 1.0 : s.echo;
    }
    return water_echo;
}

// The probe's pose for frame i: a smooth sweep along z with a gentle side-to-side drift
// and tilt, as a hand would move it; or a straight step along z, as a linear stage moves it.
pose_t probe_pose(std::int32_t i, const synthetic_recording_options& options)
{
    if (options.straight_spacing_mm > 0)
        return pose_t{0.0f, 0.0f, static_cast<float>(i * options.straight_spacing_mm / 10), 0.0f, 0.0f, 0.0f};
    const double t = options.frames > 1 ? double(i) / (options.frames - 1) : 0.0;
    pose_t pose;
    pose.x = static_cast<float>(0.3 * std::sin(2 * std::numbers::pi * t));
    pose.y = 0.0f;
    pose.z = static_cast<float>(0.5 + options.sweep_length_cm * t);
    pose.azimuth = static_cast<float>(4.0 * std::sin(std::numbers::pi * t));
    pose.elevation = static_cast<float>(2.0 * std::cos(std::numbers::pi * t));
    pose.roll = 0.0f;
    return pose;
}

// The probe calibration the recording stores: the image's middle column lies on the probe's
// axis, its top row on the probe's face.
pose_t probe_calibration_pose(const synthetic_recording_options& options)
{
    return pose_t{static_cast<float>(-options.width * options.pixel_size_cm / 2), 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
}

// Image centimetres (column times the pixel size, row times the pixel size) to world
// centimetres, as the program maps a frame: the calibration, then the frame's pose. A pixel's
// value belongs to its centre, half a pixel in from its corner.
mtx image_to_world(const pose_t& pose, const synthetic_recording_options& options)
{
    return mtx_multiply(mtx_from_pose_f(pose), mtx_from_pose_f(probe_calibration_pose(options)));
}

double echo_in_image(const mtx& to_world, double x_cm, double y_cm)
{
    const point3 p = mtx_transform_point(to_world, {x_cm, y_cm, 0});
    return echo_at(p.x, p.y, p.z);
}

std::unique_ptr<std::uint8_t[]> image_frame(std::int32_t i, const pose_t& pose,
                                            const synthetic_recording_options& options)
{
    const std::int32_t w = options.width;
    const std::int32_t h = options.height;
    const mtx to_world = image_to_world(pose, options);
    auto image = std::make_unique_for_overwrite<std::uint8_t[]>(std::size_t(w) * h);
    for (std::int32_t v = 0; v < h; ++v)
        for (std::int32_t u = 0; u < w; ++u) {
            const double echo = echo_in_image(to_world, (u + 0.5) * options.pixel_size_cm, (v + 0.5) * options.pixel_size_cm) *
                                (0.6 + 0.4 * speckle(u, v, i));
            image[std::size_t(v) * w + u] = static_cast<std::uint8_t>(std::clamp(echo * 255.0, 0.0, 255.0));
        }
    return image;
}

// RF: each vector a carrier whose amplitude follows the echo along its depth; the vectors
// span the image's width.
std::unique_ptr<std::int16_t[]> rf_frame(std::int32_t i, const pose_t& pose, const synthetic_recording_options& options)
{
    const std::int32_t vectors = options.rf_vectors;
    const std::int32_t samples = options.rf_samples;
    auto rf = std::make_unique_for_overwrite<std::int16_t[]>(std::size_t(vectors) * samples);
    const double width_cm = options.width * options.pixel_size_cm;
    const double depth_cm = options.height * options.pixel_size_cm;
    const mtx to_world = image_to_world(pose, options);
    for (std::int32_t n = 0; n < vectors; ++n) {
        const double x = width_cm * (n + 0.5) / vectors;
        for (std::int32_t s = 0; s < samples; ++s) {
            const double amplitude = echo_in_image(to_world, x, depth_cm * (s + 0.5) / samples) * (0.5 + speckle(n, s, i));
            const double carrier = std::sin(2 * std::numbers::pi * s / 8.0);
            rf[std::size_t(n) * samples + s] = static_cast<std::int16_t>(std::clamp(amplitude * carrier * 12000.0,
                                                                                     -32768.0, 32767.0));
        }
    }
    return rf;
}

void fill_frame_buffer(const synthetic_recording_options& options)
{
    frame_buffer->erase_frames(0, 0);
    const std::int32_t display_bytes = options.width * options.height;
    constexpr std::uint64_t first_stamp = 132000000000000000ULL;
    constexpr std::uint64_t frame_interval = 400000;  // 25 frames per second in 100-ns ticks
    const std::int32_t distinct = options.distinct_images > 0 ? options.distinct_images : options.frames;
    for (std::int32_t i = 0; i < options.frames; ++i) {
        const pose_t pose = probe_pose(i, options);
        if (i >= distinct)
            frame_buffer->push_image(frame_buffer->imagecp(i % distinct));
        else if (options.rf)
            frame_buffer->push_image(make_rf_image_handle(rf_frame(i, pose, options),
                                                          options.rf_vectors * options.rf_samples,
                                                          std::make_unique_for_overwrite<std::uint8_t[]>(display_bytes),
                                                          display_bytes));
        else
            frame_buffer->push_image(make_image_handle(image_frame(i, pose, options), display_bytes));
        frame_buffer->push_timestamp(first_stamp + std::uint64_t(i) * frame_interval);
        if (options.with_poses)
            frame_buffer->push_position(make_pose_handle(std::make_unique<pose_t>(pose)));
    }
}

} // namespace

std::vector<phantom_sphere> synthetic_phantom_spheres()
{
    std::vector<phantom_sphere> out;
    for (const sphere& s : spheres)
        out.push_back({s.centre, s.radius});
    return out;
}

void make_synthetic_recording(const synthetic_recording_options& options)
{
    fill_frame_buffer(options);
    res->buf_width->write_no_changeprocs(options.width);
    res->buf_height->write_no_changeprocs(options.height);
    res->buf_rf->write_no_changeprocs(options.rf);
    res->rf_vectors->write_no_changeprocs(options.rf_vectors);
    res->rf_samples->write_no_changeprocs(options.rf_samples);
    res->frame_size->write_no_changeprocs(options.rf ? options.rf_vectors * options.rf_samples
                                                     : options.width * options.height);
    res->pos_rec->write_no_changeprocs(options.with_poses);
    res->xscale->write_no_changeprocs(options.pixel_size_cm);
    res->yscale->write_no_changeprocs(options.pixel_size_cm);
    res->rf_scale->write_no_changeprocs(options.pixel_size_cm);
    const pose_t calibration = probe_calibration_pose(options);
    res->xtrans->write_no_changeprocs(calibration.x);
    res->ytrans->write_no_changeprocs(calibration.y);
    res->ztrans->write_no_changeprocs(calibration.z);
    res->azimuth->write_no_changeprocs(calibration.azimuth);
    res->elevation->write_no_changeprocs(calibration.elevation);
    res->roll->write_no_changeprocs(calibration.roll);
    res->cal_date->write_no_changeprocs("synthetic");
    res->cal_probe->write_no_changeprocs("phantom probe");
    res->buf_frames->write_no_changeprocs(options.frames);
    auto* comments = res->comment->current_value();
    comments->assign({"Synthetic recording: spheres and a plane in water"});
    res->comment->write_no_changeprocs(comments);
    base_res_t::make_pending_writes_happen();
}

bool write_synthetic_recording(const wxString& data_file_path, const synthetic_recording_options& options)
{
    make_synthetic_recording(options);
    return write_current_recording(data_file_path);
}

bool write_current_recording(const wxString& data_file_path)
{
    const wxFileName data_file(data_file_path);
    res->ascii_filename->write(data_file);
    // As the Record page does when a recording stops: the image file becomes due.
    res->bin_im_filename->write(data_file.GetFullName() + "i");
    return try_write_quorvane_file(data_file.GetFullPath());
}
