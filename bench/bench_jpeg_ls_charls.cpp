// JPEG-LS frames as the import decodes them, through CharLS, beside GDCM's JPEG-LS decoding of
// the same streams (the import's earlier road): a 512 x 512 CT frame of 12 bits, a 640 x 480
// grey frame and a 640 x 480 colour frame, lossless. Each iteration times both on the
// thread's CPU clock, alternating; the fastest of each and their ratio are reported (aim:
// ratio at most 1).
#include "disc_frame_content.h"
#include "import/gdcm_frame_decoder.h"
#include "import/jpeg_ls_decoder.h"

#include <benchmark/benchmark.h>
#include <charls/charls.h>

#include <algorithm>
#include <ctime>
#include <limits>

namespace {

using frame_kind = disc_frame_kind;

const frame_kind kinds[] = {
    {512, 512, 12, 1},  // CT
    {640, 480, 8, 1},   // grey video frame
    {640, 480, 8, 3},   // colour video frame
};

double thread_seconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

std::vector<std::uint8_t> encode(const frame_kind& k)
{
    const std::vector<std::uint16_t> values = disc_frame(k.width, k.height, k.bits, k.samples);
    const charls::frame_info frame{std::uint32_t(k.width), std::uint32_t(k.height), k.bits, k.samples};
    const auto interleave = k.samples == 3 ? charls::interleave_mode::sample : charls::interleave_mode::none;
    if (k.bits > 8) {
        std::vector<std::uint8_t> bytes(values.size() * 2);
        std::copy_n(reinterpret_cast<const std::uint8_t*>(values.data()), bytes.size(), bytes.begin());
        return charls::jpegls_encoder::encode(bytes, frame, interleave);
    }
    return charls::jpegls_encoder::encode(std::vector<std::uint8_t>(values.begin(), values.end()), frame, interleave);
}

dicom_header header_of(const frame_kind& k)
{
    dicom_header header;
    header.transfer_syntax = "1.2.840.10008.1.2.4.80";
    header.rows = k.height;
    header.columns = k.width;
    header.samples = k.samples;
    header.photometric = k.samples == 3 ? "RGB" : "MONOCHROME2";
    header.bits_allocated = k.bits > 8 ? 16 : 8;
    header.bits_stored = k.bits;
    return header;
}

void charls_beside_gdcm(benchmark::State& state)
{
    const frame_kind& k = kinds[state.range(0)];
    const std::vector<std::uint8_t> stream = encode(k);
    const dicom_header header = header_of(k);
    double ours = std::numeric_limits<double>::infinity(), peer = ours;
    for (auto _ : state) {
        std::vector<std::uint8_t> bytes, peer_bytes;
        std::vector<std::uint16_t> words, peer_words;
        const double t0 = thread_seconds();
        const bool decoded = jpeg_ls_decode(header, stream, bytes, words).empty();
        const double t1 = thread_seconds();
        const bool peer_decoded = gdcm_decode_frame(header, stream, peer_bytes, peer_words);
        const double t2 = thread_seconds();
        if (!decoded || !peer_decoded || bytes != peer_bytes || words != peer_words)
            state.SkipWithError("the decoders disagree");
        ours = std::min(ours, t1 - t0);
        peer = std::min(peer, t2 - t1);
    }
    state.counters["CharLS ms"] = ours * 1e3;
    state.counters["GDCM ms"] = peer * 1e3;
    state.counters["ratio"] = ours / peer;
}

} // namespace

BENCHMARK(charls_beside_gdcm)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
