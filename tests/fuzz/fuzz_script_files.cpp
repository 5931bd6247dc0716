// Script files: parsed as the Scripts page parses them before a run, over a fresh data set,
// with the program's operations, choices, output and progress standing in. Open lines list
// the data files of a small folder: the parse runs in the session's folder, and inputs naming
// folders outside it are skipped, so that no input walks the whole file system. One record
// serves the run: a parse sets only values, which return to their start before each input.
#include <cstdint>
#include <string_view>
#include <vector>

#include <wx/filefn.h>
#include <wx/log.h>

#include "script/script.h"
#include "tests/fuzz/fuzz_session.h"

namespace {

class ignored_output final : public script_output {
public:
    void append(const wxString&) override {}
};

class ignored_executor final : public script_executor {
public:
    void call_function(const wxString&, const std::vector<wxString>&) override {}
    void yield(bool) override {}
    wxString show_view_page(long) override { return {}; }
};

class fixed_choices final : public script_choice_names {
public:
    std::vector<wxString> object_names() override { return {"Liver", "Kidney"}; }
    std::vector<wxString> surface_names() override { return {"Surface 1"}; }
    wxString selected_surface() override { return "Surface 1"; }
};

class silent_progress final : public script_progress {
public:
    void open() override {}
    bool update(int) override { return true; }
    void close() override {}
};

// The session's folder with data files in two sub-folders.
fuzz_session& session_with_data_files()
{
    static fuzz_session session(false);
    static const bool laid_out = [] {
        for (const char* folder : {"data", "data/more"})
            wxMkdir(session.path(folder));
        for (const char* file : {"data/a.qv", "data/b.qv", "data/more/c.qv"})
            session.write_file(file, "RES_END_HEADER\n");
        return true;
    }();
    (void)laid_out;
    return session;
}

bool names_outside_folders(std::string_view text)
{
    return text.find_first_of("/\\~") != std::string_view::npos || text.find("..") != std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz_session& session = session_with_data_files();
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (names_outside_folders(text))
        return 0;
    wxLogNull quiet;
    session.return_data_set_to_start();
    ignored_output output;
    ignored_executor executor;
    fixed_choices choices;
    silent_progress progress;
    Script script(script_services{output, executor, choices, progress});
    // Back in the fuzzer's folder before it writes anything.
    const wxString fuzzer_folder = wxGetCwd();
    wxSetWorkingDirectory(session.folder());
    script.parse(wxString::FromUTF8(text.data(), text.size()));
    wxSetWorkingDirectory(fuzzer_folder);
    return 0;
}
