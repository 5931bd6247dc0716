#include "app/program_life.h"

#include "app/about_box.h"
#include "app/gl_attributes.h"
#include "app/listener_ownership.h"
#include "app/main_frame.h"
#include "app/program_ending.h"
#include "app/progress_box_under_modal_boxes.h"
#include "app/program_parts.h"
#include "app/program_wide.h"
#include "resources/dynabuf.h"
#include "resources/resource_record.h"
#include "resources/settings_store.h"
#include "resources/timestamp.h"

#include <wx/app.h>
#include <wx/display.h>
#include <wx/filename.h>
#include <wx/filesys.h>
#include <wx/fs_arc.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/progdlg.h>
#include <wx/stdpaths.h>
#include <wx/stopwatch.h>
#include <wx/sysopt.h>
#include <wx/utils.h>

#include <cerrno>
#include <cstdlib>
#include <optional>

#include <unistd.h>

program_life* the_program = nullptr;

wxString get_exec_dir(const wxString& program_path, const wxString& current_dir)
{
    const wxFileName program(program_path);
    if (program.IsAbsolute())
        return program.GetPath();
    wxString joined = current_dir;
    if (!joined.empty() && !joined.EndsWith(wxFILE_SEP_PATH))
        joined += wxFILE_SEP_PATH;
    joined += program_path;
    if (wxFileName::FileExists(joined))
        return wxFileName(joined).GetPath();
    wxPathList search_path;
    search_path.AddEnvList("PATH");
    const wxString found = search_path.FindAbsoluteValidPath(program_path);
    if (!found.empty())
        return wxFileName(found).GetPath();
    return wxEmptyString;
}

int first_free_data_file_number(const wxString& folder, const wxString& stub)
{
    for (int n = 1;; ++n) {
        const wxString base = wxString::Format("%s_%i", stub, n);
        if (!wxFileName::FileExists(wxFileName(folder, base + ".qv").GetFullPath()) &&
            !wxFileName::FileExists(wxFileName(folder, base + ".qvi").GetFullPath()))
            return n;
    }
}

bool script_run_requested(const wxArrayString& command_line)
{
    const std::size_t count = command_line.size();
    if (count >= 3 && command_line[count - 2].StartsWith("-s"))
        return true;
    return count == 2 && (command_line[1].Matches("*.txt") || command_line[1].Matches("*.TXT"));
}

bool script_run_closes(const wxArrayString& command_line)
{
    const std::size_t count = command_line.size();
    return script_run_requested(command_line) && (count == 2 || command_line[count - 2].Contains("c"));
}

program_life::program_life()
{
    show_about = [this] { show_startup_about_box(about_closes_after_ms); };
    frame_area = wxDisplay(0u).GetClientArea();
    program_path = wxStandardPaths::Get().GetExecutablePath();
}

program_life::~program_life()
{
    ending.reset();
    listen_to_session_end(false);
    release_listener(idle_watcher);
}

void program_life::report_progress(int value, const wxString& message, bool raise)
{
    if (progress_observer)
        progress_observer(value, message);
    if (!progress)
        return;
    progress->Update(value, message);
    if (raise) {
        if (progress->IsIconized())
            progress->Iconize(false);
        progress->Raise();
    }
}

void program_life::set_up_folders(const wxArrayString& command_line, bool& dir_given)
{
    dir_given = false;
    working_folder = wxGetHomeDir();
    if (command_line.size() > 1) {
        wxLogDebug("Quorvane called with %s", command_line[1]);
        if (command_line[1].StartsWith("dir=", &working_folder))
            dir_given = true;
        else
            working_folder = wxGetHomeDir();
    }
}

void program_life::choose_data_folder(bool dir_given)
{
    data_folder = working_folder;
    if (dir_given)
        return;
    // The documents folder of the user, when there is one under the working folder.
    const wxString documents = wxFileName(working_folder, wxEmptyString).GetPathWithSep() + "Documents";
    if (wxFileName::DirExists(documents))
        data_folder = documents;
}

