/*
 * Samples calibrated image values along a world line through a stack of posed slices, optionally
 * averaging a round bundle of parallel lines. The slice nearest the start becomes the reference:
 * the line is converted to its pixel columns and rows plus a signed depth, and each sample finds
 * the two slices whose depths bracket it, interpolating bicubically within each and linearly
 * between them. Sizes, scales, calibration and slices come from the shared res and frame_buffer,
 * which must not change during a call.
 */
#include "import/dicom_utility.h"

#include "resources/dynabuf.h"
#include "resources/mtx.h"
#include "resources/resource_record.h"
#include "thickness/bicubic_sampling.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Uses the same slope and offset as the samples, so that tests such as v > B compare like with
// like.
double background()
{
    return dicom_utility::padding_value * res->dicom_hum->current_value() + res->dicom_hub->current_value();
}

template <typename T>
double cubic_sample(const T* pixels, int column, int row, double fx, double fy)
{
    const std::optional<double> raw = mitchell_sample(pixels, int(res->buf_width->current_value()),
                                                      int(res->buf_height->current_value()), column, row, fx, fy);
    if (!raw)
        return background();
    return *raw * res->dicom_hum->current_value() + res->dicom_hub->current_value();
}

mtx calibration_transform()
{
    return mtx_from_pose(res->xtrans->current_value(), res->ytrans->current_value(), res->ztrans->current_value(),
                         res->azimuth->current_value(), res->elevation->current_value(), res->roll->current_value());
}

// The rigid inverse holds only while calibration and pose contain no scaling; the caller applies
// the pixel scales separately.
mtx world_to_image(std::size_t frame, const mtx& calibration)
{
    return mtx_rigid_inverse(mtx_multiply(calibration, mtx_from_pose_f(*frame_buffer->positions[frame].pose())));
}

point3 pose_position(std::size_t frame)
{
    const pose_t& p = *frame_buffer->positions[frame].pose();
    return {p.x, p.y, p.z};
}

double distance(const point3& a, const point3& b)
{
    return std::hypot(a.x - b.x, a.y - b.y, a.z - b.z);
}

// One slice's value at a pixel position; false when the slice has no image to sample.
bool slice_value(std::size_t frame, int column, int row, double fx, double fy, double& value)
{
    const image_handle& image = frame_buffer->images[frame];
    if (const std::uint16_t* samples = image.data16()) {
        value = dicom_utility::cubic_sample_16bit(samples, column, row, fx, fy);
        return true;
    }
    const std::uint8_t* display = image.image();
    if (!display)
        return false;
    value = dicom_utility::cubic_sample_8bit(display, column, row, fx, fy);
    return true;
}

struct sample_line {
    double column0, row0, depth0, column1, row1, depth1;
};

} // namespace

double dicom_utility::cubic_sample_16bit(const std::uint16_t* samples, int column, int row, double fx, double fy)
{
    return cubic_sample(samples, column, row, fx, fy);
}

double dicom_utility::cubic_sample_8bit(const std::uint8_t* image, int column, int row, double fx, double fy)
{
    return cubic_sample(image, column, row, fx, fy);
}

