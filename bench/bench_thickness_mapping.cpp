// Thickness mapped over a 5,000-vertex surface of a tube imaged in 200 slices of 0.5 mm pixels
// and 1 mm spacing, the blur and cortical density fitted at every vertex: aim 10 s or less for
// the whole map on one core.
#include <benchmark/benchmark.h>

#include "resources/dynabuf.h"
#include "resources/image_handle.h"
#include "resources/pose_handle.h"
#include "resources/resource_record.h"
#include "surfaces/surface_interp.h"
#include "thickness/imported_volume.h"
#include "thickness/thickness_mapping.h"
#include "tools/record_session.h"

#include <cmath>
#include <memory>

namespace {

constexpr double pi = 3.14159265358979323846;
constexpr double pixel = 0.05, outer_radius = 1.0, cortex = 0.25, fwhm = 0.1, spacing = 0.1;  // cm
// size goes with pixel: 60 * 0.05 = 3 cm, which leaves 0.5 cm around the 2 cm tube. Change them
// together. rings * per_ring is the 5,000 vertices.
constexpr int size = 60, slices = 200, rings = 25, per_ring = 200;

void load_tube()
{
    frame_buffer->erase_frames(0, 0);
    const double sigma = fwhm / 2.3548, centre = size * pixel / 2;
    const auto step = [&](double r, double at) { return 0.5 * (1 + std::erf((at - r) / (std::sqrt(2.0) * sigma))); };
    // The tube does not vary along z, so one slice is computed and then copied for every frame.
    std::vector<std::uint16_t> slice(std::size_t(size) * size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // Distances are taken at pixel centres, half a pixel in from the index; tube_surface
            // allows for the same half pixel.
            const double r = std::hypot((x + 0.5) * pixel - centre, (y + 0.5) * pixel - centre);
            // Tissue gets 0, cortex 1600 and marrow 1600 - 1500 = 100, with blurred edges between
            // them.
            const double hu = 1600 * step(r, outer_radius) + (100 - 1600) * step(r, outer_radius - cortex);
            slice[std::size_t(y) * size + x] = std::uint16_t(std::lround(hu + 1024));
        }
    for (int z = 0; z < slices; ++z) {
        // Each image handle takes ownership of its samples, so every frame needs its own copy.
        auto samples = std::make_unique<std::uint16_t[]>(slice.size());
        std::copy(slice.begin(), slice.end(), samples.get());
        frame_buffer->push_image(make_16bit_image_handle(std::move(samples), size * size, nullptr));
        frame_buffer->push_position(make_pose_handle(std::make_unique<pose_t>(pose_t{0, 0, float(spacing * z), 0, 0, 0})));
        frame_buffer->push_timestamp(std::uint64_t(z));
    }
    res->buf_width->write(size);
    res->buf_height->write(size);
    res->buf_frames->write(slices);
    res->xscale->write(pixel);
    res->yscale->write(pixel);
    res->buf_dicom->write(true);
    res->pos_rec->write(true);
    res->dicom_hum->write(1.0);
    res->dicom_hub->write(-1024.0);
    res->thickness_outer_layer->write(false);
    base_res_t::make_pending_writes_happen();
    install_imported_volume_query([] { return imported_volume_facts{true, spacing, 0}; });
}

// Rings of vertices on the tube's outer surface spread over the slices, normals outward.
surface_mesh tube_surface()
{
    surface_mesh mesh;
    // In the mesh's coordinates pixel i lies at i * pixel, while the phantom samples it at (i +
    // 0.5) * pixel. The tube's centre of 1.5 cm is therefore at index 29.5, or 1.475 cm here.
    const double axis = size * pixel / 2 - pixel / 2;
    for (int r = 0; r < rings; ++r)
        for (int k = 0; k < per_ring; ++k) {
            // The integer division puts each ring exactly on a slice: r = 0 on slice 4, r = 1 on 4
            // + 192 / 25 = 11 and r = 24 on 188, clear of both ends of the volume.
            const double angle = 2 * pi * (k + 0.5) / per_ring, z = spacing * (4 + r * (slices - 8) / rings);
            const double c = std::cos(angle), s = std::sin(angle);
            mesh.vertices.push_back({axis + outer_radius * c, axis + outer_radius * s, z, c, s, 0, vertex_ordinary, 0});
        }
    return mesh;
}

void map_5000_vertices_over_200_slices(benchmark::State& state)
{
    static record_session session;
    load_tube();
    std::vector<surface_mesh> meshes;
    meshes.push_back(tube_surface());
    surface_interp surface(0, "tube", std::move(meshes));
    for (auto _ : state)
        map_thickness(surface);
    // An error of exactly 1e10 marks a vertex without a measurement, so only the other values
    // count.
    int measured = 0;
    for (double e : surface.meshes[0].thickness_err)
        measured += e != 1e10;
    state.counters["vertices"] = double(surface.meshes[0].vertices.size());
    state.counters["measured"] = measured;
    // Multiplying before dividing keeps the integer limit exact: 5000 * 9 / 10 = 4500 vertices.
    if (measured < rings * per_ring * 9 / 10)
        state.SkipWithError("the mapping measured too few vertices");
}
// One pass maps the whole surface and may take seconds, so the library is kept from repeating it.
BENCHMARK(map_5000_vertices_over_200_slices)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
