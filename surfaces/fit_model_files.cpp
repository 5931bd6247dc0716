// Loading a shape model (a PLY template whose comments name its landmark vertices, with an
// optional .ssm file of mean shape, eigenvalues and modes), clearing it, and the model
// surface with the registration edits of the 3-D view.
#include "surfaces/fit_model.h"

#include "files/file_gate.h"
#include "resources/late_bound_delete.h"
#include "resources/resource_record.h"
#include "segmentation/contour_object.h"
#include "surfaces/ply_reader.h"
#include "surfaces/surface_interp.h"

#include <wx/ffile.h>
#include <wx/filename.h>
#include <wx/log.h>

#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

constexpr const char* radius_hint_phrase = "LAD sphere radius hint";
constexpr const char* landmark_keyword = "FIT_MODEL_LM";

// The hint's phrase becomes "#"; the number after the last "#" must fill the rest of the line.
void read_radius_hint(std::string comment, double& hint)
{
    // "LAD sphere radius hint 2.5" becomes "# 2.5" and gives 2.5, while "2.5 mm" is turned down.
    // The phrase must be present, as the caller has checked, or replace throws.
    comment.replace(comment.find(radius_hint_phrase), std::strlen(radius_hint_phrase), "#");
    const std::string number = comment.substr(comment.rfind('#') + 1);
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(number.c_str(), &end);
    // strtod also accepts "inf" and "nan" and flags overflow only through errno, hence the extra
    // tests. A refused number leaves the hint as it was, 1.0 after clear().
    if (end != number.c_str() && *end == '\0' && errno == 0 && std::isfinite(value))
        hint = value;
}

// The name runs between the first and the last double quote; the vertex is the first word after it.
void read_landmark(const std::string& comment, std::vector<model_landmark>& landmarks)
{
    const std::size_t first = comment.find('"'), last = comment.rfind('"');
    if (first == std::string::npos || first == last)
        return;
    std::size_t begin = last + 1;
    while (begin < comment.size() && std::isspace(static_cast<unsigned char>(comment[begin])))
        ++begin;
    // With no blank after the word, npos minus begin is still far beyond the length, so substr
    // runs to the end of the comment.
    const std::string word = comment.substr(begin, comment.find_first_of(" \t", begin) - begin);
    char* end = nullptr;
    errno = 0;
    const long vertex = std::strtol(word.c_str(), &end, 10);
    // An empty word has to be refused by itself: strtol would give 0 with end on the terminator,
    // and the landmark would land on vertex 0. The range test matters where long has 64 bits.
    if (word.empty() || *end != '\0' || errno != 0 || vertex < INT32_MIN || vertex > INT32_MAX)
        return;
    landmarks.push_back(
        {wxString::FromUTF8(comment.substr(first + 1, last - first - 1)), static_cast<std::int32_t>(vertex)});
}

void read_header_comments(const std::vector<std::string>& comments, fit_model& model)
{
    for (const std::string& comment : comments) {
        // The hint is looked for first, so a comment holding both phrases counts as a hint and
        // adds no landmark.
        if (comment.find(radius_hint_phrase) != std::string::npos)
            read_radius_hint(comment, model.lad_radius_hint);
        else if (comment.find(landmark_keyword) != std::string::npos)
            read_landmark(comment, model.model_landmarks);
    }
}

// Vertices and triangles of the body; every face a triangle of existing vertices with finite corners.
bool read_mesh(ply_reader& reader, std::vector<point3>& vertices, std::vector<std::array<std::int32_t, 3>>& triangles)
{
    // The three coordinate callbacks share this point and a bit per axis. The vertex is stored
    // once bits 1, 2 and 4 add up to 7, so x, y and z may come in whatever order the file has
    // them.
    point3 staged;
    int arrived = 0;
    const auto coordinate = [&](int axis) {
        return [&, axis](const ply_value& v) {
            if (!std::isfinite(v.value))
                return false;
            (axis == 0 ? staged.x : axis == 1 ? staged.y : staged.z) = v.value;
            arrived |= 1 << axis;
            if (arrived == 7) {
                vertices.push_back(staged);
                arrived = 0;
            }
            return true;
        };
    };
    long count = 0;
    for (int axis = 0; axis < 3; ++axis)
        count = reader.set_callback("vertex", axis == 0 ? "x" : axis == 1 ? "y" : "z", coordinate(axis));
    std::array<std::int32_t, 3> triangle{};
    // The length is tested before the index, so a quad stops the read. A negative index carries no
    // corner and is passed over. Corners are held against the announced count, not the vertices
    // read so far, and the negated comparison refuses a NaN too.
    const auto face = [&](const ply_value& v) {
        if (v.length != 3)
            return false;
        if (v.index < 0)
            return true;
        if (!(v.value >= 0 && v.value < count))
            return false;
        triangle[static_cast<std::size_t>(v.index)] = static_cast<std::int32_t>(v.value);
        if (v.index == 2)
            triangles.push_back(triangle);
        return true;
    };
    reader.set_callback("face", "vertex_indices", face);
    // A body that ends early is caught by the count. An empty mesh passes here but fails at the
    // landmarks, since no vertex number is below 0 vertices.
    return reader.read() && static_cast<long>(vertices.size()) == count;
}

