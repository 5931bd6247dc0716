// Panorama rebuilds over a slide of 640 x 480 frames within their image plane, one pixel on
// and a little turn per frame, at 100, 300 and 1000 frames. Aim: 1000 frames in 33 ms on one core.
#include "reslice/panorama_internals.h"
#include "resources/dynabuf.h"
#include "resources/resource_record.h"
#include "resources/settings_store.h"

#include <benchmark/benchmark.h>
#include <wx/filename.h>

#include <cstdlib>
#include <memory>

namespace {

constexpr int frame_width = 640;
constexpr int frame_height = 480;
constexpr int recorded_frames = 1000;
constexpr int distinct_images = 10;  // frames share images: the same speed, less memory
constexpr double pixel_cm = 0.02;

struct slide_recording {
    slide_recording()
    {
        // mkdtemp replaces the X characters in place, so the name has to be a writable array.
        char pattern[] = "/tmp/qv-bench-panorama-XXXXXX";
        folder = mkdtemp(pattern);
        open_settings_store(folder);
        res = new resource_record;
        frame_buffer = new dynabuf;
        for (int i = 0; i < recorded_frames; ++i) {
            if (i < distinct_images) {
                auto image = std::make_unique<std::uint8_t[]>(frame_width * frame_height);
                for (int p = 0; p < frame_width * frame_height; ++p)
                    image[p] = std::uint8_t((p * 7 + i * 31) % 251);
                frame_buffer->push_image(make_image_handle(std::move(image), frame_width * frame_height));
            } else {
                // Frame 57, for example, gets the image of frame 7, so 1000 frames need pixels for
                // just ten: about 3 MB instead of 307 MB.
                frame_buffer->push_image(frame_buffer->imagecp(i % distinct_images));
            }
            // Each frame moves on by one pixel width, 0.02 cm, reaching 19.98 at frame 999. The
            // fourth field climbs from 0 to 0.49 over 50 frames, then drops back to 0.
            const pose_t pose{float(i * pixel_cm), 0.0f, 0.0f, float(0.01 * (i % 50)), 0.0f, 0.0f};
            frame_buffer->push_position(make_pose_handle(std::make_unique<pose_t>(pose)));
            frame_buffer->push_timestamp(std::uint64_t(i) * 400000);
        }
        res->buf_width->write(frame_width);
        res->buf_height->write(frame_height);
        res->xscale->write(pixel_cm);
        res->yscale->write(pixel_cm);
        res->pos_rec->write(true);
        res->buf_frames->write(recorded_frames);
        base_res_t::make_pending_writes_happen();
    }

    ~slide_recording() { wxFileName::Rmdir(folder, wxPATH_RMDIR_RECURSIVE); }

    wxString folder;
};

slide_recording& shared_recording()
{
    // Built on first use and kept for the runs at all three frame counts; its destructor removes
    // the temporary folder at normal program exit.
    static slide_recording r;
    return r;
}

void BM_panorama_rebuild(benchmark::State& state)
{
    // Called for its side effects: the first call sets res and frame_buffer, and the next line
    // already needs res.
    shared_recording();
    // The shared buffer keeps its 1000 frames, and this count is what differs between runs.
    // Pending writes are flushed before the panorama is constructed, so that it starts from the
    // new count.
    res->buf_frames->write(state.range(0));
    base_res_t::make_pending_writes_happen();
    panorama_internals panorama(false);
    for (auto _ : state) {
        panorama.build_panorama();
        benchmark::DoNotOptimize(panorama.image());
    }
    int width = 0, height = 0;
    panorama.get_size(width, height);
    state.counters["frames"] = double(state.range(0));
    state.counters["width"] = width;
    state.counters["panoramic"] = panorama.is_panoramic();
}

} // namespace

BENCHMARK(BM_panorama_rebuild)->Arg(100)->Arg(300)->Arg(1000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
