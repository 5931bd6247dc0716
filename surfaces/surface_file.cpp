// Saving a surface: binary PLY with the object's surface landmarks and curves in comment
// lines, or a VRML 2.0 / 1.0 scene. Lengths are written in millimetres.
#include "surfaces/surface_file.h"

#include "resources/resource_record.h"
#include "segmentation/contour_object.h"
#include "segmentation/curve_set.h"
#include "segmentation/landmarks.h"
#include "surfaces/ply_writer.h"
#include "surfaces/surface_geometry.h"
#include "surfaces/surface_interp.h"
#include "surfaces/thickness_colour_table.h"

#include <wx/log.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

namespace {

// What is written of one vertex.
struct written_vertex {
    point3 position;  // mm
    point3 normal;    // unit
    std::array<double, 3> colour{};
};

struct written_surface {
    std::vector<written_vertex> vertices;
    std::vector<std::array<std::int64_t, 3>> triangles;  // written indices
    bool per_vertex_colour = false;
    object_colour colour{};
    double opacity = 1.0;
};

struct surface_label {
    wxString name;
    point3 position;  // cm
};

struct labelled_curve {
    wxString name;
    bool closed = false;
    std::vector<point3> vertices;  // cm
};

const contour_object* object_record(int object)
{
    const contour_object* objects = res->object->read();
    return objects && object >= 0 && object < object_record_count ? &objects[object] : nullptr;
}

// Line breaks in a name would end its comment line early and corrupt the file.
wxString one_line(const wxString& text)
{
    wxString flat = text;
    flat.Replace("\r", " ");
    flat.Replace("\n", " ");
    return flat;
}

std::string comment_text(const wxString& text)
{
    return std::string(one_line(text).utf8_str());
}

std::vector<surface_label> surface_landmarks(int object)
{
    std::vector<surface_label> found;
    ::landmarks* list = res->landmarks->read();
    if (!list)
        return found;
    ::landmarks::position_t at;
    for (std::size_t n = 0; list->nth_on_surface(n, object, at); ++n)
        found.push_back({at->name, {at->position[0], at->position[1], at->position[2]}});
    return found;
}

std::vector<labelled_curve> object_curves(int object)
{
    std::vector<labelled_curve> found;
    const curve_set* curves = res->curve->read();
    if (!curves)
        return found;
    for (const surface_curve& c : curves->curves) {
        if (c.object != object)
            continue;
        labelled_curve curve{c.name, c.closed, {}};
        for (const curve_vertex& v : c.vertices)
            curve.vertices.push_back({v.position[0], v.position[1], v.position[2]});
        found.push_back(curve);
    }
    return found;
}

// The per-vertex move of a cortical layer, in mm along the normal; none when the surface
// cannot supply the layer.
std::optional<std::vector<double>> layer_offsets(const surface_interp& surface, int layer)
{
    if (layer == 0)
        return std::vector<double>{};
    if (surface.meshes.size() != 1)
        return std::nullopt;
    const surface_mesh& mesh = surface.meshes[0];
    const std::size_t n = mesh.vertices.size();
    if (mesh.thickness.size() != n || mesh.thickness_err.size() != n || mesh.surface_offset.size() != n)
        return std::nullopt;
    const bool joint = res->thickness_disp_map->read() == 6 && mesh.joint.size() == n;
    const std::vector<double>& depth = joint ? mesh.joint : mesh.thickness;
    std::vector<double> move(n);
    for (std::size_t k = 0; k < n; ++k) {
        const double offset = mesh.surface_offset[k];
        if (joint)
            move[k] = layer > 0 ? offset + depth[k] : offset;
        else
            move[k] = layer > 0 ? offset : offset - depth[k];
    }
    return move;
}

written_surface select(const surface_interp& surface, bool omit_caps, bool ply, const std::vector<double>& move,
                       int layer)
{
    written_surface out;
    const contour_object* record = object_record(surface.object_index());
    out.colour = record ? record->colour.value_or(object_colour{}) : object_colour{};
    out.opacity = record ? record->opacity : 1.0;
    // Caps go into the file only when the object shows them.
    const bool everything = (!record || record->cap) && !omit_caps;
    const bool mapped = !surface.meshes.empty() &&
                        !(ply ? surface.meshes[0].thickness.empty() : surface.meshes[0].display_value.empty());
    out.per_vertex_colour = surface.compound_depth != 0 || (layer == 0 && mapped);
    const long map = res->thickness_disp_col->read();
    std::int64_t written = 0;
    std::vector<std::vector<std::int64_t>> renumber(surface.meshes.size());
    for (std::size_t m = 0; m < surface.meshes.size(); ++m) {
        const surface_mesh& mesh = surface.meshes[m];
        renumber[m].assign(mesh.vertices.size(), -1);
        for (std::size_t k = 0; k < mesh.vertices.size(); ++k) {
            const surface_vertex& v = mesh.vertices[k];
            if (!everything && v.state == vertex_cap)
                continue;
            renumber[m][k] = written++;
            written_vertex w;
            w.normal = point3_unit(normal_of(v));
            w.position = point3_scale(10.0, position_of(v));
            if (m == 0 && k < move.size())
                w.position = point3_add(w.position, point3_scale(move[k], w.normal));
            if (out.per_vertex_colour && !mesh.display_value.empty()) {
                const thickness_rgb rgb = thickness_colour(map, v.colour);
                w.colour = {double(rgb[0]), double(rgb[1]), double(rgb[2])};
            } else if (out.per_vertex_colour) {
                w.colour = {out.colour.red * v.colour / 255.0, out.colour.green * v.colour / 255.0,
                            out.colour.blue * v.colour / 255.0};
            } else {
                w.colour = {double(out.colour.red), double(out.colour.green), double(out.colour.blue)};
            }
            out.vertices.push_back(w);
        }
    }
    for (std::size_t m = 0; m < surface.meshes.size(); ++m)
        for (const surface_triangle& t : surface.meshes[m].triangles) {
            if (!everything && t.state == triangle_cap)
                continue;
            std::array<std::int64_t, 3> corners{};
            bool complete = true;
            int c = 0;
            for (std::int32_t k : corners_of(t)) {
                const bool valid = k >= 0 && static_cast<std::size_t>(k) < renumber[m].size();
                corners[c] = valid ? renumber[m][k] : -1;
                complete = complete && corners[c] >= 0;  // a triangle on a left-out vertex goes too
                ++c;
            }
            if (complete)
                out.triangles.push_back(corners);
        }
    return out;
}

// Logs the failure of a PLY write in its own words; false.
bool ply_failure(const char* message)
{
    wxLogWarning("%s", message);
    return false;
}

bool write_ply(std::FILE* stream, const written_surface& s, const std::vector<surface_label>& labels,
               const std::vector<labelled_curve>& curves)
{
    ply_writer writer(stream);
    const auto mm = [](double cm) { return cm * 10.0; };
    for (const surface_label& l : labels)
        if (!writer.add_comment(comment_text(wxString::Format("LANDMARK \"%s\" %.5lf %.5lf %.5lf", l.name,
                                                              mm(l.position.x), mm(l.position.y), mm(l.position.z)))))
            return ply_failure("Could not add comment to ply file");
    for (const labelled_curve& c : curves) {
        if (!writer.add_comment(comment_text(wxString::Format("%s_LANDCURVE \"%s\" %li", c.closed ? "CLOSED" : "OPEN",
                                                              c.name, static_cast<long>(c.vertices.size())))))
            return ply_failure("Could not add comment to ply file");
        for (const point3& p : c.vertices)
            if (!writer.add_comment(comment_text(wxString::Format("%.5lf %.5lf %.5lf", mm(p.x), mm(p.y), mm(p.z)))))
                return ply_failure("Could not add comment to ply file");
    }
    if (!writer.add_element("vertex", static_cast<long>(s.vertices.size())))
        return ply_failure("Could not add element to ply file");
    for (const char* name : {"x", "y", "z", "nx", "ny", "nz"})
        if (!writer.add_scalar_property(name, ply_scalar::float32))
            return ply_failure("Could not add property to ply file");
    for (const char* name : {"red", "green", "blue"})
        if (!writer.add_scalar_property(name, ply_scalar::uint8))
            return ply_failure("Could not add property to ply file");
    if (!writer.add_element("face", static_cast<long>(s.triangles.size())))
        return ply_failure("Could not add element to ply file");
    if (!writer.add_list_property("vertex_indices", ply_scalar::uint8, ply_scalar::uint32))
        return ply_failure("Could not add property to ply file");
    if (!writer.write_header())
        return ply_failure("Could not write header to ply file");
    for (const written_vertex& v : s.vertices)
        for (double value : {v.position.x, v.position.y, v.position.z, v.normal.x, v.normal.y, v.normal.z, v.colour[0],
                             v.colour[1], v.colour[2]})
            if (!writer.write(value))
                return ply_failure("Could not write vertex to ply file");
    for (const auto& t : s.triangles) {
        if (!writer.write(3))
            return ply_failure("Could not write vertex index list length to ply file");
        for (std::int64_t index : t)
            if (!writer.write(static_cast<double>(index)))
                return ply_failure("Could not write vertex index to ply file");
    }
    if (!writer.close())
        return ply_failure("Could not write surface ply file");
    return true;
}

// VRML text: each line ended by CR LF.
class vrml_text {
public:
    explicit vrml_text(std::FILE* stream) : stream_(stream) {}
    void line(const char* text) { std::fprintf(stream_, "%s\r\n", text); }
    void line(const wxString& text) { line(text.utf8_str().data()); }
    // The entries of a list: a comma and line end before every entry but the first, the last without.
    template <typename Each>
    void list(std::size_t count, Each entry)
    {
        for (std::size_t i = 0; i < count; ++i) {
            if (i > 0)
                std::fputs(",\r\n", stream_);
            std::fputs(entry(i).utf8_str().data(), stream_);
        }
        std::fputs("\r\n", stream_);
    }
    bool good() const { return std::fflush(stream_) == 0 && !std::ferror(stream_); }

private:
    std::FILE* stream_;
};

wxString triple(const char* format, double a, double b, double c)
{
    return wxString::Format(format, a, b, c);
}

bool write_vrml(std::FILE* stream, bool first, bool version2, const written_surface& s,
                const std::vector<surface_label>& labels, const std::vector<labelled_curve>& curves)
{
    vrml_text out(stream);
    if (version2) {
        if (first)
            out.line("#VRML V2.0 utf8");
        for (const surface_label& l : labels)
            out.line("# LANDMARK " + wxString::Format("\"%s\" %.5lf %.5lf %.5lf", one_line(l.name), 10 * l.position.x,
                                                      10 * l.position.y, 10 * l.position.z));
        for (const labelled_curve& c : curves) {
            out.line(wxString(c.closed ? "# CLOSED_" : "# OPEN_") + "LANDCURVE " +
                     wxString::Format("\"%s\" %li", one_line(c.name),
                                      static_cast<long>(c.vertices.size())));
            for (const point3& p : c.vertices)
                out.line("# " + triple("%.5lf %.5lf %.5lf", 10 * p.x, 10 * p.y, 10 * p.z));
        }
        out.line("Transform { children [ Shape {");
        out.line(" appearance Appearance { material Material {");
        out.line("  ambientIntensity 0.2");
    } else {
        if (first)
            out.line("#VRML V1.0 ascii");
        for (const char* l : {"Separator {", " ShapeHints {", "  vertexOrdering COUNTERCLOCKWISE", "  shapeType SOLID",
                              "  faceType CONVEX", " }", " MaterialBinding {", "  value OVERALL", " }", " Material {",
                              "  ambientColor 0.2 0.2 0.2"})
            out.line(l);
    }
    if (!s.per_vertex_colour)
        out.line(triple("  diffuseColor %.3lf %.3lf %.3lf", s.colour.red / 255.0, s.colour.green / 255.0,
                        s.colour.blue / 255.0));
    out.line("  specularColor 0.1 0.1 0.1");
    out.line("  emissiveColor 0 0 0");
    out.line("  shininess     0.2");
    out.line(wxString::Format("  transparency  %.3lf", 1 - s.opacity));
    for (const char* l : version2 ? std::vector<const char*>{" } }", " geometry IndexedFaceSet {", "  coord Coordinate { point ["}
                                  : std::vector<const char*>{" }", " Coordinate3 {", "  point ["})
        out.line(l);
    out.list(s.vertices.size(), [&](std::size_t i) {
        const point3& p = s.vertices[i].position;
        return triple("   %.5lf %.5lf %.5lf", p.x, p.y, p.z);
    });
    for (const char* l : version2 ? std::vector<const char*>{"  ] }", "  normal Normal { vector ["}
                                  : std::vector<const char*>{"  ]", " }", " NormalBinding {", "  value PER_VERTEX_INDEXED",
                                                             " }", " Normal {", "  vector ["})
        out.line(l);
    out.list(s.vertices.size(), [&](std::size_t i) {
        const point3& n = s.vertices[i].normal;
        return triple("   %.5lf %.5lf %.5lf", n.x, n.y, n.z);
    });
    const std::vector<const char*> list_end =
        version2 ? std::vector<const char*>{"  ] }"} : std::vector<const char*>{"  ]", " }"};
    for (const char* l : list_end)
        out.line(l);
    if (s.per_vertex_colour) {
        for (const char* l : version2 ? std::vector<const char*>{"  colorPerVertex TRUE", "  color Color { color ["}
                                      : std::vector<const char*>{" MaterialBinding {", "  value PER_VERTEX_INDEXED", " }",
                                                                 " Material {", "  diffuseColor ["})
            out.line(l);
        out.list(s.vertices.size(), [&](std::size_t i) {
            const auto& c = s.vertices[i].colour;
            return triple("   %.3lf %.3lf %.3lf", c[0] / 255.0, c[1] / 255.0, c[2] / 255.0);
        });
        for (const char* l : list_end)
            out.line(l);
    }
    if (version2) {
        out.line("  coordIndex [");
    } else {
        out.line(" IndexedFaceSet {");
        out.line("  coordIndex [");
    }
    out.list(s.triangles.size(), [&](std::size_t i) {
        const auto& t = s.triangles[i];
        return wxString::Format("   %lli, %lli, %lli, -1", static_cast<long long>(t[0]), static_cast<long long>(t[1]),
                                static_cast<long long>(t[2]));
    });
    for (const char* l : version2 ? std::vector<const char*>{"  ]", " }", "} ] }"} : std::vector<const char*>{"  ]", " }", "}"})
        out.line(l);
    if (!out.good()) {
        wxLogWarning("Could not write surface VRML file");
        return false;
    }
    return true;
}

} // namespace

