#include "import/gdcm_frame_decoder.h"

#include <gdcmImage.h>
#include <gdcmImageReader.h>

#include <sys/stat.h>

#include <cstring>
#include <sstream>

namespace {

constexpr const char* secondary_capture_class = "1.2.840.10008.5.1.4.1.1.7";
// A UID of the 2.25 root, which needs no registration: the file is never stored.
constexpr const char* instance_uid = "2.25.1";
constexpr std::uint32_t undefined_length = 0xFFFFFFFF;

void put16(std::string& out, std::uint16_t v)
{
    out.push_back(char(v & 0xFF));
    out.push_back(char(v >> 8));
}

void put32(std::string& out, std::uint32_t v)
{
    put16(out, std::uint16_t(v & 0xFFFF));
    put16(out, std::uint16_t(v >> 16));
}

// An explicit little-endian element; `padding` makes the value's length even.
void put_element(std::string& out, std::uint16_t group, std::uint16_t element, const char* vr, std::string value,
                 char padding = '\0')
{
    if (value.size() % 2)
        value.push_back(padding);
    put16(out, group);
    put16(out, element);
    out.append(vr, 2);
    const bool long_header = std::strcmp(vr, "OB") == 0;
    if (long_header) {
        put16(out, 0);
        put32(out, std::uint32_t(value.size()));
    } else {
        put16(out, std::uint16_t(value.size()));
    }
    out += value;
}

void put_us(std::string& out, std::uint16_t element, int value)
{
    std::string bytes;
    put16(bytes, std::uint16_t(value));
    put_element(out, 0x0028, element, "US", bytes);
}

void put_item(std::string& out, std::uint16_t element, std::uint32_t length)
{
    put16(out, 0xFFFE);
    put16(out, element);
    put32(out, length);
}

// Colour is written as the file names it where that is a term GDCM knows, since its JPEG
// decoding converts YCbCr to RGB or not by it. Grey is grey whatever the file says: the
// import shows no palette and inverts nothing.
std::string photometric_for_gdcm(const dicom_header& header)
{
    if (header.samples == 1)
        return "MONOCHROME2";
    for (const char* known : {"RGB", "YBR_FULL", "YBR_FULL_422", "YBR_PARTIAL_422", "YBR_PARTIAL_420", "YBR_ICT", "YBR_RCT"})
        if (header.photometric == known)
            return known;
    return "RGB";
}

std::string file_meta(const dicom_header& header)
{
    std::string group;
    put_element(group, 0x0002, 0x0001, "OB", std::string("\0\1", 2));
    put_element(group, 0x0002, 0x0002, "UI", secondary_capture_class);
    put_element(group, 0x0002, 0x0003, "UI", instance_uid);
    put_element(group, 0x0002, 0x0010, "UI", header.transfer_syntax);
    std::string out(128, '\0');
    out += "DICM";
    std::string length;
    put32(length, std::uint32_t(group.size()));
    put_element(out, 0x0002, 0x0000, "UL", length);
    return out + group;
}

std::string image_elements(const dicom_header& header)
{
    const int bits_stored =
        header.bits_stored >= 1 && header.bits_stored <= header.bits_allocated ? header.bits_stored : header.bits_allocated;
    std::string out;
    put_element(out, 0x0008, 0x0016, "UI", secondary_capture_class);
    put_element(out, 0x0008, 0x0018, "UI", instance_uid);
    put_us(out, 0x0002, header.samples);
    put_element(out, 0x0028, 0x0004, "CS", photometric_for_gdcm(header), ' ');
    if (header.samples > 1)
        put_us(out, 0x0006, header.planar_configuration == 1 ? 1 : 0);
    if (header.frames > 1)
        put_element(out, 0x0028, 0x0008, "IS", std::to_string(header.frames), ' ');
    put_us(out, 0x0010, header.rows);
    put_us(out, 0x0011, header.columns);
    put_us(out, 0x0100, header.bits_allocated);
    put_us(out, 0x0101, bits_stored);
    put_us(out, 0x0102, bits_stored - 1);
    put_us(out, 0x0103, header.pixel_representation == 0 ? 0 : 1);
    return out;
}

// The decoding last made: the frames of one multi-frame file are decoded once.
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

gdcm_input_file::gdcm_input_file(const dicom_header& header) : header_(header)
{
    bytes_ = file_meta(header) + image_elements(header);
    put16(bytes_, 0x7FE0);
    put16(bytes_, 0x0010);
    bytes_.append("OB", 2);
    put16(bytes_, 0);
    put32(bytes_, undefined_length);
    put_item(bytes_, 0xE000, 0);  // an empty offset table: one fragment per frame
}

bool gdcm_input_file::add_frame(const std::vector<std::uint8_t>& stream)
{
    const std::size_t length = stream.size() + stream.size() % 2;
    if (stream.empty() || length >= undefined_length)
        return false;
    put_item(bytes_, 0xE000, std::uint32_t(length));
    bytes_.append(reinterpret_cast<const char*>(stream.data()), stream.size());
    bytes_.resize(bytes_.size() + length - stream.size(), '\0');
    return true;
}

bool gdcm_input_file::decode(const std::string& path)
{
    const std::string key = key_of(path);
    if (key.empty())
        return false;
    last = {};
    put_item(bytes_, 0xE0DD, 0);
    std::istringstream stream(std::move(bytes_));
    gdcm::ImageReader reader;
    reader.SetStream(stream);
    if (!reader.Read())
        return false;
    const gdcm::Image& image = reader.GetImage();
    const gdcm::PixelFormat& format = image.GetPixelFormat();
    if (image.GetDimension(0) != unsigned(header_.columns) || image.GetDimension(1) != unsigned(header_.rows)
        || format.GetSamplesPerPixel() != header_.samples || format.GetBitsAllocated() != header_.bits_allocated)
        return false;
    std::vector<char> buffer(image.GetBufferLength());
    if (buffer.empty() || !image.GetBuffer(buffer.data()))
        return false;
    last.key = key;
    last.buffer = std::move(buffer);
    last.planar = image.GetPlanarConfiguration() == 1;
    return true;
}

bool gdcm_decoded_frame(const std::string& path, const dicom_header& header, int frame,
                        std::vector<std::uint8_t>& bytes, std::vector<std::uint16_t>& words)
{
    if (!gdcm_holds_file(path))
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
