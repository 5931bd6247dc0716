// Reading gzip-compressed volumes: the import's decode of a 256 x 256 x 160 CT-like volume of
// shorts (20 MB inflated) from an attached gzip NRRD, beside ITK's reader of the same file, in
// the same run; each iteration times both, alternating, and the fastest of each and their
// ratio are reported (aim: ratio at most 1). And the refusal of a gzip bomb, 9.4 MB of gzip
// under a header claiming 30000^3 shorts (aim: within 1 s and 100 MB).
#include "import/stored_volume.h"

#include <benchmark/benchmark.h>
#include <itkImage.h>
#include <itkImageFileReader.h>
#include <itkNrrdImageIOFactory.h>
#include <zlib.h>

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

// 10,485,760 shorts, or 20,971,520 bytes. The sizes in the NRRD header below are written out as
// text, so they must change with these.
constexpr int width = 256, height = 256, slices = 160;

double seconds_now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Linux gives ru_maxrss in kilobytes. It is a high-water mark that never falls, so a difference of
// two readings shows only growth beyond the earlier peak.
double peak_megabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024;
}

// An ellipsoid of soft tissue with a bright core in air, with noise, as CT holds them.
std::vector<std::int16_t> ct_like_volume()
{
    std::vector<std::int16_t> v(std::size_t(width) * height * slices);
    // The fixed seed gives the same volume, and so the same compressed size, on every run with the
    // same library.
    std::mt19937 random(3);
    std::normal_distribution<double> noise(0, 12);
    std::size_t n = 0;
    for (int z = 0; z < slices; ++z)
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                // r is 1 on the ellipsoid's surface, whose half-axes are 110, 90 and 75 voxels.
                // The bright core ends at r = 0.4, which is 44 voxels from the centre along x.
                const double r = std::hypot((x - 128) / 110.0, (y - 128) / 90.0, (z - 80) / 75.0);
                const double hu = r > 1 ? -1000 : r > 0.4 ? 40 : 700;
                v[n++] = std::int16_t(std::lround(hu + noise(random)));
            }
    return v;
}

