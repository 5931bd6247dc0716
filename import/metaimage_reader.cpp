#include "import/metaimage_reader.h"

#include "import/frame_placement.h"
#include "import/import_refusal.h"
#include "import/volume_reader_support.h"

#include <cmath>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <vector>

namespace {

using header_lines = std::map<std::string, std::vector<std::string>>;

// Every non-empty line must be a key, "=" and at least one value. The header ends with the
// ElementDataFile line; `header_end` is the byte after it, where local data begin.
bool parse_lines(const std::string& path, header_lines& lines, std::int64_t& header_end)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::string line;
    int read = 0;
    while (std::getline(in, line)) {
        // A header is short: a large binary file is no MetaImage.
        if (++read > 1000)
            return false;
        std::istringstream tokens(line);
        std::string key, equals, value;
        if (!(tokens >> key))
            continue;
        if (!(tokens >> equals) || equals != "=" || !(tokens >> value))
            return false;
        std::vector<std::string>& values = lines[key];
        values.assign(1, value);
        while (tokens >> value)
            values.push_back(value);
        if (key == "ElementDataFile") {
            header_end = in ? std::int64_t(in.tellg()) : 0;
            return true;
        }
    }
    return true;
}

bool has_value(const header_lines& lines, const char* key, const char* value)
{
    const auto it = lines.find(key);
    return it != lines.end() && it->second.front() == value;
}

// The first `count` numbers of the first key present; false when none gives that many.
template <typename T>
bool numbers(const header_lines& lines, std::initializer_list<const char*> keys, int count, T* out)
{
    for (const char* key : keys) {
        const auto it = lines.find(key);
        if (it == lines.end() || it->second.size() < std::size_t(count))
            continue;
        for (int k = 0; k < count; ++k) {
            std::istringstream number(it->second[std::size_t(k)]);
            if (!(number >> out[k]) || !number.eof())
                return false;
        }
        return true;
    }
    return false;
}

struct metaimage {
    volume_header header;
    double offset[3] = {};
    double spacing[3] = {1, 1, 1};
    double axes[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};  // world direction of each index axis
    stored_volume_layout layout;
};

// The direction matrix as ITK reads it: its values row after row, row a the world direction of
// index axis a. AnatomicalOrientation only names the result and changes nothing.
bool take_axes(const header_lines& lines, int dimensions, metaimage& m)
{
    double values[9];
    const bool given = numbers(lines, {"TransformMatrix", "Rotation", "Orientation"}, dimensions * dimensions, values);
    if (given)
        for (int a = 0; a < dimensions; ++a)
            for (int j = 0; j < dimensions; ++j)
                m.axes[a][j] = values[a * dimensions + j];
    // Anything but a rotation, possibly turned over, cannot place a frame.
    for (int a = 0; a < 3; ++a) {
        const double* d = m.axes[a];
        if (!(std::abs(std::hypot(d[0], d[1], d[2]) - 1) < 1e-3))
            return false;
    }
    return true;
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
    const auto it = names.find(type->second.front());
    if (it == names.end())
        return std::nullopt;
    return it->second;
}

// Features this reader does not handle, in a recognised header: the reason, or empty.
wxString unsupported_feature(const header_lines& lines)
{
    const auto channels = lines.find("ElementNumberOfChannels");
    if (channels != lines.end() && channels->second.front() != "1")
        return "more than one channel";
    const auto data = lines.find("ElementDataFile");
    if (data == lines.end())
        return "no data file";
    if (data->second.front() == "LIST" || data->second.size() > 1)
        return "data in a list of files";
    if (!element_of(lines))
        return wxString::Format("elements of type %s", lines.at("ElementType").front());
    return {};
}

enum class parse_result { not_metaimage, refused, accepted };

