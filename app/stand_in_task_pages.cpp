// The task pages as titled, empty pages: each subsystem builds its own page's controls and
// listeners in its builder when it arrives.
#include "app/main_frame.h"

#include "app/program_parts.h"
#include "resources/resource_record.h"

#include <wx/notebook.h>
#include <wx/panel.h>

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

void MainFrame::CreateScriptsTaskPage(wxNotebook* notebook)
{
    installed_program_parts().create_scripts_page(notebook, this);
}
