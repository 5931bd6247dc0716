// The review view's whole path to the screen with live 768 x 576 frames: each new frame is
// published as an image source publishes it; the view's change procedure takes it and has the
// window painted at once (the colour map's resampling at the review zoom, the drawing into
// the GL back buffer and the swap); glFinish then waits for the GL work, so that it is counted.
// Zoom 1 and 2.5 in a 1280 x 1024 window; aim: 60 frames per second or more. Needs a display
// (run under Xvfb).
#include "bench_toolkit.h"

#include "acquisition/vid_stat.h"
#include "app/gl_attributes.h"
#include "resources/dynabuf.h"
#include "resources/image_handle.h"
#include "resources/resource_record.h"
#include "resources/timestamp.h"
#include "views/globcmap.h"
#include "views/review_canvas.h"

#include <wx/app.h>
#include <wx/frame.h>

#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <array>
#include <random>

namespace {

constexpr int frame_width = 768, frame_height = 576;

// A speckled frame: no two frames alike, so nothing of one paint serves the next.
image_handle speckled_frame(unsigned seed)
{
    std::mt19937 random(seed);
    auto pixels = std::make_unique<std::uint8_t[]>(frame_width * frame_height);
    for (int i = 0; i < frame_width * frame_height; ++i)
        pixels[i] = static_cast<std::uint8_t>(random());
    return make_image_handle(std::move(pixels), frame_width * frame_height);
}

// The toolkit and one review view in a 1280 x 1024 window showing live frames, made once.
review_canvas* live_review_view()
{
    static review_canvas* view = []() -> review_canvas* {
        start_toolkit_for_benchmark("bench_review_paint");
        program_clock = new timestamp;
        res = new resource_record;
        frame_buffer = new dynabuf;
        res->vid_card_list->write(new std::vector<vid_card_list_t>(1));  // one image source
        gl_attributes = make_gl_attributes();
        global_cmap = new globcmap_t;
        res->lock_zoom->write(true);
        res->display_rate->write(0);  // no cap on live repaints
        res->buf_width->write(frame_width);
        res->buf_height->write(frame_height);
        auto* window = new wxFrame(nullptr, wxID_ANY, "review", wxDefaultPosition, wxDefaultSize);
        auto* canvas = new review_canvas(window, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                         wxHSCROLL | wxVSCROLL | wxWANTS_CHARS, "review_canvas");
        window->SetClientSize(1280, 1024);
        window->Show();
        for (int i = 0; i < 1000 && !canvas->IsShownOnScreen(); ++i)
            wxTheApp->Yield();
        wxTheApp->Yield();
        res->toggle_live->write(true);
        return canvas;
    }();
    return view;
}

void live_frames_to_the_screen(benchmark::State& state, double zoom)
{
    review_canvas* view = live_review_view();
    res->review_zoom->write(zoom);
    std::array<vid_stat_t, 3> records;
    for (std::size_t i = 0; i < records.size(); ++i) {
        records[i].frame = speckled_frame(static_cast<unsigned>(i + 1));
        records[i].size = frame_width * frame_height;
        records[i].width = frame_width;
        records[i].height = frame_height;
        records[i].valid = true;
    }
    long paints = 0;
    const auto count_paint = [&paints](wxPaintEvent& event) {
        ++paints;
        event.Skip();  // on to the view's own paint handler
    };
    view->Bind(wxEVT_PAINT, count_paint);
    std::size_t next = 0;
    for (auto _ : state) {
        vid_stat_t& record = records[next];
        next = (next + 1) % records.size();
        ++record.frame_no;
        const long before = paints;
        res->video_capture_event->write(&record);
        // The view paints at its next paint event, as the program's event loop brings it.
        for (int pass = 0; paints == before && pass < 100000; ++pass)
            wxTheApp->Yield(true);
        glFinish();
    }
    view->Unbind(wxEVT_PAINT, count_paint);
    if (!view->state().have_image)
        state.SkipWithError("the review view shows no live frame");
    else if (paints < static_cast<long>(state.iterations()))
        state.SkipWithError("the review view did not paint every frame");
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK_CAPTURE(live_frames_to_the_screen, zoom_1, 1.0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(live_frames_to_the_screen, zoom_2_5, 2.5)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