// Every landmark names a vertex of the model; the first that does not is reported.
bool landmarks_on_vertices(const std::vector<model_landmark>& landmarks, std::int32_t count)
{
    for (const model_landmark& mark : landmarks)
        if (mark.vertex < 0 || mark.vertex >= count) {
            wxLogWarning("Model landmark \"%s\" names vertex %d, but the model has vertices 0 to %d only",
                         mark.name, mark.vertex, count - 1);
            return false;
        }
    return true;
}

void release_model_surface()
{
    surface_interp* surface = res->surface200->current_value();
    if (surface == nullptr)
        return;
    // The resource lets go of the surface before it is destroyed, so a reader of the resource
    // never gets a dead pointer.
    res->surface200->write(nullptr);
    late_bound_delete<surface_interp>::destroy(surface);
}

// Called as the last step of both successful loads, when mode_count and the shape arrays are
// final.
void raise_new_shape_model()
{
    res->new_shape_model->write_no_changeprocs();
    base_res_t::make_pending_writes_happen();
}

bool read_uint32(wxFFile& file, std::uint32_t& value)
{
    unsigned char bytes[4];
    if (file.Read(bytes, 4) != 4)
        return false;
    // Low byte first: 44, 1, 0, 0 gives 44 + 256 = 300. The top byte is cast before its shift so
    // that it can't run into the sign bit of an int.
    value = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
    return true;
}

// The file's floats are little-endian, as this machine's.
bool read_floats(wxFFile& file, wxFileOffset offset, float* values, std::size_t count)
{
    static_assert(sizeof(float) == 4 && std::endian::native == std::endian::little);
    return file.Seek(offset) && file.Read(values, 4 * count) == 4 * count;
}

// A missing or unreadable .ssm file is no error: the model has no shape modes then.
bool open_quietly(wxFFile& file, const wxString& path)
{
    // One that is no file at all is refused by name.
    if (file_gate::refuse_logged(path))
        return false;
    file_gate::file_ptr opened = file_gate::open_for_reading(path.utf8_string());
    if (!opened)
        return false;
    // The stream's ownership passes to the wxFFile, which closes it when it goes out of scope.
    file.Attach(opened.release(), path);
    return true;
}

} // namespace

// Drops the model, its matches and its registration, but leaves the target points in place. It
// also serves as the clean-up of a load that fails halfway.
void fit_model::clear()
{
    model_landmarks.clear();
    landmark_match.clear();
    model.closest_index.clear();
    model.closest_distance2.clear();
    model.vertices.clear();
    model.loaded_vertices.clear();
    model.normals.clear();
    model.loaded_normals.clear();
    model.triangles.clear();
    model.count = model.triangle_count = 0;
    // Lies below every squared radius, so the next comparison with the search radius finds the
    // matches out of date.
    model.searched_radius2 = -1.0;
    mode_count = 0;
    ssm_mean.clear();
    ssm_eigenvalues.clear();
    ssm_basis.clear();
    neighbours.clear();
    lad_parameters.clear();
    shape_from_modes = true;
    lad_radius_hint = 1.0;
    registration = mtx_identity();
    release_model_surface();
}

// Replaces the surface in the resource. Callers change the vertices and the registration first and
// call this after.
void fit_model::rebuild_surface()
{
    release_model_surface();
    res->surface200->write(new surface_interp(0, 0, 0, 0, false, shape_model_object, nullptr, surface_from_shape_model, -1));
}

