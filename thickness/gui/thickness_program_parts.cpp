/*
 * Backs two hooks of the thickness subsystem with wxWidgets dialogs. The progress factory wraps
 * each request in its own wxProgressDialog, whose update turns false once the user cancels; the
 * question answers true on OK alone, so closing the box counts as a refusal.
 */
#include "thickness/gui/thickness_program_parts.h"

#include "surfaces/surface_operation_progress.h"
#include "thickness/thickness_files.h"

#include <wx/msgdlg.h>
#include <wx/progdlg.h>

namespace {

// A cancellable progress dialog with its times shown.
class toolkit_surface_progress final : public surface_operation_progress {
public:
    // A maximum of 0 or less becomes 1, so the dialog gets a usable range.
    explicit toolkit_surface_progress(const surface_progress_request& request)
        : dialog_(request.title, request.message, std::max(1, request.maximum), nullptr,
                  wxPD_CAN_ABORT | wxPD_AUTO_HIDE | wxPD_ELAPSED_TIME | wxPD_ESTIMATED_TIME | wxPD_REMAINING_TIME |
                      (request.application_modal ? wxPD_APP_MODAL : 0))
    {
        // This only widens the dialog; -1 keeps its height.
        if (request.minimum_width > dialog_.GetSize().x)
            dialog_.SetSize(request.minimum_width, -1);
    }

    bool update(int value, const wxString& message) override { return dialog_.Update(value, message); }

private:
    wxProgressDialog dialog_;
};

} // namespace

void install_thickness_program_parts()
{
    installed_surface_progress_factory() = [](const surface_progress_request& request) {
        return std::make_unique<toolkit_surface_progress>(request);
    };
    install_thickness_overwrite_question([](const wxString& text, const wxString& caption) {
        return wxMessageBox(text, caption, wxOK | wxCANCEL | wxICON_EXCLAMATION) == wxOK;
    });
}