void program_life::publish_default_names()
{
    const wxFileName folder(data_folder, wxEmptyString);
    res->template_filename->write(folder);
    res->script_filename->write(folder);
    res->debug_filename->write(folder);

    const wxString stub = res->filename_stub->read();
    const int n = first_free_data_file_number(data_folder, stub);
    const wxString base = wxString::Format("%s_%i", stub, n);
    res->ascii_filename->write(wxFileName(data_folder, base + ".qv"));
    res->bin_im_filename->write(base + ".qvi");
    res->exec_dir->write(get_exec_dir(program_path, wxGetCwd()));
}

bool program_life::start(const wxArrayString& command_line)
{
    the_program = this;
    app_locale = new wxLocale;
    app_locale->Init("C", "en", "C", false);
    wxHandleFatalExceptions(true);
    wxSystemOptions::SetOption("msw.notebook.themed-background", 0);

    bool dir_given = false;
    set_up_folders(command_line, dir_given);
    // An unattended run has nobody to read a message box: from here on, before the settings
    // file can give cause for one, log records go to stderr until the program ends.
    if (script_run_closes(command_line))
        send_log_records_to_stderr();
    open_settings_store(working_folder);

    if (script_run_requested(command_line))
        about_closes_after_ms = 3000;
    if (show_about)
        show_about();
    wxFileSystem::AddHandler(new wxArchiveFSHandler);
    wxBeginBusyCursor();

    progress = new wxProgressDialog("Initialising Quorvane", "Setting up internal resources ...", 100, nullptr,
                                    wxPD_APP_MODAL | wxPD_AUTO_HIDE);
    progress->SetWindowStyleFlag(progress->GetWindowStyleFlag() | wxSTAY_ON_TOP);
    std::optional<progress_box_under_modal_boxes> progress_out_of_the_way(std::in_place, progress);
    report_progress(0, "Setting up internal resources ...");

    res = new resource_record;
    base_res_t::suppress_persistence(true);
    choose_data_folder(dir_given);
    publish_default_names();

    gl_attributes = make_gl_attributes();
    frame_buffer = new dynabuf;
    program_clock = new timestamp;
    program_parts& parts = installed_program_parts();
    parts.create_colour_map();

    report_progress(10, "Searching for image sources ...");
    res->vid_card_list->write(new std::vector<vid_card_list_t>);
    parts.create_image_sources();

    report_progress(40, "Searching for position sensors ...");
    parts.create_position_sensors();
    parts.create_pairer();

    report_progress(70, "Searching for motor driver ...", false);
    parts.create_probe_motor();
    parts.init_object_list(res->object->read());

    report_progress(90, "Creating windows ...");
    new MainFrame("quorvane", frame_area.x, frame_area.y, frame_area.width, frame_area.height);
    parts.main_frame_built(main_frame_ptr);

    report_progress(100, wxEmptyString, false);
    // Its work done, the box goes now rather than after the command line: kept (hidden or not),
    // it came back on top of every window under a window manager and covered the questions that
    // opening the command line's file asks (the template's calibration Warning). Deleted at once:
    // the dialog runs its own event loop while no main loop exists yet, and a deferred deletion
    // would free that loop in the middle of a later yield.
    progress_out_of_the_way.reset();
    delete progress;
    progress = nullptr;
    base_res_t::suppress_persistence(false);
    base_res_t::save_all_current();

    idle_watcher = new pmf_functor<program_life>(this, &program_life::idle_watchers_changed);
    bind_idle(res->idle_event->read_worrylist_length(idle_watcher) > 0);

    if (show_frame)
        main_frame_ptr->Show();
    listen_to_session_end(true);
    listen_to_endings();
    open_command_line(command_line);
    if (main_frame_ptr) {
        wxTheApp->SetTopWindow(main_frame_ptr);
        wxCommandEvent no_event;
        main_frame_ptr->OnGUIWindows3D(no_event);
    }
    wxEndBusyCursor();
    return true;
}

