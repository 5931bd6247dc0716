/*
 * Loads a triangle mesh from a PLY or VRML file into points, normals and triangles, and moves it
 * by the transforms found in text files beside it. Both parsers fill the arrays, set the counts
 * from them and finish in check_file_and_mtx, which rejects a mesh without triangles or points and
 * then applies the matrix file followed by the Euler file. Problems in a transform file leave that
 * transform out but do not fail the load.
 */
#include "surfaces/wrl_object.h"

#include "files/file_gate.h"
#include "surfaces/ply_reader.h"

#include <wx/filename.h>
#include <wx/log.h>
#include <wx/textfile.h>
#include <wx/tokenzr.h>

#include <cmath>
#include <optional>

namespace {

using vec3 = std::array<double, 3>;
using mat3 = std::array<vec3, 3>;  // rows

double dot(const vec3& a, const vec3& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

vec3 scaled(const vec3& a, double k)
{
    return {a[0] * k, a[1] * k, a[2] * k};
}

vec3 minus(const vec3& a, const vec3& b)
{
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

// A zero vector comes back unchanged, which avoids dividing by its length.
vec3 unit_or_same(const vec3& a)
{
    const double l = std::sqrt(dot(a, a));
    return l > 0 ? scaled(a, 1.0 / l) : a;
}

// The point is treated as a column, so in product(a, b) it is b that acts first.
vec3 times(const mat3& m, const vec3& p)
{
    return {dot(m[0], p), dot(m[1], p), dot(m[2], p)};
}

mat3 product(const mat3& a, const mat3& b)
{
    mat3 r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                r[i][j] += a[i][k] * b[k][j];
    return r;
}

bool all_finite(const std::vector<double>& values)
{
    for (double v : values)
        if (!std::isfinite(v))
            return false;
    return true;
}

// Same folder and base name, with the extension replaced.
wxString companion(const wxString& path, const wxString& extension)
{
    wxFileName name(path);
    name.SetExt(extension);
    return name.GetFullPath();
}

// The lines of a companion text file split into tokens; none when it is missing or unreadable.
std::optional<std::vector<std::vector<wxString>>> companion_lines(const wxString& path, const wxString& separators)
{
    // Missing is quiet; no file at all is refused by name.
    if (file_gate::refuse_logged(path) || !wxFileName::FileExists(path))
        return std::nullopt;
    // Silences the library's own message when the file exists but cannot be opened.
    wxLogNull quiet;
    wxTextFile file;
    if (!file.Open(path))
        return std::nullopt;
    std::vector<std::vector<wxString>> lines;
    for (size_t i = 0; i < file.GetLineCount(); ++i) {
        std::vector<wxString> tokens;
        // In this mode a run of separators counts as one and no empty tokens appear, so a blank
        // line yields an empty list; callers test for that before reading tokens[0].
        wxStringTokenizer split(file[i], separators, wxTOKEN_STRTOK);
        while (split.HasMoreTokens())
            tokens.push_back(split.GetNextToken());
        lines.push_back(tokens);
    }
    return lines;
}

// The leading numbers of a token list, from `first`, up to the first token that is not one.
std::vector<double> leading_numbers(const std::vector<wxString>& tokens, std::size_t first)
{
    std::vector<double> numbers;
    for (std::size_t i = first; i < tokens.size(); ++i) {
        double v = 0;
        if (!tokens[i].ToCDouble(&v))
            break;
        numbers.push_back(v);
    }
    return numbers;
}

// Normals turn but do not shift, and are brought back to unit length. The smaller count is used
// because a model may have no normals, or a different number of them.
void rotate_normals(wrl_object& model, const mat3& r)
{
    const std::size_t count = std::min(model.points.size(), model.normals.size());
    for (std::size_t i = 0; i < count; ++i)
        model.normals[i] = unit_or_same(times(r, model.normals[i]));
}

// A 4 x 4 matrix, rows of four numbers, that moves the model; its shear is dropped.
void apply_matrix_file(wrl_object& model, const wxString& path)
{
    const auto lines = companion_lines(path, " \t\r\n");
    if (!lines)
        return;
    std::vector<std::vector<double>> rows;
    for (const auto& tokens : *lines) {
        if (rows.size() == 4)
            break;
        if (tokens.empty() || tokens[0].StartsWith("#"))
            continue;
        const std::vector<double> numbers = leading_numbers(tokens, 0);
        // Both counts are needed: four numbers followed by a stray word would pass the first test
        // alone. Lines of another shape are skipped, not treated as errors.
        if (numbers.size() == 4 && tokens.size() == 4)
            rows.push_back(numbers);
    }
    // A short file is ignored without a message, unlike one with unusable values.
    if (rows.size() < 4)
        return;
    for (const auto& row : rows)
        if (!all_finite(row)) {
            wxLogWarning("The matrix file %s holds a value that is not a number; it is ignored.", path);
            return;
        }
    // Columns of the upper 3 x 3 part, made orthogonal; each keeps its length.
    std::array<vec3, 3> c;
    for (int j = 0; j < 3; ++j)
        c[j] = {rows[0][j], rows[1][j], rows[2][j]};
    // Lengths are taken before the columns are straightened, so they include the part that is
    // about to be removed.
    const double s0 = std::sqrt(dot(c[0], c[0])), s1 = std::sqrt(dot(c[1], c[1])), s2 = std::sqrt(dot(c[2], c[2]));
    const vec3 u0 = s0 > 0 ? scaled(c[0], 1.0 / s0) : c[0];
    // Gram-Schmidt: the part along the earlier axes is subtracted and the rest normalised. Columns
    // (2,0,0) and (1,3,0) give axes (1,0,0) and (0,1,0); the second keeps its length of about
    // 3.16, so its scaled column is (0,3.16,0).
    const vec3 v1 = minus(c[1], scaled(u0, dot(c[1], u0)));
    const vec3 u1 = unit_or_same(v1);
    const vec3 v2 = minus(minus(c[2], scaled(u0, dot(c[2], u0))), scaled(u1, dot(c[2], u1)));
    const vec3 u2 = unit_or_same(v2);
    // Relative to the longest column, so the test works at any scale of the model. A remainder
    // this small means the column was a combination of the earlier ones and gives no usable
    // direction.
    const double tolerance = 1e-12 * std::max({s0, s1, s2});
    if (s0 <= tolerance || std::sqrt(dot(v1, v1)) <= tolerance || std::sqrt(dot(v2, v2)) <= tolerance) {
        wxLogWarning("The matrix file %s has a zero-length or dependent axis; it is ignored.", path);
        return;
    }
    // The unit axes without their lengths, for the normals; the points use the scaled version
    // below.
    const mat3 rotation{{{u0[0], u1[0], u2[0]}, {u0[1], u1[1], u2[1]}, {u0[2], u1[2], u2[2]}}};
    const mat3 linear{{{s0 * u0[0], s1 * u1[0], s2 * u2[0]},
                       {s0 * u0[1], s1 * u1[1], s2 * u2[1]},
                       {s0 * u0[2], s1 * u1[2], s2 * u2[2]}}};
    // The translation is the fourth column. The fourth row must be present and finite but is not
    // otherwise used.
    const vec3 shift{rows[0][3], rows[1][3], rows[2][3]};
    for (vec3& p : model.points) {
        const vec3 q = times(linear, p);
        p = {q[0] + shift[0], q[1] + shift[1], q[2] + shift[2]};
    }
    rotate_normals(model, rotation);
}

// A rigid transform: angles about x, y and z in radians, a translation and a centre of rotation.
void apply_euler_file(wrl_object& model, const wxString& path)
{
    // Parentheses are separators too, so a line such as "(CenterOfRotationPoint 1 2 3)" starts
    // with its keyword as the first token.
    const auto lines = companion_lines(path, " \t\r\n()");
    if (!lines)
        return;
    std::vector<double> parameters, centre;
    for (const auto& tokens : *lines) {
        if (tokens.empty())
            continue;
        // If a keyword is repeated, its last line wins.
        if (tokens[0] == "TransformParameters")
            parameters = leading_numbers(tokens, 1);
        else if (tokens[0] == "CenterOfRotationPoint")
            centre = leading_numbers(tokens, 1);
    }
    if (parameters.size() < 6 || centre.size() < 3)
        return;
    // Surplus numbers are cut before the finite check, so they cannot cause the file to be
    // ignored.
    parameters.resize(6);
    centre.resize(3);
    if (!all_finite(parameters) || !all_finite(centre)) {
        wxLogWarning("The Euler file %s holds a value that is not a number; it is ignored.", path);
        return;
    }
    const double a = parameters[0], b = parameters[1], g = parameters[2];
    const mat3 rx{{{1, 0, 0}, {0, std::cos(a), -std::sin(a)}, {0, std::sin(a), std::cos(a)}}};
    const mat3 ry{{{std::cos(b), 0, std::sin(b)}, {0, 1, 0}, {-std::sin(b), 0, std::cos(b)}}};
    const mat3 rz{{{std::cos(g), -std::sin(g), 0}, {std::sin(g), std::cos(g), 0}, {0, 0, 1}}};
    // Acts about y first, then x, then z; swapping the factors gives a different rotation.
    const mat3 r = product(rz, product(rx, ry));
    const vec3 c{centre[0], centre[1], centre[2]};
    for (vec3& p : model.points) {
        // Turn about the centre, then translate. With centre (1,0,0), a quarter turn about z and
        // no translation, (2,0,0) becomes (1,0,0) relative to the centre, turns to (0,1,0) and
        // ends at (1,1,0).
        const vec3 q = times(r, minus(p, c));
        p = {q[0] + c[0] + parameters[3], q[1] + c[1] + parameters[4], q[2] + c[2] + parameters[5]};
    }
    rotate_normals(model, r);
}

// Three coordinates of one vertex, arriving one property at a time in any order.
struct staged_point {
    vec3 value{};
    int arrived = 0;  // bits 0-2
};

} // namespace

void wrl_object::clear()
{
    points.clear();
    normals.clear();
    triangles.clear();
    n_points = n_normals = n_triangles = 0;
}

// Registers callbacks for the coordinates and face corners, then lets reader.read() drive them.
// The model is cleared first, so even a missing file leaves it empty.
bool wrl_object::parse_ply_file(const wxString& path)
{
    clear();
    ply_reader reader;
    if (!wxFileName::FileExists(path)) {
        wxLogWarning("Could not open ply file %s", path);
        return false;
    }
    if (!reader.open(std::string(path.fn_str()))) {
        // A search limited to position 0 tests whether the error text starts with "cannot", which
        // selects the message about opening.
        wxLogWarning(reader.error().rfind("cannot", 0) == 0 ? "Could not open ply file %s: %s"
                                                            : "Could not parse ply header of %s: %s",
                     path, wxString::FromUTF8(reader.error()));
        return false;
    }
    staged_point point, normal;
    std::array<std::int32_t, 3> triangle{};
    bool bad_value = false;
    // Builds the callback for one axis. The axis is captured by copy because it is a parameter
    // that is gone when the callback runs; the stage and target are locals or members that outlive
    // read().
    const auto coordinate = [&](staged_point& stage, std::vector<vec3>& target, int axis) {
        return [&, axis](const ply_value& v) {
            if (!std::isfinite(v.value)) {
                // Remembered so that a failed read can be reported as a bad coordinate instead of
                // with the reader's own text.
                bad_value = true;
                return false;
            }
            stage.value[axis] = v.value;
            stage.arrived |= 1 << axis;
            // 7 means that bits 0, 1 and 2 are set. Arriving as x, z, y, the mask goes 1, 5, 7,
            // and the point is stored at the third.
            if (stage.arrived == 7) {
                target.push_back(stage.value);
                stage.arrived = 0;
            }
            return true;
        };
    };
    long counts[3];
    const char* axes[] = {"x", "y", "z"};
    for (int axis = 0; axis < 3; ++axis)
        counts[axis] = reader.set_callback("vertex", axes[axis], coordinate(point, points, axis));
    // Unequal counts would leave points incomplete, and counts[0] is also the limit for face
    // indices below.
    if (counts[0] == 0 || counts[1] != counts[0] || counts[2] != counts[0]) {
        wxLogWarning("Could not parse ply header of %s: the vertices need x, y and z", path);
        clear();
        return false;
    }
    const char* normal_axes[] = {"nx", "ny", "nz"};
    long normal_counts[3];
    for (int axis = 0; axis < 3; ++axis)
        normal_counts[axis] = reader.set_callback("vertex", normal_axes[axis], coordinate(normal, normals, axis));
    const auto face = [&](const ply_value& v) {
        // Faces that are not triangles are refused, not split.
        if (v.length != 3)
            return false;
        // A negative index does not name a corner, so it is accepted without storing anything; it
        // must be caught before the array access below.
        if (v.index < 0)
            return true;
        // Phrased as a negated range so that a NaN is refused as well, before the conversion to an
        // integer.
        if (!(v.value >= 0 && v.value < counts[0]))
            return false;
        triangle[v.index] = static_cast<std::int32_t>(v.value);
        if (v.index == 2)
            triangles.push_back(triangle);
        return true;
    };
    long face_count = reader.set_callback("face", "vertex_index", face);
    // The list property goes by either of two names; the second is tried when the first is absent.
    if (face_count == 0)
        face_count = reader.set_callback("face", "vertex_indices", face);
    if (!reader.read()) {
        wxLogWarning(bad_value ? "Could not parse ply file %s: a coordinate is not a number"
                               : "Could not parse ply file %s: %s",
                     path, wxString::FromUTF8(reader.error()));
        clear();
        return false;
    }
    n_points = static_cast<std::int32_t>(points.size());
    // Normals count only when every vertex has all three.
    if (normal_counts[0] == 0 || normal_counts[1] == 0 || normal_counts[2] == 0 || normals.size() != points.size())
        normals.clear();
    n_normals = static_cast<std::int32_t>(normals.size());
    n_triangles = static_cast<std::int32_t>(triangles.size());
    (void)face_count;
    return check_file_and_mtx(path);
}

namespace {

// The keyword stands as a whole word on the line: no letter just before or after it.
bool has_word(const wxString& line, const wxString& word)
{
    // The search goes on after a rejected hit, since a later one on the same line may stand alone.
    // "point [" matches, "points [" does not; digits and punctuation count as boundaries.
    for (size_t at = line.find(word); at != wxString::npos; at = line.find(word, at + 1)) {
        const bool letter_before = at > 0 && wxIsalpha(line[at - 1]);
        const bool letter_after = at + word.size() < line.size() && wxIsalpha(line[at + word.size()]);
        if (!letter_before && !letter_after)
            return true;
    }
    return false;
}

// Takes the text before `delimiter`, leading and trailing white space dropped, out of `rest`;
// false when a required delimiter is missing.
bool take_field(wxString& rest, wxUniChar delimiter, bool required, wxString& field)
{
    // Blanks before the field go first; otherwise, with a blank as delimiter, doubled spaces would
    // produce an empty field.
    rest.Trim(false);
    const size_t at = rest.find(delimiter);
    if (at == wxString::npos && required)
        return false;
    field = rest.substr(0, at);
    field.Trim();
    // With no delimiter left the field took the whole text, so nothing remains for a further call.
    rest = at == wxString::npos ? wxString() : rest.substr(at + 1);
    return true;
}

// "x y z," entries: blanks between the first values, a comma after the third.
bool parse_coordinate_entry(const wxString& line, vec3& value)
{
    // The comma is optional so that the last entry of a list parses without one. Text after the
    // comma is ignored, so a line yields one point.
    wxString rest = line, x, y, z;
    return take_field(rest, ' ', true, x) && take_field(rest, ' ', true, y) && take_field(rest, ',', false, z) &&
           x.ToCDouble(&value[0]) && y.ToCDouble(&value[1]) && z.ToCDouble(&value[2]) && std::isfinite(value[0]) &&
           std::isfinite(value[1]) && std::isfinite(value[2]);
}

// "a, b, c, -1" entries.
bool parse_index_entry(const wxString& line, std::array<long, 3>& index)
{
    // The closing -1 is neither required nor checked: "0, 1, 2" and "0, 1, 2, -1" give the same
    // triangle.
    wxString rest = line, a, b, c;
    return take_field(rest, ',', true, a) && take_field(rest, ',', true, b) && take_field(rest, ',', false, c) &&
           a.ToLong(&index[0], 10) && b.ToLong(&index[1], 10) && c.ToLong(&index[2], 10);
}

} // namespace

// Scans line by line for point, vector and coordIndex blocks, several of which may follow one
// another in a file. The model is cleared only once the file is open, so a file that cannot be
// opened leaves the earlier contents in place.
bool wrl_object::parse_wrl_file(const wxString& path)
{
    if (file_gate::refuse_logged(path) || !wxFileName::FileExists(companion(path, "wrl")))
        return false;
    wxTextFile file;
    {
        wxLogNull quiet;
        if (!file.Open(path))
            return false;
    }
    clear();
    const size_t line_count = file.GetLineCount();
    // Points read before the current shape. Face indices restart at 0 in each shape: after a first
    // shape of 4 points, index 0 of the next becomes 4.
    long base = 0;
    for (size_t i = 0; i < line_count; ++i) {
        const wxString& line = file[i];
        const bool is_point = line.Contains("point");
        const wxString keyword = is_point ? "point" : "vector";
        if (line.Contains(keyword)) {
            if (!has_word(line, keyword))
                continue;
            std::vector<vec3>& target = is_point ? points : normals;
            // Entries begin on the line after the keyword and end at "]" or the first line that
            // does not parse, which is not an error. The index is shared with the outer loop,
            // which therefore resumes after the block.
            while (i + 1 < line_count) {
                ++i;
                if (file[i].Contains("]"))
                    break;
                vec3 value;
                if (!parse_coordinate_entry(file[i], value))
                    break;
                target.push_back(value);
            }
        }
        // Tests file[i] afresh, as i may have moved: the line that ended a point list can itself
        // open the face list.
        if (i < line_count && has_word(file[i], "coordIndex")) {
            while (i + 1 < line_count) {
                ++i;
                if (file[i].Contains("]"))
                    break;
                std::array<long, 3> index;
                if (!parse_index_entry(file[i], index))
                    break;
                std::array<std::int32_t, 3> triangle;
                for (int k = 0; k < 3; ++k) {
                    // Compared before adding the base: an index near the long limit would wrap.
                    if (index[k] < 0 || index[k] >= static_cast<long>(points.size()) - base) {
                        wxLogWarning("Could not parse VRML file %s: face index %li on line %zu is not one of its "
                                     "%zu points",
                                     path, index[k], i + 1, points.size());
                        clear();
                        return false;
                    }
                    triangle[k] = static_cast<std::int32_t>(index[k] + base);
                }
                triangles.push_back(triangle);
            }
            // Moved on only after the faces are read, so that the next shape's indices count from
            // its own first point.
            base = static_cast<long>(points.size());
        }
    }
    n_points = static_cast<std::int32_t>(points.size());
    n_normals = static_cast<std::int32_t>(normals.size());
    n_triangles = static_cast<std::int32_t>(triangles.size());
    return check_file_and_mtx(path);
}

bool wrl_object::check_file_and_mtx(const wxString& path)
{
    if (triangles.empty()) {
        wxLogWarning("No triangles found in file %s", path);
        return false;
    }
    if (points.empty()) {
        wxLogWarning("Triangles but no points found in file %s", path);
        return false;
    }
    // The order matters: the Euler centre of rotation applies to points the matrix has already
    // moved.
    apply_matrix_file(*this, companion(path, "mtx"));
    apply_euler_file(*this, companion(path, "euler"));
    return true;
}
