#include "import/metaimage_reader.h"

#include "import/volume_reader_support.h"

#include <wx/log.h>

#include <fstream>
#include <map>
#include <sstream>
#include <vector>

namespace {

using header_lines = std::map<std::string, std::vector<std::string>>;

// Every non-empty line must be a key, "=" and at least one value.
bool parse_lines(const std::string& path, header_lines& lines)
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
    }
    return true;
}

bool has_value(const header_lines& lines, const char* key, const char* value)
{
    const auto it = lines.find(key);
    return it != lines.end() && it->second.front() == value;
}

template <typename T>
bool three_numbers(const header_lines& lines, const char* key, T out[3])
{
    const auto it = lines.find(key);
    if (it == lines.end() || it->second.size() < 3)
        return false;
    for (int k = 0; k < 3; ++k) {
        std::istringstream number(it->second[std::size_t(k)]);
        if (!(number >> out[k]) || !number.eof())
            return false;
    }
    return true;
}

struct metaimage {
    volume_header header;
    double offset[3] = {};
    double spacing[3] = {};
    bool is_signed = false;
    wxFileName data_file;
};

// Features this reader does not handle, in a recognised header: the reason, or empty.
wxString unsupported_feature(const header_lines& lines)
{
    if (has_value(lines, "ElementByteOrderMSB", "True") || has_value(lines, "BinaryDataByteOrderMSB", "True"))
        return "big-endian data";
    const auto header_size = lines.find("HeaderSize");
    if (header_size != lines.end() && header_size->second.front() != "0")
        return "a data file header (HeaderSize)";
    const auto channels = lines.find("ElementNumberOfChannels");
    if (channels != lines.end() && channels->second.front() != "1")
        return "more than one channel";
    const auto data = lines.find("ElementDataFile");
    if (data == lines.end())
        return "no data file";
    if (data->second.front() == "LOCAL" || data->second.front() == "LIST" || data->second.size() > 1)
        return "data not held in one separate file";
    return {};
}

enum class parse_result { not_metaimage, refused, accepted };

parse_result parse_metaimage(const wxFileName& file, metaimage& m, wxString& reason)
{
    header_lines lines;
    if (!parse_lines(file.GetFullPath().utf8_string(), lines) || !has_value(lines, "ObjectType", "Image"))
        return parse_result::not_metaimage;
    long dims[3] = {};
    if (!has_value(lines, "NDims", "3") || !has_value(lines, "BinaryData", "True")
        || !has_value(lines, "CompressedData", "False") || !three_numbers(lines, "Offset", m.offset)
        || !three_numbers(lines, "ElementSpacing", m.spacing) || !three_numbers(lines, "DimSize", dims))
        return parse_result::not_metaimage;
    if (!(m.spacing[0] > 0 && m.spacing[1] > 0 && m.spacing[2] > 0) || dims[0] < 1 || dims[1] < 1 || dims[2] < 1)
        return parse_result::not_metaimage;
    if (has_value(lines, "ElementType", "MET_SHORT"))
        m.is_signed = true;
    else if (!has_value(lines, "ElementType", "MET_USHORT"))
        return parse_result::not_metaimage;
    reason = unsupported_feature(lines);
    if (dims[0] > max_volume_extent || dims[1] > max_volume_extent)
        reason = "slices wider or higher than 32767 samples";
    if (!reason.empty())
        return parse_result::refused;
    m.data_file = wxFileName(file.GetPath(), wxString::FromUTF8(lines["ElementDataFile"].front()));
    m.header.width = dims[0];
    m.header.height = dims[1];
    m.header.slices = dims[2];
    m.header.x_mm = m.spacing[0];
    m.header.y_mm = m.spacing[1];
    m.header.slope = 1;
    m.header.intercept = m.is_signed ? -32768 : 0;
    return parse_result::accepted;
}

} // namespace

long read_metaimage(const wxFileName& file, int frame, int file_frame, std::uint16_t* samples16, float* pose_out)
{
    metaimage m;
    wxString reason;
    const parse_result parsed = parse_metaimage(file, m, reason);
    if (parsed == parse_result::refused && volume_reader_reports(frame, file_frame))
        wxLogWarning("%s: MetaImage files with %s cannot be read.", file.GetFullName(), reason);
    if (parsed != parse_result::accepted)
        return 0;
    if (file_frame < 0)
        return 1;
    if (file_frame >= m.header.slices)
        return 0;
    const long pixels = m.header.width * m.header.height;
    if (frame == -1) {
        write_volume_header(file, m.header);
        return pixels;
    }
    if (!volume_fits_data_set(m.header))
        return 0;
    volume_file data(m.data_file.GetFullPath().utf8_string());
    if (!read_slice16(data, std::int64_t(file_frame) * pixels * 2, pixels, m.is_signed, samples16)) {
        if (volume_reader_reports(frame, file_frame))
            wxLogWarning("%s: the data file %s is missing or too short.", file.GetFullName(), m.data_file.GetFullName());
        return 0;
    }
    const float pose[6] = {float(m.offset[0] / 10), float(m.offset[1] / 10),
                           float(m.offset[2] / 10 + file_frame * m.spacing[2] / 10), 0, 0, 0};
    store_volume_frame(frame, m.header, pose, m.spacing[2] / 10, pose_out);
    return pixels;
}
