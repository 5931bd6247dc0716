#include "import/nrrd_reader.h"

#include "import/frame_placement.h"
#include "import/import_refusal.h"
#include "import/volume_reader_support.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>

namespace {

std::string trimmed(const std::string& s)
{
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

// Numbers separated by any of "(,) "; "nan" counts as a number, as the format writes it for an
// axis without a spacing.
std::vector<double> numbers_of(const std::string& text)
{
    std::string spaced = text;
    for (char& c : spaced)
        if (c == '(' || c == ')' || c == ',')
            c = ' ';
    std::istringstream in(spaced);
    std::vector<double> out;
    std::string token;
    while (in >> token) {
        char* end = nullptr;
        const double v = std::strtod(token.c_str(), &end);
        if (*end != '\0')
            break;
        out.push_back(v);
    }
    return out;
}

// The vectors of a "space directions" line, one per axis: its numbers, or empty for "none".
std::optional<std::vector<std::vector<double>>> vectors_of(const std::string& text)
{
    std::vector<std::vector<double>> vectors;
    std::size_t at = 0;
    while ((at = text.find_first_not_of(" \t", at)) != std::string::npos) {
        if (text.compare(at, 4, "none") == 0) {
            vectors.emplace_back();
            at += 4;
            continue;
        }
        const std::size_t close = text.find(')', at);
        if (text[at] != '(' || close == std::string::npos)
            return std::nullopt;
        vectors.push_back(numbers_of(text.substr(at, close - at + 1)));
        at = close + 1;
    }
    return vectors;
}

using nrrd_fields = std::map<std::string, std::string>;

struct nrrd {
    volume_header header;
    double origin[3] = {};
    double directions[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    stored_volume_layout layout;
    bool scaled_form = false;  // the attached raw unsigned-short form with its own scaling
};

enum class parse_result { not_nrrd, refused, accepted };

bool is_ras(const std::string& value)
{
    return value == "RAS" || value == "right-anterior-superior";
}

// Reads the header lines up to the first empty one; the data start right after it.
bool read_fields(std::ifstream& in, nrrd_fields& fields)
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
    // Header only, its data in a file beside it.
    return fields.count("data file") || fields.count("datafile");
}

const std::string* field(const nrrd_fields& f, std::initializer_list<const char*> names)
{
    for (const char* name : names)
        if (const auto it = f.find(name); it != f.end())
            return &it->second;
    return nullptr;
}

std::optional<stored_element> element_of(const std::string& type)
{
    static const std::map<std::string, stored_element> names = {
        {"uchar", stored_element::u8},           {"unsigned char", stored_element::u8},
        {"uint8", stored_element::u8},           {"uint8_t", stored_element::u8},
        {"signed char", stored_element::i8},     {"int8", stored_element::i8},
        {"int8_t", stored_element::i8},          {"ushort", stored_element::u16},
        {"unsigned short", stored_element::u16}, {"unsigned short int", stored_element::u16},
        {"uint16", stored_element::u16},         {"uint16_t", stored_element::u16},
        {"short", stored_element::i16},          {"short int", stored_element::i16},
        {"signed short", stored_element::i16},   {"signed short int", stored_element::i16},
        {"int16", stored_element::i16},          {"int16_t", stored_element::i16},
        {"uint", stored_element::u32},           {"unsigned int", stored_element::u32},
        {"uint32", stored_element::u32},         {"uint32_t", stored_element::u32},
        {"int", stored_element::i32},            {"signed int", stored_element::i32},
        {"int32", stored_element::i32},          {"int32_t", stored_element::i32},
        {"float", stored_element::f32},          {"double", stored_element::f64}};
    const auto it = names.find(type);
    if (it == names.end())
        return std::nullopt;
    return it->second;
}

// Where the samples lie: after the header, or in the data file with its line and byte skips.
bool locate_data(const wxFileName& file, const nrrd_fields& f, std::int64_t header_end, nrrd& n, wxString& reason)
{
    n.layout.data_path = file.GetFullPath().utf8_string();
    n.layout.data_offset = header_end;
    if (const std::string* data = field(f, {"data file", "datafile"})) {
        if (data->rfind("LIST", 0) == 0 || data->find(' ') != std::string::npos) {
            reason = "a list of data files";
            return false;
        }
        wxFileName named(wxString::FromUTF8(*data));
        if (named.IsRelative())
            named.MakeAbsolute(file.GetPath());
        n.layout.data_path = named.GetFullPath().utf8_string();
        n.layout.data_offset = 0;
    }
    const std::string* lines = field(f, {"line skip", "lineskip"});
    const std::string* bytes = field(f, {"byte skip", "byteskip"});
    // Only a regular file is opened here: a FIFO would block the read.
    const bool regular = is_regular_file(n.layout.data_path);
    if (lines && std::atol(lines->c_str()) > 0 && regular) {
        std::ifstream data(n.layout.data_path, std::ios::binary);
        data.seekg(n.layout.data_offset);
        std::string skipped;
        for (long k = std::atol(lines->c_str()); k > 0 && std::getline(data, skipped);)
            --k;
        n.layout.data_offset = data ? std::int64_t(data.tellg()) : n.layout.data_offset;
    }
    if (bytes) {
        char* end = nullptr;
        const long skip = std::strtol(bytes->c_str(), &end, 10);
        if (*end != '\0' || end == bytes->c_str() || skip < -1) {
            reason = wxString::Format("a byte skip of %s", *bytes);
            return false;
        }
        if (skip == -1 && !n.layout.compressed && regular) {
            // The data end the file.
            std::ifstream data(n.layout.data_path, std::ios::binary | std::ios::ate);
            const std::int64_t need = n.layout.values * n.layout.channels * stored_element_bytes(n.layout.type);
            n.layout.data_offset = std::max<std::int64_t>(0, std::int64_t(data.tellg()) - need);
        } else if (skip > 0) {
            n.layout.data_offset += skip;
        }
    }
    return true;
}

// Space origin and the directions of the spatial axes (2-D or 3-D space vectors); a plain
// "spacings" line gives axis-aligned directions. A right-anterior-superior space is turned to
// left-posterior-superior. True when origin and directions are both given.
bool take_geometry(const nrrd_fields& f, const std::vector<int>& spatial_axes, nrrd& n)
{
    const std::vector<double> origin = numbers_of(f.count("space origin") ? f.at("space origin") : "");
    const auto directions = vectors_of(f.count("space directions") ? f.at("space directions") : "");
    std::size_t space = f.count("space dimension") ? std::size_t(std::atoi(f.at("space dimension").c_str())) : 0;
    if (space == 0 && directions)
        for (const std::vector<double>& d : *directions)
            if (!d.empty() && space == 0)
                space = d.size();
    if (space != 2)
        space = 3;
    const auto dimension = spatial_axes.size();
    for (std::size_t k = 0; k < space && k < origin.size(); ++k)
        n.origin[k] = origin[k];
    bool directed = directions.has_value() && !directions->empty();
    for (std::size_t a = 0; directed && a < dimension; ++a) {
        const std::size_t axis = std::size_t(spatial_axes[a]);
        directed = axis < directions->size() && (*directions)[axis].size() == space;
    }
    if (directed) {
        for (std::size_t a = 0; a < dimension; ++a)
            for (std::size_t j = 0; j < 3; ++j)
                n.directions[a][j] = j < space ? (*directions)[std::size_t(spatial_axes[a])][j] : 0;
    } else if (const std::vector<double> spacings = numbers_of(f.count("spacings") ? f.at("spacings") : "");
               spacings.size() > std::size_t(spatial_axes.back())) {
        for (std::size_t a = 0; a < dimension; ++a) {
            const double spacing = spacings[std::size_t(spatial_axes[a])];
            n.directions[a][a] = std::isfinite(spacing) ? spacing : 1.0;
        }
    }
    if (dimension == 2) {
        // One slice, 1 mm thick along its normal.
        const double* a = n.directions[0];
        const double* b = n.directions[1];
        const double c[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
        const double length = std::hypot(c[0], c[1], c[2]);
        for (int j = 0; j < 3; ++j)
            n.directions[2][j] = length > 0 ? c[j] / length : (j == 2 ? 1 : 0);
    }
    if (f.count("space") && is_ras(f.at("space"))) {
        for (int k = 0; k < 2; ++k) {
            n.origin[k] = -n.origin[k];
            for (auto& d : n.directions)
                d[k] = -d[k];
        }
    }
    return !origin.empty() && directed;
}

bool is_colour_kind(const std::string& kind)
{
    return kind == "RGB-color" || kind == "3-color";
}

bool colour_first(const nrrd_fields& f)
{
    std::istringstream kinds(f.count("kinds") ? f.at("kinds") : "");
    std::string first;
    return kinds >> first && is_colour_kind(first);
}

// The axes that hold samples in space, and the colour axis, which must come first: each pixel
// becomes the mean of its colour values. Empty with `reason` set for other value axes.
std::vector<int> spatial_axes_of(const nrrd_fields& f, int dimension, const std::vector<double>& sizes, nrrd& n,
                                 wxString& reason)
{
    std::vector<int> spatial;
    std::istringstream kinds(f.count("kinds") ? f.at("kinds") : "");
    std::string kind;
    for (int axis = 0; axis < dimension; ++axis) {
        if (!(kinds >> kind) || kind == "domain" || kind == "space" || kind == "time" || kind == "none" || kind == "???") {
            spatial.push_back(axis);
            continue;
        }
        if (!is_colour_kind(kind) || axis != 0 || sizes[0] != 3) {
            reason = wxString::Format("an axis of kind %s", kind);
            return {};
        }
        n.layout.channels = 3;
    }
    if (spatial.size() != 2 && spatial.size() != 3) {
        reason = wxString::Format("%d dimensions", int(spatial.size()));
        return {};
    }
    return spatial;
}

parse_result parse_nrrd(const wxFileName& file, nrrd& n, wxString& reason)
{
    std::ifstream in(file.GetFullPath().utf8_string(), std::ios::binary);
    nrrd_fields f;
    if (!in || !read_fields(in, f))
        return parse_result::not_nrrd;
    const std::int64_t header_end = in ? std::int64_t(in.tellg()) : 0;
    if (f.count("3space") && !(f["3space"] == "LPS" || f["3space"] == "left-anterior-superior"
                               || f["3space"] == "scanner-xyz"))
        return parse_result::not_nrrd;
    const std::optional<stored_element> type = element_of(f.count("type") ? f["type"] : "unsigned short");
    const std::string encoding = f.count("encoding") ? f["encoding"] : "raw";
    const std::string endian = f.count("endian") ? f["endian"] : "little";
    const int dimension = f.count("dimension") ? std::atoi(f["dimension"].c_str()) : 3;
    const std::vector<double> sizes = numbers_of(f["sizes"]);
    if (!type)
        reason = wxString::Format("samples of type \"%s\"", f["type"]);
    else if (dimension < 2 || dimension > (colour_first(f) ? 4 : 3))
        reason = wxString::Format("%d dimensions", dimension);
    else if (encoding != "raw" && encoding != "gzip" && encoding != "gz")
        reason = wxString::Format("%s encoding", encoding);
    else if (endian != "little" && endian != "big")
        return parse_result::not_nrrd;
    if (!reason.empty())
        return parse_result::refused;
    if (sizes.size() != std::size_t(dimension))
        return parse_result::not_nrrd;
    for (double s : sizes)
        if (s < 1 || s != std::floor(s) || s > 1e15)
            return parse_result::not_nrrd;
    const std::vector<int> spatial = spatial_axes_of(f, dimension, sizes, n, reason);
    if (spatial.empty())
        return parse_result::refused;
    n.header.width = long(sizes[std::size_t(spatial[0])]);
    n.header.height = long(sizes[std::size_t(spatial[1])]);
    n.header.slices = spatial.size() == 3 ? long(std::min(sizes[std::size_t(spatial[2])], 2e9)) : 1;
    if (n.header.width > max_volume_extent || n.header.height > max_volume_extent) {
        reason = "slices wider or higher than 32767 samples";
        return parse_result::refused;
    }
    n.layout.type = *type;
    n.layout.big_endian = endian == "big";
    n.layout.compressed = encoding != "raw";
    n.layout.values = n.header.width * n.header.height * n.header.slices;
    if (!locate_data(file, f, header_end, n, reason))
        return parse_result::refused;
    const bool placed = take_geometry(f, spatial, n);
    n.scaled_form = placed && dimension == 3 && n.layout.channels == 1 && *type == stored_element::u16
                    && !n.layout.compressed && !n.layout.big_endian && !f.count("data file") && !f.count("datafile")
                    && !(f.count("space") && is_ras(f["space"]));
    n.header.x_mm = std::hypot(n.directions[0][0], n.directions[0][1], n.directions[0][2]);
    n.header.y_mm = std::hypot(n.directions[1][0], n.directions[1][1], n.directions[1][2]);
    return parse_result::accepted;
}

point3 vector_of(const double d[3])
{
    return {d[0], d[1], d[2]};
}

// The frame's rows and columns along the first two directions, slice k at k steps of the
// third from the origin, whichever side of the first two the third points to.
void slice_pose(const nrrd& n, int slice, float pose[6])
{
    file_frame_placement placement;
    placement.row = vector_of(n.directions[0]);
    placement.column = vector_of(n.directions[1]);
    placement.first_pixel_centre = point3_add(vector_of(n.origin), point3_scale(slice, vector_of(n.directions[2])));
    placement.x_mm = n.header.x_mm;
    placement.y_mm = n.header.y_mm;
    pose_of_placed_frame(placement, pose);
}

} // namespace

long read_nrrd(const wxFileName& file, int frame, int file_frame, std::uint16_t* samples16, float* pose_out)
{
    nrrd n;
    wxString reason;
    const parse_result parsed = parse_nrrd(file, n, reason);
    const bool reports = volume_reader_reports(frame, file_frame);
    if (parsed == parse_result::refused && reports)
        import_refusal::report(file.GetFullPath(), wxString::Format("NRRD files with %s cannot be read.", reason));
    if (parsed != parse_result::accepted)
        return 0;
    if (file_frame < 0)
        return 1;
    if (file_frame >= n.header.slices)
        return 0;
    const std::shared_ptr<const decoded_volume> volume = decode_volume_of(file, n.layout, n.header, reports);
    if (!volume)
        return 0;
    n.header.slope = n.scaled_form ? 0.1 : volume->slope;
    n.header.intercept = n.scaled_form ? -1000 : volume->intercept;
    set_window_from_data(n.header, *volume);
    const long pixels = n.header.width * n.header.height;
    if (frame == -1) {
        write_volume_header(file, n.header);
        return pixels;
    }
    if (!volume_fits_data_set(n.header) || !copy_decoded_slice(*volume, file_frame, pixels, samples16))
        return 0;
    float pose[6];
    slice_pose(n, file_frame, pose);
    const double d3 = std::hypot(n.directions[2][0], n.directions[2][1], n.directions[2][2]);
    store_volume_frame(frame, n.header, pose, d3 / 10, pose_out);
    return pixels;
}
