// Closing the main window. Every road out of the program settles the data set's unsaved
// changes first: the close box, File > Quit and the session's query ask whether to save
// them, discard them or stay; a close nobody can refuse keeps them in a new file pair; an
// unattended run logs what it leaves unsaved. Then playback, settings, devices and page
// listeners end in order before the window goes.
#include "app/main_frame.h"

#include "app/control_ids.h"
#include "app/held_close_request.h"
#include "app/program_life.h"
#include "app/program_parts.h"
#include "resources/dynabuf.h"
#include "resources/resource_record.h"
#include "resources/settings_store.h"
#include "resources/shared_constants.h"

#include <wx/config.h>
#include <wx/fileconf.h>
#include <wx/filename.h>
#include <wx/html/helpfrm.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/toolbar.h>
#include <wx/utils.h>

namespace {

constexpr std::int32_t data_file_mask = res_flag_data_header | res_flag_data_body;

// Frames recorded so far count only when recording stops: until then they are unsaved
// image data whatever the marks say.
bool recording_frames()
{
    return res->recording_now->read() && frame_buffer && !frame_buffer->timestamps.empty();
}

wxString data_file_path()
{
    return res->ascii_filename->read().GetFullPath();
}

enum class closing_answer { save, discard, cancel };

closing_answer ask_about_unsaved_data(wxWindow* parent, const wxString& groups)
{
    const wxFileName data_file = res->ascii_filename->read();
    wxString question = "There are unsaved changes for:\n\n" + groups + "\n";
    question += data_file.GetName().empty() ? wxString("Save them before closing?")
                                            : "Save them to " + data_file.GetFullPath() + " before closing?";
    wxMessageDialog dialog(parent, question, "Unsaved changes", wxYES_NO | wxCANCEL | wxICON_WARNING);
    dialog.SetYesNoCancelLabels("&Save", "&Discard", "Cancel");
    switch (dialog.ShowModal()) {
    case wxID_YES:
        return closing_answer::save;
    case wxID_NO:
        return closing_answer::discard;
    default:
        return closing_answer::cancel;
    }
}

// The first free "<name>_unsaved_N.qv" in `folder`: a copy there replaces nothing.
wxString unreplacing_copy_path(const wxString& folder)
{
    const wxString stub = res->ascii_filename->read().GetName() + "_unsaved";
    const int n = first_free_data_file_number(folder, stub);
    return wxFileName(folder, wxString::Format("%s_%i.qv", stub, n)).GetFullPath();
}

void close_help_window(wxHtmlHelpController& help)
{
    if (wxHtmlHelpFrame* window = help.GetFrame())
        window->Close(true);
}

// Closing goes on whatever happens; a settings file that cannot be written is worth a warning.
void flush_settings_at_closing()
{
    if (!settings_store)
        return;
    bool written = false;
    {
        wxLogNull quiet;  // the store's own error box would interrupt closing
        written = settings_store->Flush();
    }
    if (!written)
        wxLogWarning("The settings could not be written to %s.", settings_file_name);
}

void delete_default_config_store()
{
    delete wxConfigBase::Set(nullptr);
}

} // namespace

wxString MainFrame::unsaved_data_groups() const
{
    wxString groups;
    const bool recording = recording_frames();
    if (res->buf_frames->read() > 0 || recording)
        base_res_t::list_changed_groups(data_file_mask, groups);
    const wxString image_data = wxString(" - ") + parameter_group_names[0] + "\n";
    if (recording && !groups.StartsWith(image_data))
        groups.Prepend(image_data);
    return groups;
}

void MainFrame::OnClose(wxCloseEvent& event)
{
    if (torn_down)
        return;
    if (event.CanVeto()) {
        if (!unsaved_data_settled() || torn_down) {
            event.Veto();
            return;
        }
    } else {
        keep_unsaved_data("Quorvane was closed without a question");
    }
    tear_down();
}

bool MainFrame::Enable(bool enable)
{
    const bool changed = wxFrame::Enable(enable);
    if (enable && held_close)
        held_close->window_enabled();
    return changed;
}

void MainFrame::close_after_unattended_run()
{
    if (torn_down)
        return;
    const wxString groups = unsaved_data_groups();
    if (!groups.empty())
        wxLogWarning("Closing without saving the changes of %s for:\n%s", data_file_path(), groups);
    tear_down();
}

bool MainFrame::unsaved_data_settled()
{
    const wxString groups = unsaved_data_groups();
    if (groups.empty())
        return true;
    switch (ask_about_unsaved_data(this, groups)) {
    case closing_answer::discard:
        return true;
    case closing_answer::cancel:
        return false;
    case closing_answer::save:
        break;
    }
    // File > Save, or Save as where the data set has no file yet. A cancelled or failed save
    // leaves the changes unsaved, and the program stays open with them.
    wxCommandEvent save(wxEVT_MENU, res->ascii_filename->read().GetName().empty() ? ID_FILE_SAVE_AS : ID_FILE_SAVE);
    save.SetEventObject(this);
    ProcessWindowEvent(save);
    return unsaved_data_groups().empty();
}

// Nobody can be asked (the session is ending, an unattended script replaces the data set): the
// changes are saved as a new file pair beside the data file, or in the home folder, so that
// nothing recorded is silently lost and no earlier version is replaced without the user's word.
bool MainFrame::keep_unsaved_data(const wxString& why)
{
    const wxString groups = unsaved_data_groups();
    if (groups.empty())
        return true;
    const auto& save_copy = installed_program_parts().save_data_set_as;
    const wxString folders[] = {res->ascii_filename->read().GetPath(wxPATH_GET_VOLUME), wxGetHomeDir()};
    for (const wxString& folder : folders) {
        const wxString copy = unreplacing_copy_path(folder);
        if (save_copy && save_copy(copy)) {
            wxLogWarning("%s, so the unsaved changes for:\n%swere saved as %s.", why, groups, copy);
            return true;
        }
    }
    wxLogError("%s, and the unsaved changes for:\n%scould not be saved.", why, groups);
    return false;
}

void MainFrame::tear_down()
{
    torn_down = true;
    if (toolbar->GetToolState(ID_TOOL_PLAY))
        res->idle_event->remove_proc(controls_listener);
    close_help_window(help_controller);
    flush_settings_at_closing();
    // The help controller writes its settings again when the window goes: not into a deleted store.
    help_controller.UseConfig(nullptr);
    delete_default_config_store();

    program_parts& parts = installed_program_parts();
    parts.delete_pairer();
    parts.delete_position_sensors();
    parts.delete_image_sources();

    // Detached before deletion: no resource keeps a procedure of a page that is going.
    page_listeners.release_all();
    Destroy();
}