bool dicom_utility::sample_line_profile(point3& start, const point3& end, int count, double* values, int radius,
                                        bool keep_low)
{
    // These refusals come before anything is written. A slice without image data is noticed only
    // while sampling, and that false leaves start replaced and values zeroed or partly filled.
    const long frames = res->buf_frames->current_value();
    // The spacing of the values divides by count - 1.
    if (!res->buf_dicom->current_value() || !data_loaded || frames == 0 || count < 2
        || frame_buffer->positions.size() < std::size_t(frames) || frame_buffer->images.size() < std::size_t(frames))
        return false;
    const double sx = res->xscale->current_value(), sy = res->yscale->current_value();
    const double B = background();
    const mtx calibration = calibration_transform();
    std::size_t g = 0;
    double nearest = 1e10;
    for (std::size_t f = 0; f < std::size_t(frames); ++f) {
        const double z = std::fabs(mtx_transform_point(world_to_image(f, calibration), start).z);
        if (z < nearest)
            nearest = z, g = f;
    }
    const mtx I = world_to_image(g, calibration);
    // m[3][2] is the depth of the world origin as a frame sees it. With frame 0 at the origin and
    // frame 1 at z = -0.5 it goes from 0 to 0.5: the slices advance against their z axis, so z is
    // negated below to make depth rise with the slice index, as stack_position expects.
    const bool stack_up =
        frames > 1 && world_to_image(1, calibration).m[3][2] - world_to_image(0, calibration).m[3][2] > 0;
    point3 d{end.x - start.x, end.y - start.y, end.z - start.z};
    const double L = std::hypot(d.x, d.y, d.z);
    if (L != 0)
        d = {d.x / L, d.y / L, d.z / L};
    const point3 p = mtx_transform_point(I, start);
    point3 q{p.x / sx, p.y / sy, p.z / sx};
    point3 e{d.x * I.m[0][0] + d.y * I.m[1][0] + d.z * I.m[2][0], d.x * I.m[0][1] + d.y * I.m[1][1] + d.z * I.m[2][1],
             d.x * I.m[0][2] + d.y * I.m[1][2] + d.z * I.m[2][2]};
    if (stack_up)
        e.z = -e.z, q.z = -q.z;
    // start is also an output: column, row and depth relative to slice g, the depth in units of
    // sx.
    start = q;
    auto normalised = [](point3 v) {
        const double n = std::hypot(v.x, v.y, v.z);
        return n > 0 ? point3{v.x / n, v.y / n, v.z / n} : v;
    };
    // u1 lies in the image plane at right angles to the line and u2 is perpendicular to both, so i
    // and j span a disc across the line. A zero vector is left as it is instead of being divided
    // by zero.
    const point3 u1 = normalised({e.y, -e.x, 0});
    const point3 u2 = normalised({e.y * u1.z - e.z * u1.y, e.z * u1.x - e.x * u1.z, e.x * u1.y - e.y * u1.x});

    std::vector<sample_line> lines;
    for (int i = -radius; i <= radius; ++i)
        for (int j = -radius; j <= radius; ++j) {
            if (i * i + j * j > radius * radius)
                continue;
            sample_line s;
            s.column0 = q.x + i * u1.x + j * u2.x;
            s.row0 = q.y + i * u1.y + j * u2.y;
            s.depth0 = sx * (q.z + i * u1.z + j * u2.z);
            s.column1 = s.column0 + L * e.x / sx;
            s.row1 = s.row0 + L * e.y / sy;
            s.depth1 = s.depth0 + L * e.z;
            lines.push_back(s);
        }
    std::fill_n(values, count, 0.0);
    std::vector<int> counters(std::size_t(count), 0);
    const std::size_t last_slice = std::size_t(frames) - 1;
    auto stack_position = [&](std::size_t k) {
        const double dist = distance(pose_position(k), pose_position(g));
        return k < g ? -dist : dist;
    };
    for (const sample_line& s : lines) {
        std::size_t lo = g;
        // lower and upper are the depths of slices lo and lo + 1, a bracket carried from sample to
        // sample. When g is the last slice both start at 0.
        double lower = 0, upper = g < last_slice ? stack_position(g + 1) : 0;
        for (int k = 0; k < count; ++k) {
            const double tau = double(k) / double(count - 1);
            const double z = s.depth0 + tau * (s.depth1 - s.depth0);
            while (z < lower && lo > 0) {
                --lo;
                upper = lower;
                lower = stack_position(lo);
            }
            // Testing frames >= 2 first matters, since the unsigned frames - 2 would wrap round
            // for a single slice.
            while (z > upper && frames >= 2 && lo < std::size_t(frames) - 2) {
                ++lo;
                lower = upper;
                upper = stack_position(lo + 1);
            }
            // Pixel centres lie at half-integer positions: 10.75 becomes 10.25, column 10 with
            // fraction 0.25.
            const double x = s.column0 + tau * (s.column1 - s.column0) - 0.5;
            const double y = s.row0 + tau * (s.row1 - s.row0) - 0.5;
            const int column = int(std::floor(x)), row = int(std::floor(y));
            const double fx = x - column, fy = y - row;
            double v = B;
            if (z == lower) {
                if (!slice_value(lo, column, row, fx, fy, v))
                    return false;
            } else if (z == upper) {
                if (lo + 1 <= last_slice && !slice_value(lo + 1, column, row, fx, fy, v))
                    return false;
            } else if (z > lower && z < upper) {
                const double phi = (z - lower) / (upper - lower);
                double a = B, b = B;
                if (!slice_value(lo, column, row, fx, fy, a) || !slice_value(lo + 1, column, row, fx, fy, b))
                    return false;
                // Without keep_low, one neighbour at background discards the whole sample.
                // Otherwise phi = 0.25 gives 0.75 a + 0.25 b.
                v = (a > B && b > B) || keep_low ? (1 - phi) * a + phi * b : B;
            }
            if (radius == 0) {
                values[k] = v;
            } else if (v > B) {
                values[k] += v;
                ++counters[std::size_t(k)];
            }
        }
    }
    if (radius > 0) {
        // The threshold comes from the enclosing square, not the disc: radius 1 needs all 5 lines
        // (9 / 2 = 4), radius 3 needs 25 of its 29 (49 / 2 = 24).
        const int needed = (2 * radius + 1) * (2 * radius + 1) / 2;
        for (int k = 0; k < count; ++k)
            values[k] = counters[std::size_t(k)] > needed ? values[k] / counters[std::size_t(k)] : B;
    }
    return true;
}
