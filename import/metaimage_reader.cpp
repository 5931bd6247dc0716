#include "import/metaimage_reader.h"

#include "files/file_gate.h"
#include "import/frame_placement.h"
#include "import/import_refusal.h"
#include "import/scaled_volume.h"
#include "import/volume_reader_support.h"

#include <cmath>
#include <map>
#include <optional>
#include <sstream>
#include <vector>

namespace {

// Each key's values as blank-separated words, and the whole text after its "=".
struct header_value {
    std::vector<std::string> words;
    std::string text;
};
using header_lines = std::map<std::string, header_value>;

// Every non-empty line must be a key, "=" and at least one value. The header ends with the
// ElementDataFile line; `header_end` is the byte after it, where local data begin.
bool parse_lines(const std::string& path, header_lines& lines, std::int64_t& header_end)
{
    const std::optional<std::string> head = file_gate::read_head(path);
    if (!head)
        return false;
    header_text_lines in(*head);
    std::string_view line;
    int read = 0;
    while (in.next(line)) {
        // A header is short: a large binary file is no MetaImage.
        if (++read > 1000)
            return false;
        if (line.find_first_not_of(" \t\r") == std::string_view::npos)
            continue;
        const auto equals = line.find('=');
        if (equals == std::string_view::npos)
            return false;
        const std::string key = trimmed(line.substr(0, equals));
        header_value value{words_of(line.substr(equals + 1)), trimmed(line.substr(equals + 1))};
        if (key.empty() || key.find_first_of(" \t") != std::string::npos || value.words.empty())
            return false;
        lines[key] = std::move(value);
        if (key == "ElementDataFile") {
            // Its name may have been cut by the bound of the header's bytes.
            if (in.met_end() && head->size() == file_gate::header_bytes_limit)
                return false;
            header_end = std::int64_t(in.offset());
            return true;
        }
    }
    // A header that fills the bound unended is no MetaImage header.
    return head->size() < file_gate::header_bytes_limit;
}

bool has_value(const header_lines& lines, const char* key, const char* value)
{
    const auto it = lines.find(key);
    return it != lines.end() && it->second.words.front() == value;
}

const char* first_key_of(const header_lines& lines, std::initializer_list<const char*> keys)
{
    for (const char* key : keys)
        if (lines.count(key))
            return key;
    return nullptr;
}

// The `count` numbers of `key`; false when it does not give that many finite ones.
template <typename T>
bool numbers(const header_lines& lines, const char* key, int count, T* out)
{
    const auto it = lines.find(key);
    if (it == lines.end() || it->second.words.size() < std::size_t(count))
        return false;
    for (int k = 0; k < count; ++k) {
        std::istringstream number(it->second.words[std::size_t(k)]);
        if (!(number >> out[k]) || !number.eof() || !std::isfinite(double(out[k])))
            return false;
    }
    return true;
}

struct metaimage {
    volume_header header;
    double offset[3] = {};
    double spacing[3] = {1, 1, 1};
    double axes[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};  // world direction of each index axis
    long dims[3] = {1, 1, 1};
    stored_volume_layout layout;
};

point3 axis_of(const metaimage& m, int a)
{
    return {m.axes[a][0], m.axes[a][1], m.axes[a][2]};
}

// Offset and spacing, each under the first of its keys the header gives, as ITK reads them:
// Origin before Offset before Position, wherever each stands in the header.
bool take_offset_and_spacing(const header_lines& lines, int dimensions, metaimage& m, wxString& reason)
{
    if (const char* key = first_key_of(lines, {"Origin", "Offset", "Position"});
        key && !numbers(lines, key, dimensions, m.offset)) {
        reason = wxString::Format("an %s that is not %d numbers", key, dimensions);
        return false;
    }
    if (const char* key = first_key_of(lines, {"ElementSpacing", "ElementSize"});
        key
        && (!numbers(lines, key, dimensions, m.spacing) || !(m.spacing[0] > 0 && m.spacing[1] > 0 && m.spacing[2] > 0))) {
        reason = wxString::Format("an %s that is not %d numbers above 0", key, dimensions);
        return false;
    }
    return true;
}

// The direction matrix as ITK reads it: its values row after row, row a the world direction of
// index axis a; rows of unit length, square to each other. AnatomicalOrientation only names
// the result and changes nothing.
bool take_axes(const header_lines& lines, int dimensions, metaimage& m, wxString& reason)
{
    const char* key = first_key_of(lines, {"TransformMatrix", "Rotation", "Orientation"});
    if (!key)
        return true;
    double values[9];
    if (!numbers(lines, key, dimensions * dimensions, values)) {
        reason = wxString::Format("a %s that is not %d numbers", key, dimensions * dimensions);
        return false;
    }
    for (int a = 0; a < dimensions; ++a)
        for (int j = 0; j < dimensions; ++j)
            m.axes[a][j] = values[a * dimensions + j];
    std::vector<point3> rows;
    for (int a = 0; a < dimensions; ++a)
        rows.push_back(axis_of(m, a));
    reason = axes_fault(rows, wxString::Format("%s rows", key));
    for (int a = 0; a < dimensions && reason.empty(); ++a) {
        const double length = std::sqrt(point3_dot(rows[std::size_t(a)], rows[std::size_t(a)]));
        if (std::abs(length - 1) > square_axes_tolerance)
            reason = wxString::Format("a %s whose row %d is %.6g long instead of 1", key, a + 1, length);
    }
    return reason.empty();
}

std::optional<stored_element> element_of(const header_lines& lines)
{
    static const std::map<std::string, stored_element> names = {
        {"MET_UCHAR", stored_element::u8},  {"MET_CHAR", stored_element::i8},   {"MET_USHORT", stored_element::u16},
        {"MET_SHORT", stored_element::i16}, {"MET_UINT", stored_element::u32},  {"MET_INT", stored_element::i32},
        {"MET_FLOAT", stored_element::f32}, {"MET_DOUBLE", stored_element::f64}};
    const auto type = lines.find("ElementType");
    if (type == lines.end())
        return std::nullopt;
    const auto it = names.find(type->second.words.front());
    if (it == names.end())
        return std::nullopt;
    return it->second;
}

// The element type and channels: one, or three unsigned integers of a colour, whose mean is
// read as DICOM colour is. Other channel counts are vectors.
bool take_elements(const header_lines& lines, metaimage& m, wxString& reason)
{
    const std::optional<stored_element> type = element_of(lines);
    if (!type) {
        reason = lines.count("ElementType")
                     ? wxString::Format("elements of type %s", lines.at("ElementType").words.front())
                     : wxString("no ElementType");
        return false;
    }
    m.layout.type = *type;
    int channels = 1;
    if (lines.count("ElementNumberOfChannels") && !numbers(lines, "ElementNumberOfChannels", 1, &channels))
        channels = 0;
    const bool colour = channels == 3 && (*type == stored_element::u8 || *type == stored_element::u16);
    if (channels != 1 && !colour) {
        reason = wxString::Format("%s channels of %s (vectors and other values of several components)",
                                  lines.at("ElementNumberOfChannels").text, lines.at("ElementType").text);
        return false;
    }
    m.layout.channels = channels;
    return true;
}

enum class parse_result { not_metaimage, refused, accepted };

// Where the samples lie: the header's own file after it (LOCAL) or the named file, past any
// HeaderSize bytes (-1: the data end the file). False for data in a list of files.
bool locate_data(const wxFileName& file, const header_lines& lines, std::int64_t header_end, metaimage& m,
                 wxString& reason)
{
    const auto data = lines.find("ElementDataFile");
    if (data == lines.end()) {
        reason = "no ElementDataFile";
        return false;
    }
    const std::string& name = data->second.text;
    if (data->second.words.front() == "LIST" || name.find('%') != std::string::npos) {
        reason = "data in a list of files";
        return false;
    }
    if (name == "LOCAL") {
        m.layout.data_path = file.GetFullPath().utf8_string();
        m.layout.data_offset = header_end;
    } else {
        m.layout.data_path = data_file_path(file, name);
    }
    long skip = 0;
    if (!numbers(lines, "HeaderSize", 1, &skip))
        return true;
    if (skip == -1 && !m.layout.compressed) {
        const std::int64_t need = m.layout.values * m.layout.channels * stored_element_bytes(m.layout.type);
        m.layout.data_offset = std::max<std::int64_t>(m.layout.data_offset, volume_file(m.layout.data_path).size() - need);
    } else if (skip > 0) {
        m.layout.data_offset += skip;
    }
    return true;
}

// A recognised header: the form, sizes and geometry, or the reason they cannot be read.
bool take_header(const wxFileName& file, const header_lines& lines, std::int64_t header_end, metaimage& m,
                 wxString& reason)
{
    int dimensions = 0;
    if (!numbers(lines, "NDims", 1, &dimensions) || (dimensions != 2 && dimensions != 3)) {
        reason = "an NDims other than 2 or 3";
        return false;
    }
    if (has_value(lines, "BinaryData", "False")) {
        reason = "data written as text";
        return false;
    }
    if (!numbers(lines, "DimSize", dimensions, m.dims) || m.dims[0] < 1 || m.dims[1] < 1 || m.dims[2] < 1) {
        reason = wxString::Format("a DimSize that is not %d whole numbers of 1 or more", dimensions);
        return false;
    }
    if (m.dims[0] > max_volume_extent || m.dims[1] > max_volume_extent) {
        reason = "slices wider or higher than 32767 samples";
        return false;
    }
    if (!take_offset_and_spacing(lines, dimensions, m, reason) || !take_axes(lines, dimensions, m, reason)
        || !take_elements(lines, m, reason))
        return false;
    m.layout.big_endian =
        has_value(lines, "ElementByteOrderMSB", "True") || has_value(lines, "BinaryDataByteOrderMSB", "True");
    m.layout.compressed = has_value(lines, "CompressedData", "True");
    m.layout.values = std::int64_t(m.dims[0]) * m.dims[1] * m.dims[2];
    return locate_data(file, lines, header_end, m, reason);
}

parse_result parse_metaimage(const wxFileName& file, metaimage& m, wxString& reason)
{
    header_lines lines;
    std::int64_t header_end = 0;
    // Lines of keys and values that name an image object, or give its dimensions.
    if (!parse_lines(file.GetFullPath().utf8_string(), lines, header_end)
        || !(lines.count("ObjectType") || lines.count("NDims")))
        return parse_result::not_metaimage;
    if (lines.count("ObjectType") && !has_value(lines, "ObjectType", "Image")) {
        reason = wxString::Format("an ObjectType of %s", lines.at("ObjectType").text);
        return parse_result::refused;
    }
    if (!take_header(file, lines, header_end, m, reason))
        return parse_result::refused;
    m.header.width = m.dims[0];
    m.header.height = m.dims[1];
    m.header.slices = m.dims[2];
    m.header.x_mm = m.spacing[0];
    m.header.y_mm = m.spacing[1];
    reason = voxel_size_fault(m.header, m.spacing[2]);
    return reason.empty() ? parse_result::accepted : parse_result::refused;
}

} // namespace

