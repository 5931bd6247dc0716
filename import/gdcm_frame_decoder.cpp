/*
 * Builds a small DICOM file in memory around one compressed frame, lets GDCM read it from a string
 * stream and copies the result out as interleaved samples. The put helpers append little-endian
 * fields to a string; the meta, image and pixel parts are made from them and joined in ascending
 * tag order. What GDCM returns is compared with the header before a sample is copied, since the
 * header's numbers size the output.
 */
#include "import/gdcm_frame_decoder.h"

#include <gdcmImage.h>
#include <gdcmImageReader.h>

#include <cstring>
#include <sstream>

namespace {

constexpr const char* secondary_capture_class = "1.2.840.10008.5.1.4.1.1.7";
// A UID of the 2.25 root, which needs no registration: the file is never stored.
constexpr const char* instance_uid = "2.25.1";
// As an element's length this means that the value runs on until a sequence delimiter.
constexpr std::uint32_t undefined_length = 0xFFFFFFFF;

// Shifts and masks write the low byte first whatever the byte order of the machine.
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
    // DICOM values have even length. The 25 characters of secondary_capture_class become 26 with a
    // null; "MONOCHROME2" goes from 11 to 12 with the space its caller passes.
    if (value.size() % 2)
        value.push_back(padding);
    put16(out, group);
    put16(out, element);
    out.append(vr, 2);
    // OB has two reserved bytes and a 32-bit length. The other types used here (UI, UL, US, CS)
    // have a 16-bit length, so their values must stay below 65536 bytes.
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

// Items and delimiters carry a tag and a 32-bit length but no value representation, so put_element
// cannot write them.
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

// The group is built first because its length element goes before it and counts the bytes that
// follow that element.
std::string file_meta(const dicom_header& header)
{
    std::string group;
    // The explicit length 2 keeps the leading null, at which a plain string literal would end.
    put_element(group, 0x0002, 0x0001, "OB", std::string("\0\1", 2));
    put_element(group, 0x0002, 0x0002, "UI", secondary_capture_class);
    put_element(group, 0x0002, 0x0003, "UI", instance_uid);
    put_element(group, 0x0002, 0x0010, "UI", header.transfer_syntax);
    // A DICOM file opens with a 128-byte preamble, then the letters DICM.
    std::string out(128, '\0');
    out += "DICM";
    std::string length;
    put32(length, std::uint32_t(group.size()));
    put_element(out, 0x0002, 0x0000, "UL", length);
    return out + group;
}

std::string image_elements(const dicom_header& header)
{
    // A stored depth outside 1 to the allocated depth falls back to the allocated one. With 16
    // allocated, 12 stored gives high bit 11, while 0 stored gives 16 and high bit 15.
    const int bits_stored =
        header.bits_stored >= 1 && header.bits_stored <= header.bits_allocated ? header.bits_stored : header.bits_allocated;
    std::string out;
    put_element(out, 0x0008, 0x0016, "UI", secondary_capture_class);
    put_element(out, 0x0008, 0x0018, "UI", instance_uid);
    put_us(out, 0x0002, header.samples);
    put_element(out, 0x0028, 0x0004, "CS", photometric_for_gdcm(header), ' ');
    // Planar configuration has a meaning only for several samples per pixel, so grey leaves it
    // out.
    if (header.samples > 1)
        put_us(out, 0x0006, header.planar_configuration == 1 ? 1 : 0);
    put_us(out, 0x0010, header.rows);
    put_us(out, 0x0011, header.columns);
    put_us(out, 0x0100, header.bits_allocated);
    put_us(out, 0x0101, bits_stored);
    put_us(out, 0x0102, bits_stored - 1);
    put_us(out, 0x0103, header.pixel_representation == 0 ? 0 : 1);
    return out;
}

// Planar input holds all of sample 0, then all of sample 1, and so on. With 4 pixels of 3 samples,
// sample 1 of pixel 2 is read at index 1 * 4 + 2 = 6 and stored at 2 * 3 + 1 = 7. memcpy is used
// because `from` is a plain byte buffer, not an array of T.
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

// The file GDCM reads: file meta, image elements, then the stream as the one fragment after an
// empty offset table.
std::string file_of_one_frame(const dicom_header& header, const std::vector<std::uint8_t>& stream)
{
    std::string out = file_meta(header) + image_elements(header);
    put16(out, 0x7FE0);
    put16(out, 0x0010);
    out.append("OB", 2);
    put16(out, 0);
    put32(out, undefined_length);
    put_item(out, 0xE000, 0);
    // The item length includes the pad byte: a stream of 7 bytes is announced as 8 and gets one
    // null after it.
    put_item(out, 0xE000, std::uint32_t(stream.size() + stream.size() % 2));
    out.append(reinterpret_cast<const char*>(stream.data()), stream.size());
    if (stream.size() % 2)
        out.push_back('\0');
    // Closes the pixel data, whose length was left undefined.
    put_item(out, 0xE0DD, 0);
    return out;
}

} // namespace

bool gdcm_decode_frame(const dicom_header& header, const std::vector<std::uint8_t>& stream,
                       std::vector<std::uint8_t>& bytes, std::vector<std::uint16_t>& words)
{
    // The longest stream let through, 0xFFFFFFFD bytes, rounds up to 0xFFFFFFFE, so an item length
    // never equals the undefined mark.
    if (stream.empty() || stream.size() >= undefined_length - 1)
        return false;
    // Declared before the reader, so the stream outlives the reader that works on it.
    std::istringstream file(file_of_one_frame(header, stream));
    gdcm::ImageReader reader;
    reader.SetStream(file);
    if (!reader.Read())
        return false;
    const gdcm::Image& image = reader.GetImage();
    const gdcm::PixelFormat& format = image.GetPixelFormat();
    if (image.GetDimension(0) != unsigned(header.columns) || image.GetDimension(1) != unsigned(header.rows)
        || format.GetSamplesPerPixel() != header.samples || format.GetBitsAllocated() != header.bits_allocated)
        return false;
    const std::size_t pixels = std::size_t(header.pixel_count());
    const std::size_t size = pixels * std::size_t(header.samples) * (header.bits_allocated == 8 ? 1 : 2);
    // GetBuffer fills as many bytes as GDCM reports, so that number sizes the buffer; the test
    // against `size` keeps take_frame from reading past its end.
    std::vector<char> buffer(image.GetBufferLength());
    if (buffer.size() < size || !image.GetBuffer(buffer.data()))
        return false;
    // The layout is asked of the decoded image, since decoding may leave another one than the
    // header names.
    const bool planar = image.GetPlanarConfiguration() == 1;
    if (header.bits_allocated == 8)
        take_frame(buffer.data(), pixels, header.samples, planar, bytes);
    else
        take_frame(buffer.data(), pixels, header.samples, planar, words);
    return true;
}
