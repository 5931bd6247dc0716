/*
 * Builds a DICOM stream in memory by appending to one byte vector, which data() exposes and save()
 * writes out. Calls land in the stream in the order they are made; nothing is sorted or patched
 * afterwards, so a caller wanting ascending tags must add them that way. The value writers go
 * through raw(), which puts header() in front of the value bytes, and big_for() decides the byte
 * order from the syntax and the group. rle_encode() stands apart and makes a compressed frame that
 * can be passed to fragments().
 */
#include "tests/import/dicom_builder.h"

#include <cstring>
#include <fstream>

namespace {

// These representations take two reserved bytes and a 32-bit length in explicit form; the others
// take a 16-bit length straight after the two letters. Only the first two characters are compared.
bool long_form(const char* vr)
{
    for (const char* v : {"OB", "OD", "OF", "OL", "OV", "OW", "SQ", "SV", "UC", "UN", "UR", "UT", "UV"})
        if (std::strncmp(vr, v, 2) == 0)
            return true;
    return false;
}

} // namespace

dicom_builder::dicom_builder(dicom_syntax syntax, bool preamble) : syntax_(syntax)
{
    if (preamble) {
        // Without the preamble neither the DICM marker nor the transfer syntax element is written,
        // so a reader has to work out the syntax from the elements themselves.
        data_.assign(128, 0);
        for (char c : std::string("DICM"))
            data_.push_back(std::uint8_t(c));
    }
    const char* uid = syntax == dicom_syntax::implicit_little ? "1.2.840.10008.1.2"
                      : syntax == dicom_syntax::explicit_little ? "1.2.840.10008.1.2.1"
                                                                : "1.2.840.10008.1.2.2";
    // A UID is padded with a NUL, while text() pads with a space, so the padding is done here
    // first: the 17 characters of the implicit UID become 18 and text() adds nothing.
    if (preamble)
        text(0x0002, 0x0010, "UI", std::string(uid) + (std::strlen(uid) % 2 ? std::string(1, '\0') : ""));
}

void dicom_builder::put16(std::vector<std::uint8_t>& out, std::uint16_t v, bool big) const
{
    if (big) {
        out.push_back(std::uint8_t(v >> 8));
        out.push_back(std::uint8_t(v));
    } else {
        out.push_back(std::uint8_t(v));
        out.push_back(std::uint8_t(v >> 8));
    }
}

void dicom_builder::put32(std::vector<std::uint8_t>& out, std::uint32_t v, bool big) const
{
    // The half written first depends on the order too: 0x01020304 gives 01 02 03 04 when big and
    // 04 03 02 01 when little.
    put16(out, std::uint16_t(big ? v >> 16 : v), big);
    put16(out, std::uint16_t(big ? v : v >> 16), big);
}

std::vector<std::uint8_t> dicom_builder::header(std::uint16_t group, std::uint16_t element, const char* vr,
                                                std::uint32_t length) const
{
    std::vector<std::uint8_t> out;
    const bool big = big_for(group);
    put16(out, group, big);
    put16(out, element, big);
    // Group 2 stays explicit little-endian whatever the syntax of the rest, which is also why
    // big_for() excludes it.
    const bool implicit = syntax_ == dicom_syntax::implicit_little && group != 2;
    // A null representation gives the bare tag and 32-bit length that item() needs, since items
    // carry no representation even in explicit files.
    if (implicit || !vr) {
        put32(out, length, big);
        return out;
    }
    out.push_back(std::uint8_t(vr[0]));
    out.push_back(std::uint8_t(vr[1]));
    if (long_form(vr)) {
        out.push_back(0);
        out.push_back(0);
        put32(out, length, big);
    } else {
        // The short form has 16 bits for the length, so a value written this way must stay below
        // 65536 bytes.
        put16(out, std::uint16_t(length), big);
    }
    return out;
}

std::vector<std::uint8_t> dicom_builder::item(std::uint16_t group, std::uint16_t element, std::uint32_t length) const
{
    return header(group, element, nullptr, length);
}

dicom_builder& dicom_builder::raw(std::uint16_t group, std::uint16_t element, const char* vr,
                                  const std::vector<std::uint8_t>& value)
{
    bytes(header(group, element, vr, std::uint32_t(value.size())));
    return bytes(value);
}

dicom_builder& dicom_builder::bytes(const std::vector<std::uint8_t>& data)
{
    data_.insert(data_.end(), data.begin(), data.end());
    return *this;
}

