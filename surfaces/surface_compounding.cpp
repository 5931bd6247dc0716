// Compounding the recorded images onto a surface: each vertex takes the grey levels of the
// nearest frame plane at points along its normal.
#include "resources/dynabuf.h"
#include "resources/resource_record.h"
#include "surfaces/recorded_frame_planes.h"
#include "surfaces/surface_interp.h"
#include "surfaces/surface_operation_progress.h"
#include "surfaces/surface_thickness_colouring.h"

#include <algorithm>
#include <cmath>

namespace {

// The nearest plane's grey level so far for one point along the normal. The huge starting distance
// lets the first image that covers the point win, and a point that no image covers keeps the value
// 0.
struct compound_sample {
    double distance = 1e10;
    int value = 0;
};

// Image size in pixels and the cm covered by one pixel in each direction.
struct image_grid {
    long width = 0, height = 0;
    double x_scale = 0.01, y_scale = 0.01;
};

// The pixel under in-plane cm (x, y), or -1 outside the image.
long pixel_index(const image_grid& g, double x, double y)
{
    // Rounds to the nearest pixel: x 0.26 at a scale of 0.1 gives floor(3.1), column 3. The test
    // is written as a negated "inside" so that a NaN is rejected too, before it could be cast to
    // an index.
    const double column = std::floor(x / g.x_scale + 0.5), row = std::floor(y / g.y_scale + 0.5);
    if (!(column >= 0 && column < double(g.width) && row >= 0 && row < double(g.height)))
        return -1;
    return long(row) * g.width + long(column);
}

// Projects both ends of the line from the vertex to `depth` cm along its normal onto each plane,
// and interpolates the points between. Projection is linear, so this matches projecting every
// point but costs two projections per plane.
std::uint8_t compound_vertex(const surface_vertex& v, double depth, int type, const image_grid& grid,
                             const std::vector<recorded_frame_plane>& planes,
                             const std::vector<const std::uint8_t*>& images, std::vector<compound_sample>& samples)
{
    const point3 p{v.x, v.y, v.z};
    const point3 n = point3_unit({v.nx, v.ny, v.nz});
    const point3 q = point3_add(p, point3_scale(depth, n));
    const std::size_t count = samples.size();
    std::fill(samples.begin(), samples.end(), compound_sample{});
    for (std::size_t f = 0; f < planes.size(); ++f) {
        const plane_projection a = project_onto_plane(planes[f], p), b = project_onto_plane(planes[f], q);
        // A plane counts when the line crosses it or either end lies nearer than the depth. At
        // depth 0.5, ends at 0.3 and 0.8 are kept, and ends at 0.6 and 1.1 are skipped.
        const bool straddles = (a.distance < 0) != (b.distance < 0);
        if (!straddles && !(std::fabs(depth) > std::fabs(a.distance) || std::fabs(depth) > std::fabs(b.distance)))
            continue;
        for (std::size_t s = 0; s < count; ++s) {
            // Runs from 0 at the vertex to 1 at the far end; a lone sample sits at the vertex,
            // which avoids dividing by zero.
            const double t = count > 1 ? double(s) / double(count - 1) : 0.0;
            const double distance = a.distance + t * (b.distance - a.distance);
            const long pixel = pixel_index(grid, a.x + t * (b.x - a.x), a.y + t * (b.y - a.y));
            // The comparison is strict, so of two equally near planes the earlier frame keeps the
            // sample.
            if (pixel < 0 || !(std::fabs(distance) < samples[s].distance))
                continue;
            samples[s] = {std::fabs(distance), images[f][pixel]};
        }
    }
    // Samples 0, 100 and 201 give 0 for type 1 (lowest), 150 for type 2 (mean without the zeros)
    // and 201 for other types (highest).
    int low = 255, high = 0, sum = 0, non_zero = 0;
    for (const compound_sample& s : samples) {
        low = std::min(low, s.value);
        high = std::max(high, s.value);
        if (s.value != 0) {
            sum += s.value;
            ++non_zero;
        }
    }
    if (type == 1)
        return std::uint8_t(low);
    if (type == 2)
        return std::uint8_t(non_zero ? sum / non_zero : 0);
    return std::uint8_t(high);
}

} // namespace

void compound_onto_surface(surface_interp& surface)
{
    if (surface.meshes.empty() || !surface.meshes[0].thickness_err.empty() || surface.compound_depth == 0)
        return;
    const auto planes = recorded_frame_planes();
    if (!planes)
        return;
    std::vector<const std::uint8_t*> images;
    // Holds the handles until the function returns, next to the raw pointers taken from them.
    std::vector<image_handle> held;
    for (std::size_t f = 0; f < planes->size(); ++f) {
        held.push_back(frame_buffer->imagecp(std::int32_t(f)));
        images.push_back(held.back().image());
        if (!images.back())
            return;
    }
    const image_grid grid{res->buf_width->read(), res->buf_height->read(), res->xscale->read(), res->yscale->read()};
    const double depth = surface.compound_depth;
    // Samples lie about one pixel width apart: a depth of 0.55 at a scale of 0.1 gives 5 steps, so
    // 6 samples. The sign of the depth only sets the direction.
    const std::size_t steps = grid.x_scale > 0 ? std::size_t(std::fabs(depth) / grid.x_scale) : 0;
    std::vector<compound_sample> samples(steps + 1);
    long total = 0;
    for (const surface_mesh& mesh : surface.meshes)
        total += long(mesh.vertices.size());
    const long divisor = progress_divisor(total);
    const std::uint64_t start = progress_clock_now();
    std::uint64_t last_update = start;
    std::unique_ptr<surface_operation_progress> progress;
    long i = 0;
    for (surface_mesh& mesh : surface.meshes)
        for (surface_vertex& v : mesh.vertices) {
            // The dialog opens only once the work has run for more than a second, so short runs
            // show none.
            if (!progress && progress_seconds_since(start) > 1.0)
                progress = open_surface_progress({"Compounding data onto " + progress_object_name(surface.object_index()), "",
                                                  int(total / divisor), true, 0});
            if (progress && progress_seconds_since(last_update) > 0.1) {
                last_update = progress_clock_now();
                // Cancelling keeps the colours already written; the remaining vertices keep their
                // old ones.
                if (!progress->update(int(i / divisor), wxString::Format("Currently calculating point %li of %li", i, total)))
                    return;
            }
            v.colour = compound_vertex(v, depth, surface.compound_type, grid, *planes, images, samples);
            ++i;
        }
}
