// A DICOM window-centre scroll event on the real main frame, until the review view has remade
// its 512 x 512 16-bit frame: the handler, the redraw's change procedures, the conversion to
// display bytes (smoothed at extent 10) and the view's drawing. Aim: 20 ms or less on one core
// at filter 0 and 10. Needs a display (run under Xvfb).
#include "bench_toolkit.h"

#include "app/control_ids.h"
#include "app/gl_attributes.h"
#include "app/main_frame.h"
#include "app/program_parts.h"
#include "app/program_wiring.h"
#include "import/dicom_utility.h"
#include "resources/dynabuf.h"
#include "resources/image_handle.h"
#include "resources/manual_tick_source.h"
#include "resources/pose_handle.h"
#include "resources/resource_record.h"
#include "resources/timestamp.h"
#include "views/review_canvas.h"

#include <wx/app.h>
#include <wx/event.h>
#include <wx/toplevel.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <random>

namespace {

constexpr int side = 512;

// A CT-like slice: a body of soft tissue in air, with noise.
std::unique_ptr<std::uint16_t[]> ct_slice()
{
    std::mt19937 random(3);
    auto samples = std::make_unique<std::uint16_t[]>(side * side);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const int dx = x - side / 2, dy = y - side / 2;
            const int body = dx * dx + dy * dy < side * side / 5 ? 1000 + (x * 3 + y) % 200 : 24;
            samples[y * side + x] = static_cast<std::uint16_t>(body + random() % 30);
        }
    return samples;
}

// The toolkit, the program's own parts and one main frame showing one 16-bit frame, made once.
review_canvas* review_of_dicom_frame()
{
    static review_canvas* review = []() -> review_canvas* {
        start_toolkit_for_benchmark("bench_dicom_window");
        install_built_program_parts();
        res = new resource_record;
        gl_attributes = make_gl_attributes();
        frame_buffer = new dynabuf;
        program_clock = new timestamp(std::make_unique<manual_tick_source>(1'000'000'000));
        res->vid_card_list->write(new std::vector<vid_card_list_t>);
        installed_program_parts().create_colour_map();
        auto* frame = new MainFrame("quorvane", 0, 0, 1280, 900);
        installed_program_parts().main_frame_built(frame);
        frame->Show();
        wxTheApp->Yield();

        res->buf_width->write(side);
        res->buf_height->write(side);
        frame_buffer->push_image(
            make_16bit_image_handle(ct_slice(), side * side, std::make_unique<std::uint8_t[]>(side * side)));
        frame_buffer->push_position(make_pose_handle(std::make_unique<pose_t>(pose_t{0, 0, 0, 0, 0, 0})));
        dicom_utility::data_loaded = true;
        res->buf_frames->write(1);
        res->buf_current_frame->write(0);
        return dynamic_cast<review_canvas*>(frame->review_window);
    }();
    return review;
}

void window_centre_scroll_until_the_review_view_is_remade(benchmark::State& state)
{
    review_canvas* review = review_of_dicom_frame();
    if (!review) {
        state.SkipWithError("no review view");
        return;
    }
    res->dicom_filter->write(state.range(0));
    review->render();
    int centre = 0;
    for (auto _ : state) {
        centre = centre == 40 ? 60 : 40;
        wxScrollEvent scroll(wxEVT_SCROLL_THUMBTRACK, ID_DICOM_WIN_CENTRE, centre, wxHORIZONTAL);
        wxGetTopLevelParent(review)->GetEventHandler()->ProcessEvent(scroll);
        review->render();
    }
}
BENCHMARK(window_centre_scroll_until_the_review_view_is_remade)->Arg(0)->Arg(10)->Unit(benchmark::kMillisecond);

} // namespace
