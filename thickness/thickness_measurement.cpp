/*
 * Places a bundle of sampling lines around a surface point and turns them into a fitted thickness
 * result. A measurement first drops the old results, then checks that an image and a loaded volume
 * exist, lays the lines either in the frame's plane or through the stack, and records the geometry
 * in the object before the fit runs. The fit samples along those lines and then analyses the
 * profile. Facts about the volume come from an installed callback that is asked again at each use,
 * so they are not cached here.
 */
#include "thickness/thickness.h"

#include "resources/dynabuf.h"
#include "resources/resource_record.h"
#include "thickness/bicubic_sampling.h"
#include "thickness/imported_volume.h"
#include "thickness/profile_sampling.h"

#include <algorithm>
#include <cmath>

namespace {

imported_volume_query& installed_query()
{
    static imported_volume_query query;
    return query;
}

double floor_value()
{
    // The padding value goes through the same linear conversion as a pixel: with slope 1 and
    // offset -1024, padding 0 becomes -1024. Points outside the image therefore read exactly like
    // padding.
    return imported_volume().padding_value * res->dicom_hum->read() + res->dicom_hub->read();
}

template <typename T>
double bicubic(const T* pixels, int x0, int y0, double fx, double fy)
{
    const std::optional<double> raw =
        mitchell_sample(pixels, int(res->buf_width->read()), int(res->buf_height->read()), x0, y0, fx, fy);
    if (!raw)
        return floor_value();
    return *raw * res->dicom_hum->read() + res->dicom_hub->read();
}

void forget_results(thickness& t)
{
    // Centre, direction and frame stay as they are; remeasure depends on that, because it passes
    // these very members to measure by reference.
    t.valid = false;
    t.fit_ok = false;
    t.lines.clear();
    t.n_lines = 0;
}

// 2-D mode: 2W + 1 parallel lines in the frame's plane; false when the normal points out of it.
bool lines_in_frame(thickness& t, double length, int w)
{
    const double dx = t.direction[0], dy = t.direction[1], dz = t.direction[2];
    // For a unit direction this rejects an in-plane part of about 0.1 or less: (0.08, 0, 0.997)
    // gives 0.0064 and has no usable direction within the frame.
    if (dx * dx + dy * dy <= 0.01)
        return false;
    const double in_plane = std::sqrt(dx * dx + dy * dy);
    const double ux = dx / in_plane, uy = dy / in_plane;
    const double px = uy, py = -ux;
    // The physical length becomes pixels separately per axis. A length of 1.8 at a scale of 0.05
    // spans 36 pixels; with an outer fraction of 1/3, 12 lie on the outer side of the centre and
    // 24 on the inner side.
    const double vx = length / res->xscale->read() * ux, vy = length / res->yscale->read() * uy;
    const int n = 2 * w + 1;
    t.lines.assign(std::size_t(n), {});
    for (int i = -w; i <= w; ++i) {
        // The wrap puts the central line at index 0 and the negative offsets at the end: for w =
        // 2, offsets 0, 1, 2, -2, -1 take indices 0 to 4.
        thickness_sampling_line& line = t.lines[std::size_t((i + n) % n)];
        const double cx = t.centre[0] + i * px, cy = t.centre[1] + i * py;
        line.start = {cx + t.outer_fraction * vx, cy + t.outer_fraction * vy};
        line.end = {cx - (1 - t.outer_fraction) * vx, cy - (1 - t.outer_fraction) * vy};
    }
    // |dz| < 0.995 here, so the root is positive.
    t.out_of_plane_length = std::fabs(dz) / std::sqrt(1 - dz * dz) * imported_volume().slice_thickness_cm;
    return true;
}

// Stack mode: a (2W + 1)^2 grid of lines across the stack, those outside the disc of radius W
// marked with z -1.
void lines_through_stack(thickness& t, double length, int w)
{
    const double dx = t.direction[0], dy = t.direction[1], dz = t.direction[2];
    const double xs = res->xscale->read(), ys = res->yscale->read();
    const double p1_length = std::sqrt(dx * dx + dy * dy);
    // Any perpendicular will do when the direction runs straight along z, so the x axis stands in
    // and a division by zero is avoided.
    const std::array<double, 3> p1 = p1_length > 0 ? std::array<double, 3>{dy / p1_length, -dx / p1_length, 0}
                                                   : std::array<double, 3>{1, 0, 0};
    // The cross product of direction and p1 completes the grid's axes: direction (0, 0, 1) with p1
    // (1, 0, 0) gives (0, 1, 0).
    std::array<double, 3> p2 = {dy * p1[2] - dz * p1[1], dz * p1[0] - dx * p1[2], dx * p1[1] - dy * p1[0]};
    const double p2_length = std::sqrt(p2[0] * p2[0] + p2[1] * p2[1] + p2[2] * p2[2]);
    for (double& c : p2)
        c = p2_length > 0 ? c / p2_length : 0;
    const int n = 2 * w + 1;
    t.lines.assign(std::size_t(n * n), {});
    for (int i = -w; i <= w; ++i)
        for (int j = -w; j <= w; ++j) {
            thickness_sampling_line& line = t.lines[std::size_t(((i + n) % n) * n + (j + n) % n)];
            // Lines outside the disc keep their slot so that the index arithmetic stays regular.
            // With w = 1, the four corners of the nine are marked and five lines remain.
            if (i * i + j * j > w * w) {
                line.z_start = line.z_end = -1;
                continue;
            }
            const double cx = t.centre[0] + j * p1[0] + i * p2[0];
            const double cy = t.centre[1] + j * p1[1] + i * p2[1];
            // The centre's z counts in x-pixel widths, so the x scale turns it into a physical
            // depth; x and y of the line ends stay in pixels.
            const double cz = (t.centre[2] + j * p1[2] + i * p2[2]) * xs;
            const double f = t.outer_fraction;
            line.start = {cx + f * length / xs * dx, cy + f * length / ys * dy};
            line.end = {cx - (1 - f) * length / xs * dx, cy - (1 - f) * length / ys * dy};
            line.z_start = cz + f * length * dz;
            line.z_end = cz - (1 - f) * length * dz;
        }
    t.out_of_plane_length = 0;
}

} // namespace

