// Grassfire segmentation of a 768 x 576 frame whose region covers half of it (ridges on,
// gap 10), aim 10 ms or less; the same through 50 frames in three dimensions, aim 1.5 s or
// less; planimetry of an object with 200 measured entries, aim 0.5 ms or less.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "resources/dynabuf.h"
#include "resources/resource_record.h"
#include "segmentation/grassfire3.h"
#include "segmentation/planimetry.h"
#include "tools/record_session.h"

namespace {

constexpr int width = 768;
constexpr int height = 576;

// An elliptic region of half the frame, its values in range but for scattered dim pixels
// that the ridge walks and gap tests have to deal with, on a dark speckled background.
std::vector<std::uint8_t> frame_image(int frame)
{
    std::vector<std::uint8_t> image(std::size_t(width) * height);
    // The ellipse covers pi/4 * 0.78 * 0.82, about 0.50 of frame 0. It widens by 0.002 of the half
    // width per frame, so frame 49 reaches about 0.57 and neighbouring slices differ slightly.
    const double a = width * 0.5 * (0.78 + 0.002 * frame), b = height * 0.5 * 0.82;
    // The seed depends on the frame number alone, so every run segments the same pixels while the
    // frames differ among themselves.
    std::uint32_t state = 12345u + 977u * frame;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // The unsigned arithmetic wraps modulo 2^32 by design. The top eight bits are used
            // because the low bits of such a generator repeat after short periods.
            state = state * 1664525u + 1013904223u;
            const unsigned noise = state >> 24;
            const double dx = (x - width / 2.0) / a, dy = (y - height / 2.0) / b;
            const bool inside = dx * dx + dy * dy <= 1.0;
            // Background values run from 0 to 39. Inside the ellipse they run from 150 to 199,
            // except that noise below 12, about 5 percent of pixels, gives 90, just under the
            // lower grey limit of 100.
            std::uint8_t value = static_cast<std::uint8_t>(noise % 40);
            if (inside)
                value = noise < 12 ? 90 : static_cast<std::uint8_t>(150 + noise % 50);
            image[std::size_t(y) * width + x] = value;
        }
    return image;
}

// The limits 100 and 200 appear both as the grey range and in the threshold classes; change them
// together, and keep them in step with the values frame_image produces.
grassfire_settings bench_settings()
{
    grassfire_settings s;
    s.width = width;
    s.height = height;
    s.ridges = true;
    s.grey_lo = 100;
    s.grey_hi = 200;
    s.classes = threshold_settings{100, 200, 0}.classes();
    return s;
}

void grassfire_one_frame(benchmark::State& state)
{
    const std::vector<std::uint8_t> image = frame_image(0);
    grassfire segmenter(bench_settings());
    std::size_t contours = 0;
    for (auto _ : state) {
        frame_contours found = segmenter.segment(image.data(), width / 2, height / 2, 10);
        contours = found.contours.size();
        benchmark::DoNotOptimize(found);
    }
    state.counters["contours"] = double(contours);
}
BENCHMARK(grassfire_one_frame)->Unit(benchmark::kMillisecond);

class silent_progress final : public segmentation_progress {
public:
    void begin(int) override {}
    bool pulse(const wxString&) override { return true; }
    bool update(int, const wxString&) override { return true; }
    void end() override {}
};

void grassfire_fifty_frames(benchmark::State& state)
{
    std::vector<std::vector<std::uint8_t>> images;
    for (int f = 0; f < 50; ++f)
        images.push_back(frame_image(f));
    // These are bare pointers into the images, which must stay alive and unresized until the last
    // run is over.
    std::vector<const std::uint8_t*> slices;
    for (const auto& image : images)
        slices.push_back(image.data());
    silent_progress progress;
    std::size_t contours = 0;
    for (auto _ : state) {
        // The callback adds up contours over all its calls, so the count restarts with each
        // iteration and the counter reports one run, not the sum of all.
        contours = 0;
        // Unlike the single-frame benchmark, this one builds its segmenter inside the loop, so
        // construction counts towards the time.
        grassfire3 segmenter(bench_settings(), progress, default_voxel_grid_limit());
        segmenter.run(slices, 25, width / 2, height / 2, 10,
                      [&](int, frame_contours& found) { contours += found.contours.size(); });
    }
    state.counters["contours"] = double(contours);
}
BENCHMARK(grassfire_fifty_frames)->Unit(benchmark::kMillisecond);

void planimetry_of_200_entries(benchmark::State& state)
{
    // Declared before the object, so the session is destroyed after it.
    record_session session;
    for (int f = 0; f < 200; ++f) {
        frame_buffer->push_image(image_handle());
        frame_buffer->push_position(make_pose_handle(std::make_unique<pose_t>(pose_t{0, 0, 0.01f * f, 0, 0, 0.05f * f})));
    }
    res->buf_frames->write(200);
    contour_object object;
    for (int f = 0; f < 200; ++f) {
        contour c;
        c.closed = true;
        // A hundred points go round an ellipse centred on (300, 250). The last stops one step
        // short of the first, since the contour is marked closed. The half width cycles through 80
        // to 86: frame 10 gets 83.
        for (int k = 0; k < 100; ++k) {
            const double t = 2 * std::numbers::pi * k / 100;
            c.points.push_back({300 + (80 + f % 7) * std::cos(t), 250 + 60 * std::sin(t)});
        }
        // Rasterising happens here, before the timed loop, which then measures the volume
        // calculation alone.
        object.add_contour(f, c).rasterise(1, true);
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(planimetry_volume(object));
}
BENCHMARK(planimetry_of_200_entries)->Unit(benchmark::kMicrosecond);

} // namespace
