/*
 * Builds small volume files in memory and writes each one out whole. The put helpers store values
 * low byte first at given offsets and never grow the buffer, so each builder sizes it beforehand.
 * MetaImage and NRRD headers are composed as text, while their samples go through int16_bytes.
 * Analyze and NIfTI-1 output start from the same header bytes, which the NIfTI-1 builder then
 * patches and extends. Declared dimensions are taken as given and are not compared with the amount
 * of data.
 */
#include "tests/import/volume_writers.h"

#include <cstring>
#include <fstream>
#include <sstream>

namespace {

void put32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v)
{
    // Shifting the value instead of copying its memory gives the same order on any host: 348 =
    // 0x15C is stored as 5C 01 00 00.
    for (int k = 0; k < 4; ++k)
        out[at + std::size_t(k)] = std::uint8_t(v >> (8 * k));
}

void put_float(std::vector<std::uint8_t>& out, std::size_t at, float v)
{
    std::uint32_t bits;
    // Takes the bit pattern, where a cast would convert the number: 1.0f becomes 0x3F800000.
    std::memcpy(&bits, &v, 4);
    put32(out, at, bits);
}

void put16(std::vector<std::uint8_t>& out, std::size_t at, std::uint16_t v)
{
    out[at] = std::uint8_t(v);
    out[at + 1] = std::uint8_t(v >> 8);
}

void write_bytes(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

} // namespace

std::int32_t pack_date(int day, int month, int year)
{
    // Days stay below 32 and months below 16, so the fields do not overlap: 15, 6, 1980 gives 15 +
    // 192 + 1013760 = 1013967.
    return day + 32 * month + 512 * year;
}

void write_block_volume(const std::string& path, const std::vector<volume_block>& blocks, std::int32_t birth,
                        std::int32_t scan)
{
    const std::size_t n = blocks.size();
    // The fixed part takes 344 + 4n bytes. The terms after the offset table mirror the positions
    // of the dates: birth 140 bytes past the table, scan at 140 + 4 + 156 = 300.
    std::vector<std::uint8_t> out(40 + 4 * n + 140 + 4 + 156 + 4, 0);
    std::memcpy(out.data(), "block volume test header", 24);
    put32(out, 32, 1);
    put32(out, 36, std::uint32_t(n));
    put32(out, 40 + 4 * n + 140, std::uint32_t(birth));
    put32(out, 40 + 4 * n + 300, std::uint32_t(scan));
    for (std::size_t i = 0; i < n; ++i) {
        const volume_block& b = blocks[i];
        // Read before the resize, so it is the block's absolute file offset: 348 for the first of
        // one block.
        const std::size_t at = out.size();
        put32(out, 40 + 4 * i, std::uint32_t(at));
        // Sized by the samples present, not by width * height, so a block's header can disagree
        // with its data.
        out.resize(at + 128 + 2 * b.samples.size(), 0);
        put32(out, at, std::uint32_t(b.kind));
        put32(out, at + 8, std::uint32_t(b.width));
        put32(out, at + 12, std::uint32_t(b.height));
        put32(out, at + 16, std::uint32_t(b.image_flag));
        put_float(out, at + 24, b.x_mm);
        put_float(out, at + 28, b.y_mm);
        put_float(out, at + 36, b.thickness_mm);
        put_float(out, at + 40, b.position_mm);
        for (std::size_t k = 0; k < b.samples.size(); ++k)
            put16(out, at + 128 + 2 * k, b.samples[k]);
    }
    write_bytes(path, out);
}

std::vector<std::uint8_t> int16_bytes(const std::vector<std::int32_t>& values)
{
    // Narrowing keeps the low 16 bits, so signed and unsigned data share this routine: -1 and
    // 65535 both become FF FF.
    std::vector<std::uint8_t> out(values.size() * 2);
    for (std::size_t k = 0; k < values.size(); ++k)
        put16(out, 2 * k, std::uint16_t(values[k]));
    return out;
}

void write_raw16(const std::string& path, const std::vector<std::int32_t>& values)
{
    write_bytes(path, int16_bytes(values));
}

void write_text(const std::string& path, const std::string& text)
{
    // Binary mode keeps newlines as single bytes on platforms that would write CR LF.
    std::ofstream(path, std::ios::binary) << text;
}

