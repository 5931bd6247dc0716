/*
 * Runs the program's start-up and exit inside a test and records which hooks they call, in order.
 * The constructor fills the program parts and the hooks of `life` with lambdas that append to the
 * fixture's vectors; start() hands over a command line, and finish() disposes of the frame before
 * it runs the exit routine. A log target here collects messages for tests to search.
 */
#include "life_fixture.h"

#include "app/program_parts.h"
#include "stand_in_program_parts.h"
#include "gui_test_support.h"
#include "resources/base_res.h"
#include "resources/resource_record.h"

#include <wx/app.h>
#include <wx/dir.h>
#include <wx/ffile.h>
#include <wx/stdpaths.h>

#include <cstdlib>

namespace qv_test {

// SetActiveTarget returns the target it replaces, so captures must end in the reverse order of
// their making.
captured_log::captured_log() : previous(wxLog::SetActiveTarget(this)) {}

captured_log::~captured_log()
{
    wxLog::SetActiveTarget(previous);
}

bool captured_log::has(wxLogLevel level, const wxString& text) const
{
    for (const auto& [l, t] : records)
        if (l == level && t.Contains(text))
            return true;
    return false;
}

// Keeps the record without passing it on, so the previous target sees nothing meanwhile.
void captured_log::DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo&)
{
    records.emplace_back(level, msg);
}

// False as well when there is no frame at all.
bool closing_pending()
{
    return main_frame_ptr && wxPendingDelete.Member(main_frame_ptr);
}

namespace {

wxString new_temporary_folder()
{
    wxString path = wxFileName::CreateTempFileName("qv_life");
    // CreateTempFileName leaves a file under that name, which would stop Mkdir.
    wxRemoveFile(path);
    wxFileName::Mkdir(path, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    return path;
}

} // namespace

life_fixture::life_fixture() : home(new_temporary_folder())
{
    setenv("HOME", home.utf8_str(), 1);
    install_stand_in_program_parts();
    program_parts& parts = installed_program_parts();
    // The hooks keep `this` and the bare pointer, so names must be string literals or live as
    // long.
    const auto record = [this](const char* name) { return [this, name] { calls.push_back(name); }; };
    parts.create_colour_map = record("create colour map");
    parts.create_image_sources = [this] {
        // The suppression state is noted now because it may differ once start-up has returned.
        calls.push_back(base_res_t::persistence_is_suppressed() ? "create image sources (quiet)"
                                                                : "create image sources");
    };
    parts.create_position_sensors = record("create position sensors");
    parts.create_pairer = record("create pairer");
    parts.create_probe_motor = record("create probe motor");
    parts.init_object_list = [this](contour_object*) { calls.push_back("name objects"); };
    parts.delete_pairer = record("delete pairer");
    parts.delete_position_sensors = record("delete position sensors");
    parts.delete_image_sources = record("delete image sources");
    parts.clear_probe_data = record("clear probe data");
    parts.free_work_arrays = record("free work arrays");
    parts.delete_probe_motor = record("delete probe motor");
    parts.delete_colour_map = record("delete colour map");
    parts.read_data_file = [this](const wxString& path) {
        calls.push_back("read data " + path.utf8_string());
        return true;
    };
    parts.read_template_file = [this](const wxString& path) {
        calls.push_back("read template " + path.utf8_string());
        return true;
    };
    parts.open_image_file = [this](const wxString& path) {
        calls.push_back("open image " + path.utf8_string());
        return true;
    };
    parts.run_script = [this](const wxString& script, const wxString& log, bool) {
        calls.push_back("run script " + script.utf8_string() + " log " + log.utf8_string());
        return true;
    };
    life.show_about = record("about");
    life.progress_observer = [this](int value, const wxString& message) { progress.emplace_back(value, message); };
    life.frame_area = wxRect(0, 0, 1280, 900);
    life.program_path = wxStandardPaths::Get().GetExecutablePath();
}

life_fixture::~life_fixture()
{
    if (!finished)
        finish();
    // The recorders point into this object, so they are replaced before it goes.
    install_stand_in_program_parts();
    wxFileName::Rmdir(home, wxPATH_RMDIR_RECURSIVE);
}

bool life_fixture::start(const std::vector<wxString>& arguments)
{
    wxArrayString command_line;
    // Stands where argv[0] would, so `arguments` begin at index 1.
    command_line.push_back("quorvane");
    for (const wxString& a : arguments)
        command_line.push_back(a);
    return life.start(command_line);
}

void life_fixture::close_frame()
{
    wxCloseEvent close(wxEVT_CLOSE_WINDOW, main_frame_ptr->GetId());
    close.SetCanVeto(true);
    close.SetEventObject(main_frame_ptr);
    main_frame_ptr->GetEventHandler()->ProcessEvent(close);
}

void life_fixture::finish()
{
    finished = true;
    // A frame already waiting for deletion needs only the events below, not a second Destroy().
    if (main_frame_ptr && !closing_pending()) {
        main_frame_ptr->Destroy();
    }
    flush_events();
    // Null means there is no resource record left to shut down.
    if (res)
        life.exit();
}

wxString life_fixture::make_folder(const wxString& name)
{
    const wxString path = home + wxFILE_SEP_PATH + name;
    wxFileName::Mkdir(path, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    return path;
}

void life_fixture::touch(const wxString& folder, const wxString& name)
{
    // Mode "w" creates the file, or empties one that exists; the destructor closes it.
    wxFFile file(wxFileName(folder, name).GetFullPath(), "w");
}

} // namespace qv_test
