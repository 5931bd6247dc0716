#pragma once
// The script functions carried out on the main window: each drives the handlers that the
// menus and pages drive, and reports its outcome on RES_SCRIPT_WRITE_MESSAGE. Functions of
// parts of the program not in this build report that they cannot run.
#include "script/script_services.h"

class MainFrame;
class wxWindow;

class main_frame_script_functions final : public script_executor {
public:
    explicit main_frame_script_functions(MainFrame* frame) : frame(frame) {}

    void call_function(const wxString& label, const std::vector<wxString>& arguments) override;
    // With input blocked, only the window of the running progress display takes input.
    void yield(bool block_user_input) override;
    void set_progress_window(wxWindow* window) { progress_window = window; }

private:
    void file_save_as(const wxString& suffix);

    MainFrame* frame;
    wxWindow* progress_window = nullptr;
};

// True when the text can be part of a file name: no path separator, no "..", no control
// character.
bool safe_file_name_part(const wxString& text);
