#pragma once
// The box shown while another program holds a folder that this one wants to read or save:
// it says so and closes by itself once the folder is free (it looks every tenth of a second);
// Wait closes it to wait on, Cancel gives up waiting. The program's windows keep painting
// while it is shown.
#include <functional>

#include <wx/dialog.h>
#include <wx/timer.h>

class busy_folder_dialog final : public wxDialog {
public:
    static constexpr int look_interval_ms = 100;

    // `is_free` tells whether the folder has come free.
    busy_folder_dialog(wxWindow* parent, const wxString& folder, std::function<bool()> is_free);

    // False when the user gave up waiting.
    bool wait_on();

private:
    void on_look(wxTimerEvent& event);

    std::function<bool()> is_free_;
    wxTimer look_;
};
