#pragma once
// What every fuzz target of the data files needs around one input: the toolkit, a
// temporary folder that holds the settings file and the target's files (removed with
// everything in it afterwards), and one resource record and frame buffer with the line
// codecs installed, returned to their start between inputs.
#include <cstddef>
#include <cstdint>
#include <string>
#include <set>
#include <string_view>

#include <wx/string.h>

class fuzz_session {
public:
    // `codecs`: install the data-file line codecs (the resource-line target goes without).
    explicit fuzz_session(bool codecs = true);
    ~fuzz_session();
    fuzz_session(const fuzz_session&) = delete;
    fuzz_session& operator=(const fuzz_session&) = delete;

    const wxString& folder() const { return folder_; }
    // A path in the session's folder.
    wxString path(const wxString& name) const;
    // Writes bytes to a file of the folder; returns its path.
    wxString write_file(const wxString& name, const void* data, std::size_t size) const;
    wxString write_file(const wxString& name, std::string_view bytes) const
    {
        return write_file(name, bytes.data(), bytes.size());
    }
    // Names a file the program wrote for the input (a save, an image file named by a line),
    // so that it goes with the input's files.
    void note_written(const wxString& file_path) const;
    // Removes the files of the input: those written through the session and those noted
    // (never the settings file), so that a session kept for many inputs hands no file of one
    // input to the next (fuzz_input_scope calls it when the input ends).
    void remove_input_files() const;
    // The whole content of a file of the folder (empty when it cannot be read).
    std::string file_bytes(const wxString& name) const;

    // Puts the resource record and frame buffer back in place as fresh ones are: a read may
    // fill only what restart_data_set (tests/files/data_set_lifetime.h) empties.
    void return_data_set_to_start();

private:
    void start_data_set();
    void end_data_set();
    void name_data_file() const;

    wxString folder_;
    bool codecs_;
    // A set: a file written or noted twice for one input is removed once.
    mutable std::set<wxString> written_;
};

// One input's stay in a session: when the input ends, its files go and, when asked, the data
// set returns to its start. Tidying up at the end of the input rather than at the start of
// the next lets each input free what it allocated: libFuzzer runs an input a second time,
// watching for a leak, whenever it ends holding more blocks than it started with.
class fuzz_input_scope {
public:
    enum class data_set { kept, returned_to_start };
    explicit fuzz_input_scope(fuzz_session& session, data_set after = data_set::kept)
        : session_(session), after_(after)
    {
    }
    ~fuzz_input_scope()
    {
        session_.remove_input_files();
        if (after_ == data_set::returned_to_start)
            session_.return_data_set_to_start();
    }
    fuzz_input_scope(const fuzz_input_scope&) = delete;
    fuzz_input_scope& operator=(const fuzz_input_scope&) = delete;

private:
    fuzz_session& session_;
    data_set after_;
};

// Ends the process at once: a fuzz target found an input that breaks what it checks.
[[noreturn]] void fuzz_check_failed(const char* what);
