// Building a surface from the program's data: the imported model is taken as it is; the
// surfaces made from contours and the derived layers come with the surface algorithms.
#include "surfaces/surface_interp.h"

#include "resources/resource_record.h"
#include "segmentation/contour_object.h"
#include "surfaces/fit_model.h"
#include "surfaces/shape_model_mesh.h"
#include "surfaces/surface_geometry.h"
#include "surfaces/wrl_object.h"

#include <wx/log.h>

namespace {

// The imported model, from millimetres to world centimetres.
surface_mesh imported_mesh(const wrl_object& model)
{
    surface_mesh mesh;
    // Normals are copied only when there is exactly one per point; otherwise the constructor sees
    // the same mismatch and calls compute_normals.
    const bool with_normals = model.normals.size() == model.points.size();
    mesh.vertices.reserve(model.points.size());
    for (std::size_t i = 0; i < model.points.size(); ++i) {
        surface_vertex v;
        v.x = model.points[i][0] / 10.0;
        v.y = model.points[i][1] / 10.0;
        v.z = model.points[i][2] / 10.0;
        if (with_normals)
            set_normal(v, point3_unit({model.normals[i][0], model.normals[i][1], model.normals[i][2]}));
        mesh.vertices.push_back(v);
    }
    mesh.triangles.reserve(model.triangles.size());
    for (const auto& t : model.triangles) {
        // Later code indexes the vertices by these corners without checking. With 100 points, 0 to
        // 99 pass, while -1 or 100 drops the triangle.
        const auto out_of_range = [&](std::int32_t v) { return v < 0 || v >= static_cast<std::int32_t>(model.points.size()); };
        if (out_of_range(t[0]) || out_of_range(t[1]) || out_of_range(t[2])) {
            wxLogWarning("The imported surface names a vertex it does not have; that triangle is left out.");
            continue;
        }
        mesh.triangles.push_back({t[0], t[1], t[2], 0});
    }
    return mesh;
}

// Gives the recorded name when the index lies within the object records, otherwise a made-up one
// such as "Object 7".
wxString name_of_object(int object)
{
    const contour_object* objects = res->object->read();
    if (objects && object >= 0 && object < object_record_count)
        return objects[object].name;
    return wxString::Format("Object %i", object);
}

// Every sampled triangle of the second half mirrors the first: two layers in one mesh.
bool mirrors_its_first_half(const surface_mesh& mesh)
{
    const std::size_t half = mesh.triangles.size() / 2;
    if (half < 1)
        return false;
    // Steps through the first half so that a large mesh costs about 100 comparisons: 1000
    // triangles give a step of 5 over 500. Below 400 triangles the step is 1.
    const std::size_t step = std::max<std::size_t>(1, mesh.triangles.size() / 200);
    // Vertices are taken to be halved like the triangles: with 10 vertices, a corner 3 in the
    // first half must be matched by 8 in the second.
    const auto shift = static_cast<std::int32_t>(mesh.vertices.size() / 2);
    for (std::size_t i = 0; i < half; i += step)
        if (mesh.triangles[i].index2 != mesh.triangles[i + half].index2 - shift)
            return false;
    return true;
}

} // namespace

// The kind picks the builder that fills the meshes. A missing import or an unknown kind returns
// before the volume and the curves are worked out.
surface_interp::surface_interp(double step, int smoothing, int smoothing_type, int connection, bool cover,
                               int object_index, wxProgressDialog* progress, int kind, int source)
    : object(object_index), source_object(kind == surface_layer ? source : -1), object_name(name_of_object(object_index))
{
    install_deleter();
    if (kind == surface_from_contours) {
        // The step is cut to a whole number and held at 1 or more: 2.7 gives 2 and 0.4 gives 1.
        resolution = std::max(1, static_cast<int>(step));
        connect_flags = connection;
        build_from_contours(smoothing, smoothing_type, cover, progress);
    } else if (kind == surface_from_shape_model) {
        meshes = {shape_model_mesh(*res->fit_model->read())};
    } else if (kind == surface_from_imported_model) {
        wrl_object* model = res->wrl_object->read();
        if (!model || model->triangles.empty()) {
            wxLogError("There is no imported surface to build from.");
            return;
        }
        meshes = {imported_mesh(*model)};
        if (model->normals.size() != model->points.size())
            compute_normals();
        // Emptied only after the mesh is copied and the normal count compared, since both still
        // read the imported arrays.
        model->clear();
        double_layer = mirrors_its_first_half(meshes[0]);
    } else if (kind == surface_layer) {
        build_layer(smoothing, smoothing_type, progress);
    } else {
        wxLogError("Unknown kind of surface %i.", kind);
        return;
    }
    triangle_volume();
    // Comes last because it casts rays from the object's curves onto the finished meshes; true
    // also unlocks and remaps locked curves.
    map_curves(true);
}
