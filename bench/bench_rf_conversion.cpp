// The RF-to-image conversion of one frame, on one core: a B-scan of 127 vectors of 1000
// samples into a 768 x 576 image (aim 10 ms), and the compound of three steering angles of
// the same size (aim 20 ms). Each iteration converts afresh, as after a setting changed.
#include "bench/strain_bench_session.h"
#include "strain/probe_file_reader.h"
#include "strain/rf_conversion.h"
#include "tools/rf_probe_phantom.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

void convert_phantom(benchmark::State& state, rf_probe_kind kind)
{
    strain_bench_session session;
    rf_probe_phantom p;
    p.kind = kind;
    p.samples = 1000;
    p.content = rf_probe_content::speckle_pair;
    make_rf_probe_recording(p);
    rf_probe = rf_probe_phantom_probe(p);
    res->buf_width->write(768);
    res->buf_height->write(576);
    base_res_t::make_pending_writes_happen();
    const image_handle frame = frame_buffer->imagecp(0);
    std::vector<std::uint8_t> image(768 * 576);
    for (auto _ : state) {
        rf_utility::filter_rf_into(frame.rf(), frame.rf_size(), image.data(), 768 * 576, true);
        benchmark::DoNotOptimize(image.data());
    }
    rf_utility::clear_probe_data();
}

void BM_bscan_127x1000_to_768x576(benchmark::State& state)
{
    convert_phantom(state, rf_probe_kind::linear);
}
BENCHMARK(BM_bscan_127x1000_to_768x576)->Unit(benchmark::kMillisecond);

void BM_three_angle_compound_127x1000_to_768x576(benchmark::State& state)
{
    convert_phantom(state, rf_probe_kind::steered);
}
BENCHMARK(BM_three_angle_compound_127x1000_to_768x576)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
