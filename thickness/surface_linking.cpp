// Linking corresponding vertices, or mapping intersections along the normals, and sampling the
// recorded frames between each vertex and its partner.
#include "thickness/surface_linking.h"

#include "resources/dynabuf.h"
#include "resources/resource_record.h"
#include "surfaces/recorded_frame_planes.h"
#include "surfaces/surface_interp.h"
#include "surfaces/surface_operation_progress.h"
#include "surfaces/surface_thickness_colouring.h"
#include "thickness/imported_volume.h"

#include <cmath>
#include <optional>

namespace {

// One marker with several uses: no plane met yet on a side, no upper limit for samples, and an
// undetermined error in the mesh. It is compared exactly, so it must be stored unaltered.
constexpr double unset = 1e10;
// Half the length of the line along which crossings are looked for, cm.
constexpr double search_reach = 1000;

// One of the two pointers is set for every frame that passes prepare_sampling(). Neither owns its
// data.
struct frame_pixels {
    const std::uint16_t* samples = nullptr;  // 16-bit data
    const std::uint8_t* image = nullptr;     // otherwise the display image
};

// The planes, handles and pixel pointers share the frame index. `held` keeps the handles from
// which the raw pointers were taken for as long as the sampling runs.
struct sampling_setup {
    std::vector<recorded_frame_plane> planes;
    std::vector<image_handle> held;
    std::vector<frame_pixels> pixels;
    bool sixteen_bit = false;
    long width = 0, height = 0;
    double px = 100, py = 100;  // pixels per cm
    double margin = 0;          // cm either side of a plane
    double ceiling = unset;     // sample units; none for 8-bit data
    std::uint16_t padding = 0;
    double hum = 1, hub = 0;
};

std::optional<sampling_setup> prepare_sampling()
{
    auto planes = recorded_frame_planes();
    if (!planes || planes->empty())
        return std::nullopt;
    sampling_setup s;
    s.planes = std::move(*planes);
    for (std::size_t f = 0; f < s.planes.size(); ++f) {
        s.held.push_back(frame_buffer->imagecp(std::int32_t(f)));
        const image_handle& h = s.held.back();
        frame_pixels p;
        if (h.data16()) {
            p.samples = h.data16();
            s.sixteen_bit = true;
        } else {
            p.image = h.image();
        }
        // A single frame without pixels abandons the whole setup, so value_at() can read any frame
        // without a check.
        if (!p.samples && !p.image)
            return std::nullopt;
        s.pixels.push_back(p);
    }
    s.width = res->buf_width->read();
    s.height = res->buf_height->read();
    // The scales are cm per pixel, so 0.05 becomes 20 pixels per cm.
    s.px = 1 / res->xscale->read();
    s.py = 1 / res->yscale->read();
    s.hum = res->dicom_hum->read();
    s.hub = res->dicom_hub->read();
    const imported_volume_facts facts = imported_volume();
    s.padding = facts.padding_value;
    s.margin = s.sixteen_bit ? facts.slice_thickness_cm : 5 * (s.px + s.py);
    const double b = res->thickness_b->read();
    // The density limit is turned back into raw sample units once, so that samples are compared
    // without converting each: a limit of 1500 with slope 1 and offset -1000 gives 2500. A zero
    // slope cannot be inverted and leaves no limit.
    if (s.sixteen_bit && b != unset && s.hum != 0)
        s.ceiling = (b - s.hub) / s.hum;
    return s;
}

// The nearest plane found so far on either side of a sample point. The starting distances lie
// beyond any real one, so the first plane met on a side replaces them.
struct side_sample {
    double positive_distance = unset, positive_value = 0;
    double negative_distance = -unset, negative_value = 0;
};

double value_at(const sampling_setup& s, std::size_t frame, long pixel)
{
    const frame_pixels& p = s.pixels[frame];
    return p.samples ? double(p.samples[pixel]) : double(p.image[pixel]);
}

// Frames form the outer loop, so the two end points are projected once per frame and the samples
// between them follow by linear interpolation. Each sample ends up with its nearest value on
// either side, whatever the order of the frames.
void sample_segment(const sampling_setup& s, const point3& a, const point3& b, std::vector<side_sample>& samples)
{
    std::fill(samples.begin(), samples.end(), side_sample{});
    const std::size_t count = samples.size();
    for (std::size_t f = 0; f < s.planes.size(); ++f) {
        const plane_projection pa = project_onto_plane(s.planes[f], a), pb = project_onto_plane(s.planes[f], b);
        const bool straddles = (pa.distance < 0) != (pb.distance < 0);
        // A plane that does not cut the segment still counts when either end lies within the
        // margin: with a margin of 0.1, end distances of 0.05 and 0.5 pass, while 0.3 and 0.5 do
        // not.
        if (!straddles && !(s.margin > std::fabs(pa.distance) || s.margin > std::fabs(pb.distance)))
            continue;
        for (std::size_t i = 0; i < count; ++i) {
            const double t = count > 1 ? double(i) / double(count - 1) : 0.0;
            const double column = std::floor((pa.x + t * (pb.x - pa.x)) * s.px + 0.5);
            const double row = std::floor((pa.y + t * (pb.y - pa.y)) * s.py + 0.5);
            // Checked as doubles before the conversion to long, so a NaN or a huge coordinate is
            // skipped and never becomes an index.
            if (!(column >= 0 && column < double(s.width) && row >= 0 && row < double(s.height)))
                continue;
            const double d = pa.distance + t * (pb.distance - pa.distance);
            const double v = value_at(s, f, long(row) * s.width + long(column));
            side_sample& sample = samples[i];
            // A distance of exactly 0 belongs to the positive side. With equal distances the
            // earlier frame stays.
            if (d >= 0 && d < sample.positive_distance)
                sample.positive_distance = d, sample.positive_value = v;
            else if (d < 0 && d > sample.negative_distance)
                sample.negative_distance = d, sample.negative_value = v;
        }
    }
}

// The sample's value between the planes either side of it; none when no side has one.
std::optional<double> interpolated(const sampling_setup& s, const side_sample& sample)
{
    const auto usable = [&](double distance, double value, double none) {
        return distance != none && !(s.sixteen_bit && (value == s.padding || value > s.ceiling));
    };
    const bool positive = usable(sample.positive_distance, sample.positive_value, unset);
    const bool negative = usable(sample.negative_distance, sample.negative_value, -unset);
    const double dp = sample.positive_distance, dn = sample.negative_distance;
    // Each value is weighted by the distance to the opposite plane. With 200 at 0.3 and 100 at
    // -0.1 the result is (0.3 * 100 + 0.1 * 200) / 0.4 = 125, closer to the nearer plane's value.
    if (positive && negative && dp != dn)
        return (dp * sample.negative_value - dn * sample.positive_value) / (dp - dn);
    if (positive)
        return sample.positive_value;
    if (negative)
        return sample.negative_value;
    return std::nullopt;
}

struct running_mean {
    double sum = 0;
    long count = 0;
};

// The mean density of a run of samples; none without any.
std::optional<double> density_of(const sampling_setup& s, const running_mean& m)
{
    if (m.count == 0)
        return std::nullopt;
    const double mean = m.sum / double(m.count);
    // Slope and offset are linear, so converting the mean once equals averaging converted samples.
    return s.sixteen_bit ? mean * s.hum + s.hub : mean;
}

void store_density(surface_mesh& mesh, std::size_t k, std::optional<double> density)
{
    // Without samples the density is 0 and the error returns to unset, although the thickness
    // stays. The caller must therefore set the error to 1 before this call, not after it.
    mesh.density[k] = density.value_or(0);
    if (!density)
        mesh.thickness_err[k] = unset;
}

void reset_arrays(surface_mesh& mesh)
{
    const std::size_t n = mesh.vertices.size();
    mesh.thickness.assign(n, 0);
    mesh.display_value.assign(n, 0);
    mesh.thickness_err.assign(n, unset);
    mesh.density.assign(n, 0);
    for (auto* a : {&mesh.surface_offset, &mesh.blur, &mesh.blur_err, &mesh.endo, &mesh.endo_err, &mesh.joint,
                    &mesh.joint_err, &mesh.trabecular, &mesh.trabecular_err, &mesh.soft_tissue})
        std::vector<double>().swap(*a);
    mesh.no_thickness = false;
}

// Corresponding vertices: one mesh each, equal vertex and triangle counts, and every sampled
// triangle's third corner the same.
bool same_mesh(const surface_interp& a, const surface_interp& b)
{
    // `b` may hold further meshes; its first alone is compared here and used for linking.
    if (a.meshes.size() != 1 || b.meshes.empty())
        return false;
    const surface_mesh &x = a.meshes[0], &y = b.meshes[0];
    if (x.vertices.size() != y.vertices.size() || x.triangles.size() != y.triangles.size())
        return false;
    // About a hundred triangles are compared: 1000 triangles give a step of 10. The minimum of 1
    // keeps the loop advancing for small meshes.
    const std::size_t step = std::max<std::size_t>(1, x.triangles.size() / 100);
    for (std::size_t t = 0; t < x.triangles.size(); t += step)
        if (x.triangles[t].index2 != y.triangles[t].index2)
            return false;
    return true;
}

// The crossings of `surface` with the line through `at` along `direction`, as signed
// parameters (cm, 0 at `at`, positive along `direction`) with their points.
std::vector<std::pair<double, point3>> crossings(const surface_interp& surface, const point3& at, const point3& direction)
{
    const point3 near = point3_sub(at, point3_scale(search_reach, direction));
    const point3 far = point3_add(at, point3_scale(search_reach, direction));
    std::vector<double> depths;
    std::vector<point3> points, normals;
    std::vector<wxString> texts;
    surface.describe_point(near, far, depths, points, normals, texts);
    std::vector<std::pair<double, point3>> out;
    const double scale = point3_dot(direction, direction) > 0 ? std::sqrt(point3_dot(direction, direction)) : 1;
    // Depths count from the near end in tenths of a cm, so for a unit direction a depth of 10030
    // becomes 1003 - 1000 = 3 cm past `at`. Dividing by the length of the direction turns a
    // distance into a parameter.
    for (std::size_t i = 0; i < depths.size(); ++i)
        out.push_back({depths[i] / 10 / scale - search_reach, points[i]});
    return out;
}

} // namespace

