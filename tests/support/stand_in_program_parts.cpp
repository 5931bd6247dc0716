/*
 * Fills a program_parts table with substitutes and installs it as the program's current one. The
 * hooks that would create or delete devices and data do nothing beyond a debug message in some
 * cases, and the readers and the script runner log a warning and report failure. The view and page
 * hooks do build real windows, so a main window put together from this table has children to lay
 * out. The table is built in full first and then assigned in one step.
 */
#include "stand_in_program_parts.h"

#include "app/program_parts.h"
#include "stand_in_views.h"

#include <wx/log.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/stattext.h>

namespace {

// A titled page with room for the template's name, for a build without the Templates page.
wxStaticText* stand_in_templates_page(wxNotebook* notebook, wxWindow*)
{
    // The notebook is the parent and so deletes the page, which in turn deletes its label; the
    // caller gets the label only to write to it.
    auto* page = new wxPanel(notebook, wxID_ANY);
    notebook->AddPage(page, "Templates", false);
    // The 31 spaces give the label its initial width, so that a name set later has somewhere to
    // go.
    return new wxStaticText(page, wxID_ANY, wxString(' ', 31), wxPoint(8, 8));
}

// What start-up finds on a machine without the devices: no image source, no tracker, no motor.
program_parts stand_in_parts()
{
    program_parts parts;
    parts.create_image_sources = [] { wxLogDebug("No image-source front in this build: no image source found"); };
    parts.delete_image_sources = [] {};
    parts.create_position_sensors = [] { wxLogDebug("No position-sensor layer in this build: no tracker found"); };
    parts.create_pairer = [] {};
    parts.delete_pairer = [] {};
    parts.delete_position_sensors = [] {};
    parts.report_sensor_status = [] { wxLogDebug("No position-sensor layer in this build: nothing to report"); };
    parts.create_probe_motor = [] {};
    parts.delete_probe_motor = [] {};
    parts.create_colour_map = [] {};
    parts.delete_colour_map = [] {};
    // The four view hooks differ only in the window name they pass, which is what tells the
    // canvases apart in a search by name. Each canvas belongs to the parent it is given.
    parts.create_review_view = [](wxWindow* parent, long style) {
        return new cleared_canvas(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, style, "review_canvas");
    };
    parts.create_outline_view = [](wxWindow* parent, long style) {
        return new cleared_canvas(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, style, "outline_canvas");
    };
    parts.create_centre_view = [](wxWindow* parent, long style) {
        return new cleared_canvas(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, style, "centre_canvas");
    };
    parts.create_corner_view = [](wxWindow* parent, long style) {
        return new cleared_canvas(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, style, "corner_canvas");
    };
    // The return type is spelled out because a bare nullptr would make the lambda return
    // std::nullptr_t. With no object created, the matching delete hook has nothing to free.
    parts.create_calibration_object = []() -> calib_internals* { return nullptr; };
    parts.delete_calibration_object = [](calib_internals*) {};
    parts.init_object_list = [](contour_object*) {};
    parts.delete_correction = [](image_correlation*) {};
    parts.refresh_reslice = [](reslice_internals*) {};
    parts.read_data_file = [](const wxString& path) {
        wxLogWarning("Data files cannot be read by this build: %s", path);
        // False tells the caller that nothing was read; the warning above names the path for the
        // log.
        return false;
    };
    parts.read_template_file = [](const wxString& path) {
        wxLogWarning("Templates cannot be read by this build: %s", path);
        return false;
    };
    parts.create_templates_page = stand_in_templates_page;
    parts.main_frame_built = [](MainFrame*) {};
    parts.run_script = [](const wxString& script, const wxString&, bool) {
        wxLogWarning("Scripts cannot be run by this build: %s", script);
        return false;
    };
    parts.create_scripts_page = [](wxNotebook* notebook, MainFrame*) {
        notebook->AddPage(new wxPanel(notebook, wxID_ANY), "Scripts", false);
    };
    parts.clear_probe_data = [] {};
    parts.free_work_arrays = [] {};
    return parts;
}

} // namespace

void install_stand_in_program_parts()
{
    // Replaces the whole table, so parts set individually before this call are lost.
    installed_program_parts() = stand_in_parts();
}