dicom_builder& dicom_builder::text(std::uint16_t group, std::uint16_t element, const char* vr, const std::string& value)
{
    std::string padded = value;
    // DICOM values have even length: "ABC" is stored as four bytes with a trailing space.
    if (padded.size() % 2)
        padded += ' ';
    return raw(group, element, vr, std::vector<std::uint8_t>(padded.begin(), padded.end()));
}

dicom_builder& dicom_builder::us(std::uint16_t group, std::uint16_t element, std::uint16_t value)
{
    std::vector<std::uint8_t> v;
    put16(v, value, big_for(group));
    return raw(group, element, "US", v);
}

dicom_builder& dicom_builder::image(int rows, int columns, int bits, int samples, bool is_signed)
{
    us(0x0028, 0x0002, std::uint16_t(samples));
    us(0x0028, 0x0010, std::uint16_t(rows));
    us(0x0028, 0x0011, std::uint16_t(columns));
    us(0x0028, 0x0100, std::uint16_t(bits));
    return us(0x0028, 0x0103, is_signed ? 1 : 0);
}

dicom_builder& dicom_builder::pixels8(const std::vector<std::uint8_t>& values)
{
    return raw(0x7FE0, 0x0010, "OB", values);
}

dicom_builder& dicom_builder::pixels16(const std::vector<std::uint16_t>& values)
{
    std::vector<std::uint8_t> v;
    for (std::uint16_t s : values)
        put16(v, s, big_for(0x7FE0));
    return raw(0x7FE0, 0x0010, "OW", v);
}

dicom_builder& dicom_builder::fragments(const std::vector<std::vector<std::uint8_t>>& items,
                                        const std::vector<std::uint32_t>& offsets)
{
    // The length 0xFFFFFFFF means undefined, so the end is marked by the delimiter item written
    // last.
    bytes(header(0x7FE0, 0x0010, "OB", 0xFFFFFFFF));
    // The offset table item comes first even when there are no offsets; it then has length 0, and
    // a reader does not mistake the first fragment for the table.
    bytes(item(0xFFFE, 0xE000, std::uint32_t(offsets.size() * 4)));
    for (std::uint32_t o : offsets)
        put32(data_, o, false);
    for (const auto& f : items) {
        bytes(item(0xFFFE, 0xE000, std::uint32_t(f.size())));
        bytes(f);
    }
    return bytes(item(0xFFFE, 0xE0DD, 0));
}

void dicom_builder::save(const std::string& path) const
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data_.data()), std::streamsize(data_.size()));
}

std::vector<std::uint8_t> rle_encode(const std::vector<std::uint8_t>& pixels, int samples)
{
    // The 64-byte header is sixteen little-endian 32-bit numbers: the segment count, then up to 15
    // segment offsets counted from the header's start. Hence `samples` must be 1 to 15, and the
    // first offset is 64.
    std::vector<std::uint8_t> out(64, 0);
    auto put32_at = [&out](std::size_t at, std::uint32_t v) {
        for (int k = 0; k < 4; ++k)
            out[at + k] = std::uint8_t(v >> (8 * k));
    };
    put32_at(0, std::uint32_t(samples));
    const std::size_t count = pixels.size() / samples;
    for (int s = 0; s < samples; ++s) {
        put32_at(4 + 4 * std::size_t(s), std::uint32_t(out.size()));
        std::size_t p = 0;
        while (p < count) {
            std::size_t run = 1;
            while (p + run < count && run < 128 && pixels[(p + run) * samples + s] == pixels[p * samples + s])
                ++run;
            if (run >= 2) {
                // A repeat of n bytes is stored as 1 - n: 3 gives 0xFE and the longest, 128, gives
                // 0x81, so 0x80 stays free as the no-op.
                out.push_back(std::uint8_t(1 - int(run)));
                out.push_back(pixels[p * samples + s]);
            } else {
                // The literal ends before a value equal to its predecessor, so it takes the first
                // of a repeated pair with it: 5 6 7 7 7 becomes 02 05 06 07, then FF 07 for the
                // two sevens left.
                std::size_t lit = 1;
                while (p + lit < count && lit < 128
                       && pixels[(p + lit) * samples + s] != pixels[(p + lit - 1) * samples + s])
                    ++lit;
                out.push_back(std::uint8_t(lit - 1));
                for (std::size_t k = 0; k < lit; ++k)
                    out.push_back(pixels[(p + k) * samples + s]);
                run = lit;
            }
            p += run;
        }
        if (out.size() % 2)
            out.push_back(0x80);  // no-op byte keeps segments even
    }
    return out;
}
