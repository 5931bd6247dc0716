// Building a surface from the program's data: the imported model is taken as it is; the
// surfaces made from contours and the derived layers come with the surface algorithms.
#include "surfaces/surface_interp.h"

#include "resources/resource_record.h"
#include "segmentation/contour_object.h"
#include "surfaces/surface_geometry.h"
#include "surfaces/wrl_object.h"

#include <wx/log.h>

namespace {

// The imported model, from millimetres to world centimetres.
surface_mesh imported_mesh(const wrl_object& model)
{
    surface_mesh mesh;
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
        const auto out_of_range = [&](std::int32_t v) { return v < 0 || v >= static_cast<std::int32_t>(model.points.size()); };
        if (out_of_range(t[0]) || out_of_range(t[1]) || out_of_range(t[2])) {
            wxLogWarning("The imported surface names a vertex it does not have; that triangle is left out.");
            continue;
        }
        mesh.triangles.push_back({t[0], t[1], t[2], 0});
    }
    return mesh;
}

wxString name_of_object(int object)
{
    const contour_object* objects = res->object->read();
    if (objects && object >= 0 && object < object_record_count)
        return objects[object].name;
    return wxString::Format("Object %i", object);
}

std::vector<surface_mesh> meshes_of_kind(int kind)
{
    if (kind == surface_from_imported_model) {
        const wrl_object* model = res->wrl_object->read();
        if (!model || model->triangles.empty()) {
            wxLogError("There is no imported surface to build from.");
            return {};
        }
        return {imported_mesh(*model)};
    }
    if (kind == surface_from_contours)
        wxLogError("Surfaces cannot be built from contours yet: the surface interpolation is not built.");
    else if (kind == surface_layer)
        wxLogError("Surface layers cannot be derived yet: the layer builder is not built.");
    else
        wxLogError("Unknown kind of surface %i.", kind);
    return {};
}

} // namespace

surface_interp::surface_interp(double, int, int, int, bool, int object_index, wxProgressDialog*, int kind, int source)
    : surface_interp(object_index, name_of_object(object_index), meshes_of_kind(kind))
{
    source_object = kind == surface_layer ? source : -1;
    if (kind == surface_from_imported_model) {
        const wrl_object* model = res->wrl_object->read();
        if (built() && model && model->normals.size() != model->points.size())
            compute_normals();
    }
}