long read_metaimage(const wxFileName& file, int frame, int file_frame, std::uint16_t* samples16, float* pose_out)
{
    metaimage m;
    wxString reason;
    const parse_result parsed = parse_metaimage(file, m, reason);
    const bool reports = volume_reader_reports(frame, file_frame);
    if (parsed == parse_result::refused && reports)
        import_refusal::report(file.GetFullPath(), wxString::Format("MetaImage files with %s cannot be read.", reason));
    if (parsed != parse_result::accepted)
        return 0;
    if (file_frame < 0)
        return 1;
    if (file_frame >= m.header.slices)
        return 0;
    const std::optional<scaled_volume> volume = decode_scaled_volume(file, m.layout, m.header, {},
                                                                     reports, frame == -1);
    if (!volume)
        return 0;
    take_scaled_volume(m.header, *volume);
    const long pixels = m.header.width * m.header.height;
    if (frame == -1) {
        write_volume_header(file, m.header);
        return pixels;
    }
    if (!volume_fits_data_set(m.header) || !copy_scaled_slice(*volume, file_frame, pixels, samples16))
        return 0;
    file_frame_placement placement;
    placement.row = axis_of(m, 0);
    placement.column = axis_of(m, 1);
    placement.first_pixel_centre =
        point3_add({m.offset[0], m.offset[1], m.offset[2]}, point3_scale(file_frame * m.spacing[2], axis_of(m, 2)));
    placement.x_mm = m.spacing[0];
    placement.y_mm = m.spacing[1];
    float pose[6];
    pose_of_placed_frame(placement, pose);
    store_volume_frame(frame, m.header, pose, m.spacing[2] / 10, pose_out);
    return pixels;
}
