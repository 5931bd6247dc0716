/*
 * Saves object surfaces as a surface file, one PLY file per object, a label mask or a table of
 * measurements, depending on the chosen filter. save_object_surfaces() gathers the objects that
 * have a surface and picks the writer; the file format itself is left to the installed surface
 * services. Names for separate PLY files are built from the chosen path and the object's name,
 * cleaned of characters that a file name cannot hold.
 */
#include "segmentation/surface_saving.h"

#include <wx/filename.h>
#include <wx/log.h>

#include <vector>

#include "files/writable_check.h"
#include "resources/resource_record.h"
#include "segmentation/contour_object.h"
#include "segmentation/label_mask.h"
#include "segmentation/object_measurements.h"
#include "segmentation/surface_measure_services.h"

namespace {

constexpr char need_surface[] = "You need to update the surface before saving";

// Object -1 asks for every object with a surface. The indices come out ascending, which sets the
// order in the file; the count stops short of the last record.
std::vector<int> objects_with_surfaces(int object)
{
    std::vector<int> found;
    const long count = std::min<long>(res->current_max_objects->current_value(), object_record_count - 1);
    for (int j = 0; j < count; ++j)
        if ((object == -1 || object == j) && res->surface(j)->current_value() != nullptr)
            found.push_back(j);
    return found;
}

// The surfaces in object order into one file, the VRML header before the first only.
bool write_surface_file(const wxString& path, const std::vector<int>& objects, int format)
{
    const surface_measure_services& services = installed_surface_measure_services();
    // Calling an empty std::function would throw, so a missing service is reported instead.
    if (!services.save) {
        wxLogError("Surfaces cannot be saved: the surface services are not installed.");
        return false;
    }
    if (!can_write_file(path)) {
        wxLogError("Error opening surface file for writing.\n");
        return false;
    }
    std::vector<const surface_interp*> surfaces;
    for (const int j : objects)
        surfaces.push_back(res->surface(j)->current_value());
    return services.save(path, surfaces, format);
}

// Stops at the first file that fails; those written before it stay on disk.
bool save_each_as_ply(const wxString& chosen, const std::vector<int>& objects)
{
    std::set<wxString> taken;
    const contour_object* records = res->object->current_value();
    for (const int j : objects)
        if (!write_surface_file(ply_file_for_object(chosen, records[j].name, j, taken), {j}, save_filter_ply))
            return false;
    return true;
}

} // namespace

wxString object_file_name_part(const wxString& object_name, int index)
{
    wxString name;
    for (const wxUniChar c : object_name) {
        // Control characters and those reserved in Windows file names become underscores: "a/b:c"
        // gives "a_b_c".
        const bool reserved = c < 32 || c == 127 || wxString("/\\:*?\"<>|").Find(c) != wxNOT_FOUND;
        name += reserved ? wxUniChar('_') : c;
    }
    // "." and ".." would name the folder itself or its parent once joined.
    if (name.empty() || name == "." || name == "..")
        name = wxString::Format("Object %i", index);
    return name;
}

// With "scan.ply" chosen, object 2 named "Liver" goes to "scan_Liver.ply"; if object 5 has the
// same name, it goes to "scan_Liver_5.ply". `taken` carries the names from call to call, so one
// set must serve the whole save.
wxString ply_file_for_object(const wxString& chosen, const wxString& object_name, int index, std::set<wxString>& taken)
{
    const wxFileName file(chosen);
    wxFileName result(file.GetPath(), file.GetName() + "_" + object_file_name_part(object_name, index), file.GetExt());
    if (taken.count(result.GetFullPath()) != 0)
        result.SetName(result.GetName() + wxString::Format("_%i", index));
    taken.insert(result.GetFullPath());
    return result.GetFullPath();
}

bool save_object_surfaces(const wxString& path, int filter, int object)
{
    // Filters beyond the mask mean the measurement table, which is handled before the test for
    // surfaces and so does not depend on it.
    if (filter > save_filter_mask)
        return write_object_measurements_csv(path, object);
    const std::vector<int> objects = objects_with_surfaces(object);
    if (objects.empty()) {
        wxLogWarning(need_surface);
        return false;
    }
    if (filter == save_filter_mask)
        return save_surface_mask(path, object, true);
    // A PLY file takes one surface, so saving all objects needs a file for each; a single object
    // goes to the chosen path itself.
    if (filter == save_filter_ply && object == -1)
        return save_each_as_ply(path, objects);
    return write_surface_file(path, objects, filter);
}
