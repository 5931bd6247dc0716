#include "import/nrrd_reader.h"

#include "files/file_gate.h"

#include "import/frame_placement.h"
#include "import/import_refusal.h"
#include "import/scaled_volume.h"
#include "import/volume_reader_support.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <map>
#include <optional>
#include <sstream>

namespace {

std::string lower_case(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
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

// A space the format names, as teem defines it: the signs that turn its coordinates into
// left-posterior-superior ones, and whether a fourth coordinate is time.
struct nrrd_space {
    const char* name;
    const char* abbreviation;
    double sign[3];
    bool with_time;
    bool left_handed;  // no anatomical axis says which way to turn it right-handed
};

constexpr nrrd_space nrrd_spaces[] = {
    {"right-anterior-superior", "ras", {-1, -1, 1}, false, false},
    {"left-anterior-superior", "las", {1, -1, 1}, false, false},
    {"left-posterior-superior", "lps", {1, 1, 1}, false, false},
    {"right-anterior-superior-time", "rast", {-1, -1, 1}, true, false},
    {"left-anterior-superior-time", "last", {1, -1, 1}, true, false},
    {"left-posterior-superior-time", "lpst", {1, 1, 1}, true, false},
    // A scanner's own frame and a plain right-handed one are taken as they stand, as ITK takes them.
    {"scanner-xyz", "", {1, 1, 1}, false, false},
    {"scanner-xyz-time", "", {1, 1, 1}, true, false},
    {"3d-right-handed", "", {1, 1, 1}, false, false},
    {"3d-right-handed-time", "", {1, 1, 1}, true, false},
    {"3d-left-handed", "", {1, 1, 1}, false, true},
    {"3d-left-handed-time", "", {1, 1, 1}, true, true},
};

// The legacy form's "3space" values; left-anterior-superior is that space, not a name of LPS.
constexpr const char* legacy_spaces[] = {"LPS", "left-anterior-superior", "scanner-xyz"};

const nrrd_space* space_named(const std::string& value)
{
    const std::string name = lower_case(value);
    for (const nrrd_space& s : nrrd_spaces)
        if (name == s.name || (*s.abbreviation && name == s.abbreviation))
            return &s;
    return nullptr;
}

struct nrrd {
    volume_header header;
    double origin[3] = {};
    double directions[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    stored_volume_layout layout;
    bool legacy = false;  // the "3space" form with its own scaling
};

enum class parse_result { not_nrrd, refused, accepted };

enum class header_end { not_nrrd, unended, ended };

// Reads the header lines up to the first empty one; the data start right after it.
header_end read_fields(header_text_lines& in, nrrd_fields& fields)
{
    std::string_view line;
    if (!in.next(line) || line.rfind("NRRD000", 0) != 0)
        return header_end::not_nrrd;
    int read = 0;
    while (in.next(line)) {
        if (++read > 1000)
            return header_end::unended;
        if (line.find_first_not_of(" \t\r") == std::string_view::npos)
            return header_end::ended;
        if (line[0] == '#')
            continue;
        // Lines without a field and "key:=value" pairs carry nothing this reader uses.
        const auto colon = line.find(':');
        if (colon == std::string::npos || (colon + 1 < line.size() && line[colon + 1] == '='))
            continue;
        fields[trimmed(line.substr(0, colon))] = trimmed(line.substr(colon + 1));
    }
    // Header only, its data in a file beside it.
    return fields.count("data file") || fields.count("datafile") ? header_end::ended : header_end::unended;
}

const std::string* field(const nrrd_fields& f, std::initializer_list<const char*> names)
{
    for (const char* name : names)
        if (const auto it = f.find(name); it != f.end())
            return &it->second;
    return nullptr;
}

std::string field_or(const nrrd_fields& f, std::initializer_list<const char*> names, const char* otherwise)
{
    const std::string* value = field(f, names);
    return value ? *value : otherwise;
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
        n.layout.data_path = data_file_path(file, *data);
        n.layout.data_offset = 0;
    }
    const std::string* lines = field(f, {"line skip", "lineskip"});
    const std::string* bytes = field(f, {"byte skip", "byteskip"});
    if (lines && std::atol(lines->c_str()) > 0)
        n.layout.data_offset = offset_after_lines(n.layout.data_path, n.layout.data_offset, std::atol(lines->c_str()));
    if (bytes) {
        char* end = nullptr;
        const long skip = std::strtol(bytes->c_str(), &end, 10);
        if (*end != '\0' || end == bytes->c_str() || skip < -1) {
            reason = wxString::Format("a byte skip of %s", *bytes);
            return false;
        }
        if (skip == -1 && n.layout.compressed) {
            // Where the values end a compressed stream is known only once it is inflated whole.
            reason = "a byte skip of -1 with compressed data";
            return false;
        }
        if (skip == -1) {
            // The data end the file.
            const std::int64_t need = n.layout.values * n.layout.channels * stored_element_bytes(n.layout.type);
            n.layout.data_offset = std::max<std::int64_t>(0, volume_file(n.layout.data_path).size() - need);
        } else if (n.layout.compressed) {
            // Bytes of compressed data are skipped in what they inflate to, lines in the file.
            n.layout.inflated_offset = skip;
        } else {
            n.layout.data_offset += skip;
        }
    }
    return true;
}

// The space the file's coordinates are in: a named one (or the legacy "3space"), a plain
// count of dimensions, or none. Empty `reason` when it can be placed.
struct space_of_file {
    double sign[3] = {1, 1, 1};
    std::size_t dimension = 0;  // coordinates of origin and directions; 0 without a space
    bool with_time = false;
};

space_of_file take_space(const nrrd_fields& f, nrrd& n, wxString& reason)
{
    space_of_file space;
    if (const std::string* legacy = field(f, {"3space"})) {
        if (std::find_if(std::begin(legacy_spaces), std::end(legacy_spaces),
                         [&](const char* name) { return *legacy == name; })
            == std::end(legacy_spaces)) {
            reason = wxString::Format("a legacy 3space of \"%s\" (only LPS, left-anterior-superior and scanner-xyz "
                                      "are read)",
                                      *legacy);
            return space;
        }
        n.legacy = true;
        const nrrd_space* named = space_named(*legacy);
        std::copy_n(named->sign, 3, space.sign);
        space.dimension = 3;
        return space;
    }
    if (const std::string* value = field(f, {"space"})) {
        const nrrd_space* named = space_named(*value);
        if (!named) {
            reason = wxString::Format("a space \"%s\" that the format does not name", *value);
        } else if (named->left_handed) {
            reason = wxString::Format("a left-handed space (%s), which names no anatomical axis to turn over "
                                      "into this program's right-handed space,",
                                      *value);
        } else {
            std::copy_n(named->sign, 3, space.sign);
            space.with_time = named->with_time;
            space.dimension = named->with_time ? 4 : 3;
        }
        return space;
    }
    if (const std::string* value = field(f, {"space dimension"})) {
        const int dimension = std::atoi(value->c_str());
        if (dimension != 2 && dimension != 3)
            reason = wxString::Format("a space of %s dimensions", *value);
        space.dimension = std::size_t(std::max(dimension, 0));
    }
    return space;
}

// Origin and directions in a space: each spatial axis's vector, its time part (if any) zero.
bool take_space_geometry(const nrrd_fields& f, const std::vector<int>& spatial_axes, const space_of_file& space,
                         nrrd& n, wxString& reason)
{
    const auto directions = vectors_of(field_or(f, {"space directions"}, ""));
    const std::size_t spatial = std::min<std::size_t>(space.dimension, 3);
    for (std::size_t a = 0; a < spatial_axes.size(); ++a) {
        const auto axis = std::size_t(spatial_axes[a]);
        if (!directions || axis >= directions->size() || (*directions)[axis].size() != space.dimension) {
            reason = wxString::Format("space directions that do not give %zu numbers for every axis",
                                      space.dimension);
            return false;
        }
        const std::vector<double>& d = (*directions)[axis];
        if (space.with_time && d[3] != 0) {
            reason = wxString::Format("space directions that move in time (axis %zu)", a + 1);
            return false;
        }
        for (std::size_t j = 0; j < 3; ++j)
            n.directions[a][j] = j < spatial ? d[j] : 0;
    }
    if (const std::string* text = field(f, {"space origin"})) {
        const std::vector<double> origin = numbers_of(*text);
        if (origin.size() != space.dimension
            || !std::all_of(origin.begin(), origin.begin() + std::ptrdiff_t(spatial),
                            [](double v) { return std::isfinite(v); })) {
            reason = wxString::Format("a space origin that is not %zu numbers", space.dimension);
            return false;
        }
        std::copy_n(origin.begin(), spatial, n.origin);
    }
    return true;
}

// Without a space, as teem places samples: each axis's step is its spacing or else the span of
// its axis min and max over its samples (cell-centred) or their gaps (node-centred), 1 when
// neither says; the first sample's centre is the min, moved half a step in on a cell-centred
// axis, when every axis has a min and a spacing or max (else 0).
void take_axis_geometry(const nrrd_fields& f, const std::vector<int>& spatial_axes, const std::vector<double>& sizes,
                        nrrd& n)
{
    const auto per_axis = [&](std::initializer_list<const char*> names) {
        std::vector<double> values = numbers_of(field_or(f, names, ""));
        values.resize(sizes.size(), std::nan(""));
        return values;
    };
    const std::vector<double> spacings = per_axis({"spacings"});
    const std::vector<double> mins = per_axis({"axis mins", "axismins"});
    const std::vector<double> maxs = per_axis({"axis maxs", "axismaxs"});
    std::vector<std::string> centers = words_of(field_or(f, {"centers", "centerings"}, ""));
    centers.resize(sizes.size());
    bool placed = true;
    double first[3] = {};
    for (std::size_t a = 0; a < spatial_axes.size(); ++a) {
        const auto axis = std::size_t(spatial_axes[a]);
        const bool node = centers[axis] == "node";
        const double gaps = node ? sizes[axis] - 1 : sizes[axis];
        const bool spanned = std::isfinite(mins[axis]) && std::isfinite(maxs[axis]);
        const double step = std::isfinite(spacings[axis]) ? spacings[axis]
                            : spanned && gaps > 0         ? (maxs[axis] - mins[axis]) / gaps
                                                          : 1.0;
        n.directions[a][0] = n.directions[a][1] = n.directions[a][2] = 0;
        n.directions[a][a] = step;
        placed = placed && std::isfinite(mins[axis]) && (std::isfinite(spacings[axis]) || spanned);
        first[a] = mins[axis] + (node ? 0 : step / 2);
    }
    if (placed)
        std::copy_n(first, 3, n.origin);
}

// A single slice gets a third direction 1 mm long along its normal.
void add_slice_normal(nrrd& n)
{
    const double* a = n.directions[0];
    const double* b = n.directions[1];
    const double c[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    const double length = std::hypot(c[0], c[1], c[2]);
    for (int j = 0; j < 3; ++j)
        n.directions[2][j] = length > 0 ? c[j] / length : (j == 2 ? 1 : 0);
}

point3 vector_of(const double d[3])
{
    return {d[0], d[1], d[2]};
}

// Origin and directions in left-posterior-superior millimetres, or the reason they place nothing.
bool take_geometry(const nrrd_fields& f, const std::vector<int>& spatial_axes, const std::vector<double>& sizes,
                   nrrd& n, wxString& reason)
{
    const space_of_file space = take_space(f, n, reason);
    if (!reason.empty())
        return false;
    if (space.dimension > 0 && field(f, {"space directions"})) {
        if (!take_space_geometry(f, spatial_axes, space, n, reason))
            return false;
    } else {
        take_axis_geometry(f, spatial_axes, sizes, n);
    }
    std::vector<point3> axes;
    for (std::size_t a = 0; a < spatial_axes.size(); ++a)
        axes.push_back(vector_of(n.directions[a]));
    reason = axes_fault(axes, space.dimension > 0 ? "space directions" : "spacings");
    if (!reason.empty())
        return false;
    if (spatial_axes.size() == 2)
        add_slice_normal(n);
    for (int j = 0; j < 3; ++j) {
        n.origin[j] *= space.sign[j];
        for (auto& d : n.directions)
            d[j] *= space.sign[j];
    }
    return true;
}

bool is_colour_kind(const std::string& kind)
{
    return kind == "RGB-color" || kind == "3-color";
}

bool is_spatial_kind(const std::string& kind)
{
    return kind == "domain" || kind == "space" || kind == "time" || kind == "none" || kind == "???";
}

// The axes that hold samples in space, and the colour axis, which must come first: each pixel
// becomes the mean of its colour values. Empty with `reason` set for other value axes.
std::vector<int> spatial_axes_of(const nrrd_fields& f, const std::vector<double>& sizes, nrrd& n, wxString& reason)
{
    std::vector<int> spatial;
    std::vector<std::string> kinds = words_of(field_or(f, {"kinds"}, ""));
    kinds.resize(sizes.size(), "domain");
    for (std::size_t axis = 0; axis < sizes.size(); ++axis) {
        const std::string& kind = kinds[axis];
        if (is_spatial_kind(kind)) {
            spatial.push_back(int(axis));
        } else if (is_colour_kind(kind) && axis == 0 && sizes[0] == 3) {
            n.layout.channels = 3;
        } else if (is_colour_kind(kind)) {
            reason = wxString::Format("an axis of kind %s that is not the first of 3 samples", kind);
            return {};
        } else {
            reason = wxString::Format("an axis of kind %s (vectors and other values of several components)", kind);
            return {};
        }
    }
    if (spatial.size() != 2 && spatial.size() != 3) {
        reason = wxString::Format("%d dimensions", int(spatial.size()));
        return {};
    }
    return spatial;
}

// The file's sizes, one positive whole number per axis.
bool take_sizes(const nrrd_fields& f, int dimension, std::vector<double>& sizes, wxString& reason)
{
    sizes = numbers_of(field_or(f, {"sizes"}, ""));
    const bool whole = std::all_of(sizes.begin(), sizes.end(),
                                   [](double s) { return s >= 1 && s == std::floor(s) && s <= 1e15; });
    if (sizes.size() != std::size_t(dimension) || !whole) {
        reason = wxString::Format("sizes that are not %d whole numbers of 1 or more", dimension);
        return false;
    }
    return true;
}

// The sample type, encoding, byte order and dimension; `reason` set for a form not read.
bool take_form(const nrrd_fields& f, nrrd& n, int& dimension, wxString& reason)
{
    const std::string type = field_or(f, {"type"}, "unsigned short");
    const std::optional<stored_element> element = element_of(type);
    const std::string encoding = field_or(f, {"encoding"}, "raw");
    const std::string endian = field_or(f, {"endian"}, "little");
    dimension = std::atoi(field_or(f, {"dimension"}, "3").c_str());
    if (!element)
        reason = wxString::Format("samples of type \"%s\"", type);
    else if (encoding != "raw" && encoding != "gzip" && encoding != "gz")
        reason = wxString::Format("%s encoding", encoding);
    else if (endian != "little" && endian != "big")
        reason = wxString::Format("a byte order of \"%s\"", endian);
    else if (dimension < 1 || dimension > 16)
        reason = wxString::Format("%d dimensions", dimension);
    if (!reason.empty())
        return false;
    n.layout.type = *element;
    n.layout.big_endian = endian == "big";
    n.layout.compressed = encoding != "raw";
    return true;
}

parse_result parse_nrrd(const wxFileName& file, nrrd& n, wxString& reason)
{
    const std::optional<std::string> head = file_gate::read_head_to_blank_line(file.GetFullPath().utf8_string());
    if (!head)
        return parse_result::not_nrrd;
    header_text_lines in(*head);
    nrrd_fields f;
    header_end end = read_fields(in, f);
    // A header cut by the bound of its bytes is not whole.
    if (end == header_end::ended && in.met_end() && head->size() == file_gate::header_bytes_limit)
        end = header_end::unended;
    if (end == header_end::not_nrrd)
        return parse_result::not_nrrd;
    if (end == header_end::unended) {
        reason = "a header that no empty line ends";
        return parse_result::refused;
    }
    const std::int64_t header_bytes = std::int64_t(in.offset());
    int dimension = 0;
    std::vector<double> sizes;
    if (!take_form(f, n, dimension, reason) || !take_sizes(f, dimension, sizes, reason))
        return parse_result::refused;
    const std::vector<int> spatial = spatial_axes_of(f, sizes, n, reason);
    if (spatial.empty())
        return parse_result::refused;
    n.header.width = long(sizes[std::size_t(spatial[0])]);
    n.header.height = long(sizes[std::size_t(spatial[1])]);
    n.header.slices = spatial.size() == 3 ? long(std::min(sizes[std::size_t(spatial[2])], 2e9)) : 1;
    if (n.header.width > max_volume_extent || n.header.height > max_volume_extent) {
        reason = "slices wider or higher than 32767 samples";
        return parse_result::refused;
    }
    n.layout.values = n.header.width * n.header.height * n.header.slices;
    if (!locate_data(file, f, header_bytes, n, reason) || !take_geometry(f, spatial, sizes, n, reason))
        return parse_result::refused;
    n.header.x_mm = std::hypot(n.directions[0][0], n.directions[0][1], n.directions[0][2]);
    n.header.y_mm = std::hypot(n.directions[1][0], n.directions[1][1], n.directions[1][2]);
    reason = voxel_size_fault(n.header, std::hypot(n.directions[2][0], n.directions[2][1], n.directions[2][2]));
    return reason.empty() ? parse_result::accepted : parse_result::refused;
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
    // The legacy form's stored values v mean v x 0.1 - 1000.
    const file_scaling scaling = n.legacy ? file_scaling{0.1, -1000} : file_scaling{};
    const std::optional<scaled_volume> volume = decode_scaled_volume(file, n.layout, n.header, scaling,
                                                                     reports, frame == -1);
    if (!volume)
        return 0;
    take_scaled_volume(n.header, *volume);
    const long pixels = n.header.width * n.header.height;
    if (frame == -1) {
        write_volume_header(file, n.header);
        return pixels;
    }
    if (!volume_fits_data_set(n.header) || !copy_scaled_slice(*volume, file_frame, pixels, samples16))
        return 0;
    float pose[6];
    slice_pose(n, file_frame, pose);
    const double d3 = std::hypot(n.directions[2][0], n.directions[2][1], n.directions[2][2]);
    store_volume_frame(frame, n.header, pose, d3 / 10, pose_out);
    return pixels;
}
