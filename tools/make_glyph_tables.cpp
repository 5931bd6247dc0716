// Generates the views' bitmap-font tables (views/bitmap_font_tables.cpp) from the X11 bitmap
// fonts of Debian's xfonts-base and xfonts-75dpi packages (compressed PCF files). Run by hand
// when the tables are to be made again; the build uses the committed tables.
//
//   qv_make_glyph_tables [FONT_FOLDER_ROOT] > views/bitmap_font_tables.cpp
//
// Each glyph is laid out in its font's fixed row count with the font's baseline origin: one
// width byte, then the rows bottom first, each left-aligned in whole bytes, leftmost pixel in
// the most significant bit.
#include <zlib.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// --- Reading a compressed PCF font ---------------------------------------------------------

std::vector<std::uint8_t> read_gzip(const std::string& path)
{
    gzFile file = gzopen(path.c_str(), "rb");
    if (!file)
        throw std::runtime_error("cannot open " + path);
    std::vector<std::uint8_t> bytes;
    std::uint8_t buffer[65536];
    int got = 0;
    while ((got = gzread(file, buffer, sizeof buffer)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + got);
    gzclose(file);
    return bytes;
}

constexpr std::uint32_t pcf_accelerators = 1 << 1;
constexpr std::uint32_t pcf_metrics = 1 << 2;
constexpr std::uint32_t pcf_bitmaps = 1 << 3;
constexpr std::uint32_t pcf_encodings = 1 << 5;
constexpr std::uint32_t pcf_bdf_accelerators = 1 << 8;
constexpr std::uint32_t pcf_compressed_metrics = 0x100;
constexpr std::uint32_t pcf_byte_msb = 1 << 2;
constexpr std::uint32_t pcf_bit_msb = 1 << 3;

struct reader {
    const std::vector<std::uint8_t>& bytes;
    std::size_t at = 0;
    bool msb = false;

    std::uint32_t u32()
    {
        const std::uint8_t* b = &bytes.at(at + 3) - 3;
        at += 4;
        return msb ? (std::uint32_t{b[0]} << 24 | b[1] << 16 | b[2] << 8 | b[3])
                   : (std::uint32_t{b[3]} << 24 | b[2] << 16 | b[1] << 8 | b[0]);
    }
    std::int16_t i16()
    {
        const std::uint8_t* b = &bytes.at(at + 1) - 1;
        at += 2;
        return static_cast<std::int16_t>(msb ? (b[0] << 8 | b[1]) : (b[1] << 8 | b[0]));
    }
    std::uint8_t u8() { return bytes.at(at++); }
};

struct metric {
    int left = 0, right = 0, width = 0, ascent = 0, descent = 0;
};

struct pcf_font {
    std::vector<metric> metrics;
    std::vector<std::vector<std::uint8_t>> rows;  // per glyph: ink rows top first, MSB-left bytes
    std::vector<int> row_bytes;
    std::array<int, 256> glyph_of{};  // -1 none
};

struct table_entry {
    std::uint32_t type, format, size, offset;
};

std::vector<table_entry> read_toc(const std::vector<std::uint8_t>& bytes)
{
    reader in{bytes};
    if (in.u32() != 0x70636601)
        throw std::runtime_error("not a PCF font");
    std::vector<table_entry> tables(in.u32());
    for (auto& t : tables)
        t = {in.u32(), in.u32(), in.u32(), in.u32()};
    return tables;
}

const table_entry& find_table(const std::vector<table_entry>& tables, std::uint32_t type)
{
    for (const auto& t : tables)
        if (t.type == type)
            return t;
    throw std::runtime_error("PCF table missing");
}

reader table_reader(const std::vector<std::uint8_t>& bytes, const table_entry& table, std::uint32_t& format)
{
    reader in{bytes, table.offset};
    format = in.u32();
    in.msb = (format & pcf_byte_msb) != 0;
    return in;
}

std::vector<metric> read_metrics(const std::vector<std::uint8_t>& bytes, const table_entry& table)
{
    std::uint32_t format = 0;
    reader in = table_reader(bytes, table, format);
    std::vector<metric> metrics;
    if (format & pcf_compressed_metrics) {
        metrics.resize(static_cast<std::uint16_t>(in.i16()));
        for (auto& m : metrics)
            m = {in.u8() - 0x80, in.u8() - 0x80, in.u8() - 0x80, in.u8() - 0x80, in.u8() - 0x80};
    } else {
        metrics.resize(in.u32());
        for (auto& m : metrics) {
            m = {in.i16(), in.i16(), in.i16(), in.i16(), in.i16()};
            in.i16();
        }
    }
    return metrics;
}

std::uint8_t reversed_bits(std::uint8_t b)
{
    std::uint8_t r = 0;
    for (int i = 0; i < 8; ++i)
        r = static_cast<std::uint8_t>(r << 1 | ((b >> i) & 1));
    return r;
}

void read_bitmaps(const std::vector<std::uint8_t>& bytes, const table_entry& table, pcf_font& font)
{
    std::uint32_t format = 0;
    reader in = table_reader(bytes, table, format);
    const std::uint32_t count = in.u32();
    std::vector<std::uint32_t> offsets(count);
    for (auto& o : offsets)
        o = in.u32();
    std::uint32_t sizes[4];
    for (auto& s : sizes)
        s = in.u32();
    const std::size_t data = in.at;
    const int pad = 1 << (format & 3);
    const int unit = 1 << ((format >> 4) & 3);
    const bool bit_msb = (format & pcf_bit_msb) != 0;
    const bool byte_msb = (format & pcf_byte_msb) != 0;
    for (std::uint32_t g = 0; g < count; ++g) {
        const metric& m = font.metrics.at(g);
        const int width = m.right - m.left;
        const int height = m.ascent + m.descent;
        const int stride = (width + pad * 8 - 1) / (pad * 8) * pad;
        const int out_bytes = (width + 7) / 8;
        std::vector<std::uint8_t> rows(static_cast<std::size_t>(out_bytes) * std::max(height, 0));
        for (int r = 0; r < height; ++r)
            for (int b = 0; b < out_bytes; ++b) {
                // Within a scan unit the bytes may be stored least significant first.
                int index = b;
                if (!byte_msb && unit > 1)
                    index = b / unit * unit + (unit - 1 - b % unit);
                std::uint8_t v = bytes.at(data + offsets[g] + static_cast<std::size_t>(r) * stride + index);
                rows[static_cast<std::size_t>(r) * out_bytes + b] = bit_msb ? v : reversed_bits(v);
            }
        font.rows.push_back(std::move(rows));
        font.row_bytes.push_back(out_bytes);
    }
}

void read_encodings(const std::vector<std::uint8_t>& bytes, const table_entry& table, pcf_font& font)
{
    std::uint32_t format = 0;
    reader in = table_reader(bytes, table, format);
    const int min2 = in.i16(), max2 = in.i16(), min1 = in.i16(), max1 = in.i16();
    in.i16();  // default character
    font.glyph_of.fill(-1);
    for (int b1 = min1; b1 <= max1; ++b1)
        for (int b2 = min2; b2 <= max2; ++b2) {
            const auto glyph = static_cast<std::uint16_t>(in.i16());
            const int code = b1 * 256 + b2;
            if (code < 256 && glyph != 0xFFFF)
                font.glyph_of[code] = glyph;
        }
}

pcf_font read_pcf(const std::string& path)
{
    const std::vector<std::uint8_t> bytes = read_gzip(path);
    const auto tables = read_toc(bytes);
    pcf_font font;
    font.metrics = read_metrics(bytes, find_table(tables, pcf_metrics));
    read_bitmaps(bytes, find_table(tables, pcf_bitmaps), font);
    read_encodings(bytes, find_table(tables, pcf_encodings), font);
    return font;
}

// --- Laying glyphs out in the program's layout ---------------------------------------------

struct font_metrics {
    const char* file;
    int height;
    int y_origin;
    int fixed_width;   // 0: per character
    int space_width;
    bool keeps_control_glyphs;  // the terminal fonts' line-drawing glyphs in codes 1-31
};

// Heights, origins and space widths are the program's; the glyphs come from the files.
constexpr font_metrics fonts[7] = {
    {"misc/9x15-ISO8859-1.pcf.gz", 16, 4, 9, 9, true},
    {"misc/8x13-ISO8859-1.pcf.gz", 14, 3, 8, 8, true},
    {"75dpi/timR10-ISO8859-1.pcf.gz", 14, 4, 0, 2, false},
    {"75dpi/timR24-ISO8859-1.pcf.gz", 29, 7, 0, 6, false},
    {"75dpi/helvR10-ISO8859-1.pcf.gz", 14, 3, 0, 3, false},
    {"75dpi/helvR12-ISO8859-1.pcf.gz", 16, 4, 0, 4, false},
    {"75dpi/helvR18-ISO8859-1.pcf.gz", 23, 5, 0, 5, false},
};

std::vector<std::uint8_t> blank_glyph(int width, int height)
{
    std::vector<std::uint8_t> glyph(1 + static_cast<std::size_t>((width + 7) / 8) * height, 0);
    glyph[0] = static_cast<std::uint8_t>(width);
    return glyph;
}

std::vector<std::uint8_t> lay_out(const pcf_font& font, int g, const font_metrics& metrics)
{
    const metric& m = font.metrics[g];
    const int width = metrics.fixed_width ? metrics.fixed_width : m.width;
    std::vector<std::uint8_t> glyph = blank_glyph(width, metrics.height);
    const int stride = (width + 7) / 8;
    for (int r = 0; r < m.ascent + m.descent; ++r) {
        const int row = metrics.y_origin + m.ascent - 1 - r;  // bottom first
        if (row < 0 || row >= metrics.height)
            continue;
        for (int x = 0; x < m.right - m.left; ++x) {
            const bool ink = font.rows[g][static_cast<std::size_t>(r) * font.row_bytes[g] + x / 8] & (0x80 >> (x % 8));
            const int column = m.left + x;
            if (ink && column >= 0 && column < width)
                glyph[1 + static_cast<std::size_t>(row) * stride + column / 8] |= static_cast<std::uint8_t>(0x80 >> (column % 8));
        }
    }
    return glyph;
}

std::vector<std::uint8_t> glyph_for(const pcf_font& font, int code, const font_metrics& metrics)
{
    const bool blank = code == 0 || (code >= 127 && code <= 159) || (code < 32 && !metrics.keeps_control_glyphs);
    const int g = font.glyph_of[code];
    if (blank || g < 0)
        return blank_glyph(metrics.space_width, metrics.height);
    std::vector<std::uint8_t> glyph = lay_out(font, g, metrics);
    if (code == ' ')
        glyph = blank_glyph(metrics.space_width, metrics.height);
    return glyph;
}

void write_font(int number, const pcf_font& font, const font_metrics& metrics)
{
    std::vector<std::uint32_t> offsets;
    std::printf("const std::uint8_t font%d_glyphs[] = {\n", number);
    std::uint32_t at = 0;
    for (int code = 0; code < 256; ++code) {
        const std::vector<std::uint8_t> glyph = glyph_for(font, code, metrics);
        offsets.push_back(at);
        at += static_cast<std::uint32_t>(glyph.size());
        std::printf("    ");
        for (std::uint8_t b : glyph)
            std::printf("0x%02x,", b);
        std::printf("  // %d\n", code);
    }
    std::printf("};\n\nconst std::uint32_t font%d_offsets[256] = {", number);
    for (int code = 0; code < 256; ++code)
        std::printf("%s%u,", code % 12 == 0 ? "\n    " : " ", offsets[code]);
    std::printf("\n};\n\n");
}

} // namespace

int main(int argc, char** argv)
{
    const std::string root = argc > 1 ? argv[1] : "/usr/share/fonts/X11";
    try {
        std::printf("// Generated by tools/make_glyph_tables.cpp from Debian's X11 bitmap fonts (misc-fixed,\n"
                    "// public domain; Adobe Times and Helvetica, see bitmap_font_tables.NOTICE): do not edit.\n"
                    "#include \"views/bitmap_font_tables.h\"\n\nnamespace {\n\n");
        for (int f = 0; f < 7; ++f)
            write_font(f, read_pcf(root + "/" + fonts[f].file), fonts[f]);
        std::printf("} // namespace\n\nconst std::array<bitmap_font_table, 7> bitmap_font_tables = {{\n");
        for (int f = 0; f < 7; ++f)
            std::printf("    {%d, 0.0f, %d.0f, font%d_glyphs, font%d_offsets},\n", fonts[f].height, fonts[f].y_origin, f, f);
        std::printf("}};\n");
    } catch (const std::exception& error) {
        std::fprintf(stderr, "qv_make_glyph_tables: %s\n", error.what());
        return 1;
    }
    return 0;
}
