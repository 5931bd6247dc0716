// Writing and reading a 1000-frame 640 x 480 recording, beside a plain sequential read of
// the same image file: the image-file read aims at 70 % or more of the plain read's rate.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <vector>

#include <wx/filename.h>

#include "files/data_set_io.h"
#include "resources/dynabuf.h"
#include "resources/resource_record.h"
#include "tools/record_session.h"
#include "tools/synthetic_recording.h"

namespace {

constexpr std::int32_t frames = 1000;
constexpr std::int32_t width = 640;
constexpr std::int32_t height = 480;
// One byte a pixel: 1000 x 640 x 480 = 307,200,000 bytes. The cast comes first so that the product
// is formed in 64 bits.
constexpr std::int64_t image_file_bytes = std::int64_t(frames) * width * height;

struct recording_on_disk {
    // Declared first, so it is constructed before the constructor body writes the recording and is
    // destroyed after the folder is removed.
    record_session session;
    wxString folder;
    wxString data_file;
    wxString image_file;

    recording_on_disk()
    {
        folder = wxFileName::CreateTempFileName("qv-bench-");
        // CreateTempFileName has created a plain file of this name, which must go before a folder
        // can take it.
        wxRemoveFile(folder);
        wxMkdir(folder);
        data_file = folder + "/bench.qv";
        image_file = data_file + "i";
        synthetic_recording_options options;
        options.frames = frames;
        options.width = width;
        options.height = height;
        options.distinct_images = 25;
        write_synthetic_recording(data_file, options);
    }
    ~recording_on_disk() { wxFileName::Rmdir(folder, wxPATH_RMDIR_RECURSIVE); }
};

recording_on_disk& recording()
{
    // Built at the first call and shared by the benchmarks; the folder goes when the program
    // exits.
    static recording_on_disk on_disk;
    return on_disk;
}

void mark_image_file_due()
{
    // The value stays the same; what matters is that a write takes place before each timed save.
    res->bin_im_filename->write(res->bin_im_filename->current_value());
}

void write_data_set(benchmark::State& state)
{
    recording_on_disk& r = recording();
    // The recording is read only if its 1000 frames are not in memory already, so this works
    // whichever benchmark ran before.
    if (frame_buffer->images.size() != std::size_t(frames) && !try_read_quorvane_file(r.data_file))
        state.SkipWithError("cannot read the recording");
    for (auto _ : state) {
        mark_image_file_due();
        if (!try_write_quorvane_file(r.data_file))
            state.SkipWithError("write failed");
    }
    state.SetBytesProcessed(state.iterations() * image_file_bytes);
}

void read_data_set(benchmark::State& state)
{
    recording_on_disk& r = recording();
    for (auto _ : state) {
        // Dropping the previous frames is kept out of the timing, and each read starts without
        // them.
        state.PauseTiming();
        clear_data();
        res->buf_frames->write(0);
        state.ResumeTiming();
        if (!try_read_quorvane_file(r.data_file))
            state.SkipWithError("read failed");
    }
    state.SetBytesProcessed(state.iterations() * image_file_bytes);
}

// The reference: the same image file read front to back in frame-sized pieces into fresh
// memory that holds the whole file, as the data set's frames hold it after a read.
void plain_sequential_read(benchmark::State& state)
{
    recording_on_disk& r = recording();
    const std::size_t piece = std::size_t(width) * height;
    for (auto _ : state) {
        // Plain new leaves the memory unfilled, where make_unique would zero it and add a pass
        // over the whole block to the time.
        std::unique_ptr<char[]> memory(new char[image_file_bytes]);
        const int fd = ::open(r.image_file.fn_str(), O_RDONLY);
        std::int64_t total = 0;
        // A read may return less than a piece, so the loop goes by the running total; end of file
        // (0) or an error (-1) ends it early.
        for (ssize_t got; total < image_file_bytes && (got = ::read(fd, memory.get() + total, piece)) > 0;)
            total += got;
        ::close(fd);
        benchmark::DoNotOptimize(memory.get());
        benchmark::DoNotOptimize(total);
        if (total != image_file_bytes)
            state.SkipWithError("short image file");
    }
    state.SetBytesProcessed(state.iterations() * image_file_bytes);
}

// Wall-clock time, because waiting for the disk does not show in CPU time.
BENCHMARK(write_data_set)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(read_data_set)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(plain_sequential_read)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
