// The main window's File menu handlers: each runs its command with the window as host.
#include "app/main_frame.h"
#include "files/gui/file_menu_commands.h"
#include "files/gui/file_menu_hooks.h"
#include "files/gui/volume_export_dialog.h"

#include <wx/filename.h>
#include <wx/stattext.h>

namespace {

// Lets the file commands act on the main window through the file_menu_host interface. It only
// refers to the frame, and each handler makes one on the stack, so a command must not keep the
// host after it returns.
class main_frame_host final : public file_menu_host {
public:
    explicit main_frame_host(MainFrame& frame) : frame_(frame) {}

    wxWindow* dialog_parent() override { return &frame_; }

    void stop_record_and_live() override { frame_.StopRecordAndLive(); }

    void show_data_file(const wxString& path) override { frame_.SetStatusText(path, 2); }

    void show_exported_file(const wxString& path) override
    {
        // For "/data/scan.qv", field 1 shows "scan.qv" and field 2 shows "/data". Status bar
        // fields count from 0.
        const wxFileName file(path);
        frame_.SetStatusText(file.GetFullName(), 1);
        frame_.SetStatusText(file.GetPath(wxPATH_GET_VOLUME), 2);
    }

    void show_frame_count(long count) override
    {
        frame_.frame_count_label->SetLabel(frame_.frame_count_text(-1.0, static_cast<int>(count)));
    }

    // Returned by reference so that a command can advance the window's own counter, which then
    // carries over to the next command.
    int& default_file_number() override { return frame_.next_file_number; }

    bool unsaved_changes_settled() override { return frame_.unsaved_data_settled(); }

    void before_template_save() override
    {
        // The hook is optional; when none is set, the template save goes ahead without it.
        if (const auto& hook = installed_file_menu_hooks().before_template_save)
            hook();
    }

private:
    MainFrame& frame_;
};

} // namespace

void MainFrame::OnFileNew(wxCommandEvent&)
{
    main_frame_host host(*this);
    file_new(host);
}

void MainFrame::OnFileOpen(wxCommandEvent&)
{
    main_frame_host host(*this);
    file_open(host);
}

void MainFrame::OnFileOpenDir(wxCommandEvent&)
{
    main_frame_host host(*this);
    file_open_dir(host);
}

void MainFrame::OnFileSave(wxCommandEvent&)
{
    main_frame_host host(*this);
    file_save(host);
}

void MainFrame::OnFileSaveas(wxCommandEvent&)
{
    main_frame_host host(*this);
    file_save_as(host);
}

void MainFrame::OnFileOpenTemplate(wxCommandEvent&)
{
    main_frame_host host(*this);
    file_open_template(host);
}

void MainFrame::OnFileSaveTemplate(wxCommandEvent&)
{
    main_frame_host host(*this);
    file_save_template(host);
}

void MainFrame::OnFileExportFrames(wxCommandEvent&)
{
    main_frame_host host(*this);
    file_export_frames(host);
}

namespace {
// The Export volumes dialog's label while that dialog is open.
wxStaticText* export_volumes_label = nullptr;
} // namespace

void MainFrame::OnFileExportVolumes(wxCommandEvent&)
{
    main_frame_host host(*this);
    // The label pointer lives at file scope because OnExportVolumesSlider() runs from separate
    // events and has to reach the same label.
    file_export_volumes(host, export_volumes_label);
}

void MainFrame::OnExportVolumesSlider(wxScrollEvent& event)
{
    // Relies on the label, which is null until an export dialog has supplied one, so this handler
    // is meant for events from that open dialog.
    show_volume_pair(export_volumes_label, event.GetPosition());
}

// Quit (also Ctrl+Q) asks about unsaved changes as the close box does: Cancel, or a save that
// does not happen, keeps the program open.
void MainFrame::OnFileQuit(wxCommandEvent&)
{
    // Close() without force sends a close event that its handler may veto. Destroying the window
    // directly would skip the question about unsaved changes.
    Close();
}
