/*
 * Runs the script lines that act on objects and their surfaces by finding the Draw page's
 * controls, setting the shared resources and then calling MainFrame's own event handlers.
 * run_surface_function accepts a label from a fixed list, needs the Draw page and hands over to
 * run_draw_function, which picks the action. A true result there means a success still to be
 * reported; false means the helper has done its own reporting. Handlers are told their object and
 * file through res, so those resources must be written before the call. The path and save
 * functions at the end also serve the thickness functions.
 */
#include "script/gui/script_surface_functions.h"

#include "app/control_ids.h"
#include "app/main_frame.h"
#include "resources/resource_record.h"
#include "script/gui/main_frame_script_functions.h"
#include "script/gui/script_function_support.h"
#include "script/script_file_walk.h"
#include "segmentation/contour_object.h"
#include "segmentation/draw_task_page.h"
#include "segmentation/surface_saving.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/filename.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// The highest object index: objects run from 0 to 199, so 199 is accepted and 200 is not.
constexpr long last_object = 199;

// Gives a reference, so an assignment changes the stored object in place. The index is not checked
// here; callers take it from current_object_behind, which keeps it within 0 to last_object.
contour_object& object_record(long i)
{
    return res->object->current_value()[i];
}

// Three spellings count, so "pLy" does not match. A prefix is enough: a word such as "ply2" is
// read as the file type, not as a name suffix.
bool starts_with_ply(const wxString& word)
{
    return word.StartsWith("ply") || word.StartsWith("PLY") || word.StartsWith("Ply");
}

// A null result has already been reported, so the caller only has to stop.
draw_task_page* require_draw_page(const MainFrame& frame, const wxString& label)
{
    draw_task_page* draw = draw_task_page::of(frame);
    if (draw == nullptr)
        report_script_failure(" " + label + " cannot run: the main window has no Draw task page.");
    return draw;
}

// Selects the item of a surface setting's choice and marks the settings changed.
bool choose_surface_setting(MainFrame& frame, wxChoice* choice, const wxString& item, const wxString& missing,
                            void (MainFrame::*handler)(wxCommandEvent&))
{
    const int index = find_choice_item(choice, item);
    if (index < 0) {
        report_script_failure(missing);
        return false;
    }
    // SetSelection sends no event of its own, so the handler must be called by hand for the page
    // to take up the new setting.
    choice->SetSelection(index);
    wxCommandEvent event(wxEVT_NULL, 0);
    (frame.*handler)(event);
    return true;
}

// The item's index is used as the object number: the fourth item makes object 3 current. The
// resource is written, not the choice's selection.
bool current_object(const draw_task_page& draw, const wxString& name)
{
    if (!require_enabled(draw.current_object, "CURRENT_OBJECT"))
        return false;
    const int index = find_choice_item(draw.current_object, name);
    if (index < 0) {
        report_script_failure(" Specified current surface '" + name + "' does not exist.");
        return false;
    }
    res->current_object->write(index);
    return true;
}

// The current object after the control's enabled test; nothing, reported, when either fails.
std::optional<long> current_object_behind(const wxWindow* control, const wxString& label)
{
    // The control is tested first, then the number, because callers go on to use the number as an
    // index into the object array.
    if (!require_enabled(control, label))
        return std::nullopt;
    const long c = res->current_object->current_value();
    if (c < 0 || c > last_object) {
        report_script_failure(" " + label + " has no current object.");
        return std::nullopt;
    }
    return c;
}

bool rename_current(const draw_task_page& draw, const wxString& name)
{
    const std::optional<long> c = current_object_behind(draw.current_object, "RENAME_CURRENT");
    if (!c)
        return false;
    object_record(*c).name = name;
    // The name was changed in place through a reference, so this write is what announces that an
    // object has changed.
    res->object_flag->write();
    return true;
}

