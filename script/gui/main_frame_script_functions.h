#pragma once
// The script functions carried out on the main window: each drives the handlers that the
// menus, pages and views drive, and reports its outcome on RES_SCRIPT_WRITE_MESSAGE.
#include "script/script_services.h"

#include <functional>

class MainFrame;
class wxWindow;

class main_frame_script_functions final : public script_executor {
public:
    // What the functions need of the running script: the next number of an image base name
    // and the results name of the current data file.
    struct script_state {
        std::function<int(const wxString& base_name)> next_image_number;
        std::function<void()> compose_results_name;
    };

    main_frame_script_functions(MainFrame* frame, script_state state) : frame(frame), state(std::move(state)) {}

    void call_function(const wxString& label, const std::vector<wxString>& arguments) override;
    // With input blocked, only the window of the running progress display takes input.
    void yield(bool block_user_input) override;
    wxString show_view_page(long page) override;
    void set_progress_window(wxWindow* window) { progress_window = window; }
    // A run with nobody at the machine: a data set closed with unsaved changes is kept in a new
    // file pair instead of being asked about.
    void set_unattended(bool nobody_there) { unattended = nobody_there; }

private:
    bool run_file_function(const wxString& label, const std::vector<wxString>& arguments);
    // Saves the data set under RES_ASCII_FILENAME; reports when the file was not written.
    bool save_data_file(const wxString& label);
    // Closes the data set held, then opens the file; a failure names the logged reason.
    void open_data_file(const wxString& path);
    // Before FILE_OPEN or FILE_CLOSE drops the data set held: its unsaved changes are asked
    // about, or kept in a new pair in an unattended run. False (reported) when the run stops.
    bool unsaved_changes_settled(const wxString& label);
    // Saves the data set and its image file under the path, as File > Save as does.
    bool save_data_set_under(const wxString& path);

    MainFrame* frame;
    script_state state;
    wxWindow* progress_window = nullptr;
    bool unattended = false;
};

// True when the text can be part of a file name: no path separator, no "..", no control
// character.
bool safe_file_name_part(const wxString& text);
