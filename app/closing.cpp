// Closing the main window: the unsaved-changes question, then the orderly end of playback,
// settings, devices and page listeners before the window goes.
#include "app/main_frame.h"

#include "app/control_ids.h"
#include "app/program_parts.h"
#include "resources/resource_record.h"
#include "resources/settings_store.h"

#include <wx/config.h>
#include <wx/fileconf.h>
#include <wx/html/helpfrm.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/toolbar.h>

namespace {

constexpr std::int32_t data_file_mask = res_flag_data_header | res_flag_data_body;

// True when the user lets unsaved changes of the data set go (or there are none to ask about).
bool changes_may_be_dropped(wxWindow* parent)
{
    wxString question = "There are unsaved changes for:\n\n";
    if (res->buf_frames->read() <= 0 || !base_res_t::list_changed_groups(data_file_mask, question))
        return true;
    question += "\nSelect OK to ignore these changes";
    wxMessageDialog dialog(parent, question, "Ignore changes", wxOK | wxCANCEL | wxICON_WARNING);
    return dialog.ShowModal() == wxID_OK;
}

// A close that cannot be refused asks nothing; what it drops is named in a warning.
void warn_of_dropped_changes()
{
    wxString groups;
    if (res->buf_frames->read() > 0 && base_res_t::list_changed_groups(data_file_mask, groups))
        wxLogWarning("Closing without saving the changes for:\n%s", groups);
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

void MainFrame::OnClose(wxCloseEvent& event)
{
    if (!event.CanVeto()) {
        warn_of_dropped_changes();
    } else if (!changes_may_be_dropped(this)) {
        event.Veto();
        return;
    }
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
