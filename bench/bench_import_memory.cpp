// Peak memory of a volume import: File > Open's load of a 128 MB volume of 16-bit samples (and
// of 8-bit and float ones) as NIfTI, NRRD, MetaImage with raw data and a DICOM series, beside
// ITK's reader of the same file in the same run. Each load reports how far the peak resident
// memory rose over the file's size ("peak/file"), how much of that the loaded frames hold
// ("frames/file": 16-bit samples and their 8-bit display image) and the rest, what the import
// held beyond the frames ("extra/file", aim: at most 0.2 for 16-bit data); ITK's peak over the
// file's size is printed beside it, with the ratio of the two peaks.
#include "import/dicom_utility.h"
#include "import/stored_volume.h"
#include "resources/dynabuf.h"
#include "resources/resource_record.h"
#include "resources/settings_store.h"
#include "tests/files/data_set_lifetime.h"
#include "tests/import/dicom_builder.h"
#include "tests/import/quiet_import_ui.h"

#include <benchmark/benchmark.h>
#include <itkGDCMImageIO.h>
#include <itkGDCMImageIOFactory.h>
#include <itkImage.h>
#include <itkImageFileReader.h>
#include <itkImageSeriesReader.h>
#include <itkMetaImageIOFactory.h>
#include <itkNiftiImageIOFactory.h>
#include <itkNrrdImageIOFactory.h>

#include <wx/filename.h>
#include <wx/init.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int width = 512, height = 512;

long long status_kilobytes(const std::string& field)
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field, 0) == 0)
            return std::stoll(line.substr(field.size()));
    return 0;
}

// Resident bytes at the start and the peak reached since, the peak set back to the start.
class peak_meter {
public:
    peak_meter()
    {
        std::ofstream("/proc/self/clear_refs") << "5";
        start_ = status_kilobytes("VmRSS:");
    }
    double peak_bytes() const { return double(status_kilobytes("VmHWM:") - start_) * 1024; }
    double resident_bytes() const { return double(status_kilobytes("VmRSS:") - start_) * 1024; }

private:
    long long start_ = 0;
};

enum class element { u8, i16, f32 };

int element_bytes(element e)
{
    return e == element::u8 ? 1 : e == element::i16 ? 2 : 4;
}

// Slice `z` of a CT-like body: an ellipse of soft tissue with a bright core, in air.
std::vector<std::uint8_t> slice_bytes(element e, int z, int slices)
{
    std::vector<std::uint8_t> out(std::size_t(width) * height * std::size_t(element_bytes(e)));
    std::size_t n = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x, ++n) {
            const double r = std::hypot((x - 256) / 220.0, (y - 256) / 180.0, (z - slices / 2.0) / (slices / 2.2));
            const double hu = (r > 1 ? -1000 : r > 0.4 ? 40 : 700) + (x * 7 + y * 3 + z) % 23;
            if (e == element::u8)
                out[n] = std::uint8_t(std::lround((hu + 1000) / 8));
            else if (e == element::i16) {
                const auto v = std::int16_t(hu);
                std::memcpy(&out[n * 2], &v, 2);
            } else {
                const auto v = float(hu * 0.25);
                std::memcpy(&out[n * 4], &v, 4);
            }
        }
    return out;
}