// Works on the named object, which need not be the current one. Name, number and row are all
// checked before the field is touched, so a failed line changes nothing.
bool object_opacity(MainFrame& frame, const draw_task_page& draw, const wxString& name, const wxString& value)
{
    const int index = find_choice_item(draw.current_object, name);
    if (index < 0) {
        report_script_failure(" Object for OBJECT_OPACITY '" + name + "' does not exist.");
        return false;
    }
    double opacity = 0;
    // ToCDouble expects a decimal point whatever the user's locale and must use up the whole word,
    // so "0.5" passes and "0.5x" does not. The finite test turns away infinities and NaN. No range
    // is checked here.
    if (!value.ToCDouble(&opacity) || !std::isfinite(opacity)) {
        report_script_failure(" OBJECT_OPACITY alpha '" + value + "' not a float.");
        return false;
    }
    // The limit is tested before the rows are indexed; an object beyond the last row and a row
    // without a field both end as null.
    wxTextCtrl* field = index < draw_page_row_limit ? draw.rows[static_cast<std::size_t>(index)].opacity : nullptr;
    if (field == nullptr) {
        report_script_failure(" OBJECT_OPACITY cannot run: the Draw page shows no row for '" + name + "'.");
        return false;
    }
    // ChangeValue sends no text event, so the handler runs once, through the call below.
    field->ChangeValue(value);
    // The id tells the handler which row is meant: index 4 gives ID_OBJECT_OPACITY_FIRST + 4, so
    // the row ids must stay consecutive.
    wxCommandEvent event(wxEVT_NULL, ID_OBJECT_OPACITY_FIRST + index);
    frame.OnObjectOpacity(event);
    return true;
}

// The surface files whose names hold the fragment, under the data file's folder: PLY files,
// or VRML files when there is no PLY file.
std::vector<wxString> surface_files_matching(const wxString& fragment)
{
    const wxString folder = res->ascii_filename->current_value().GetPath();
    // With stars on both sides the fragment may stand anywhere in the name: "liver" finds
    // "scan_liver_02.ply".
    std::vector<wxString> files = find_script_files(folder, "*" + fragment + "*.ply");
    if (files.empty())
        files = find_script_files(folder, "*" + fragment + "*.wrl");
    return files;
}

// Loads the matching files into consecutive objects from the current one on: with object 5
// current, three files go to 5, 6 and 7, and 5 is current again at the end.
bool import_surface(MainFrame& frame, const draw_task_page& draw, const wxString& fragment)
{
    if (!require_enabled(draw.import, "IMPORT_SURFACE"))
        return false;
    // The fragment becomes part of a search pattern, so it is checked before the folder is
    // searched.
    if (!safe_file_name_part(fragment)) {
        report_script_failure(" IMPORT_SURFACE name '" + fragment + "' cannot be part of a file name.");
        return false;
    }
    const long start = res->current_object->current_value();
    const std::vector<wxString> files = surface_files_matching(fragment);
    bool ok = true;
    for (std::size_t k = 0; k < files.size() && ok; ++k) {
        if (k >= 1) {
            // The first file uses the starting object itself, so the test begins with the second.
            // Starting at 198, two files fill 198 and 199; a third would need 200 and ends the
            // loop, with the first two kept.
            if (start + static_cast<long>(k) > last_object) {
                report_script_failure(" too many surfaces to import in IMPORT_SURFACE.");
                break;
            }
            res->current_object->write(start + static_cast<long>(k));
        }
        // The handler takes only an event, so the file's path is passed through this resource and
        // must be written first.
        res->script_results_name->write(files[k]);
        // Looked up after the current object has been moved on, so that it belongs to the object
        // this file is loaded into.
        genflag_res_t<surface_interp*>* surface = res->surface(static_cast<int>(res->current_object->current_value()));
        const surface_interp* before = surface->current_value();
        wxCommandEvent event(wxEVT_NULL, 0);
        frame.OnImportSurface(event);
        // The handler says why in the log; the run names the file that brought no surface.
        if (surface->current_value() == before) {
            report_script_failure(" IMPORT_SURFACE could not import " + files[k] + ".");
            ok = false;
        }
        if (ok)
            report_script_done("IMPORT_SURFACE");
    }
    // Reached after a break or a failed file as well, so later script lines find the same current
    // object as before.
    res->current_object->write(start);
    // Success was reported per file; a failure stops the run through its own message.
    return false;
}

bool save_current_surface(MainFrame& frame, const draw_task_page& draw, const std::vector<wxString>& arguments)
{
    const std::optional<long> c = current_object_behind(draw.save, "SAVE_CURRENT_SURFACE");
    if (!c)
        return false;
    const wxString path =
        surface_save_path("SAVE_CURRENT_SURFACE", object_record(*c).name, static_cast<int>(*c), "", arguments);
    // An empty path has already been reported, and the short circuit then keeps the handler from
    // running.
    return !path.empty() && save_current_surface_to(frame, "SAVE_CURRENT_SURFACE", path);
}