bool surface_interp::save_surface(std::FILE* stream, bool first, bool ply, bool omit_caps, int layer) const
{
    if (!stream) {
        wxLogWarning("Could not write surface file: it is not open");
        return false;
    }
    const std::optional<std::vector<double>> move = layer_offsets(*this, layer);
    if (!move)
        return true;  // the surface cannot supply that layer: nothing to write
    const written_surface s = select(*this, omit_caps, ply, *move, layer);
    const std::vector<surface_label> labels = surface_landmarks(object);
    const std::vector<labelled_curve> object_curve_list = object_curves(object);
    return ply ? write_ply(stream, s, labels, object_curve_list)
               : write_vrml(stream, first, res->vrml2_surfaces->read(), s, labels, object_curve_list);
}

bool save_surfaces_to_file(const wxString& path, const std::vector<const surface_interp*>& surfaces, bool ply,
                           bool omit_caps, int layer)
{
    if (surfaces.empty() || (ply && surfaces.size() != 1)) {
        wxLogWarning("Could not write %s: a PLY file holds one surface, a VRML file one or more.", path);
        return false;
    }
    // Written beside the old file and put in its place only when complete, so that a failed
    // save keeps what was there.
    const wxString partial = path + ".part";
    std::FILE* stream = std::fopen(partial.fn_str(), "wb");
    if (!stream) {
        wxLogWarning("Could not write %s: %s", path, wxString(std::strerror(errno)));
        return false;
    }
    bool ok = true;
    for (std::size_t i = 0; i < surfaces.size() && ok; ++i)
        ok = surfaces[i]->save_surface(stream, i == 0, ply, omit_caps, layer);
    ok = std::fclose(stream) == 0 && ok;
    if (ok && std::rename(partial.fn_str(), path.fn_str()) == 0)
        return true;
    if (ok)
        wxLogWarning("Could not write %s: %s", path, wxString(std::strerror(errno)));
    std::remove(partial.fn_str());
    return false;
}