namespace {

// The script may save pictures of the views: the shown window is realised and sized by the
// toolkit first, and its views get their normal share of it, as after a start without a script.
void lay_out_main_window()
{
    if (!main_frame_ptr->IsShown())
        return;
    wxStopWatch clock;
    wxSize last_size;
    for (int steady = 0; steady < 3 && clock.Time() < 5000;) {
        wxTheApp->Yield(true);
        wxMilliSleep(20);
        const wxSize size = main_frame_ptr->GetClientSize();
        steady = main_frame_ptr->IsShownOnScreen() && size == last_size ? steady + 1 : 0;
        last_size = size;
    }
    wxCommandEvent no_event;
    main_frame_ptr->OnGUIWindows3D(no_event);
    wxTheApp->Yield(true);
}

} // namespace

void program_life::open_command_line(const wxArrayString& command_line)
{
    const std::size_t count = command_line.size();
    if (count < 2 || !main_frame_ptr)
        return;
    program_parts& parts = installed_program_parts();
    wxString last = command_line[count - 1];
    if (last.Matches("*.qvi"))
        last = last.Left(last.length() - 1);
    else if (last.Matches("*.QVI"))
        last = last.Left(last.length() - 1);
    const bool data_file = last.Matches("*.qv") || last.Matches("*.QV");
    const bool template_file = last.Matches("*.qvt") || last.Matches("*.QVT");
    if (data_file && parts.read_data_file(last))
        main_frame_ptr->SetStatusText(res->ascii_filename->read().GetFullPath(), 2);
    if (template_file && parts.read_template_file(last))
        main_frame_ptr->show_template_name(wxFileName(last).GetFullName());
    // Any other file that is neither a script to run nor the working folder's "dir=" may be a
    // medical image or volume.
    const bool folder_only = count == 2 && last.StartsWith("dir=");
    if (!data_file && !template_file && !folder_only && !script_run_requested(command_line) && parts.open_image_file
        && parts.open_image_file(last))
        main_frame_ptr->SetStatusText(res->ascii_filename->read().GetFullPath(), 2);

    if (!script_run_requested(command_line))
        return;
    const bool close = script_run_closes(command_line);
    wxFileName log(last);
    log.SetName("qv_debug");
    lay_out_main_window();
    // Until it has ended well, an ending cuts the unattended run short.
    unattended_run_unfinished = close;
    script_failed = !parts.run_script(last, log.GetFullPath(), close);
    // Settings that cannot be written fail an unattended run as a failed save does.
    if (close && !flush_settings_store())
        script_failed = true;
    unattended_run_unfinished = close && script_failed;
    // Nobody is there to answer: closing asks nothing and logs what it leaves unsaved. An ending
    // that cut the run short keeps the changes and closes the window itself.
    if (close && main_frame_ptr && !(ending && ending->begun()))
        main_frame_ptr->close_after_unattended_run();
}

// Nobody is there to read message boxes (an unattended run, the session's end): log records
// go to stderr until the program ends, when the earlier target comes back.
void program_life::send_log_records_to_stderr()
{
    if (logging_to_stderr)
        return;
    log_before_script = wxLog::SetActiveTarget(new wxLogStderr);
    logging_to_stderr = true;
}

void program_life::listen_to_session_end(bool listen)
{
    if (listen == session_listened || !wxTheApp)
        return;
    if (listen) {
        wxTheApp->Bind(wxEVT_QUERY_END_SESSION, &program_life::on_query_end_session, this);
        wxTheApp->Bind(wxEVT_END_SESSION, &program_life::on_end_session, this);
    } else {
        wxTheApp->Unbind(wxEVT_QUERY_END_SESSION, &program_life::on_query_end_session, this);
        wxTheApp->Unbind(wxEVT_END_SESSION, &program_life::on_end_session, this);
    }
    session_listened = listen;
}