// Expects a label from run_surface_function's list. A missing word makes at() throw
// std::out_of_range instead of reading past the arguments.
bool run_draw_function(MainFrame& frame, draw_task_page& draw, const wxString& label,
                       const std::vector<wxString>& arguments)
{
    wxCommandEvent event(wxEVT_NULL, 0);
    if (label == "SURFACE_ALL") {
        frame.OnUpdateAllSurface(event);
        return true;
    }
    if (label == "SURFACE_RESOLUTION")
        return choose_surface_setting(frame, draw.resolution, arguments.at(0),
                                      " selected SURFACE_RESOLUTION '" + arguments[0] + "' does not exist.",
                                      &MainFrame::OnSurfaceResolution);
    if (label == "SURFACE_SMOOTH_TYPE")
        return choose_surface_setting(frame, draw.smoothing, arguments.at(0),
                                      " selected SURFACE_SMOOTH_TYPE does not exist.", &MainFrame::OnSurfaceSmoothing);
    if (label == "SURFACE_SMOOTHING")
        return choose_surface_setting(frame, draw.strength, arguments.at(0),
                                      " selected SURFACE_SMOOTHING does not exist.", &MainFrame::OnSurfaceStrength);
    if (label == "CURRENT_OBJECT")
        return current_object(draw, arguments.at(0));
    if (label == "RENAME_CURRENT")
        return rename_current(draw, arguments.at(0));
    if (label == "OBJECT_OPACITY")
        return object_opacity(frame, draw, arguments.at(0), arguments.at(1));
    if (label == "SURFACE_CURRENT") {
        if (!require_enabled(draw.update, label))
            return false;
        frame.OnUpdateCurrentSurface(event);
        return true;
    }
    if (label == "IMPORT_SURFACE")
        return import_surface(frame, draw, arguments.at(0));
    // SAVE_CURRENT_SURFACE is the one label left here, so a label added to the list needs its own
    // branch above this line.
    return save_current_surface(frame, draw, arguments);
}

}  // namespace

// If the object's part of the name is "liver" and `extra` is empty, no arguments give liver.wrl,
// "ply" gives liver.ply, and "_v2 ply" gives liver_v2.ply.
wxString surface_save_path(const wxString& label, const wxString& object_name, int object, const wxString& extra,
                           const std::vector<wxString>& arguments)
{
    wxString name = object_file_name_part(object_name, object) + extra;
    wxString extension = "wrl";
    if (!arguments.empty()) {
        // A first word that names the type ends the matter, and later words are ignored. Otherwise
        // it is the suffix, and just the second word can still choose PLY.
        if (starts_with_ply(arguments[0])) {
            extension = "ply";
        } else {
            if (!safe_file_name_part(arguments[0])) {
                report_script_failure(" " + label + " suffix '" + arguments[0] + "' cannot be part of a file name.");
                return {};
            }
            name += arguments[0];
            if (arguments.size() > 1 && starts_with_ply(arguments[1]))
                extension = "ply";
        }
    }
    return wxFileName(res->ascii_filename->current_value().GetPath(), name, extension).GetFullPath();
}

// Saves whichever object is current. A caller that wants another one must write
// res->current_object first and restore it afterwards, as save_alternate does.
bool save_current_surface_to(MainFrame& frame, const wxString& label, const wxString& path)
{
    res->script_results_name->write(path);
    // Made before the handler runs and asked after it, because the handler itself gives no result
    // to test.
    const written_file_check check(path);
    wxCommandEvent event(wxEVT_NULL, 0);
    frame.OnSaveCurrentSurface(event);
    if (check.written())
        return true;
    report_script_failure(" " + label + " wrote no surface to " + path +
                          ": the object has no surface or the file cannot be written.");
    return false;
}

bool run_surface_function(MainFrame& frame, const wxString& label, const std::vector<wxString>& arguments)
{
    static const wxString labels[] = {"SURFACE_ALL",    "SURFACE_RESOLUTION", "SURFACE_SMOOTH_TYPE",
                                      "SURFACE_SMOOTHING", "CURRENT_OBJECT",  "IMPORT_SURFACE",
                                      "SURFACE_CURRENT", "SAVE_CURRENT_SURFACE", "RENAME_CURRENT",
                                      "OBJECT_OPACITY"};
    // Tested before the page is looked for, so a label that belongs elsewhere returns false
    // without any message.
    if (std::find(std::begin(labels), std::end(labels), label) == std::end(labels))
        return false;
    draw_task_page* draw = require_draw_page(frame, label);
    if (draw != nullptr && run_draw_function(frame, *draw, label, arguments))
        report_script_done(label);
    // True says that the label was handled here, even when the action failed and was reported.
    return true;
}
