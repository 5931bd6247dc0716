// The Thickness view page: one "Max thickness (0.1x mm):" slider event that recolours the
// thickness maps of 12 object surfaces of 40,000 vertices and commits, on the real main frame
// with its view pages. Aim: 20 ms or less on one core at smoothing 0; reported at 20 too. The
// colouring is a stand-in of the same cost shape (per-vertex scale, neighbour smoothing passes)
// until the thickness mapping installs its own. Needs a display (run under Xvfb).
#include "bench_main_frame.h"

#include "app/control_ids.h"
#include "app/main_frame.h"
#include "resources/resource_record.h"
#include "surfaces/surface_interp.h"
#include "view_pages/thickness_map_colouring.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr int surface_count = 12;
constexpr int grid_side = 200;  // 200 x 200 = 40,000 vertices

// A sheet of vertices with a thickness value each, in two triangles per grid cell.
surface_mesh thickness_sheet(int object)
{
    surface_mesh mesh;
    for (int y = 0; y < grid_side; ++y)
        for (int x = 0; x < grid_side; ++x) {
            surface_vertex v;
            v.x = 0.01 * x;
            v.y = 0.01 * y;
            v.z = object;
            mesh.vertices.push_back(v);
            mesh.thickness.push_back(0.2 + 0.1 * std::sin(0.05 * x) * std::cos(0.07 * y));
        }
    for (int y = 0; y + 1 < grid_side; ++y)
        for (int x = 0; x + 1 < grid_side; ++x) {
            const int a = y * grid_side + x;
            mesh.triangles.push_back({a, a + 1, a + grid_side, 0});
            mesh.triangles.push_back({a + 1, a + grid_side + 1, a + grid_side, 0});
        }
    mesh.thickness_err.assign(mesh.vertices.size(), 0.01);
    mesh.display_value.assign(mesh.vertices.size(), 0.0);
    return mesh;
}

// Smooths the values over neighbouring triangles RES_THICKNESS_SMOOTH times, then maps them
// through the thickness scale to colour indices 1 .. 255.
void colour_by_thickness(surface_interp& surface, int)
{
    surface_mesh& mesh = surface.meshes[0];
    std::vector<double> value = mesh.thickness;
    std::vector<double> sum(value.size());
    std::vector<int> count(value.size());
    for (long pass = 0; pass < res->thickness_smooth->read(); ++pass) {
        std::fill(sum.begin(), sum.end(), 0.0);
        std::fill(count.begin(), count.end(), 0);
        for (const surface_triangle& t : mesh.triangles)
            for (int corner : {t.index0, t.index1, t.index2}) {
                sum[static_cast<std::size_t>(corner)] += value[static_cast<std::size_t>(t.index0)] +
                                                         value[static_cast<std::size_t>(t.index1)] +
                                                         value[static_cast<std::size_t>(t.index2)];
                count[static_cast<std::size_t>(corner)] += 3;
            }
        for (std::size_t k = 0; k < value.size(); ++k)
            value[k] = count[k] > 0 ? sum[k] / count[k] : value[k];
    }
    const double full_scale = 0.01 * std::max<long>(res->thickness_scale_mm->read(), 1);  // tenths of mm to cm
    for (std::size_t k = 0; k < value.size(); ++k) {
        mesh.display_value[k] = value[k];
        mesh.vertices[k].colour = static_cast<std::uint8_t>(1 + std::clamp(value[k] / full_scale, 0.0, 1.0) * 254);
    }
}

MainFrame* main_frame_with_thickness_surfaces()
{
    static MainFrame* frame = []() -> MainFrame* {
        MainFrame* built = main_frame_for_benchmark("bench_view_pages");
        installed_thickness_map_colouring().colour = colour_by_thickness;
        for (int object = 0; object < surface_count; ++object) {
            std::vector<surface_mesh> meshes;
            meshes.push_back(thickness_sheet(object));
            res->surface(object)->write(new surface_interp(object, wxString::Format("Object %d", object), std::move(meshes)));
        }
        return built;
    }();
    return frame;
}

void thickness_slider_event_recolouring_surfaces(benchmark::State& state)
{
    MainFrame* frame = main_frame_with_thickness_surfaces();
    res->thickness_smooth->write(state.range(0));
    int position = 40;
    for (auto _ : state) {
        position = position == 40 ? 41 : 40;
        wxScrollEvent moved(wxEVT_SCROLL_THUMBTRACK, ID_THICKNESS_VIEW_SCALE_MM, position);
        frame->OnThicknessViewScaleMM(moved);
    }
    state.counters["surfaces"] = surface_count;
}
BENCHMARK(thickness_slider_event_recolouring_surfaces)->Arg(0)->Arg(20)->Unit(benchmark::kMillisecond);

} // namespace