void install_imported_volume_query(imported_volume_query query)
{
    installed_query() = std::move(query);
}

imported_volume_facts imported_volume()
{
    return installed_query() ? installed_query()() : imported_volume_facts{};
}

double thickness::bicubic16(const std::uint16_t* samples, int x0, int y0, double fx, double fy)
{
    return bicubic(samples, x0, y0, fx, fy);
}

double thickness::bicubic8(const std::uint8_t* image, int x0, int y0, double fx, double fy)
{
    return bicubic(image, x0, y0, fx, fy);
}

std::int32_t thickness_sample_count(double line_length, double x_scale, double y_scale, double slice_thickness)
{
    double pixel = (x_scale + y_scale) / 2;
    // A slice thinner than a pixel sets the finer spacing; zero or a negative thickness is
    // ignored.
    if (slice_thickness > 0 && slice_thickness < pixel)
        pixel = slice_thickness;
    const double spacing = pixel / 2;
    // Written as a negated comparison so that a NaN spacing also ends up at the minimum count.
    if (!(spacing > 0) || !std::isfinite(line_length / spacing))
        return 75;
    // A hair below the quotient, so that a length of whole spacings is not rounded up by a last bit.
    return std::max<std::int32_t>(75, std::int32_t(std::ceil(line_length / spacing - 1e-9)));
}

void thickness::measure(int frame_index, const std::array<double, 3>& at, const std::array<double, 3>& along,
                        bool lines_in_plane, bool with_inner_layer, bool with_outer_layer, double cortical_density)
{
    forget_results(*this);
    if (!res->buf_dicom->read() || !imported_volume().data_loaded || frame_index < 0 || !frame_buffer
        || std::size_t(frame_index) >= frame_buffer->images.size())
        return;
    // Must be set before the lines are placed, since both layouts divide the length by it. An
    // outer layer on its own gets more room outside the surface.
    outer_fraction = with_outer_layer && !with_inner_layer ? 0.4 : 1.0 / 3.0;
    // A frame without a recorded position cannot be related to the stack, so its lines are forced
    // into the plane.
    in_frame = std::size_t(frame_index) < frame_buffer->positions.size() ? lines_in_plane : true;
    const double length = res->thickness_line->read();
    // The cap matters in stack mode, where the line count grows with the square: 100 already means
    // 201 x 201 = 40401 entries.
    const int w = int(std::clamp<long>(res->thickness_width->read(), 0, 100));
    centre = at;
    direction = along;
    const bool placed = in_frame ? lines_in_frame(*this, length, w) : (lines_through_stack(*this, length, w), true);
    if (!placed) {
        forget_results(*this);
        return;
    }
    n_lines = std::int32_t(lines.size());
    bundle_radius = w;
    inner_layer = with_inner_layer;
    outer_layer = with_outer_layer;
    frame = frame_index;
    line_length = length;
    // 1e10 selects the configured density. The choice is stored outside the object and stays in
    // force until something overwrites it.
    thickness_model_settings().cortical_fixed = cortical_density == 1e10 ? res->thickness_b->read() : cortical_density;
    // A failed fit clears fit_ok but does not by itself discard the lines and profile; that
    // depends on valid, which the calls below must have set.
    fit_ok = fit_thickness_profile(*this, frame_index) < 4;
    // A frame without an image leaves no profile: nothing to show for this measurement.
    if (!valid)
        forget_results(*this);
}

void thickness::remeasure()
{
    if (!valid)
        return;
    // The layer and in-frame choices are read afresh from the resources, and a density passed to
    // the earlier measurement is replaced by the configured one.
    measure(frame, centre, direction, res->thickness_in_frame->read(), res->thickness_inner_layer->read(),
            res->thickness_outer_layer->read(), 1e10);
}

std::int32_t fit_thickness_profile(thickness& measurement, int frame)
{
    if (!sample_thickness_profile(measurement, frame, floor_value()))
        return thickness_not_analysable;
    return analyse_thickness_profile(measurement);
}
