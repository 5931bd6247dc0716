#include "strain/freehand_elastogram.h"

#include "reslice/reslice_services.h"
#include "resources/dynabuf.h"
#include "resources/mtx.h"
#include "resources/resource_record.h"
#include "strain/elastography.h"
#include "strain/probe_definition.h"
#include "strain/rf_strain_conversion.h"
#include "strain/strain_display.h"
#include "strain/strain_settings.h"
#include "strain/work_array.h"

#include <wx/log.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <new>
#include <optional>
#include <vector>

namespace elastography {

namespace {

long completed_frames = -1;

template <typename T>
void allocate(std::vector<T>& array, std::size_t count, const char* message)
{
    allocate_work_array(array, count, "generate_freehand_3d_elastogram", message);
}

bool up_to_date()
{
    const long frames = res->buf_frames->read();
    if (frames != completed_frames || !frame_buffer)
        return false;
    const auto redraw = static_cast<std::int32_t>(res->rf_redraw->raise_count_value());
    for (long k = 0; k < frames; ++k) {
        const image_handle frame = frame_buffer->imagecp(static_cast<std::int32_t>(k));
        if (!frame || frame.rf_stamp() != redraw)
            return false;
    }
    return true;
}

// Image-to-world transform of each frame; nothing for a frame without a pose.
std::vector<std::optional<mtx>> frame_transforms(long frames)
{
    const mtx calibration = mtx_from_pose(res->xtrans->read(), res->ytrans->read(), res->ztrans->read(),
                                          res->azimuth->read(), res->elevation->read(), res->roll->read());
    std::vector<std::optional<mtx>> transforms(static_cast<std::size_t>(frames));
    for (long k = 0; k < frames; ++k) {
        const pose_handle pose = frame_buffer->positioncp(static_cast<std::int32_t>(k));
        if (pose && pose.pose())
            transforms[static_cast<std::size_t>(k)] = mtx_multiply(mtx_from_pose_f(*pose.pose()), calibration);
    }
    return transforms;
}

float bilinear(const float* grid, const freehand_grid& g, double line, double window)
{
    const int l0 = std::max(0, static_cast<int>(std::floor(line)));
    const int w0 = std::max(0, static_cast<int>(std::floor(window)));
    const int l1 = std::min(l0 + 1, g.lines - 1), w1 = std::min(w0 + 1, g.windows - 1);
    const double fl = line - std::floor(line), fw = window - std::floor(window);
    auto at = [&](int l, int w) { return static_cast<double>(grid[w + static_cast<std::ptrdiff_t>(l) * g.windows]); };
    return static_cast<float>((1 - fl) * ((1 - fw) * at(l0, w0) + fw * at(l0, w1)) +
                              fl * ((1 - fw) * at(l1, w0) + fw * at(l1, w1)));
}

struct spatial_persistence {
    double distance = 0;   // D: the 2-D filter range as a distance
    bool gaussian = false;
    std::vector<float> table;  // exp(-(z/D)^2) for |z| up to 2D in 500 steps

