#include "tests/fuzz/fuzz_session.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include <wx/app.h>
#include <wx/filename.h>
#include <wx/init.h>
#include <wx/log.h>

#include "resources/settings_store.h"
#include "tests/files/data_set_lifetime.h"

namespace {

// The folder of the input being run, removed also when a check ends the process.
wxString active_folder;

void remove_active_folder()
{
    if (!active_folder.empty())
        wxFileName::Rmdir(active_folder, wxPATH_RMDIR_RECURSIVE);
    active_folder.clear();
}

// A toolkit assertion is a fault the fuzzer must see as a crash, not a line on stderr.
void abort_on_assert(const wxString& file, int line, const wxString& function, const wxString& condition,
                     const wxString& message)
{
    std::fprintf(stderr, "toolkit assertion %s failed in %s (%s:%d): %s\n", static_cast<const char*>(condition.utf8_str()),
                 static_cast<const char*>(function.utf8_str()), static_cast<const char*>(file.utf8_str()), line,
                 static_cast<const char*>(message.utf8_str()));
    remove_active_folder();
    std::abort();
}

// Swallows the readers' messages: thousands of inputs a second would flood the terminal.
class silent_log final : public wxLog {
protected:
    void DoLogRecord(wxLogLevel, const wxString&, const wxLogRecordInfo&) override {}
};

// Under libFuzzer nothing has started the toolkit; the corpus replay has.
void start_toolkit_once()
{
    static const bool started = [] {
        if (!wxAppConsole::GetInstance()) {
            static wxInitializer toolkit;
            delete wxLog::SetActiveTarget(new silent_log);
            // The toolkit formats its trace messages (one for every line its file configuration
            // adds) before the silent log drops them; every other level is still formatted.
            wxLog::SetLogLevel(wxLOG_Debug);
        }
        wxSetAssertHandler(abort_on_assert);
        return true;
    }();
    (void)started;
}

// Saves sync their files and their folder: on a memory file system that costs nothing, on a
// disk more than all the rest of an input.
wxString new_temporary_file()
{
    const wxString in_memory = wxFileName::CreateTempFileName("/dev/shm/qv-fuzz-");
    return in_memory.empty() ? wxFileName::CreateTempFileName("qv-fuzz-") : in_memory;
}

wxString new_temporary_folder()
{
    const wxString base = new_temporary_file();
    wxRemoveFile(base);
    if (!wxFileName::Mkdir(base))
        fuzz_check_failed("cannot make a temporary folder");
    return base;
}

} // namespace

void fuzz_check_failed(const char* what)
{
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    remove_active_folder();
    std::abort();
}

fuzz_session::fuzz_session(bool codecs) : codecs_(codecs)
{
    start_toolkit_once();
    folder_ = new_temporary_folder();
    active_folder = folder_;
    open_settings_store(folder_);
    start_data_set();
}

fuzz_session::~fuzz_session()
{
    end_data_set();
    close_settings_store();
    remove_active_folder();
}

void fuzz_session::start_data_set()
{
    create_data_set(codecs_);
    name_data_file();
}

void fuzz_session::name_data_file() const
{
    // Image files named by a line are looked for beside this data file.
    res->ascii_filename->write(wxFileName(path("data.qv")));
    base_res_t::save_all_current();
}

void fuzz_session::end_data_set()
{
    base_res_t::suspend_writes(false);
    destroy_data_set();
}

void fuzz_session::return_data_set_to_start()
{
    ::restart_data_set();
    name_data_file();
}

wxString fuzz_session::path(const wxString& name) const
{
    return folder_ + wxFileName::GetPathSeparator() + name;
}

wxString fuzz_session::write_file(const wxString& name, const void* data, std::size_t size) const
{
    const wxString file_path = path(name);
    std::ofstream out(file_path.fn_str(), std::ios::binary);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out)
        fuzz_check_failed("cannot write an input file");
    written_.insert(file_path);
    return file_path;
}

void fuzz_session::note_written(const wxString& file_path) const
{
    // A line may name no file at all: the path is then the folder's.
    if (!wxFileName(file_path).GetFullName().empty())
        written_.insert(file_path);
}

void fuzz_session::remove_input_files() const
{
    // Named files only: looking through the folder for every input cost more than removing.
    const wxString settings_path = path(settings_file_name);
    for (const wxString& file_path : written_)
        if (file_path != settings_path)
            wxRemoveFile(file_path);
    written_.clear();
}

std::string fuzz_session::file_bytes(const wxString& name) const
{
    std::ifstream in(path(name).fn_str(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