std::string metaimage_header(int w, int h, int d, const std::string& raw_name, bool is_signed,
                             const std::string& extra_lines, bool with_offset)
{
    std::ostringstream s;
    s << "ObjectType = Image\nNDims = 3\nBinaryData = True\nBinaryDataByteOrderMSB = False\n"
      << "CompressedData = False\nTransformMatrix = 1 0 0 0 1 0 0 0 1\n";
    if (with_offset)
        s << "Offset = 10 -20 30\n";
    // extra_lines is inserted verbatim and needs its own closing newline, or ElementType would
    // join its last line. ElementDataFile comes last because it ends a MetaImage header.
    s << "CenterOfRotation = 0 0 0\nElementSpacing = 0.5 0.25 2\nDimSize = " << w << " " << h << " " << d << "\n"
      << extra_lines << "ElementType = " << (is_signed ? "MET_SHORT" : "MET_USHORT") << "\n"
      << "ElementDataFile = " << raw_name << "\n";
    return s.str();
}

std::string nrrd_header(int w, int h, int d, const double origin[3], const double directions[3][3],
                        const std::string& extra_lines)
{
    std::ostringstream s;
    s << "NRRD0004\n# written by the test\ntype: unsigned short\ndimension: 3\nspace: left-posterior-superior\n"
      << "sizes: " << w << " " << h << " " << d << "\nspace directions:";
    for (int k = 0; k < 3; ++k)
        s << " (" << directions[k][0] << "," << directions[k][1] << "," << directions[k][2] << ")";
    // The last newline forms the blank line that separates an NRRD header from its data, so
    // extra_lines, unless empty, must end in a newline itself.
    s << "\nkinds: domain domain domain\nendian: little\nencoding: raw\n"
      << "space origin: (" << origin[0] << "," << origin[1] << "," << origin[2] << ")\n"
      << extra_lines << "\n";
    return s.str();
}

void write_nrrd(const std::string& path, const std::string& header, const std::vector<std::int32_t>& values)
{
    std::vector<std::uint8_t> out(header.begin(), header.end());
    const std::vector<std::uint8_t> data = int16_bytes(values);
    out.insert(out.end(), data.begin(), data.end());
    write_bytes(path, out);
}

namespace {

// The 348 bytes Analyze 7.5 and NIfTI-1 share.
std::vector<std::uint8_t> analyze_header_bytes(const analyze_volume& v)
{
    std::vector<std::uint8_t> h(348, 0);
    put32(h, 0, 348);
    put32(h, 32, 16384);
    h[38] = 'r';
    // Four dimensions are declared, the fourth of length 1.
    put16(h, 40, 4);
    put16(h, 42, std::uint16_t(v.width));
    put16(h, 44, std::uint16_t(v.height));
    put16(h, 46, std::uint16_t(v.slices));
    put16(h, 48, 1);
    put16(h, 70, std::uint16_t(v.datatype));
    put16(h, 72, std::uint16_t(v.bitpix));
    put_float(h, 76, 1);
    for (int k = 0; k < 3; ++k)
        put_float(h, 80 + 4 * std::size_t(k), v.pixdim[k]);
    put32(h, 140, std::uint32_t(v.glmax));
    put32(h, 144, std::uint32_t(v.glmin));
    return h;
}

} // namespace

void write_analyze(const std::string& stem, const analyze_volume& v)
{
    write_bytes(stem + ".hdr", analyze_header_bytes(v));
    write_bytes(stem + ".img", v.image);
}

std::vector<std::uint8_t> nifti1_file_bytes(const analyze_volume& v)
{
    std::vector<std::uint8_t> bytes = analyze_header_bytes(v);
    // The data offset must match the resize below: 348 header bytes plus 4.
    put_float(bytes, 108, 352);
    put16(bytes, 254, 1);
    // Fills the diagonal of the 3 x 4 sform matrix. A row is 16 bytes, so one row down and one
    // column along is 20; the translation stays zero.
    for (std::size_t row = 0; row < 3; ++row)
        put_float(bytes, 280 + 20 * row, v.pixdim[row]);
    // The fourth byte copied is the terminating null, which belongs to the magic.
    std::memcpy(&bytes[344], "n+1", 4);
    bytes.resize(352, 0);
    bytes.insert(bytes.end(), v.image.begin(), v.image.end());
    return bytes;
}