// Signals and the display's loss end the program through one road that keeps the unsaved
// changes, from start-up's command line on (an unattended script may be running).
void program_life::listen_to_endings()
{
    if (ending || !wxTheApp)
        return;
    program_ending::steps steps;
    steps.log_to_stderr = [this] { send_log_records_to_stderr(); };
    steps.keep_unsaved = [] {
        return !main_frame_ptr || main_frame_ptr->keep_unsaved_data("Quorvane was ended without a question");
    };
    steps.close = [] {
        if (main_frame_ptr)
            main_frame_ptr->Close(true);
        // The toolkit deletes the closed window, and then ends its loop, on its next idle event;
        // the ending closes from a main-loop source, after which no event may come to bring one
        // (the program at rest, or its passes paced without the toolkit): the program waited for
        // the watchdog and ended without its exit routine.
        wxWakeUpIdle();
    };
    steps.without_windows = [] {
        if (const auto& quiet_files = installed_program_parts().quiet_files)
            quiet_files();
    };
    steps.run_unfinished = [this] { return unattended_run_unfinished; };
    ending = std::make_unique<program_ending>(std::move(steps));
    ending->listen();
}

int program_life::ending_exit_code() const
{
    return ending ? ending->exit_code() : -1;
}

void program_life::on_query_end_session(wxCloseEvent& event)
{
    if (!event.CanVeto()) {
        end_with_the_session();
        return;
    }
    if (main_frame_ptr && !main_frame_ptr->Close(false))
        event.Veto();
}

void program_life::on_end_session(wxCloseEvent&)
{
    end_with_the_session();
}

// Closing the window here could pull it from under a box whose loop delivered the event: the
// one ending answers the boxes first and closes from the main loop.
void program_life::end_with_the_session()
{
    if (ending)
        ending->session_ended();
}

void program_life::bind_idle(bool bind)
{
    if (bind == idle_bound || !main_frame_ptr)
        return;
    if (bind)
        main_frame_ptr->Bind(wxEVT_IDLE, &program_life::on_idle, this);
    else
        main_frame_ptr->Unbind(wxEVT_IDLE, &program_life::on_idle, this);
    idle_bound = bind;
    idle_pace.run(bind);
}

void program_life::idle_watchers_changed()
{
    bind_idle(res->idle_event->read_worrylist_length(nullptr) > 0);
}

// The next pass comes with the pacer's tick or a reader's wake-up, not at once: the thread rests.
void program_life::on_idle(wxIdleEvent&)
{
    raise_idle_pass();
}

void program_life::raise_idle_pass()
{
    res->idle_event->write();
    res->idle_event->write();
}

int program_life::exit()
{
    listen_to_session_end(false);
    program_parts& parts = installed_program_parts();
    parts.clear_probe_data();
    parts.free_work_arrays();
    release_listener(idle_watcher);
    idle_bound = false;
    idle_pace.run(false);
    parts.delete_probe_motor();
    parts.delete_colour_map();
    delete frame_buffer;
    frame_buffer = nullptr;
    delete program_clock;
    program_clock = nullptr;
    delete res;
    res = nullptr;
    close_settings_store();
    delete[] gl_attributes;
    gl_attributes = nullptr;
    delete app_locale;
    app_locale = nullptr;
    // Only now: what the teardown logs (the settings file that cannot be written, above all)
    // must not become a message box that nobody will ever close.
    if (logging_to_stderr) {
        delete wxLog::SetActiveTarget(log_before_script);
        log_before_script = nullptr;
        logging_to_stderr = false;
    }
    if (the_program == this)
        the_program = nullptr;
    return 0;
}

void program_life::fatal()
{
    // Inside a signal handler only async-signal-safe calls are allowed: no toolkit, no heap, no
    // teardown of devices. A message box here could deadlock on a lock the faulting code holds,
    // and an unattended run has nobody to close it.
    static constexpr char message[] =
        "Fatal error in Quorvane: There has been a fatal error and Quorvane must now close.\n";
    const char* rest = message;
    std::size_t left = sizeof message - 1;
    while (left > 0) {
        const ssize_t written = ::write(STDERR_FILENO, rest, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            break;
        rest += written;
        left -= static_cast<std::size_t>(written);
    }
    std::_Exit(fatal_exit_code);
}
