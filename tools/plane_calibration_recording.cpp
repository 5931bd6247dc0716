#include "tools/plane_calibration_recording.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>
#include <random>

#include <wx/filename.h>

#include "calibration/rotation_zyx.h"
#include "files/data_set_io.h"
#include "resources/dynabuf.h"
#include "resources/resource_record.h"

namespace {

constexpr double radians = std::numbers::pi / 180.0;

// The bath floor in tracker coordinates, n . q + d = 0, with n pointing up into the water.
constexpr double floor_angle_1 = 0.04, floor_angle_2 = -0.07, floor_distance = 6.0;

// Brightness of water, of the floor's echo band (rows below its surface) and of what lies under it.
constexpr double water_level = 25.0, band_level = 190.0, deep_level = 60.0;
constexpr double band_rows = 12.0;

// Rows the band's edge keeps clear of at the top and bottom, so the detector's kernel fits.
constexpr double edge_margin_rows = 35.0;

vec3 add(const vec3& a, const vec3& b)
{
    return {a[0] + b[0], a[1] + b[1], a[2] + b[2]};
}

vec3 scaled(const vec3& a, double s)
{
    return {a[0] * s, a[1] * s, a[2] * s};
}

vec3 column(const mat3& m, int j)
{
    return {m.a[0][j], m.a[1][j], m.a[2][j]};
}

mat3 from_columns(const vec3& x, const vec3& y, const vec3& z)
{
    mat3 m;
    for (int i = 0; i < 3; ++i) {
        m.a[i][0] = x[static_cast<std::size_t>(i)];
        m.a[i][1] = y[static_cast<std::size_t>(i)];
        m.a[i][2] = z[static_cast<std::size_t>(i)];
    }
    return m;
}

mat3 rotation(double azimuth, double elevation, double roll)
{
    return rotation_zyx(azimuth * radians, elevation * radians, roll * radians).r;
}

// The image's pose in the tracker's world: its axes (columns, rows, normal) and its origin.
struct image_placement {
    mat3 axes;
    vec3 origin;
};

class floor_scene {
public:
    explicit floor_scene(const plane_calibration_options& options)
        : options_(options), n_(plane_normal(floor_angle_1, floor_angle_2).n),
          depth_factor_(water_sound_speed(options.bath_celsius) / 1540.0),
          calibration_(rotation(options.truth.azimuth, options.truth.elevation, options.truth.roll))
    {
        const vec3 across{1.0, 0.0, 0.0};
        const vec3 in_floor = add(across, scaled(n_, -dot(across, n_)));
        b1_ = scaled(in_floor, 1.0 / std::sqrt(dot(in_floor, in_floor)));
        b2_ = cross(n_, b1_);
    }

    // A probe pose that shows the floor as a line through (centre column, centre_row) at
    // `line_angle` degrees, the image turned by `turn` about the floor's normal, tilted by
    // `tilt` about its lateral axis and rolled by `roll` about its depth axis.
    pose_t probe_pose(double turn, double tilt, double roll, double line_angle, double centre_row, double u,
                      double v) const
    {
        const double c = std::cos(turn * radians), s = std::sin(turn * radians);
        const vec3 x = add(scaled(b1_, c), scaled(b2_, s));
        const mat3 upright = from_columns(x, scaled(n_, -1.0), cross(x, scaled(n_, -1.0)));
        const mat3 leaned = upright * (rotation(0.0, 0.0, tilt) * rotation(0.0, roll, 0.0));
        // Turn the image in its own plane so that the floor crosses it at the angle asked for.
        const vec3 m = leaned.left_multiply(n_);
        const double floor_direction = std::atan2(-m[0], m[1]) / radians;
        mat3 axes = leaned * rotation(floor_direction - line_angle, 0.0, 0.0);
        if (dot(n_, column(axes, 1)) > 0.0)  // the same line, but the rows must run down to the floor
            axes = leaned * rotation(floor_direction - line_angle + 180.0, 0.0, 0.0);

        const vec3 on_floor = add(scaled(n_, -floor_distance), add(scaled(b1_, u), scaled(b2_, v)));
        const vec3 reach = axes * vec3{options_.truth.x_scale * options_.width / 2.0,
                                       options_.truth.y_scale * depth_factor_ * centre_row, 0.0};
        const vec3 origin = add(on_floor, scaled(reach, -1.0));
        // The sensor: the image axes are its rotation times the calibration's.
        const mat3 sensor = axes * transposed(calibration_);
        const vec3 position = add(origin, scaled(sensor * sensor_offset(), -1.0));
        pose_t pose;
        pose.x = static_cast<float>(position[0]);
        pose.y = static_cast<float>(position[1]);
        pose.z = static_cast<float>(position[2]);
        pose.elevation = static_cast<float>(-std::asin(std::clamp(sensor.a[2][0], -1.0, 1.0)) / radians);
        pose.azimuth = static_cast<float>(std::atan2(sensor.a[1][0], sensor.a[0][0]) / radians);
        pose.roll = static_cast<float>(std::atan2(sensor.a[2][1], sensor.a[2][2]) / radians);
        return pose;
    }

    // Where the image lies for a pose as stored, single precision and all.
    image_placement placement(const pose_t& pose) const
    {
        const mat3 sensor = rotation(pose.azimuth, pose.elevation, pose.roll);
        return {sensor * calibration_, add(vec3{pose.x, pose.y, pose.z}, sensor * sensor_offset())};
    }

