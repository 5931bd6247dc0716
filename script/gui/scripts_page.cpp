/*
 * Builds the page's editor and output box, and carries script text from a file or the editor into
 * the one Script, whose report lines come back through append(). The page passes itself to the
 * Script as output, name lists and progress window, and passes functions as the executor. Loading,
 * saving and running share the script_filename and debug_filename resources, so each dialog opens
 * on the last file used. A button run goes through run_editor_script(), which may first ask for a
 * save, while batch_run() loads its file and runs without asking; both end in run_editor_text().
 */
#include "script/gui/scripts_page.h"

#include "app/control_ids.h"
#include "app/main_frame.h"
#include "files/file_gate.h"
#include "resources/resource_record.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/datetime.h>
#include <wx/filedlg.h>
#include <wx/log.h>
#include <wx/notebook.h>
#include <wx/progdlg.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/textctrl.h>

namespace {

const char* const text_files = "Text files (*.txt)|*.txt";

// Null before the main window exists, when no window has this id, or when the window is not a
// choice, so callers must test the result.
wxChoice* choice_of(int id)
{
    return main_frame_ptr == nullptr ? nullptr : dynamic_cast<wxChoice*>(wxWindow::FindWindowById(id, main_frame_ptr));
}

// The entries of a choice of the main window from entry `first` on; none while the choice's
// page is not built.
std::vector<wxString> entries_of(int id, unsigned first)
{
    std::vector<wxString> entries;
    if (wxChoice* choice = choice_of(id))
        for (unsigned i = first; i < choice->GetCount(); ++i)
            entries.push_back(choice->GetString(i));
    return entries;
}

}  // namespace

// The callbacks given to functions look up script_ only when called, which lets functions be built
// before the Script that refers to it. The controls are built before the Script as well, because
// its reports go to output_.
scripts_page::scripts_page(wxNotebook* notebook, MainFrame* frame)
    : side_pane_page(notebook, wxID_ANY),
      frame(frame),
      functions(frame, {[this](const wxString& base) { return script_->next_image_number(base); },
                        [this] { script_->compose_results_name(); }})
{
    SetScrollRate(10, 10);
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
    build_controls();
    notebook->AddPage(this, "Scripts", false);
    script_ = std::make_unique<Script>(script_services{*this, functions, *this, *this});
}

scripts_page::~scripts_page()
{
    // The Script goes first: it reports through this page and its destructor takes its watcher off
    // the message resource, so no message can arrive while the rest is torn down.
    script_.reset();
    close();
}

void scripts_page::build_controls()
{
    auto* page_sizer = new wxBoxSizer(wxVERTICAL);
    // The new text box is handed back through the reference, which is how editor_ and output_ get
    // their values. The buttons carry only ids; their clicks travel up to the main window's
    // handlers.
    const auto add_group = [&](const wxString& title, std::initializer_list<std::pair<int, const char*>> buttons,
                               wxTextCtrl*& text, int text_id, long style) {
        auto* group = new wxStaticBoxSizer(wxVERTICAL, this, title);
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        // The toolkit's narrow frame: three buttons share the width of a 1280-pixel screen's pane.
        for (const auto& [id, label] : buttons)
            row->Add(new wxButton(group->GetStaticBox(), id, label, wxDefaultPosition,
                                  frame->ConvertDialogToPixels(wxSize(24, -1)), wxBU_EXACTFIT),
                     0, wxALL, 5);
        group->Add(row, 0, wxALIGN_CENTER_HORIZONTAL);
        text = new wxTextCtrl(group->GetStaticBox(), text_id, wxEmptyString, wxDefaultPosition,
                              frame->ConvertDialogToPixels(wxSize(-1, 160)),
                              wxTE_MULTILINE | wxTE_DONTWRAP | wxHSCROLL | wxSUNKEN_BORDER | style);
        // Focus events do not travel up to parent windows, so the handler is bound on the box
        // itself.
        text->Bind(wxEVT_KILL_FOCUS, &MainFrame::OnTextKillFocus, frame);
        group->Add(text, 1, wxEXPAND);
        page_sizer->Add(group, 0, wxEXPAND | wxALL, 5);
    };
    add_group("Script Editor:",
              {{ID_SCRIPT_EDITOR_LOAD, "Load"}, {ID_SCRIPT_EDITOR_RUN, "Run"}, {ID_SCRIPT_EDITOR_SAVE, "Save"}}, editor_,
              ID_SCRIPT_OUTPUT_TEXT, 0);
    add_group("Script Output:", {{ID_SCRIPT_OUTPUT_CLEAR, "Clear"}, {ID_SCRIPT_OUTPUT_SAVE, "Save"}}, output_,
              wxID_ANY, wxTE_READONLY);
    SetSizer(page_sizer);
}

void scripts_page::append(const wxString& line)
{
    output_->AppendText(line);
}

std::vector<wxString> scripts_page::object_names() { return entries_of(ID_CURRENT_OBJECT, 0); }

// The surface choice's first entry is "(none)".
std::vector<wxString> scripts_page::surface_names() { return entries_of(ID_THICKNESS_SURF_CHOICE, 1); }

// Unlike surface_names() this does not leave out "(none)": it comes back as text when selected. An
// empty string means that the choice is absent or has no selection.
wxString scripts_page::selected_surface()
{
    wxChoice* surfaces = choice_of(ID_THICKNESS_SURF_CHOICE);
    return surfaces == nullptr ? wxString() : surfaces->GetStringSelection();
}

