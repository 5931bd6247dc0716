// DICOM import: the lossless JPEG and RLE decoders on typical frames, the display conversion
// of a 512 x 512 CT slice (plain and smoothed), and how fast the folder search turns away a
// large file that is no DICOM.
#include "import/dicom_display.h"
#include "import/dicom_element_walker.h"
#include "import/lossless_jpeg_decoder.h"
#include "import/rle_decoder.h"
#include "tests/import/dicom_builder.h"
#include "tests/import/lossless_jpeg_encoder.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <unistd.h>

namespace {

// Builds a noisy disc on a dark ground, row by row. Before the modulo, disc samples run from 1000
// to 1228 (1000 + 199 + 29) and the ground from 24 to 53.
std::vector<std::uint16_t> ct_like(int width, int height, int precision)
{
    // The fixed seed gives the same samples on every run, so timings of different runs compare
    // equal work.
    std::mt19937 random(3);
    std::vector<std::uint16_t> v(std::size_t(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int dx = x - width / 2, dy = y - height / 2;
            // The disc's squared radius comes from the width alone: 512 gives 52428, a radius of
            // about 228 pixels, whatever the height.
            const int body = dx * dx + dy * dy < width * width / 5 ? 1000 + (x * 3 + y) % 200 : 24;
            // The modulo keeps samples within the precision by wrapping, not clamping: at 8 bits
            // 1000 becomes 232 and 1024 becomes 0, which puts sharp edges inside the disc. At 12
            // or 16 bits nothing wraps.
            v[std::size_t(y) * width + x] = std::uint16_t((body + int(random() % 30)) % (1 << precision));
        }
    return v;
}

void BM_lossless_jpeg_512_16bit(benchmark::State& state)
{
    lossless_encoding e;
    e.width = e.height = 512;
    e.precision = 16;
    // Encoded once before the loop, so only decoding is timed.
    const auto stream = lossless_jpeg_encode(e, ct_like(512, 512, 16));
    std::vector<std::uint16_t> out(512 * 512);
    for (auto _ : state)
        benchmark::DoNotOptimize(lossless_jpeg_decode(stream.data(), out.data(), lossless_output_16,
                                                      std::uint32_t(stream.size()), 512, 512));
}
BENCHMARK(BM_lossless_jpeg_512_16bit)->Unit(benchmark::kMillisecond);

void BM_lossless_jpeg_640x480_8bit(benchmark::State& state)
{
    lossless_encoding e;
    e.width = 640;
    e.height = 480;
    e.precision = 8;
    const auto stream = lossless_jpeg_encode(e, ct_like(640, 480, 8));
    // One byte per sample to go with lossless_output_8; the 16-bit benchmark pairs two-byte
    // elements with lossless_output_16.
    std::vector<std::uint8_t> out(640 * 480);
    for (auto _ : state)
        benchmark::DoNotOptimize(lossless_jpeg_decode(stream.data(), out.data(), lossless_output_8,
                                                      std::uint32_t(stream.size()), 640, 480));
}
BENCHMARK(BM_lossless_jpeg_640x480_8bit)->Unit(benchmark::kMillisecond);

void BM_rle_640x480(benchmark::State& state)
{
    const int samples = int(state.range(0));
    // Several samples per pixel are made as one taller image: 3 gives 640 x 1440 values.
    const auto grey = ct_like(640, 480 * samples, 8);
    // Narrowing to bytes loses nothing, as precision 8 keeps each value below 256.
    const std::vector<std::uint8_t> pixels(grey.begin(), grey.end());
    const auto fragment = rle_encode(pixels, samples);
    for (auto _ : state)
        benchmark::DoNotOptimize(rle_decode(fragment.data(), fragment.size(), 640 * 480, samples));
}
BENCHMARK(BM_rle_640x480)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond);

// Aim: 1 ms for the plain conversion of 512 x 512 samples.
void BM_dicom_to_display_512(benchmark::State& state)
{
    const auto samples = ct_like(512, 512, 12);
    std::vector<std::uint8_t> image(samples.size());
    const display_mapping mapping(1, -1024, 40, 400, 0);
    for (auto _ : state) {
        for (std::size_t i = 0; i < samples.size(); ++i)
            image[i] = mapping.byte(samples[i]);
        // Passing the pointer out makes the stored bytes observable, so the compiler cannot drop
        // the loop that writes them.
        benchmark::DoNotOptimize(image.data());
    }
}
BENCHMARK(BM_dicom_to_display_512)->Unit(benchmark::kMillisecond);

// Aim: 10 ms with smoothing of extent 3.
void BM_dicom_to_display_512_smoothed(benchmark::State& state)
{
    const auto samples = ct_like(512, 512, 12);
    std::vector<std::uint16_t> smoothed(samples.size());
    std::vector<std::uint8_t> image(samples.size());
    const display_mapping mapping(1, -1024, 40, 400, 0);
    for (auto _ : state) {
        // The result goes to a buffer of its own, so each iteration smooths the same untouched
        // samples.
        smooth_dicom_frame(samples.data(), 512, 512, int(state.range(0)), smoothed.data(), 0);
        for (std::size_t i = 0; i < samples.size(); ++i)
            image[i] = mapping.byte(smoothed[i]);
        benchmark::DoNotOptimize(image.data());
    }
}
BENCHMARK(BM_dicom_to_display_512_smoothed)->Arg(3)->Unit(benchmark::kMillisecond);

// Aim: 10 ms to turn away a 100 MB file that is no DICOM.
void BM_reject_large_non_dicom(benchmark::State& state)
{
    // A writable array, because mkstemp replaces the X characters in place with the name it chose.
    char name[] = "/tmp/qv-bench-nondicom-XXXXXX";
    const int fd = mkstemp(name);
    close(fd);
    {
        // The inner scope closes the stream, and so flushes it, before the timed loop reads the
        // file.
        std::ofstream out(name, std::ios::binary);
        // One random block of 1 MiB is written 100 times, giving 104857600 bytes without
        // generating them all.
        std::vector<char> block(1 << 20);
        std::mt19937 random(1);
        for (char& c : block)
            c = char(random());
        for (int k = 0; k < 100; ++k)
            out.write(block.data(), std::streamsize(block.size()));
    }
    for (auto _ : state) {
        // Source and header are made anew in each pass, so nothing carries over and their
        // construction counts in the time.
        dicom_file_source file(name);
        dicom_header header;
        benchmark::DoNotOptimize(walk_dicom_elements(file, header));
    }
    std::remove(name);
}
BENCHMARK(BM_reject_large_non_dicom)->Unit(benchmark::kMillisecond);

} // namespace