    // The row (continuous, pixel centres at whole numbers) where the floor crosses a column.
    double floor_row(const image_placement& at, double image_column) const
    {
        const double above = floor_distance + dot(n_, at.origin) +
                             options_.truth.x_scale * image_column * dot(n_, column(at.axes, 0));
        const double per_row = options_.truth.y_scale * depth_factor_ * dot(n_, column(at.axes, 1));
        return -above / per_row;
    }

    bool fits(const pose_t& pose) const
    {
        const image_placement at = placement(pose);
        const double low = edge_margin_rows, high = options_.height - edge_margin_rows;
        for (double x : {0.0, double(options_.width)}) {
            const double row = floor_row(at, x);
            if (!(row > low && row < high))
                return false;
        }
        return true;
    }

private:
    vec3 sensor_offset() const { return {options_.truth.x, options_.truth.y, options_.truth.z}; }

    const plane_calibration_options& options_;
    vec3 n_, b1_, b2_;
    double depth_factor_;
    mat3 calibration_;
};

// The band's upper edge at the floor's surface: each pixel is as bright as the part of it
// that lies below the surface, plus speckle-like noise.
std::unique_ptr<std::uint8_t[]> floor_image(const floor_scene& scene, const pose_t& pose,
                                            const plane_calibration_options& options, std::mt19937& random)
{
    std::normal_distribution<double> noise(0.0, 1.0);
    const image_placement at = scene.placement(pose);
    const std::int32_t w = options.width, h = options.height;
    auto image = std::make_unique_for_overwrite<std::uint8_t[]>(std::size_t(w) * h);
    for (std::int32_t col = 0; col < w; ++col) {
        const double surface = scene.floor_row(at, col);
        for (std::int32_t row = 0; row < h; ++row) {
            const double in_band = std::clamp(row - surface + 0.5, 0.0, 1.0);
            const double past_band = std::clamp(row - surface - band_rows + 0.5, 0.0, 1.0);
            const double level = water_level + (band_level - water_level) * in_band - (band_level - deep_level) * past_band;
            const double value = level * (1.0 + 0.12 * options.noise * noise(random)) + 3.0 * options.noise * noise(random);
            image[std::size_t(row) * w + col] = static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L));
        }
    }
    return image;
}

void fill_frame_buffer(const plane_calibration_options& options)
{
    frame_buffer->erase_frames(0, 0);
    const floor_scene scene(options);
    std::mt19937 random(options.seed);
    const auto spread = [&](double half_range) { return half_range * (2.0 * (random() / 4294967296.0) - 1.0); };
    constexpr std::uint64_t first_stamp = 132000000000000000ULL;
    constexpr std::uint64_t frame_interval = 400000;  // 25 frames per second in 100-ns ticks
    for (std::int32_t i = 0; i < options.poses; ++i) {
        pose_t pose;
        do {
            const double turn = 360.0 * i / options.poses + spread(10.0);
            pose = scene.probe_pose(turn, spread(30.0), spread(30.0), spread(10.0),
                                    options.height / 2.0 + spread(options.height / 8.0), spread(3.0), spread(3.0));
        } while (!scene.fits(pose));
        frame_buffer->push_image(make_image_handle(floor_image(scene, pose, options, random),
                                                   options.width * options.height));
        frame_buffer->push_timestamp(first_stamp + std::uint64_t(i) * frame_interval);
        frame_buffer->push_position(make_pose_handle(std::make_unique<pose_t>(pose)));
    }
}

} // namespace

void make_plane_calibration_recording(const plane_calibration_options& options)
{
    fill_frame_buffer(options);
    res->buf_width->write_no_changeprocs(options.width);
    res->buf_height->write_no_changeprocs(options.height);
    res->buf_rf->write_no_changeprocs(false);
    res->frame_size->write_no_changeprocs(options.width * options.height);
    res->pos_rec->write_no_changeprocs(true);
    // No calibration yet: that is what the recording is for.
    res->cal_date->write_no_changeprocs("");
    res->cal_probe->write_no_changeprocs("");
    res->cal_depth->write_no_changeprocs(0.0);
    for (double_res_t* value : {res->xtrans, res->ytrans, res->ztrans, res->azimuth, res->elevation, res->roll})
        value->write_no_changeprocs(0.0);
    res->buf_frames->write_no_changeprocs(options.poses);
    auto* comments = res->comment->current_value();
    comments->assign({"Synthetic recording: a plane phantom in water, for probe calibration"});
    res->comment->write_no_changeprocs(comments);
    base_res_t::make_pending_writes_happen();
}

bool write_plane_calibration_recording(const wxString& data_file_path, const plane_calibration_options& options)
{
    make_plane_calibration_recording(options);
    const wxFileName data_file(data_file_path);
    res->ascii_filename->write(data_file);
    res->bin_im_filename->write(data_file.GetFullName() + "i");
    return try_write_quorvane_file(data_file.GetFullPath());
}

std::string describe_plane_calibration_truth(const plane_calibration_options& options)
{
    const plane_calibration_truth& t = options.truth;
    char text[400];
    std::snprintf(text, sizeof text,
                  "Bath temperature: %.1f degrees Celsius.\n"
                  "True calibration: translation %.4f %.4f %.4f cm, azimuth %.4f elevation %.4f roll %.4f degrees, "
                  "scales %.6f %.6f cm per pixel.\n",
                  options.bath_celsius, t.x, t.y, t.z, t.azimuth, t.elevation, t.roll, t.x_scale, t.y_scale);
    return text;
}