// Finds a partner point for each vertex, stores the distance between the two, then averages the
// image along the segment. Partners come from the second half of the same mesh, from the same
// index in the other mesh, or from crossings along the normal. The surface's earlier results are
// dropped only once the sampling setup has succeeded.
void link_surface_points(surface_interp& surface, int alternate)
{
    if (surface.meshes.empty())
        return;
    std::optional<sampling_setup> setup = prepare_sampling();
    if (!setup)
        return;
    const sampling_setup& s = *setup;
    surface_interp* other = alternate >= 0 && alternate < surface_resource_count ? res->surface(alternate)->read() : nullptr;
    const bool own = !other || other == &surface;
    if (own)
        other = &surface;
    // Halves pair up only when the single mesh splits evenly.
    const bool paired = own && surface.meshes.size() == 1 && surface.double_layer
                        && surface.meshes[0].vertices.size() % 2 == 0;
    const bool linking = own ? paired : same_mesh(surface, *other);
    const bool joint_space = res->thickness_disp_map->read() == 6;

    long total = 0;
    for (surface_mesh& mesh : surface.meshes) {
        reset_arrays(mesh);
        total += long(mesh.vertices.size());
    }
    const long divisor = progress_divisor(total);
    const wxString names = progress_object_name(surface.object_index()) + " and " + progress_object_name(other->object_index());
    std::unique_ptr<surface_operation_progress> progress = open_surface_progress(
        {(linking ? "Linking points between " : "Mapping intersections between ") + names,
         wxString::Format("Calculating intersections for point %i of %li.\n\n\n", 0, total), int(total / divisor),
         !res->in_script->read(), 500});
    std::uint64_t last_update = progress_clock_now();

    std::vector<side_sample> samples;
    long i = 0;
    for (surface_mesh& mesh : surface.meshes) {
        const std::size_t n = mesh.vertices.size();
        // With paired halves one pass fills both: for 1000 vertices, vertex 10 also writes the
        // results of its partner 510.
        const std::size_t walked = paired ? n / 2 : n;
        for (std::size_t k = 0; k < walked; ++k, ++i) {
            if (progress && (progress_seconds_since(last_update) > 0.2 || i == total - 1)) {
                last_update = progress_clock_now();
                // When the update returns false the walk ends here. Vertices already done keep
                // their results and the others hold the reset values.
                if (!progress->update(int(i / divisor),
                                      wxString::Format("Calculating intersections for point %li of %li.\n", i, total)))
                    return;
            }
            const surface_vertex& v = mesh.vertices[k];
            // An excluded vertex keeps a thickness of 0 and an unset error, as does one that finds
            // no partner below.
            if (excluded_from_thickness(v))
                continue;
            point3 a{v.x, v.y, v.z}, b;
            if (linking && own) {
                const surface_vertex& partner = mesh.vertices[k + n / 2];
                b = {partner.x, partner.y, partner.z};
            } else if (linking) {
                const surface_vertex& partner = other->meshes[0].vertices[k];
                b = {partner.x, partner.y, partner.z};
            } else {
                // The direction runs against the normal, so positive crossings lie on the inner
                // side of the vertex.
                const point3 inward = point3_scale(-1, point3_unit({v.nx, v.ny, v.nz}));
                const auto found = crossings(*other, a, inward);
                if (own) {
                    // The crossings close in on the vertex itself; its partner is the next one.
                    std::size_t at = 0;
                    // Relies on crossings ordered along the line. For -2, 0 and 0.4 it stops at 0,
                    // the vertex itself, and 0.4 becomes the partner; with nothing after the
                    // vertex, no thickness is stored.
                    while (at + 1 < found.size() && std::fabs(found[at + 1].first) < std::fabs(found[at].first))
                        ++at;
                    if (at + 1 >= found.size())
                        continue;
                    b = found[at + 1].second;
                } else if (joint_space) {
                    if (found.size() < 2)
                        continue;
                    // Both ends move onto the other surface, so the distance is that between its
                    // first two crossings, yet it is stored for this vertex.
                    a = found[0].second;
                    b = found[1].second;
                } else {
                    std::size_t at = 0;
                    // Crossings on the outer side are passed over: of -0.5, 0.2 and 0.9 the
                    // partner is 0.2.
                    while (at < found.size() && found[at].first < 0)
                        ++at;
                    if (at == found.size())
                        continue;
                    b = found[at].second;
                }
            }
            const point3 ab = point3_sub(b, a);
            const double length = std::sqrt(point3_dot(ab, ab));
            // Lengths are in cm and the stored thickness in mm: 0.25 becomes 2.5.
            mesh.thickness[k] = 10 * length;
            mesh.thickness_err[k] = 1;
            if (paired) {
                mesh.thickness[k + n / 2] = 10 * length;
                mesh.thickness_err[k + n / 2] = 1;
            }
            // Roughly one step per pixel: 0.25 cm at 20 pixels per cm gives 5 steps and 6 samples.
            // Coinciding points still get one sample.
            const std::size_t steps = std::size_t(length * (s.px + s.py) / 2);
            samples.resize(steps + 1);
            sample_segment(s, a, b, samples);
            // From B back to A: with paired halves the half next to B belongs to the partner.
            running_mean mean;
            // The unsigned index is tested before it is decremented, so the body sees steps down
            // to 0 without wrapping round.
            for (std::size_t j = steps + 1; j-- > 0;) {
                if (const auto value = interpolated(s, samples[j]))
                    mean.sum += *value, ++mean.count;
                // With 6 samples the split comes at j = 3: samples 5, 4 and 3 form the partner's
                // mean, and after the restart 2, 1 and 0 form the vertex's own.
                if (paired && j == (steps + 1) / 2) {
                    store_density(mesh, k + n / 2, density_of(s, mean));
                    mean = {};
                }
            }
            store_density(mesh, k, density_of(s, mean));
        }
    }
}
