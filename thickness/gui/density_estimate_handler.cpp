// The Thickness page's "Estimate cortical density": the estimate with its message boxes, the
// plot dialog and the page's "Convert thickness from FWHM".
#include "app/main_frame.h"
#include "resources/resource_record.h"
#include "thickness/density_estimate.h"
#include "thickness/gui/density_plot_dialog.h"
#include "thickness/gui/thickness_page.h"
#include "thickness/mathplot.h"

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/msgdlg.h>

#include <memory>

namespace {

// Holds the page by reference, so it must not outlive it; the handler keeps it only for the length
// of one estimate.
class page_density_estimate_ui final : public density_estimate_ui {
public:
    explicit page_density_estimate_ui(thickness_page& page) : page_(page) {}

    bool ask(const wxString& text) override
    {
        return wxMessageBox(text, "Cortical density", wxYES_NO | wxICON_INFORMATION) == wxYES;
    }

    void plot(const density_plot& plot, bool shown, const wxString& picture) override
    {
        std::unique_ptr<wxDialog> dialog(make_density_plot_dialog(plot));
        // `ShowModal` returns once the user closes the dialog, so the picture is saved after that.
        // The dialog object still exists then, because the pointer owns it until the function
        // ends.
        if (shown)
            dialog->ShowModal();
        if (!picture.empty())
            density_plot_window(*dialog)->SavePicture(picture, wxBITMAP_TYPE_PNG);
    }

    void enable_convert(bool enabled) override { page_.convert->Enable(enabled); }

private:
    thickness_page& page_;
};

} // namespace

void MainFrame::OnEstimateCorticalDensity(wxCommandEvent&)
{
    thickness_page* page = thickness_page::of(*this);
    if (!page)
        return;
    // In a script the thickness task is run first, with an empty event, before the page's current
    // object is read for the estimate.
    if (res->in_script->read()) {
        wxCommandEvent event;
        OnTaskThickness(event);
    }
    page_density_estimate_ui ui(*page);
    estimate_cortical_density(page->current_object(), ui);
}
