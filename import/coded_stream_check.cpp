#include "import/coded_stream_check.h"

#include <algorithm>
#include <cstring>

namespace {

std::uint32_t big16(const std::uint8_t* p) { return std::uint32_t(p[0]) << 8 | p[1]; }
std::uint32_t big32(const std::uint8_t* p) { return big16(p) << 16 | big16(p + 2); }

std::string size_fault(std::uint32_t columns, std::uint32_t rows, std::uint32_t components, const dicom_header& header)
{
    if (columns != std::uint32_t(header.columns) || rows != std::uint32_t(header.rows))
        return "its stream is " + std::to_string(columns) + " x " + std::to_string(rows) + " pixels, the data set's "
               + std::to_string(header.columns) + " x " + std::to_string(header.rows);
    if (components != std::uint32_t(header.samples))
        return "its stream has " + std::to_string(components) + " components, the data set "
               + std::to_string(header.samples) + " samples per pixel";
    return {};
}

std::string precision_fault(std::uint32_t precision, const dicom_header& header)
{
    if (precision < 2 || precision > std::uint32_t(header.bits_allocated))
        return "its stream's precision of " + std::to_string(precision) + " bits does not fit the data set's "
               + std::to_string(header.bits_allocated) + " bits allocated";
    return {};
}

bool is_frame_header(std::uint8_t marker)
{
    // SOF0-SOF15 without DHT (C4), JPG (C8) and DAC (CC); F7 is JPEG-LS's SOF55.
    return (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) || marker == 0xF7;
}

bool is_jpeg_ls_syntax(const std::string& syntax)
{
    return syntax == "1.2.840.10008.1.2.4.80" || syntax == "1.2.840.10008.1.2.4.81";
}

bool is_lossless_frame_header(std::uint8_t marker)
{
    return marker == 0xC3 || marker == 0xC7 || marker == 0xCB || marker == 0xCF || marker == 0xF7;
}

// DCT coding allows 8 bits, or 12 beyond the baseline process; GDCM's decoders end the
// program on other precisions.
std::string dct_precision_fault(std::uint8_t marker, std::uint32_t precision)
{
    if (is_lossless_frame_header(marker) || precision == 8 || (precision == 12 && marker != 0xC0))
        return {};
    return "its stream's precision of " + std::to_string(precision) + " bits is not one its DCT coding allows";
}

// `p` points past the segment's length field; `length` counts that field as well.
std::string frame_header_fault(std::uint8_t marker, const std::uint8_t* p, std::uint32_t length,
                               const dicom_header& header)
{
    if (length < 8)
        return "its stream's frame header is cut short";
    const std::uint32_t components = p[5];
    if (length != 8 + 3 * components)
        return "its stream's frame header has the wrong length";
    if (const std::string fault = precision_fault(p[0], header); !fault.empty())
        return fault;
    if (const std::string fault = dct_precision_fault(marker, p[0]); !fault.empty())
        return fault;
    return size_fault(big16(p + 3), big16(p + 1), components, header);
}

// The segments a JPEG-LS stream may hold besides its frame header and scans: preset
// parameters, restart interval, comment, application data.
bool is_jpeg_ls_segment(std::uint8_t marker)
{
    return marker == 0xF8 || marker == 0xDD || marker == 0xFE || (marker >= 0xE0 && marker <= 0xEF);
}

// CharLS reads only components sampled alike, each named once. A lone component's sampling
// factors mean nothing (DCMTK writes zeros in some frames): its decoder is given ones.
// `p` points past the frame header's length field, whose length was checked.
std::string jpeg_ls_components_fault(const std::uint8_t* p)
{
    for (std::uint32_t c = 0; c < p[5]; ++c) {
        if (p[5] > 1 && p[6 + 3 * c + 1] != 0x11)
            return "its stream's components are subsampled, which its decoder does not read";
        for (std::uint32_t earlier = 0; earlier < c; ++earlier)
            if (p[6 + 3 * earlier] == p[6 + 3 * c])
                return "its stream names two components alike";
    }
    return {};
}

// What the walk of a stream's marker segments found: where its frame header's fields start
// (past its marker and length) and where its first scan starts, and its frame's sample precision.
struct header_walk {
    std::size_t frame_header = 0;
    std::size_t first_scan = 0;
    std::uint32_t precision = 0;
};

// JPEG-LS parameters other than the coding thresholds (mapping tables, sizes past 65535) are
// ones CharLS does not read.
std::string jpeg_ls_parameters_fault(const std::uint8_t* body, std::uint32_t length)
{
    if (length != 13 || body[0] != 1)
        return "its stream holds JPEG-LS parameters its decoder does not read";
    return {};
}

// The marker segments from the start of image to the start of the first scan, which must
// follow one another without stray bytes and hold one frame header.
std::string jpeg_header_fault(const std::vector<std::uint8_t>& s, const dicom_header& header, header_walk& walk)
{
    if (s.size() < 4 || s[0] != 0xFF || s[1] != 0xD8)
        return "its stream does not start with a JPEG start of image";
    bool frame_seen = false;
    std::size_t at = 2;
    while (true) {
        if (at >= s.size() || s[at] != 0xFF)
            return at >= s.size() ? "its stream ends before its first scan" : "its stream has stray bytes between markers";
        while (at < s.size() && s[at] == 0xFF)
            ++at;
        if (at + 2 >= s.size())
            return "its stream ends before its first scan";
        const std::uint8_t marker = s[at];
        const std::uint32_t length = big16(&s[at + 1]);
        if (marker == 0x00 || marker == 0xD8 || marker == 0xD9 || (marker >= 0xD0 && marker <= 0xD7))
            return "its stream has a misplaced marker before its first scan";
        if (length < 2 || at + 1 + length > s.size())
            return "its stream has a marker segment longer than the stream";
        const std::uint8_t* body = &s[at + 3];
        if (marker == 0xDA) {
            walk.first_scan = at - 1;
            return frame_seen ? std::string() : "its stream has a scan before any frame header";
        }
        const bool jpeg_ls = is_jpeg_ls_syntax(header.transfer_syntax);
        if (is_frame_header(marker)) {
            if (frame_seen)
                return "its stream has two frame headers";
            frame_seen = true;
            walk.frame_header = at + 3;
            walk.precision = length >= 3 ? body[0] : 0;
            // The decoder is picked by the syntax: a stream of another coding is no frame of it.
            if ((marker == 0xF7) != jpeg_ls)
                return "its stream is not coded as its transfer syntax says";
            if (std::string fault = frame_header_fault(marker, body, length, header); !fault.empty())
                return fault;
            if (std::string fault = jpeg_ls ? jpeg_ls_components_fault(body) : std::string(); !fault.empty())
                return fault;
        } else if (jpeg_ls && !is_jpeg_ls_segment(marker)) {
            // Tables and the like of JPEG's own coding, or markers no coding uses.
            return marker < 0xE0 ? "its stream is not coded as its transfer syntax says"
                                 : "its stream has a marker segment JPEG-LS does not use";
        } else if (jpeg_ls && marker == 0xF8) {
            if (std::string fault = jpeg_ls_parameters_fault(body, length); !fault.empty())
                return fault;
        }
        if (marker == 0xE0 && length >= 9 && std::memcmp(body, "JFIF", 5) == 0 && body[5] != 1)
            return "its stream has a JFIF version that is not 1";
        at += 1 + length;
    }
}

// A JPEG-LS scan header: its components, the interleave mode and the length they need, and
// the coding CharLS reads: no mapping table, no point transform, one component or all
// of them, and a near-lossless error its samples' range allows.
std::string jpeg_ls_scan_header_fault(const std::uint8_t* body, std::uint32_t length, std::uint32_t components,
                                      std::uint32_t components_left, std::uint32_t precision)
{
    const std::uint32_t scan_components = length >= 3 ? body[0] : 0;
    if (length != 6 + 2 * scan_components || scan_components == 0)
        return "its stream's scan header has the wrong length";
    if (scan_components > components_left || (scan_components != 1 && scan_components != components))
        return "its stream's scans do not hold one component or all of them each";
    for (std::uint32_t c = 0; c < scan_components; ++c)
        if (body[2 + 2 * c] != 0)
            return "its stream's scan uses a mapping table, which its decoder does not read";
    const std::uint32_t near = body[1 + 2 * scan_components];
    const std::uint32_t interleave = body[2 + 2 * scan_components];
    if (interleave > 2 || (interleave == 0) != (scan_components == 1))
        return "its stream's scan header has an interleave mode that does not fit its components";
    if ((body[3 + 2 * scan_components] & 0x0F) != 0)
        return "its stream's scan uses a point transform, which its decoder does not read";
    const std::uint64_t largest_sample = (std::uint64_t(1) << std::min(precision, 32u)) - 1;
    if (near > std::min<std::uint64_t>(255, largest_sample / 2))
        return "its stream's near-lossless error is larger than its samples' range allows";
    return {};
}

// Where the coded data from `at` end: at the first marker, a byte 0xFF followed by one whose
// high bit is set (JPEG-LS clears that bit of every data byte after a 0xFF); the stream's
// length when none follows.
std::size_t end_of_coded_data(const std::vector<std::uint8_t>& s, std::size_t at)
{
    for (; at + 1 < s.size(); ++at)
        if (s[at] == 0xFF && s[at + 1] >= 0x80)
            return at;
    return s.size();
}

// The end of image: only a byte of padding may follow it, which a writer adds to make the
// fragment's length even; its value is the writer's (DCMTK's is not always zero).
std::string after_end_of_image_fault(const std::vector<std::uint8_t>& s, std::size_t after, std::uint32_t components_left)
{
    if (components_left != 0)
        return "its stream ends before a scan of every component";
    if (s.size() > after + 1)
        return "its stream has bytes after its end of image";
    return {};
}

// The scans of a JPEG-LS stream from its first scan's marker on: each scan's header
// whole, its coded data ended by a marker, and the scans of every component ended by the
// end of image, so that a stream cut short is named as such.
std::string jpeg_ls_scans_fault(const std::vector<std::uint8_t>& s, const header_walk& walk, std::uint32_t components)
{
    std::size_t at = walk.first_scan;
    std::uint32_t components_left = components;
    while (true) {
        while (at + 1 < s.size() && s[at + 1] == 0xFF)
            ++at;  // fill bytes before a marker
        if (at + 1 >= s.size())
            return "its stream ends before the end of its scan";
        const std::uint8_t marker = s[at + 1];
        if (marker == 0xD9)
            return after_end_of_image_fault(s, at + 2, components_left);
        if (marker >= 0xD0 && marker <= 0xD7) {
            at = end_of_coded_data(s, at + 2);
            continue;
        }
        if (marker != 0xDA && !is_jpeg_ls_segment(marker))
            return "its stream has a misplaced marker among its scans";
        if (at + 4 > s.size())
            return "its stream ends before the end of its scan";
        const std::uint32_t length = big16(&s[at + 2]);
        if (length < 2 || at + 2 + length > s.size())
            return "its stream has a marker segment longer than the stream";
        if (marker == 0xF8)
            if (std::string fault = jpeg_ls_parameters_fault(&s[at + 4], length); !fault.empty())
                return fault;
        if (marker != 0xDA) {
            at += 2 + length;
            if (at >= s.size() || s[at] != 0xFF)
                return at >= s.size() ? "its stream ends before the end of its scan" : "its stream has stray bytes between markers";
            continue;
        }
        if (std::string fault = jpeg_ls_scan_header_fault(&s[at + 4], length, components, components_left,
                                                          walk.precision);
            !fault.empty())
            return fault;
        components_left -= s[at + 4];
        at = end_of_coded_data(s, at + 2 + length);
    }
}

// A JPEG or JPEG-LS stream; a JPEG-LS stream's scans are checked to their end as well.
std::string jpeg_fault(const std::vector<std::uint8_t>& s, const dicom_header& header)
{
    header_walk walk;
    if (std::string fault = jpeg_header_fault(s, header, walk); !fault.empty() || !is_jpeg_ls_syntax(header.transfer_syntax))
        return fault;
    return jpeg_ls_scans_fault(s, walk, std::uint32_t(header.samples));
}

// The tiles must start at or before the image and hold between 1 and 65535 of its tiles, as
// the decoder requires. `siz` points at the segment's length field.
std::string tiling_fault(const std::uint8_t* siz)
{
    const std::uint64_t width = big32(siz + 4), height = big32(siz + 8);
    const std::uint64_t left = big32(siz + 12), top = big32(siz + 16);
    const std::uint64_t tile_width = big32(siz + 20), tile_height = big32(siz + 24);
    const std::uint64_t tile_left = big32(siz + 28), tile_top = big32(siz + 32);
    if (tile_left > left || tile_top > top || tile_left + tile_width <= left || tile_top + tile_height <= top)
        return "its stream's tiles do not start over its image";
    // The decoder counts the tiles with signed 32-bit numbers.
    for (std::uint64_t value : {width, height, left, top, tile_width, tile_height, tile_left, tile_top})
        if (value > 0x7FFFFFFFu)
            return "its stream has a size or position past 2^31";
    const std::uint64_t across = (width - tile_left + tile_width - 1) / tile_width;
    const std::uint64_t down = (height - tile_top + tile_height - 1) / tile_height;
    if (across * down == 0 || across * down > 65535)
        return "its stream has no tiles or more than 65535";
    return {};
}

// The coding style segment's values the decoder refuses: progression order, layers,
// decomposition levels and code-block size.
std::string coding_style_fault(const std::uint8_t* body, std::uint32_t length)
{
    if (length < 12)
        return "its stream's coding style segment is cut short";
    const std::uint32_t progression = body[1], layers = big16(body + 2), levels = body[5];
    const std::uint32_t block_width = body[6], block_height = body[7];
    if (progression > 4 || layers == 0 || levels > 32 || block_width > 8 || block_height > 8
        || block_width + block_height > 8)
        return "its stream's coding style is not one a decoder accepts";
    return {};
}

// A tile part's header segments after its start, up to its start of data, within the part.
std::string tile_part_segments_fault(const std::vector<std::uint8_t>& s, std::size_t at, std::size_t end)
{
    while (at + 2 <= end && s[at] == 0xFF && s[at + 1] != 0x93) {
        if (at + 4 > end || big16(&s[at + 2]) < 2 || at + 2 + big16(&s[at + 2]) > end)
            return "its stream has a tile-part header segment longer than its tile part";
        at += 2 + big16(&s[at + 2]);
    }
    if (at + 2 > end || s[at] != 0xFF)
        return "its stream has a tile part without a start of data";
    return {};
}

// Every tile part: GDCM walks the stream by the lengths of its headers and tile parts, past
// the end of the stream when they are wrong, before any decoder sees it.
std::string tile_parts_fault(const std::vector<std::uint8_t>& s, std::size_t at)
{
    for (bool first = true;; first = false) {
        if (at + 12 > s.size() || big16(&s[at + 2]) != 10)
            return first ? "its stream's first tile-part header has the wrong length"
                         : "its stream has a tile-part header of the wrong length";
        const std::uint32_t tile_part_length = big32(&s[at + 6]);  // 0: up to the end of the stream
        if (tile_part_length != 0 && (tile_part_length < 14 || at + tile_part_length > s.size()))
            return first ? "its stream's first tile part is longer than the stream"
                         : "its stream has a tile part longer than the stream";
        const std::size_t end = tile_part_length == 0 ? s.size() : at + tile_part_length;
        if (std::string fault = tile_part_segments_fault(s, at + 12, end); !fault.empty())
            return fault;
        at = end;
        if (at + 2 > s.size() || big16(&s[at]) == 0xFFD9)
            return {};
        if (big16(&s[at]) != 0xFF90)
            return "its stream has stray bytes after a tile part";
    }
}

// The main header's marker segments after the image size segment, up to the first tile:
// a chain of segments without stray bytes that holds the coding style and quantization.
std::string jpeg2000_main_header_fault(const std::vector<std::uint8_t>& s, std::size_t at)
{
    bool coding_style = false, quantization = false;
    while (true) {
        if (at + 4 > s.size())
            return "its stream ends before its first tile";
        if (s[at] != 0xFF || s[at + 1] < 0x30)
            return "its stream has stray bytes between markers";
        const std::uint8_t marker = s[at + 1];
        if (marker == 0x90) {
            if (!coding_style || !quantization)
                return "its stream's main header lacks its coding style or quantization";
            return tile_parts_fault(s, at);
        }
        const std::uint32_t length = big16(&s[at + 2]);
        if (length < 2 || at + 2 + length > s.size())
            return "its stream has a marker segment longer than the stream";
        if (marker == 0x52) {
            coding_style = true;
            if (std::string fault = coding_style_fault(&s[at + 4], length); !fault.empty())
                return fault;
        }
        quantization = quantization || marker == 0x5C;
        at += 2 + length;
    }
}

// The code stream's start marker and image and tile size segment.
std::string jpeg2000_fault(const std::vector<std::uint8_t>& s, const dicom_header& header)
{
    if (s.size() < 4 || big16(&s[0]) != 0xFF4F || big16(&s[2]) != 0xFF51)
        return "its stream does not start with a JPEG 2000 code stream header";
    if (s.size() < 4 + 38)
        return "its stream's image size segment is cut short";
    const std::uint8_t* siz = &s[4];
    const std::uint32_t length = big16(siz);
    const std::uint32_t components = big16(siz + 36);
    if (length != 38 + 3 * components || 4 + length > s.size())
        return "its stream's image size segment has the wrong length";
    const std::uint32_t width = big32(siz + 4), height = big32(siz + 8);
    const std::uint32_t left = big32(siz + 12), top = big32(siz + 16);
    if (width <= left || height <= top || big32(siz + 20) == 0 || big32(siz + 24) == 0)
        return "its stream's image or tile size is empty";
    if (std::string fault = tiling_fault(siz); !fault.empty())
        return fault;
    if (std::string fault = size_fault(width - left, height - top, components, header); !fault.empty())
        return fault;
    for (std::uint32_t c = 0; c < components; ++c) {
        const std::uint8_t* component = siz + 38 + 3 * c;
        if (component[1] == 0 || component[2] == 0)
            return "its stream has a component without a sampling step";
        if (std::string fault = precision_fault((component[0] & 0x7Fu) + 1, header); !fault.empty())
            return fault;
    }
    return jpeg2000_main_header_fault(s, 4 + length);
}

bool is_jpeg2000_syntax(const std::string& syntax)
{
    return syntax == "1.2.840.10008.1.2.4.90" || syntax == "1.2.840.10008.1.2.4.91";
}

} // namespace

std::string coded_stream_fault(const std::vector<std::uint8_t>& stream, const dicom_header& header)
{
    return is_jpeg2000_syntax(header.transfer_syntax) ? jpeg2000_fault(stream, header) : jpeg_fault(stream, header);
}

std::optional<std::size_t> jpeg_frame_header_fields(const std::vector<std::uint8_t>& stream, const dicom_header& header)
{
    header_walk walk;
    if (is_jpeg2000_syntax(header.transfer_syntax) || !jpeg_header_fault(stream, header, walk).empty())
        return std::nullopt;
    return walk.frame_header;
}