// `bytes` as one gzip member.
std::vector<std::uint8_t> gzip(const std::uint8_t* bytes, std::size_t size)
{
    z_stream stream{};
    // 15 is the largest window; adding 16 asks zlib for a gzip header and trailer in place of its
    // own.
    deflateInit2(&stream, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    // deflateBound needs the initialised stream. Its bound lets the single deflate call with
    // Z_FINISH complete, and the unused tail is cut off afterwards.
    std::vector<std::uint8_t> out(deflateBound(&stream, uLong(size)));
    stream.next_in = const_cast<std::uint8_t*>(bytes);
    stream.avail_in = unsigned(size);
    stream.next_out = out.data();
    stream.avail_out = unsigned(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(out.size() - stream.avail_out);
    deflateEnd(&stream);
    return out;
}

struct gzip_nrrd {
    std::string path;
    std::int64_t data_offset = 0;
};

gzip_nrrd write_gzip_nrrd()
{
    const std::vector<std::int16_t> volume = ct_like_volume();
    const std::vector<std::uint8_t> data =
        gzip(reinterpret_cast<const std::uint8_t*>(volume.data()), volume.size() * sizeof(std::int16_t));
    const std::string header = "NRRD0004\ntype: short\ndimension: 3\nspace: left-posterior-superior\nsizes: 256 256 160\n"
                               "space directions: (0.7,0,0) (0,0.7,0) (0,0,1.25)\nkinds: domain domain domain\n"
                               "endian: little\nencoding: gzip\nspace origin: (-90,-90,-100)\n\n";
    // The gzip data starts right after the blank line that ends the header, so the header's length
    // is the data's offset. The process id keeps runs side by side from sharing a file.
    gzip_nrrd file{"/tmp/qv-bench-volume-" + std::to_string(getpid()) + ".nrrd", std::int64_t(header.size())};
    std::ofstream out(file.path, std::ios::binary);
    out << header;
    out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
    return file;
}

void BM_gzip_nrrd_beside_itk(benchmark::State& state)
{
    const gzip_nrrd file = write_gzip_nrrd();
    stored_volume_layout layout;
    layout.data_path = file.path;
    layout.data_offset = file.data_offset;
    layout.type = stored_element::i16;
    layout.compressed = true;
    // A count of values, not bytes.
    layout.values = std::int64_t(width) * height * slices;
    // ImageFileReader finds its format through registered factories, so this must come before the
    // first Update.
    itk::NrrdImageIOFactory::RegisterOneFactory();
    // Infinity lets the first pass set both minimums.
    double ours = std::numeric_limits<double>::infinity(), peer = ours;
    for (auto _ : state) {
        forget_stored_volume();
        const double t0 = seconds_now();
        const stored_volume_result decoded = decode_stored_volume(layout);
        const double t1 = seconds_now();
        if (decoded.status != stored_volume_status::decoded) {
            state.SkipWithError("the import did not decode the volume");
            // SkipWithError does not leave the loop by itself; the break does, and the file is
            // still removed below.
            break;
        }
        forget_stored_volume();
        using image = itk::Image<short, 3>;
        auto reader = itk::ImageFileReader<image>::New();
        reader->SetFileName(file.path);
        // The reader is lazy: the file is read and inflated here, not when its name is set.
        reader->Update();
        const double t2 = seconds_now();
        benchmark::DoNotOptimize(reader->GetOutput()->GetBufferPointer());
        // The fastest pass is the one least disturbed by other work on the machine.
        ours = std::min(ours, t1 - t0);
        peer = std::min(peer, t2 - t1);
    }
    state.counters["import ms"] = ours * 1e3;
    state.counters["ITK ms"] = peer * 1e3;
    state.counters["ratio"] = ours / peer;
    std::remove(file.path.c_str());
}
BENCHMARK(BM_gzip_nrrd_beside_itk)->Unit(benchmark::kMillisecond)->Iterations(5);

// 600 flushed deflate blocks of 16 MB of zeros each, 9.4 MB in all, one gzip member.
std::string write_gzip_bomb()
{
    const std::vector<std::uint8_t> zeros(std::size_t(1) << 24, 0);
    z_stream stream{};
    // Negative window bits give raw deflate without header or trailer, so that the output can be
    // repeated inside one gzip member.
    deflateInit2(&stream, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    std::vector<std::uint8_t> block(deflateBound(&stream, uLong(zeros.size())) + 64);
    stream.next_in = const_cast<std::uint8_t*>(zeros.data());
    stream.avail_in = unsigned(zeros.size());
    stream.next_out = block.data();
    stream.avail_out = unsigned(block.size());
    // A full flush ends on a byte boundary and resets the match history. The block then refers to
    // nothing before it, and copies of it can follow one another. 600 copies inflate to about 10
    // GB.
    deflate(&stream, Z_FULL_FLUSH);
    block.resize(block.size() - stream.avail_out);
    deflateEnd(&stream);
    const std::string path = "/tmp/qv-bench-bomb-" + std::to_string(getpid()) + ".raw.gz";
    std::ofstream out(path, std::ios::binary);
    // Raw deflate comes without a wrapper, so the gzip header is written by hand, once, ahead of
    // the blocks.
    const unsigned char header[10] = {0x1f, 0x8b, 8, 0, 0, 0, 0, 0, 0, 3};
    out.write(reinterpret_cast<const char*>(header), sizeof header);
    for (int k = 0; k < 600; ++k)
        out.write(reinterpret_cast<const char*>(block.data()), std::streamsize(block.size()));
    return path;
}

void BM_refuse_gzip_bomb_of_30000_cubed_shorts(benchmark::State& state)
{
    stored_volume_layout layout;
    layout.data_path = write_gzip_bomb();
    layout.type = stored_element::i16;
    layout.compressed = true;
    // LL makes the product 64-bit: 2.7e13 values, or 54 TB of shorts, would overflow an int.
    layout.values = 30000LL * 30000 * 30000;
    // Read after the file is written, so the 16 MB buffers used to make it are already in the peak
    // and are not charged to the decoder.
    const double peak_before = peak_megabytes();
    double slowest = 0;
    for (auto _ : state) {
        forget_stored_volume();
        const double t0 = seconds_now();
        const stored_volume_result refused = decode_stored_volume(layout);
        // The aim is an upper limit, so the slowest pass is kept, not the fastest.
        slowest = std::max(slowest, seconds_now() - t0);
        // Only too_large passes: a decoder that failed for another reason would not show that the
        // claimed size was refused.
        if (refused.status != stored_volume_status::too_large) {
            state.SkipWithError("the bomb was not refused for its claim");
            break;
        }
    }
    state.counters["slowest ms"] = slowest * 1e3;
    state.counters["peak MB added"] = peak_megabytes() - peak_before;
    std::remove(layout.data_path.c_str());
}
BENCHMARK(BM_refuse_gzip_bomb_of_30000_cubed_shorts)->Unit(benchmark::kMillisecond);

} // namespace
