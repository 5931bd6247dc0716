// The task pages as titled, empty pages: each subsystem builds its own page's controls and
// listeners in its builder when it arrives. The Probe calib page already carries its two
// scale-line toggles, its region button and its temporal toggle, which the main frame's tool
// and page handlers release or enable.
#include "app/main_frame.h"

#include "app/control_ids.h"
#include "app/program_parts.h"

#include <wx/button.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/tglbtn.h>

namespace {

wxPanel* add_titled_page(wxNotebook* notebook, const wxString& title)
{
    auto* page = new wxPanel(notebook, wxID_ANY);
    notebook->AddPage(page, title, false);
    return page;
}

} // namespace

// The Templates page belongs to the data-file services, reached through the program's hooks.
void MainFrame::CreateTemplatesTaskPage(wxNotebook* notebook)
{
    template_name_label = installed_program_parts().create_templates_page(notebook, this);
}

void MainFrame::show_template_name(const wxString& name)
{
    template_name_label->SetLabel(name);
}
void MainFrame::CreateIsocentreTaskPage(wxNotebook* notebook) { add_titled_page(notebook, "Isocentre"); }
void MainFrame::CreatePointerTaskPage(wxNotebook* notebook) { add_titled_page(notebook, "Pointer"); }
void MainFrame::CreatePointCalTaskPage(wxNotebook* notebook) { add_titled_page(notebook, "Cal with pointer"); }
void MainFrame::CreatePressureTaskPage(wxNotebook* notebook) { add_titled_page(notebook, "Pressure"); }
void MainFrame::CreateDrawTaskPage(wxNotebook* notebook) { add_titled_page(notebook, "Draw"); }
void MainFrame::CreateLandmarksTaskPage(wxNotebook* notebook) { add_titled_page(notebook, "Landmarks"); }
void MainFrame::CreateStrainTaskPage(wxNotebook* notebook) { add_titled_page(notebook, "Strain"); }
void MainFrame::CreateThicknessTaskPage(wxNotebook* notebook) { add_titled_page(notebook, "Thickness"); }
void MainFrame::CreateFitModelTaskPage(wxNotebook* notebook) { add_titled_page(notebook, "Fit shape model"); }
void MainFrame::CreateScriptsTaskPage(wxNotebook* notebook) { add_titled_page(notebook, "Scripts"); }
void MainFrame::CreateSpineTaskPage(wxNotebook* notebook) { add_titled_page(notebook, "Spine"); }

void MainFrame::CreateProbeCalibTaskPage(wxNotebook* notebook)
{
    wxPanel* page = add_titled_page(notebook, "Probe calib");
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(new wxToggleButton(page, ID_CAL_TEMPORAL_TOGGLE, "Temporal calibration"), 0, wxALL, 4);
    sizer->Add(new wxToggleButton(page, ID_MARK_FIRST_LINE, "   Mark ends of first line   "), 0, wxALL, 4);
    sizer->Add(new wxToggleButton(page, ID_MARK_SECOND_LINE, "   Mark ends of second line  "), 0, wxALL, 4);
    sizer->Add(new wxButton(page, ID_CAL_DEFINE_ROI, "Define region"), 0, wxALL, 4);
    page->SetSizer(sizer);
}
