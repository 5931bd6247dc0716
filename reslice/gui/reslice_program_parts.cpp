/*
 * Fills in the function slots that let other code work with the reslice engines without including
 * their headers. Each slot receives a small lambda: some go into the caller's program_parts, the
 * others into the shared reslice services. Builds and corrections get their progress window and
 * their yes/no question from here, so the installation has to run before the first of them needs
 * one.
 */
#include "reslice/gui/reslice_program_parts.h"

#include "app/program_parts.h"
#include "files/gui/picture_writer.h"
#include "reslice/image_correlation.h"
#include "reslice/multi_sweeps.h"
#include "reslice/recording_position_correction.h"
#include "reslice/reslice_internals.h"
#include "reslice/reslice_services.h"
#include "resources/base_res.h"
#include "resources/resource_record.h"

#include <wx/app.h>
#include <wx/msgdlg.h>
#include <wx/progdlg.h>

#include <algorithm>
#include <memory>

namespace {

// Application-modal: while a build reads the frames, the user cannot change them through
// another window; the build also holds its own references to what it reads.
class reslice_progress_dialog final : public build_progress {
public:
    // A range of 0, as with an empty frame buffer, is raised to 1 so that the dialog has a
    // positive maximum.
    reslice_progress_dialog(const wxString& title, const wxString& message, int range)
        : dialog_(new wxProgressDialog(title, message, std::max(range, 1), wxTheApp->GetTopWindow(),
                                       wxPD_APP_MODAL | wxPD_CAN_ABORT | wxPD_ELAPSED_TIME | wxPD_ESTIMATED_TIME |
                                           wxPD_REMAINING_TIME | wxSTAY_ON_TOP))
    {
    }
    ~reslice_progress_dialog() override { dialog_->Destroy(); }

    // False once the user has pressed Cancel, which tells the running job to stop.
    bool update(int value, const wxString& message) override { return dialog_->Update(value, message); }

private:
    wxProgressDialog* dialog_;
};

} // namespace

void install_reslice_program_parts(program_parts& parts)
{
    parts.refresh_reslice = [](reslice_internals* engine) {
        // Without an engine there is nothing to refresh, but the pending resource writes are still
        // delivered.
        if (engine != nullptr)
            engine->refresh();
        base_res_t::make_pending_writes_happen();
    };
    // The class is complete here, so its destructor runs and releases the records and the progress
    // window.
    parts.delete_correction = [](image_correlation* correction) { delete correction; };
    installed_reslice_services().open_progress = [](const wxString& title, const wxString& message, int range) {
        return std::unique_ptr<build_progress>(new reslice_progress_dialog(title, message, range));
    };
    installed_reslice_services().ask_yes_no = [](const wxString& caption, const wxString& question) {
        wxMessageDialog dialog(wxTheApp->GetTopWindow(), question, caption, wxYES_NO | wxICON_QUESTION);
        // Any ending other than Yes counts as No.
        return dialog.ShowModal() == wxID_YES;
    };
    install_recording_position_correction();
    installed_reslice_services().save_picture = [](std::uint8_t* rgb, int width, int height, const wxString& path,
                                                   picture_type type) {
        return save_rgb_picture(rgb, picture_size{width, height}, path, type);
    };
}
