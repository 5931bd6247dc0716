/*
 * Turns the first 348 bytes of a file into an analyze_header, then answers questions about it:
 * which element type it names, how large a voxel is and where the values lie. read_analyze_header
 * settles which file holds the header; parse then finds the byte order and family and decodes the
 * fields at fixed offsets. The caller must check the data offset before it calls layout_of, which
 * converts it to an integer. No state is shared between the functions: each works from its
 * arguments and the files they name.
 */
#include "import/analyze_header.h"

#include "files/file_gate.h"

#include <zlib.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

namespace {

constexpr std::size_t header_bytes = 348;
constexpr std::int32_t nifti2_header_bytes = 540;

// Fields of the header's bytes in the file's byte order.
class header_fields {
public:
    // Keeps only the pointer, so the bytes must outlive this object.
    header_fields(const std::uint8_t* bytes, bool big_endian) : bytes_(bytes), big_endian_(big_endian) {}

    std::int16_t i16(std::size_t at) const { return number<std::int16_t>(at); }
    std::int32_t i32(std::size_t at) const { return number<std::int32_t>(at); }
    float f32(std::size_t at) const { return number<float>(at); }

private:
    // Puts the bytes in little-endian order and copies them into the value, which suits a
    // little-endian host. A big-endian 00 00 01 5C is picked from its far end, giving 5C 01 00 00,
    // which is 348.
    template <typename T>
    T number(std::size_t at) const
    {
        std::uint8_t b[sizeof(T)];
        for (std::size_t k = 0; k < sizeof(T); ++k)
            b[k] = bytes_[at + (big_endian_ ? sizeof(T) - 1 - k : k)];
        T value;
        // Copying avoids a misaligned read: some shorts, such as the one at 253, start at an odd
        // offset.
        std::memcpy(&value, b, sizeof(T));
        return value;
    }