void write_slices(std::ofstream& out, element e, int slices)
{
    for (int z = 0; z < slices; ++z) {
        const std::vector<std::uint8_t> bytes = slice_bytes(e, z, slices);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
}

std::string nifti_header(element e, int slices)
{
    std::string h(352, '\0');
    const auto put = [&](std::size_t at, const auto value) { std::memcpy(&h[at], &value, sizeof value); };
    put(0, std::int32_t(348));
    const std::int16_t dim[8] = {3, width, height, std::int16_t(slices), 1, 1, 1, 1};
    std::memcpy(&h[40], dim, sizeof dim);
    put(70, std::int16_t(e == element::u8 ? 2 : e == element::i16 ? 4 : 16));
    put(72, std::int16_t(element_bytes(e) * 8));
    const float pixdim[8] = {1, 0.7f, 0.7f, 1.25f, 1, 1, 1, 1};
    std::memcpy(&h[76], pixdim, sizeof pixdim);
    put(108, 352.0f);
    put(112, 1.0f);  // scl_slope
    put(123, std::uint8_t(2 | 8));  // millimetres and seconds
    put(252, std::int16_t(0));
    put(254, std::int16_t(1));  // sform from the scanner
    const float rows[3][4] = {{0.7f, 0, 0, -90}, {0, 0.7f, 0, -90}, {0, 0, 1.25f, -100}};
    std::memcpy(&h[280], rows, sizeof rows);
    std::memcpy(&h[344], "n+1\0", 4);
    return h;
}

const char* type_name(element e, bool nrrd)
{
    if (nrrd)
        return e == element::u8 ? "uchar" : e == element::i16 ? "short" : "float";
    return e == element::u8 ? "MET_UCHAR" : e == element::i16 ? "MET_SHORT" : "MET_FLOAT";
}

struct volume_files {
    std::string folder;
    std::string opened;                   // what File > Open is given
    std::vector<std::string> itk_names;   // what ITK's reader is given
    double file_bytes = 0;
    bool series = false;
};

volume_files write_volume(const std::string& format, element e, int slices)
{
    volume_files v;
    v.folder = "/tmp/qv-bench-import-memory-" + std::to_string(getpid());
    std::filesystem::remove_all(v.folder);
    std::filesystem::create_directories(v.folder);
    v.file_bytes = double(width) * height * slices * element_bytes(e);
    if (format == "dicom") {
        v.series = true;
        v.opened = v.folder + "/series";
        std::filesystem::create_directories(v.opened);
        for (int z = 0; z < slices; ++z) {
            const std::vector<std::uint8_t> bytes = slice_bytes(element::i16, z, slices);
            std::vector<std::uint16_t> samples(bytes.size() / 2);
            std::memcpy(samples.data(), bytes.data(), bytes.size());
            dicom_builder b;
            b.text(0x0008, 0x0016, "UI", "1.2.840.10008.5.1.4.1.1.2").text(0x0008, 0x0060, "CS", "CT");
            b.text(0x0020, 0x000E, "UI", "1.2.3.4").text(0x0020, 0x0013, "IS", std::to_string(z + 1));
            b.text(0x0020, 0x0032, "DS", "-90\\-90\\" + std::to_string(-100 + 1.25 * z));
            b.text(0x0020, 0x0037, "DS", "1\\0\\0\\0\\1\\0").text(0x0028, 0x0030, "DS", "0.7\\0.7");
            b.text(0x0028, 0x1052, "DS", "0").text(0x0028, 0x1053, "DS", "1");
            b.image(height, width, 16, 1, true).pixels16(samples);
            const std::string name = v.opened + "/im" + std::to_string(1000 + z) + ".dcm";
            b.save(name);
            v.itk_names.push_back(name);
        }
        return v;
    }
    const std::string sizes = std::to_string(width) + " " + std::to_string(height) + " " + std::to_string(slices);
    if (format == "nifti") {
        v.opened = v.folder + "/volume.nii";
        std::ofstream out(v.opened, std::ios::binary);
        out << nifti_header(e, slices);
        write_slices(out, e, slices);
    } else if (format == "nrrd") {
        v.opened = v.folder + "/volume.nrrd";
        std::ofstream out(v.opened, std::ios::binary);
        out << "NRRD0004\ntype: " << type_name(e, true) << "\ndimension: 3\nspace: left-posterior-superior\nsizes: "
            << sizes << "\nspace directions: (0.7,0,0) (0,0.7,0) (0,0,1.25)\nkinds: domain domain domain\n"
            << "endian: little\nencoding: raw\nspace origin: (-90,-90,-100)\n\n";
        write_slices(out, e, slices);
    } else {
        v.opened = v.folder + "/volume.mhd";
        std::ofstream(v.opened) << "ObjectType = Image\nNDims = 3\nDimSize = " << sizes
                                << "\nElementSpacing = 0.7 0.7 1.25\nOffset = -90 -90 -100\n"
                                << "ElementType = " << type_name(e, false) << "\nElementDataFile = volume.raw\n";
        std::ofstream out(v.folder + "/volume.raw", std::ios::binary);
        write_slices(out, e, slices);
    }
    v.itk_names = {v.opened};
    return v;
}

template <typename T>
void read_with_itk(const volume_files& v)
{
    using image = itk::Image<T, 3>;
    if (v.series) {
        auto reader = itk::ImageSeriesReader<image>::New();
        reader->SetImageIO(itk::GDCMImageIO::New());
        reader->SetFileNames(v.itk_names);
        reader->Update();
        benchmark::DoNotOptimize(reader->GetOutput()->GetBufferPointer());
    } else {
        auto reader = itk::ImageFileReader<image>::New();
        reader->SetFileName(v.itk_names.front());
        reader->Update();
        benchmark::DoNotOptimize(reader->GetOutput()->GetBufferPointer());
    }
}

void read_with_itk(const volume_files& v, element e)
{
    if (e == element::u8)
        read_with_itk<std::uint8_t>(v);
    else if (e == element::i16)
        read_with_itk<std::int16_t>(v);
    else
        read_with_itk<float>(v);
}

struct memory_use {
    double peak = 0;      // bytes the peak rose by
    double resident = 0;  // bytes still resident at the end
    bool done = false;
};

// `work` run in a child process of its own, so that neither memory freed by an earlier run
// nor this process's peak falsify its figures.
memory_use in_child(const std::function<bool()>& work)
{
    int channel[2];
    if (pipe(channel) != 0)
        return {};
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        const peak_meter meter;
        memory_use use;
        use.done = work();
        use.peak = meter.peak_bytes();
        use.resident = meter.resident_bytes();
        const bool written = write(channel[1], &use, sizeof use) == ssize_t(sizeof use);
        _exit(written ? 0 : 1);
    }
    close(channel[1]);
    memory_use use;
    const bool read_all = child > 0 && read(channel[0], &use, sizeof use) == ssize_t(sizeof use);
    close(channel[0]);
    if (child > 0)
        waitpid(child, nullptr, 0);
    return read_all ? use : memory_use{};
}

