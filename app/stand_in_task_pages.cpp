// The task pages as titled, empty pages: each subsystem builds its own page's controls and
// listeners in its builder when it arrives. The Draw page already keeps the sweep boundaries.
#include "app/main_frame.h"

#include "app/program_parts.h"
#include "resources/resource_record.h"

#include <wx/notebook.h>
#include <wx/panel.h>

#include <algorithm>
#include <vector>

namespace {

wxPanel* add_titled_page(wxNotebook* notebook, const wxString& title)
{
    auto* page = new wxPanel(notebook, wxID_ANY);
    notebook->AddPage(page, title, false);
    return page;
}

// What the sweep boundaries depend on: calibration, the frames and the sweep settings.
std::vector<base_res_t*> sweep_boundary_settings()
{
    return {res->xscale,    res->yscale,       res->xtrans,           res->ytrans,       res->ztrans,
            res->azimuth,   res->elevation,    res->roll,             res->buf_frames,   res->sweep_adjustment,
            res->sweeps_flag, res->use_partitioning, res->sweep_disp_number, res->use_single_sweep};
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

// The Draw page is empty but for its change procedure, which keeps the sweep boundaries.
void MainFrame::CreateDrawTaskPage(wxNotebook* notebook)
{
    add_titled_page(notebook, "Draw");
    auto* listener = page_listeners.adopt(new pmf_functor<MainFrame>(this, &MainFrame::DrawPageChanged));
    for (base_res_t* setting : sweep_boundary_settings())
        setting->add_proc(listener);
}

void MainFrame::DrawPageChanged()
{
    const std::vector<base_res_t*> settings = sweep_boundary_settings();
    if (std::none_of(settings.begin(), settings.end(), [](base_res_t* r) { return r->has_changed(); }))
        return;
    installed_program_parts().build_sweep_boundaries();
    res->dividing_planes->write();
}
void MainFrame::CreateLandmarksTaskPage(wxNotebook* notebook) { add_titled_page(notebook, "Landmarks"); }
void MainFrame::CreateStrainTaskPage(wxNotebook* notebook) { add_titled_page(notebook, "Strain"); }
void MainFrame::CreateThicknessTaskPage(wxNotebook* notebook) { add_titled_page(notebook, "Thickness"); }
void MainFrame::CreateFitModelTaskPage(wxNotebook* notebook) { add_titled_page(notebook, "Fit shape model"); }
void MainFrame::CreateScriptsTaskPage(wxNotebook* notebook)
{
    installed_program_parts().create_scripts_page(notebook, this);
}
void MainFrame::CreateSpineTaskPage(wxNotebook* notebook) { add_titled_page(notebook, "Spine"); }
