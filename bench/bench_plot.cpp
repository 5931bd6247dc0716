// The plot component: painting the cortical density plot (two axes, ten layers of 400 points,
// a legend and a title) into a memory context. Aim: 5 ms or less on one core. Needs a display
// (run under Xvfb).
#include "bench_toolkit.h"

#include "thickness/mathplot.h"

#include <benchmark/benchmark.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>

#include <cmath>

namespace {

constexpr int width = 800, height = 400;

// The toolkit and one plot window laid out as the density plot, made once for the whole run.
mpWindow* density_plot()
{
    static mpWindow* plot = [] () -> mpWindow* {
        start_toolkit_for_benchmark("bench_plot");
        auto* frame = new wxFrame(nullptr, wxID_ANY, "plot");
        auto* window = new mpWindow(frame, wxID_ANY, wxDefaultPosition, wxSize(width, height));
        window->SetPlotMargins(30, 30, 50, 80);
        window->AppendLayer(new mpScaleX("Real thickness (mm)", mpALIGN_BORDER_BOTTOM_OR_LEFT, true, mpX_NORMAL), false);
        window->AppendLayer(new mpScaleY("Apparent peak density (HU)", mpALIGN_BORDER_BOTTOM_OR_LEFT, true), false);
        for (int layer = 0; layer < 10; ++layer) {
            std::vector<double> xs(400), ys(400);
            for (int i = 0; i < 400; ++i) {
                xs[i] = i * 0.01;
                ys[i] = 1600 * (1 - std::exp(-xs[i] / (0.3 + 0.1 * layer))) + 10 * std::sin(i * 0.7);
            }
            auto* series = new mpFXYVector(wxString::Format("layer %d", layer));
            series->SetData(xs, ys);
            series->SetJoined(layer % 2 == 1);
            series->SetOutsideMargins(false);
            window->AppendLayer(series, false);
        }
        window->AppendLayer(new mpInfoLegend(wxRect(600, 200, 1, 1), *wxWHITE_BRUSH), false);
        window->AppendLayer(new mpText("Cortical density", 40, 2), false);
        return window;
    }();
    return plot;
}

void paint_density_plot(benchmark::State& state)
{
    mpWindow* plot = density_plot();
    wxBitmap picture(width, height, 24);  // as the window's own pictures
    wxMemoryDC dc(picture);
    double bounds[4];
    plot->RecomputeBounds();
    plot->CopyBounds(bounds);
    plot->Fit(bounds[0], bounds[1], bounds[2], bounds[3], &width, &height);
    for (auto _ : state)
        plot->DrawLayers(dc);
}
BENCHMARK(paint_density_plot)->Unit(benchmark::kMillisecond);

} // namespace