void scripts_page::open()
{
    // A window left from an earlier run is removed first, so that its pointer is not overwritten
    // and lost.
    close();
    progress = new wxProgressDialog("Running script", "Currently running script", 10000, nullptr,
                                    wxPD_CAN_ABORT | wxPD_APP_MODAL | wxPD_AUTO_HIDE | wxPD_ELAPSED_TIME |
                                        wxPD_ESTIMATED_TIME | wxPD_REMAINING_TIME | wxSTAY_ON_TOP);
    functions.set_progress_window(progress);
}

// False once the user has pressed Cancel. With no window there is nobody to cancel, so the answer
// is true. Values run up to the 10000 given in open().
bool scripts_page::update(int value) { return progress == nullptr || progress->Update(value); }

void scripts_page::close()
{
    // The functions drop their pointer before the window is deleted. Calling close() with no
    // window open does no harm, since deleting null does nothing.
    functions.set_progress_window(nullptr);
    delete progress;  // at once: a deferred deletion would outlive the loop it runs in
    progress = nullptr;
}

void scripts_page::load_script()
{
    const wxFileName current = res->script_filename->current_value();
    wxFileDialog dialog(frame, "Choose script file", current.GetPath(), current.GetFullName(), text_files,
                        wxFD_OPEN);
    if (dialog.ShowModal() != wxID_OK)
        return;
    if (file_gate::refuse_logged(dialog.GetPath()))
        return;
    // The dialog does not insist on an existing file, so a typed name can lead nowhere.
    if (wxFileName::FileExists(dialog.GetPath())) {
        res->script_filename->write(wxFileName(dialog.GetPath()));
        // Loading marks the text as unmodified, so a Run straight afterwards does not ask for a
        // save.
        editor_->LoadFile(dialog.GetPath());
        output_->Clear();
    } else {
        show_missing_script();
    }
    output_->Update();
}

void scripts_page::show_missing_script()
{
    res->script_filename->write(wxFileName());
    // Cleared before the message is written, or the message's own report line would be wiped.
    output_->Clear();
    res->script_write_message->write("Script file doesn't exist.");
}

bool scripts_page::run_editor_text()
{
    // What runs is the text in the box, not the file on disk.
    if (script_->run(editor_->GetValue()))
        return true;
    wxLogError("Error in Script. See log for details.");
    return false;
}

void scripts_page::run_editor_script()
{
    // Only an edited text asks for a save, and a cancelled or failed save also cancels the run.
    if (editor_->IsModified() && !save_script_for_run())
        return;
    run_editor_text();
}

bool scripts_page::save_script_for_run()
{
    const wxFileName current = res->script_filename->current_value();
    wxFileDialog dialog(frame, "Script file must be saved to run (include .txt)", current.GetPath(),
                        current.GetFullName(), text_files, wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dialog.ShowModal() != wxID_OK)
        return false;
    const wxString path = dialog.GetPath();
    if (!editor_->SaveFile(path))
        return false;
    // Written without change procedures, so nothing that watches the resource reacts to a save.
    res->script_filename->write_no_changeprocs(wxFileName(path));
    wxFileName debug(path);
    // Read after the save, so the stamp is that of the file just written.
    const wxDateTime saved = debug.GetModificationTime();
    // Only the name part changes: run.txt becomes run_debug_ followed by
    // day-month-year__hour-minute-second, with folder and extension kept. The time is given in
    // GMT+1, whatever zone the machine is set to.
    debug.SetName(debug.GetName() + "_debug_" +
                  saved.Format("%d-%m-%y__%H-%M-%S", wxDateTime::TimeZone(wxDateTime::GMT1)));
    res->debug_filename->write(debug);
    return true;
}

void scripts_page::clear_output()
{
    output_->Clear();
    output_->Update();
}

void scripts_page::save_output()
{
    const wxFileName current = res->debug_filename->current_value();
    wxFileDialog dialog(frame, "Choose script file to save as (include .txt)", current.GetPath(),
                        current.GetFullName(), text_files, wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dialog.ShowModal() != wxID_OK)
        return;
    // The chosen name becomes the next dialog's suggestion, until another script save derives a
    // new one.
    res->debug_filename->write(wxFileName(dialog.GetPath()));
    output_->SaveFile(dialog.GetPath());
}

bool scripts_page::batch_run(const wxString& script_path, const wxString& debug_path, bool unattended)
{
    // Kept until the program ends: closing after the run has nobody to ask either.
    if (unattended) {
        // Engaged before the file checks, so that a dialog opened by any later step is answered
        // too.
        dialog_guard.engage();
        functions.set_unattended(true);
    }
    if (file_gate::refuse_logged(script_path)) {
        output_->Update();
        return false;
    }
    if (!wxFileName::FileExists(script_path)) {
        show_missing_script();
        output_->Update();
        return false;
    }
    res->script_filename->write(wxFileName(script_path));
    editor_->LoadFile(script_path);
    clear_output();
    // The result reflects the script alone: output that cannot be saved is logged but leaves it
    // unchanged.
    const bool ran = run_editor_text();
    if (!debug_path.empty() && !output_->SaveFile(debug_path))
        wxLogError("Cannot write the script output to %s.", debug_path);
    return ran;
}