// Where the samples lie: the header's own file after it (LOCAL) or the named file, past any
// HeaderSize bytes (-1: the data end the file).
void locate_data(const wxFileName& file, const header_lines& lines, std::int64_t header_end, metaimage& m)
{
    const std::string& name = lines.at("ElementDataFile").front();
    if (name == "LOCAL") {
        m.layout.data_path = file.GetFullPath().utf8_string();
        m.layout.data_offset = header_end;
    } else {
        m.layout.data_path = wxFileName(file.GetPath(), wxString::FromUTF8(name)).GetFullPath().utf8_string();
    }
    long skip = 0;
    if (!numbers(lines, {"HeaderSize"}, 1, &skip))
        return;
    // Only a regular file is opened here: a FIFO would block the read.
    if (skip == -1 && !m.layout.compressed && is_regular_file(m.layout.data_path)) {
        std::ifstream data(m.layout.data_path, std::ios::binary | std::ios::ate);
        const std::int64_t need = m.layout.values * stored_element_bytes(m.layout.type);
        m.layout.data_offset = std::max<std::int64_t>(m.layout.data_offset, std::int64_t(data.tellg()) - need);
    } else if (skip > 0) {
        m.layout.data_offset += skip;
    }
}

parse_result parse_metaimage(const wxFileName& file, metaimage& m, wxString& reason)
{
    header_lines lines;
    std::int64_t header_end = 0;
    if (!parse_lines(file.GetFullPath().utf8_string(), lines, header_end) || !has_value(lines, "ObjectType", "Image"))
        return parse_result::not_metaimage;
    int dimensions = 0;
    if (!numbers(lines, {"NDims"}, 1, &dimensions) || (dimensions != 2 && dimensions != 3))
        return parse_result::not_metaimage;
    long dims[3] = {1, 1, 1};
    if (has_value(lines, "BinaryData", "False") || !numbers(lines, {"Offset", "Origin", "Position"}, dimensions, m.offset)
        || !numbers(lines, {"ElementSpacing", "ElementSize"}, dimensions, m.spacing)
        || !numbers(lines, {"DimSize"}, dimensions, dims))
        return parse_result::not_metaimage;
    if (!(m.spacing[0] > 0 && m.spacing[1] > 0 && m.spacing[2] > 0) || dims[0] < 1 || dims[1] < 1 || dims[2] < 1
        || !lines.count("ElementType"))
        return parse_result::not_metaimage;
    if (!take_axes(lines, dimensions, m)) {
        reason = "a TransformMatrix that is no rotation";
        return parse_result::refused;
    }
    reason = unsupported_feature(lines);
    if (dims[0] > max_volume_extent || dims[1] > max_volume_extent)
        reason = "slices wider or higher than 32767 samples";
    if (!reason.empty())
        return parse_result::refused;
    m.header.width = dims[0];
    m.header.height = dims[1];
    m.header.slices = dims[2];
    m.header.x_mm = m.spacing[0];
    m.header.y_mm = m.spacing[1];
    m.layout.type = *element_of(lines);
    m.layout.big_endian =
        has_value(lines, "ElementByteOrderMSB", "True") || has_value(lines, "BinaryDataByteOrderMSB", "True");
    m.layout.compressed = has_value(lines, "CompressedData", "True");
    m.layout.values = std::int64_t(dims[0]) * dims[1] * dims[2];
    locate_data(file, lines, header_end, m);
    return parse_result::accepted;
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
    const std::shared_ptr<const decoded_volume> volume = decode_volume_of(file, m.layout, m.header, reports);
    if (!volume)
        return 0;
    m.header.slope = volume->slope;
    m.header.intercept = volume->intercept;
    set_window_from_data(m.header, *volume);
    const long pixels = m.header.width * m.header.height;
    if (frame == -1) {
        write_volume_header(file, m.header);
        return pixels;
    }
    if (!volume_fits_data_set(m.header) || !copy_decoded_slice(*volume, file_frame, pixels, samples16))
        return 0;
    file_frame_placement placement;
    const double along = file_frame * m.spacing[2];
    placement.row = {m.axes[0][0], m.axes[0][1], m.axes[0][2]};
    placement.column = {m.axes[1][0], m.axes[1][1], m.axes[1][2]};
    placement.first_pixel_centre = {m.offset[0] + along * m.axes[2][0], m.offset[1] + along * m.axes[2][1],
                                    m.offset[2] + along * m.axes[2][2]};
    placement.x_mm = m.spacing[0];
    placement.y_mm = m.spacing[1];
    float pose[6];
    pose_of_placed_frame(placement, pose);
    store_volume_frame(frame, m.header, pose, m.spacing[2] / 10, pose_out);
    return pixels;
}