    double cut_off() const { return gaussian ? 2 * distance : distance; }
    float weight(double z) const
    {
        if (!gaussian)
            return 1;
        const int i = static_cast<int>(std::abs(z) * 500 / (2 * distance) + 0.5);
        return i < static_cast<int>(table.size()) ? table[static_cast<std::size_t>(i)] : 0.0f;
    }
};

bool planes_meet(const freehand_grid& g, const mtx& to_k, double cut_off)
{
    const std::array<point3, 4> corners = g.corners();
    double z[4];
    for (int i = 0; i < 4; ++i) {
        z[i] = mtx_transform_point(to_k, corners[i]).z;
        if (std::abs(z[i]) <= cut_off)
            return true;
    }
    for (int i = 0; i < 4; ++i)
        if (z[i] * z[(i + 1) % 4] <= 0)
            return true;
    return false;
}

// Frame k's strain spread onto the grid points of frame j that lie close to k's plane.
void persist_into(const freehand_grid& g, const spatial_persistence& p, const mtx& frame_j, const mtx& frame_k,
                  const float* strain_k, const float* weight_k, freehand_grids& acc, long j)
{
    const mtx to_k = mtx_multiply(mtx_rigid_inverse(frame_k), frame_j);
    if (!planes_meet(g, to_k, p.cut_off()))
        return;
    const point3 normal = {to_k.m[2][0], to_k.m[2][1], to_k.m[2][2]};
    if (normal.z == 0)
        return;
    const int count = g.count();
    float* strain_j = acc.strain_of(j, count);
    float* weight_j = acc.weight_of(j, count);
    float* squared_j = acc.squared.empty() ? nullptr : acc.squared.data() + j * count;
    for (int line = 0; line < g.lines; ++line)
        for (int window = 0; window < g.windows; ++window) {
            const point3 q = mtx_transform_point(to_k, g.point(line, window));
            const double t = -q.z / normal.z;  // along frame j's normal to frame k's plane
            if (std::abs(t) > p.cut_off())
                continue;
            double X, Y;
            g.grid_position(q.x + t * normal.x, q.y + t * normal.y, X, Y);
            if (X < -0.5 || X > g.lines - 0.5 || Y < -0.5 || Y > g.windows - 0.5)
                continue;
            const float closeness = p.weight(t);
            const float q_k = bilinear(weight_k, g, X, Y) * closeness;
            const int at = window + line * g.windows;
            strain_j[at] += bilinear(strain_k, g, X, Y) * q_k;
            weight_j[at] += q_k;
            if (squared_j)
                squared_j[at] += q_k * closeness;
        }
}

void add_frame(const float* strain_k, const float* weight_k, int count, float* strain_j, float* weight_j)
{
    for (int i = 0; i < count; ++i) {
        strain_j[i] += strain_k[i] * weight_k[i];
        weight_j[i] += weight_k[i];
    }
}

void normalise(freehand_grids& acc, bool gaussian)
{
    for (std::size_t i = 0; i < acc.strain.size(); ++i) {
        if (acc.weight[i] > 0)
            acc.strain[i] /= acc.weight[i];
        if (gaussian)
            acc.weight[i] = acc.squared[i] != 0 ? acc.weight[i] * acc.weight[i] / acc.squared[i] : 0.0f;
    }
}

bool compute_frame(const freehand_grid& g, const std::int16_t* rf, float* strain, float* weight)
{
    const strain_region& r = g.region;
    return generate_elastogram(r.samples, r.vectors, rf, r.rows, nullptr, g.scan.y_pos, r.samples_per_row,
                               static_cast<int>(res->rf_sample_offset->read()), r.first_vector, r.first_sample,
                               r.windowed ? r.full_vectors : 0, r.windowed ? r.full_rows : 0, -1, 0, strain, weight,
                               nullptr);
}

// The persisted strain of frame j as its display image, stamped with the current redraw count.
void display_frame(const freehand_grid& g, const strain_settings& s, freehand_grids& acc, long j,
                   std::vector<float>& strain, std::vector<float>& weight, std::vector<std::uint16_t>& picture)
{
    const strain_region& r = g.region;
    upsample_strain(r.vectors, r.rows, g.lines, g.windows, static_cast<float>(g.step), g.skip,
                    acc.strain_of(j, g.count()), acc.weight_of(j, g.count()), strain.data(), weight.data());
    strain_to_display(r.vectors, r.rows, r.full_vectors, r.full_rows, r.first_vector, r.first_row, s.diff_offset,
                      strain.data(), weight.data(), picture.data(), s.display);
    const image_handle frame = frame_buffer->imagecp(static_cast<std::int32_t>(j));
    const strain_scan_geometry& scan = g.scan;
    frame.derive_rf_display_with([&](const std::int16_t*, std::int32_t, std::unique_ptr<std::uint8_t[]>& image,
                                     std::int32_t& image_size, std::int32_t& stamp, bool) {
        if (!image || image_size < scan.image_width * scan.image_height) {
            image_size = scan.image_width * scan.image_height;
            image = std::make_unique<std::uint8_t[]>(static_cast<std::size_t>(std::max(image_size, 1)));
        }
        scan_convert_strain(picture.data(), r.full_vectors, r.full_rows, image.get(), scan);
        stamp = static_cast<std::int32_t>(res->rf_redraw->raise_count_value());
    });
}

}  // namespace

point3 freehand_grid::point(double line, double window) const
{
    if (radius <= 0)
        return {x0 + line * step * pitch, y0 + window * skip * scan.rf_scale, 0};
    const double v = region.first_vector + line * step;
    const double r = region.first_row + window * skip;
    const double angle = (v - region.full_vectors / 2.0) * pitch / (2 * radius);
    const double distance = radius + (scan.y_pos + r) * scan.rf_scale;
    return {apex_x + distance * std::sin(angle), apex_y + distance * std::cos(angle), 0};
}

void freehand_grid::grid_position(double x, double y, double& line, double& window) const
{
    if (radius <= 0) {
        line = (x - x0) / (step * pitch);
        window = (y - y0) / (skip * scan.rf_scale);
        return;
    }
    const double angle = std::atan2(x - apex_x, y - apex_y);
    const double v = angle * 2 * radius / pitch + region.full_vectors / 2.0;
    const double r = (std::hypot(x - apex_x, y - apex_y) - radius) / scan.rf_scale - scan.y_pos;
    line = (v - region.first_vector) / step;
    window = (r - region.first_row) / skip;
}

std::array<point3, 4> freehand_grid::corners() const
{
    return {point(0, 0), point(lines, 0), point(lines, windows), point(0, windows)};
}

std::optional<freehand_grid> freehand_grid_of(const strain_settings& s)
{
    freehand_grid g;
    g.scan = current_strain_scan_geometry();
    if (!current_strain_region(g.scan, g.region) || g.region.rows < 1 || g.region.vectors < 1 ||
        g.scan.rf_scale <= 0 || rf_probe.vector_scale <= 0)
        return std::nullopt;
    g.skip = s.skip_pixels;
    g.pitch = rf_probe.vector_scale;
    g.step = s.diff_2d || s.diff_3d ? std::max(1, static_cast<int>(g.skip * g.scan.rf_scale / g.pitch)) : 1;
    g.windows = (g.region.rows - 1) / g.skip + 1;
    g.lines = (g.region.vectors - 1) / g.step + 1;
    g.radius = rf_probe.radius;
    g.x0 = (g.region.first_vector + g.scan.vector_offset) * g.pitch - g.scan.x_pos * g.scan.rf_scale;
    g.y0 = g.region.first_row * g.scan.rf_scale;
    if (g.radius > 0) {
        const double half_angle = g.pitch / (2 * g.radius) * g.region.full_vectors * 0.5;
        g.apex_x = (g.scan.image_width / 2.0 - g.scan.x_pos) * g.scan.rf_scale;
        g.apex_y = -g.radius * std::cos(half_angle) - g.scan.y_pos * g.scan.rf_scale;
    }
    return g;
}

freehand_hooks& installed_freehand_hooks()
{
    static freehand_hooks hooks;
    return hooks;
}

long freehand_completed_frames()
{
    return completed_frames;
}

bool persist_freehand_strain(const freehand_grid& g, const strain_settings& s, long frames, bool computing,
                             build_progress* progress, freehand_grids& acc)
{
    const int algorithm = s.post_filter.algorithm;
    const bool spatial = (algorithm == 1 || algorithm == 3) && s.filter_range != 0;
    spatial_persistence persistence;
    persistence.distance = static_cast<double>(g.skip) * s.filter_range * g.scan.rf_scale;
    persistence.gaussian = spatial && algorithm == 3;
    std::vector<std::optional<mtx>> transforms;
    if (spatial) {
        transforms = frame_transforms(frames);
        if (persistence.gaussian)
            for (int k = 0; k <= 500; ++k)
                persistence.table.push_back(std::exp(-std::pow(0.004f * static_cast<float>(k), 2.0f)));
    }
    const int count = g.count();
    const std::size_t volume = static_cast<std::size_t>(frames) * static_cast<std::size_t>(count);
    std::vector<float> strain, weight;
    allocate(acc.strain, volume, "Couldn't malloc strain3D array");
    allocate(acc.weight, volume, "Couldn't malloc corr3D array");
    allocate(strain, static_cast<std::size_t>(count), "Couldn't malloc strain array");
    allocate(weight, static_cast<std::size_t>(count), "Couldn't malloc corr array");
    if (persistence.gaussian)
        allocate(acc.squared, volume, "Couldn't malloc pdenom3D array");

    const long paired = res->flap_pairedscan->read();
    const int half_range = s.persistence / 2;
    bool cancelled = !computing;
    for (long k = 0; k < frames; ++k) {
        if (progress && !cancelled &&
            !progress->update(static_cast<int>(10 * k),
                              wxString::Format("Calculating filtered freehand strain for frame %li of %li.", k, frames)))
            cancelled = true;
        if (cancelled || (paired > 1 && k % paired == 0))
            continue;
        const image_handle frame = frame_buffer->imagecp(static_cast<std::int32_t>(k));
        if (!frame || !frame.rf() || !compute_frame(g, frame.rf(), strain.data(), weight.data()))
            continue;  // no strain of its own: it contributes nothing
        const std::optional<mtx> own = spatial ? transforms[static_cast<std::size_t>(k)] : std::nullopt;
        if (!own) {
            // Over neighbouring frames in time; without a pose only into itself.
            const long reach = spatial ? 0 : half_range;
            for (long j = std::max(0L, k - reach); j <= std::min(frames - 1, k + reach); ++j)
                add_frame(strain.data(), weight.data(), count, acc.strain_of(j, count), acc.weight_of(j, count));
            continue;
        }
        for (long j = 0; j < frames; ++j)
            if (transforms[static_cast<std::size_t>(j)])
                persist_into(g, persistence, *transforms[static_cast<std::size_t>(j)], *own, strain.data(),
                             weight.data(), acc, j);
    }
    normalise(acc, persistence.gaussian);
    return !cancelled;
}

void generate_freehand_3d_elastogram()
{
    if (!frame_buffer || up_to_date())
        return;
    const strain_settings s = read_strain_settings();
    const long frames = std::min<long>(res->buf_frames->read(), static_cast<long>(frame_buffer->images.size()));
    const std::optional<freehand_grid> grid = freehand_grid_of(s);
    if (!grid || frames <= 0) {
        wxLogWarning("No freehand strain: the probe or the RF display gives no strain grid.");
        return;
    }
    const freehand_grid& g = *grid;
    const int algorithm = s.post_filter.algorithm;
    bool computing = true;
    if (algorithm != 1 && algorithm != 3 && installed_freehand_hooks().continue_without_spatial_persistence)
        computing = installed_freehand_hooks().continue_without_spatial_persistence();
    auto& open_progress = installed_reslice_services().open_progress;
    std::unique_ptr<build_progress> progress =
        open_progress ? open_progress("Calculating freehand 3D strain data",
                                      wxString::Format("Calculating filtered freehand strain for frame %i of %li.", 0,
                                                       frames),
                                      static_cast<int>(11 * frames))
                      : nullptr;
    freehand_grids acc;
    const bool completed = persist_freehand_strain(g, s, frames, computing, progress.get(), acc);

    std::vector<float> strain, weight;
    std::vector<std::uint16_t> picture;
    const std::size_t region = std::max(static_cast<std::size_t>(g.count()),
                                        static_cast<std::size_t>(g.region.vectors) * g.region.rows);
    allocate(strain, region, "Couldn't malloc strain array");
    allocate(weight, region, "Couldn't malloc corr array");
    allocate(picture, static_cast<std::size_t>(g.region.full_vectors) * std::max(g.region.full_rows, 0),
             "Couldn't malloc image array");
    for (long j = 0; j < frames; ++j) {
        if (progress)
            progress->update(static_cast<int>(10 * frames + j),
                             wxString::Format("Updating display image for frame %li of %li.", j, frames));
        display_frame(g, s, acc, j, strain, weight, picture);
    }
    progress.reset();
    // A cancelled computation is done again on the next call.
    completed_frames = completed ? res->buf_frames->read() : -1;
    // The views redraw from RES_RF_REDRAW at the next commit: committing here would rebuild
    // the reslice that called us inside its own build. After a cancel the redraw would only
    // start the computation, and its question, again.
    if (completed)
        res->rf_redraw->queue_change();
}

}  // namespace elastography
