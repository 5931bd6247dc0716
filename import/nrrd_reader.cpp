#include "import/nrrd_reader.h"

#include "import/volume_reader_support.h"
#include "resources/mtx.h"

#include <wx/log.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

namespace {

std::string trimmed(const std::string& s)
{
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

// Numbers separated by any of "(,) ".
std::vector<double> numbers_of(const std::string& text)
{
    std::string spaced = text;
    for (char& c : spaced)
        if (c == '(' || c == ')' || c == ',')
            c = ' ';
    std::istringstream in(spaced);
    std::vector<double> out;
    double v;
    while (in >> v)
        out.push_back(v);
    return out;
}

struct nrrd {
    volume_header header;
    double origin[3] = {};
    double directions[3][3] = {};
    std::int64_t data_at = 0;
};

enum class parse_result { not_nrrd, refused, accepted };

bool is_ras(const std::string& value)
{
    return value == "RAS" || value == "right-anterior-superior";
}

// Reads the header lines up to the first empty one; the data start right after it.
bool read_fields(std::ifstream& in, std::map<std::string, std::string>& fields)
{
    std::string line;
    if (!std::getline(in, line) || line.rfind("NRRD000", 0) != 0)
        return false;
    int read = 0;
    while (std::getline(in, line)) {
        if (++read > 1000)
            return false;
        if (trimmed(line).empty())
            return true;
        if (line[0] == '#')
            continue;
        // Lines without a field and "key:=value" pairs carry nothing this reader uses.
        const auto colon = line.find(':');
        if (colon == std::string::npos || (colon + 1 < line.size() && line[colon + 1] == '='))
            continue;
        fields[trimmed(line.substr(0, colon))] = trimmed(line.substr(colon + 1));
    }
    return false;
}

bool field_is(const std::map<std::string, std::string>& f, const char* key, std::initializer_list<const char*> allowed)
{
    const auto it = f.find(key);
    if (it == f.end())
        return true;
    for (const char* a : allowed)
        if (it->second == a)
            return true;
    return false;
}

parse_result parse_nrrd(const wxFileName& file, nrrd& n, wxString& reason)
{
    std::ifstream in(file.GetFullPath().utf8_string(), std::ios::binary);
    std::map<std::string, std::string> f;
    if (!in || !read_fields(in, f))
        return parse_result::not_nrrd;
    n.data_at = std::int64_t(in.tellg());
    if (f.count("data file") || f.count("datafile")) {
        reason = "a separate data file";
        return parse_result::refused;
    }
    if (f.count("space") && is_ras(f["space"])) {
        reason = "right-anterior-superior space";
        return parse_result::refused;
    }
    if (!field_is(f, "type", {"unsigned short"}) || !field_is(f, "3space", {"LPS", "left-anterior-superior", "scanner-xyz"})
        || !field_is(f, "dimension", {"3"}) || !field_is(f, "encoding", {"raw"}) || !field_is(f, "endian", {"little"}))
        return parse_result::not_nrrd;
    const std::vector<double> sizes = numbers_of(f["sizes"]);
    const std::vector<double> origin = numbers_of(f["space origin"]);
    const std::vector<double> directions = numbers_of(f["space directions"]);
    if (sizes.size() != 3 || origin.size() != 3 || directions.size() != 9)
        return parse_result::not_nrrd;
    for (double s : sizes)
        if (s < 1 || s != std::floor(s))
            return parse_result::not_nrrd;
    for (int k = 0; k < 3; ++k) {
        n.origin[k] = origin[std::size_t(k)];
        for (int j = 0; j < 3; ++j)
            n.directions[k][j] = directions[std::size_t(k * 3 + j)];
    }
    n.header.width = long(sizes[0]);
    n.header.height = long(sizes[1]);
    n.header.slices = long(std::min(sizes[2], 1e9));
    if (n.header.width > max_volume_extent || n.header.height > max_volume_extent) {
        reason = "slices wider or higher than 32767 samples";
        return parse_result::refused;
    }
    n.header.x_mm = std::hypot(n.directions[0][0], n.directions[0][1], n.directions[0][2]);
    n.header.y_mm = std::hypot(n.directions[1][0], n.directions[1][1], n.directions[1][2]);
    n.header.slope = 0.1;
    n.header.intercept = -1000;
    return parse_result::accepted;
}

point3 unit(const double d[3])
{
    const double length = std::hypot(d[0], d[1], d[2]);
    return length > 0 ? point3{d[0] / length, d[1] / length, d[2] / length} : point3{0, 0, 0};
}

// Rows unit(d1), unit(d2), -unit(d3); the slice's place along d3 from the origin.
void slice_pose(const nrrd& n, int slice, float pose[6])
{
    const point3 u[3] = {unit(n.directions[0]), unit(n.directions[1]), unit(n.directions[2])};
    const double step = std::hypot(n.directions[2][0], n.directions[2][1], n.directions[2][2]) / 10 * slice;
    mtx m = mtx_identity();
    for (int row = 0; row < 3; ++row) {
        const double sign = row == 2 ? -1 : 1;
        m.m[row][0] = sign * u[row].x;
        m.m[row][1] = sign * u[row].y;
        m.m[row][2] = sign * u[row].z;
    }
    m.m[3][0] = n.origin[0] / 10 + step * u[2].x;
    m.m[3][1] = n.origin[1] / 10 + step * u[2].y;
    m.m[3][2] = n.origin[2] / 10 + step * u[2].z;
    double p[6];
    mtx_to_pose(m, p[0], p[1], p[2], p[3], p[4], p[5]);
    for (int k = 0; k < 6; ++k)
        pose[k] = float(p[k]);
}

} // namespace

long read_nrrd(const wxFileName& file, int frame, int file_frame, std::uint16_t* samples16, float* pose_out)
{
    nrrd n;
    wxString reason;
    const parse_result parsed = parse_nrrd(file, n, reason);
    if (parsed == parse_result::refused && volume_reader_reports(frame, file_frame))
        wxLogWarning("%s: NRRD files with %s cannot be read.", file.GetFullName(), reason);
    if (parsed != parse_result::accepted)
        return 0;
    if (file_frame < 0)
        return 1;
    if (file_frame >= n.header.slices)
        return 0;
    const long pixels = n.header.width * n.header.height;
    if (frame == -1) {
        write_volume_header(file, n.header);
        return pixels;
    }
    if (!volume_fits_data_set(n.header))
        return 0;
    volume_file data(file.GetFullPath().utf8_string());
    if (!read_slice16(data, n.data_at + std::int64_t(file_frame) * pixels * 2, pixels, false, samples16))
        return 0;
    float pose[6];
    slice_pose(n, file_frame, pose);
    const double d3 = std::hypot(n.directions[2][0], n.directions[2][1], n.directions[2][2]);
    store_volume_frame(frame, n.header, pose, d3 / 10, pose_out);
    return pixels;
}