void import_memory(benchmark::State& state, const std::string& format, element e)
{
    itk::NiftiImageIOFactory::RegisterOneFactory();
    itk::NrrdImageIOFactory::RegisterOneFactory();
    itk::MetaImageIOFactory::RegisterOneFactory();
    itk::GDCMImageIOFactory::RegisterOneFactory();
    const int slices = int(128.0 * (1 << 20) / (double(width) * height * element_bytes(e)));
    const volume_files v = write_volume(format, e, slices);
    wxInitializer wx;
    open_settings_store(wxString::FromUTF8(v.folder));
    quiet_import_ui ui;
    install_import_ui(&ui);
    create_data_set();
    base_res_t::save_all_current();
    memory_use ours, peer;
    for (auto _ : state) {
        ours = in_child([&] { return dicom_utility::load_dicom_files(wxFileName(wxString::FromUTF8(v.opened))); });
        peer = in_child([&] {
            // GDCM warns of every padded UID of the series, thousands of lines; a failure of
            // ITK's shows as a child that reports nothing.
            std::freopen("/dev/null", "w", stderr);
            read_with_itk(v, e);
            return true;
        });
    }
    destroy_data_set();
    install_import_ui(nullptr);
    close_settings_store();
    std::filesystem::remove_all(v.folder);
    if (!ours.done || !peer.done) {
        state.SkipWithError("the import or ITK did not read the volume");
        return;
    }
    state.counters["file MB"] = v.file_bytes / (1 << 20);
    state.counters["peak/file"] = ours.peak / v.file_bytes;
    state.counters["frames/file"] = ours.resident / v.file_bytes;
    state.counters["extra/file"] = (ours.peak - ours.resident) / v.file_bytes;
    state.counters["ITK peak/file"] = peer.peak / v.file_bytes;
    state.counters["ratio"] = ours.peak / peer.peak;
}

BENCHMARK_CAPTURE(import_memory, nifti_16bit, std::string("nifti"), element::i16)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(import_memory, nrrd_16bit, std::string("nrrd"), element::i16)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(import_memory, metaimage_16bit, std::string("metaimage"), element::i16)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(import_memory, dicom_series_16bit, std::string("dicom"), element::i16)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(import_memory, nifti_8bit, std::string("nifti"), element::u8)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(import_memory, nifti_float, std::string("nifti"), element::f32)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