    const std::uint8_t* bytes_;
    bool big_endian_;
};

// The first bytes of a plain or gzip-compressed regular file (a FIFO could block the read).
bool read_first_bytes(const wxFileName& file, std::uint8_t (&bytes)[header_bytes], bool& compressed)
{
    const file_gate::file_ptr opened = file_gate::open_for_reading(file.GetFullPath().utf8_string());
    if (!opened)
        return false;
    // gzclose closes the descriptor it was given and `opened` closes its own, so zlib gets a
    // duplicate.
    const int fd = ::dup(::fileno(opened.get()));
    gzFile in = fd < 0 ? nullptr : gzdopen(fd, "rb");
    if (in == nullptr) {
        // A failed gzdopen does not take over the descriptor.
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    // gzread passes plain data through unchanged. A short file gives a smaller count and an error
    // gives -1; both fail the comparison below.
    const int got = gzread(in, bytes, unsigned(header_bytes));
    // Asked after the read, when zlib has seen how the file starts, and before gzclose frees the
    // stream.
    compressed = gzdirect(in) == 0;
    gzclose(in);
    return got == int(header_bytes);
}

// The name without a trailing ".gz", and that ending.
std::pair<wxString, wxString> split_gz(const wxFileName& file)
{
    const wxString name = file.GetFullName();
    if (!name.Lower().EndsWith(".gz"))
        return {name, wxString()};
    // The ending keeps its case so that partner_of can put it back: "Brain.IMG.GZ" splits into
    // "Brain.IMG" and ".GZ".
    return {name.Left(name.length() - 3), name.Right(3)};
}

// A pair's other file: the extension swapped for `extension` (in the same case), any ".gz" kept.
wxFileName partner_of(const wxFileName& file, const wxString& extension)
{
    const auto [name, gz] = split_gz(file);
    wxFileName partner(file.GetPath(), name);
    const wxString old = partner.GetExt();
    // Only a wholly upper-case extension gives an upper-case partner: "Brain.IMG.GZ" leads to
    // "Brain.HDR.GZ", but "brain.Img" to "brain.hdr".
    partner.SetExt(!old.empty() && old == old.Upper() ? extension.Upper() : extension);
    return wxFileName(file.GetPath(), partner.GetFullName() + gz);
}

bool names_pair_image(const wxFileName& file)
{
    return wxFileName(split_gz(file).first).GetExt().Lower() == "img";
}

std::optional<analyze_header> parse(const wxFileName& file)
{
    std::uint8_t h[header_bytes];
    bool compressed = false;
    if (!read_first_bytes(file, h, compressed))
        return std::nullopt;
    analyze_header a;
    a.header_file = file;
    a.compressed = compressed;
    // The leading size field is read both ways, because the order in which it gives a known size
    // is the file's byte order.
    const std::int32_t size_little = header_fields(h, false).i32(0);
    const std::int32_t size_big = header_fields(h, true).i32(0);
    if (size_little == nifti2_header_bytes || size_big == nifti2_header_bytes) {
        // Four bytes are compared, so the string's closing zero must match too.
        if (std::memcmp(h + 4, "n+2", 4) != 0 && std::memcmp(h + 4, "ni2", 4) != 0)
            return std::nullopt;
        // The numeric fields and big_endian keep their defaults here, so a caller must look at
        // family before using them.
        a.family = analyze_family::nifti2;
        return a;
    }
    if (size_little != std::int32_t(header_bytes) && size_big != std::int32_t(header_bytes))
        return std::nullopt;
    a.big_endian = size_little != std::int32_t(header_bytes);
    if (std::memcmp(h + 344, "n+1", 4) == 0)
        a.family = analyze_family::nifti1_single;
    else if (std::memcmp(h + 344, "ni1", 4) == 0)
        a.family = analyze_family::nifti1_pair;
    const header_fields f(h, a.big_endian);
    a.extents = f.i32(32);
    a.regular = char(h[38]);
    for (std::size_t k = 0; k < 8; ++k) {
        a.dim[k] = f.i16(40 + 2 * k);
        a.pixdim[k] = f.f32(76 + 4 * k);
    }
    a.datatype = f.i16(70);
    a.bitpix = f.i16(72);
    a.vox_offset = f.f32(108);
    a.scl_slope = f.f32(112);
    a.scl_inter = f.f32(116);
    a.cal_max = f.f32(124);
    a.cal_min = f.f32(128);
    a.glmax = f.i32(140);
    a.glmin = f.i32(144);
    a.xyzt_units = h[123];
    // These shorts overlap the NIfTI codes decoded next: bytes 253 to 258 against 252 to 255. Both
    // readings are stored, and family tells which one has meaning.
    for (std::size_t k = 0; k < 3; ++k)
        a.spm_origin[k] = f.i16(253 + 2 * k);
    a.qform_code = f.i16(252);
    a.sform_code = f.i16(254);
    for (std::size_t k = 0; k < 3; ++k) {
        a.quatern[k] = f.f32(256 + 4 * k);
        a.qoffset[k] = f.f32(268 + 4 * k);
        for (std::size_t c = 0; c < 4; ++c)
            a.srow[k][c] = f.f32(280 + 16 * k + 4 * c);
    }
    return a;
}

} // namespace

std::optional<analyze_header> read_analyze_header(const wxFileName& file)
{
    if (!names_pair_image(file))
        return parse(file);
    // A pair's image file names the pair: its header lies beside it.
    const wxFileName header_file = partner_of(file, "hdr");
    std::optional<analyze_header> header = parse(header_file);
    // A single-file header keeps its values in its own file, so it cannot describe the image file
    // that was named.
    if (header && header->family == analyze_family::nifti1_single)
        return std::nullopt;
    return header;
}

// `reason` is written only when no type is returned.
std::optional<stored_element> element_of_datatype(std::int16_t datatype, wxString& reason)
{
    switch (datatype) {
    case 2: return stored_element::u8;
    case 4: return stored_element::i16;
    case 8: return stored_element::i32;
    case 16: return stored_element::f32;
    case 64: return stored_element::f64;
    case 256: return stored_element::i8;
    case 512: return stored_element::u16;
    case 768: return stored_element::u32;
    case 1: reason = "single-bit values"; break;
    case 32: case 1792: case 2048: reason = "complex values"; break;
    case 128: reason = "RGB colour values"; break;
    case 2304: reason = "RGBA colour values"; break;
    case 1024: case 1280: reason = "64-bit integer values"; break;
    case 1536: reason = "128-bit floating-point values"; break;
    default: reason = wxString::Format("the unknown data type %d", int(datatype)); break;
    }
    return std::nullopt;
}

std::optional<double> voxel_size(const analyze_header& header, int axis)
{
    // The three spatial sizes start at pixdim[1], hence the step of one.
    const double size = std::abs(double(header.pixdim[axis + 1]));
    if (axis == 2 && header.extent(2) == 1 && size == 0)
        return 1.0;
    if (!(std::isfinite(size) && size > 0))
        return std::nullopt;
    return size;
}

// Needs has_data_offset() to hold, since converting a float beyond the integer's range is
// undefined. The element type is left for the caller to fill in.
stored_volume_layout layout_of(const analyze_header& header)
{
    stored_volume_layout layout;
    const bool single = header.family == analyze_family::nifti1_single;
    const wxFileName data_file = single ? header.header_file : partner_of(header.header_file, "img");
    layout.data_path = data_file.GetFullPath().utf8_string();
    std::uint8_t magic[2] = {};
    if (single) {
        layout.compressed = header.compressed;
    } else if (const file_gate::file_ptr data = file_gate::open_for_reading(layout.data_path)) {
        // A pair's image may be compressed when its header is not, so its own first two bytes
        // decide: 1F 8B opens a gzip stream.
        layout.compressed = std::fread(magic, 1, 2, data.get()) == 2 && magic[0] == 0x1f && magic[1] == 0x8b;
    }
    const auto offset = std::int64_t(header.vox_offset);
    (layout.compressed ? layout.inflated_offset : layout.data_offset) = offset;
    layout.big_endian = header.big_endian;
    // Widened first, so the product is formed in 64 bits even where long has 32.
    layout.values = std::int64_t(header.extent(0)) * header.extent(1) * header.extent(2);
    return layout;
}
