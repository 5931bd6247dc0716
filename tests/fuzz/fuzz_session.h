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
    // Removes the files of the last input: those written through the session and those noted
    // (never the settings file), so that a session kept for many inputs hands no file of one
    // input to the next.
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
    // A set: writing the same names for every input must not allocate for every input, or
    // libFuzzer takes each input for a leak and checks the whole heap after it.
    mutable std::set<wxString> written_;
};

// Ends the process at once: a fuzz target found an input that breaks what it checks.
[[noreturn]] void fuzz_check_failed(const char* what);
