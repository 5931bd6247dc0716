#include "import/gdcm_frame_decoder.h"

#include <gdcmImage.h>
#include <gdcmImageReader.h>

#include <sys/stat.h>

#include <cstring>

namespace {

// The last file decoded: the frames of one multi-frame file are decoded once.
struct decoded_file {
    std::string key;
    std::vector<char> buffer;
    bool planar = false;
};

decoded_file last;

// The path with the file's size and change time: a file written again is decoded again.
std::string key_of(const std::string& path)
{
    struct stat info {};
    if (stat(path.c_str(), &info) != 0)
        return {};
    return path + "|" + std::to_string(info.st_size) + "|" + std::to_string(info.st_mtim.tv_sec) + "."
           + std::to_string(info.st_mtim.tv_nsec);
}

bool decode_file(const std::string& path, const dicom_header& header)
{
    const std::string key = key_of(path);
    if (key.empty())
        return false;
    if (last.key == key)
        return true;
    last = {};
    gdcm::ImageReader reader;
    reader.SetFileName(path.c_str());
    if (!reader.Read())
        return false;
    const gdcm::Image& image = reader.GetImage();
    const gdcm::PixelFormat& format = image.GetPixelFormat();
    if (image.GetDimension(0) != unsigned(header.columns) || image.GetDimension(1) != unsigned(header.rows)
        || format.GetSamplesPerPixel() != header.samples || format.GetBitsAllocated() != header.bits_allocated)
        return false;
    std::vector<char> buffer(image.GetBufferLength());
    if (buffer.empty() || !image.GetBuffer(buffer.data()))
        return false;
    last.key = key;
    last.buffer = std::move(buffer);
    last.planar = image.GetPlanarConfiguration() == 1;
    return true;
}

template <typename T>
void take_frame(const char* from, std::size_t pixels, int samples, bool planar, std::vector<T>& out)
{
    out.resize(pixels * std::size_t(samples));
    if (!planar) {
        std::memcpy(out.data(), from, out.size() * sizeof(T));
        return;
    }
    for (std::size_t p = 0; p < pixels; ++p)
        for (int s = 0; s < samples; ++s)
            std::memcpy(&out[p * samples + s], from + (s * pixels + p) * sizeof(T), sizeof(T));
}

} // namespace

bool gdcm_decode_frame(const std::string& path, const dicom_header& header, int frame,
                       std::vector<std::uint8_t>& bytes, std::vector<std::uint16_t>& words)
{
    if (!decode_file(path, header))
        return false;
    const std::size_t pixels = std::size_t(header.pixel_count());
    const std::size_t size = pixels * std::size_t(header.samples) * (header.bits_allocated == 8 ? 1 : 2);
    if (frame < 0 || (std::size_t(frame) + 1) * size > last.buffer.size())
        return false;
    const char* from = last.buffer.data() + std::size_t(frame) * size;
    if (header.bits_allocated == 8)
        take_frame(from, pixels, header.samples, last.planar, bytes);
    else
        take_frame(from, pixels, header.samples, last.planar, words);
    return true;
}

bool gdcm_holds_file(const std::string& path)
{
    const std::string key = key_of(path);
    return !key.empty() && key == last.key;
}
