#pragma once
// The Scripts task page: an editor to write, load, save and run a script and an output box
// that collects the script's report lines. It owns the main window's one Script.
#include "script/gui/main_frame_script_functions.h"
#include "script/gui/unattended_dialog_guard.h"
#include "script/script.h"

#include "app/side_pane_page.h"

#include <memory>

class MainFrame;
class wxNotebook;
class wxProgressDialog;
class wxTextCtrl;

class scripts_page final : public side_pane_page,
                           public script_output,
                           public script_choice_names,
                           public script_progress {
public:
    scripts_page(wxNotebook* notebook, MainFrame* frame);
    ~scripts_page() override;

    wxTextCtrl* editor() const { return editor_; }
    wxTextCtrl* output() const { return output_; }
    Script& script() { return *script_; }

    void load_script();
    void run_editor_script();
    bool save_script_for_run();
    void clear_output();
    void save_output();
    // Runs a script file from the command line; the output goes to debug_path when that is
    // not empty. An unattended run answers no question: dialogs get the harmless answer and
    // an error. True when the script ran without error.
    bool batch_run(const wxString& script_path, const wxString& debug_path, bool unattended);

    // script_output, script_choice_names, script_progress
    void append(const wxString& line) override;
    std::vector<wxString> object_names() override;
    std::vector<wxString> surface_names() override;
    wxString selected_surface() override;
    void open() override;
    bool update(int value) override;
    void close() override;

private:
    void build_controls();
    bool run_editor_text();
    void show_missing_script();

    MainFrame* frame;
    wxTextCtrl* editor_ = nullptr;
    wxTextCtrl* output_ = nullptr;
    wxProgressDialog* progress = nullptr;
    main_frame_script_functions functions;
    unattended_dialog_guard dialog_guard;
    std::unique_ptr<Script> script_;
};