int fit_model::parse_ply_and_ssm_files(const wxString& path)
{
    clear();
    // Result 1 stands for trouble with the PLY file or its name, 2 for trouble with the .ssm file.
    // Either way nothing of the model stays, even if its surface was already built.
    const auto fail = [this](int result, const wxString& message) {
        wxLogWarning("%s", message);
        clear();
        return result;
    };
    ply_reader reader;
    if (!wxFileName::FileExists(path))
        return fail(1, "Could not open ply file");
    if (!reader.open(std::string(path.fn_str())))
        return fail(1, reader.error().rfind("cannot", 0) == 0 ? "Could not open ply file" : "Could not parse ply header");
    read_header_comments(reader.comments(), *this);
    // A similarity has seven parameters and each landmark gives three residuals: two landmarks
    // would give 6, too few for the solver, three give 9.
    if (model_landmarks.size() < 3) {
        model_landmarks.clear();
        return fail(1, "Insufficient model fitting landmarks\n");
    }
    std::vector<point3> vertices;
    if (!read_mesh(reader, vertices, model.triangles))
        return fail(1, "Could not parse body of ply file");
    const auto count = static_cast<std::int32_t>(vertices.size());
    if (!landmarks_on_vertices(model_landmarks, count)) {
        // The warning has been logged by landmarks_on_vertices, so fail() would add a second one.
        clear();
        return 1;
    }
    model.count = count;
    model.triangle_count = static_cast<std::int32_t>(model.triangles.size());
    model.closest_index.assign(vertices.size(), 0);
    model.closest_distance2.assign(vertices.size(), 1e10);
    model.searched_radius2 = -1.0;
    // The loaded copy is the shape that register_landmarks and prepare_shape go back to; fits
    // change only model.vertices. It must be taken before the move empties the local vector.
    model.loaded_vertices = vertices;
    model.vertices = std::move(vertices);
    model.compute_normals();
    model.loaded_normals = model.normals;
    shape_from_modes = true;
    model.compute_extent(model.vertices);
    registration = mtx_identity();
    // register_landmarks turns this over before it solves, so the first registration after a load
    // runs with true.
    reflected = false;

    contour_object& record = res->object->current_value()[shape_model_object];
    record.colour = object_colour{255, 0, 0, 255};
    record.opacity = 1.0;
    rebuild_surface();
    neighbours.assign(static_cast<std::size_t>(count), {});
    lad_parameters.assign(static_cast<std::size_t>(count), {});

    wxString ssm_path = path;
    // Replace counts its replacements, so "a.ply.ply" (2) and "a.PLY" (0) are both refused. This
    // comes after the surface is built, and fail() takes that down again.
    if (ssm_path.Replace(".ply", ".ssm") != 1)
        return fail(1, "Surface file suffix is not .ply");
    wxFFile file;
    if (!open_quietly(file, ssm_path)) {
        mode_count = 0;
        raise_new_shape_model();
        return 0;
    }
    std::uint32_t variables = 0, modes = 0;
    if (!read_uint32(file, variables))
        return fail(2, "Could not read number of variables from SSM file");
    // Each vertex has three variables: 1000 vertices need 3000.
    if (variables != 3 * static_cast<std::uint32_t>(count))
        return fail(2, "Number of SSM variables does not match surface");
    if (!file.Seek(4) || !read_uint32(file, modes))
        return fail(2, "Could not read the number of modes from SSM file");
    if (modes < 2)
        return fail(2, "Need at least two SSM modes");
    // The counts are checked against the file before anything is allocated for them.
    const std::uint64_t needed = 8 + 4 * (std::uint64_t{variables} + modes + std::uint64_t{variables} * modes);
    // With 3000 variables and 10 modes, needed is 8 + 4 * (3000 + 10 + 30000) = 132048 bytes. A
    // longer file passes; a negative length means that it could not be found out.
    const wxFileOffset length = file.Length();
    if (length < 0 || static_cast<std::uint64_t>(length) < needed)
        return fail(2, "Could not read SSM mean, eigenvalues and basis vectors");
    ssm_mean.resize(variables);
    ssm_eigenvalues.resize(modes);
    ssm_basis.resize(static_cast<std::size_t>(variables) * modes);
    // Mean, eigenvalues and basis follow the two counts without gaps: for 3000 variables and 10
    // modes they start at bytes 8, 12008 and 12048. The basis holds all modes of one variable side
    // by side, which is how fit_ssm indexes it.
    if (!read_floats(file, 8, ssm_mean.data(), variables) ||
        !read_floats(file, 8 + 4 * static_cast<wxFileOffset>(variables), ssm_eigenvalues.data(), modes) ||
        !read_floats(file, 8 + 4 * static_cast<wxFileOffset>(variables + modes), ssm_basis.data(), ssm_basis.size()))
        return fail(2, "Could not read SSM mean, eigenvalues and basis vectors");
    mode_count = static_cast<std::int32_t>(modes);
    raise_new_shape_model();
    return 0;
}

void fit_model::set_scaled_registration_matrix(const mtx& m, double s)
{
    if (res->surface200->current_value() == nullptr) {
        wxLogWarning("First load a shape model\n");
        return;
    }
    mtx scale = mtx_identity();
    for (int r = 0; r < 3; ++r)
        scale.m[r][r] = s;
    // Read from right to left: the model is scaled about its centroid, then m is applied. With s =
    // 2 a vertex 5 from the centroid is 10 away before m moves it. The former registration is
    // replaced, not added to.
    registration = mtx_multiply(m, mtx_multiply(model.add_centroid, mtx_multiply(scale, model.subtract_centroid)));
    // The matches belong to the former placement and are renewed before the surface is rebuilt.
    if (target.count > 0)
        find_closest_points();
    rebuild_surface();
}

void fit_model::reflect_registration_matrix()
{
    if (res->surface200->current_value() == nullptr) {
        wxLogWarning("First load a shape model\n");
        return;
    }
    mtx mirror = mtx_identity();
    mirror.m[0][0] = -1;
    // The mirror acts first, across the plane through the centroid at right angles to the model's
    // x axis, so a second call undoes the first. The determinant changes sign, from which fit_ssm
    // later sets reflected.
    registration = mtx_multiply(registration, mtx_multiply(model.add_centroid, mtx_multiply(mirror, model.subtract_centroid)));
    if (target.count > 0)
        find_closest_points();
    rebuild_surface();
}
