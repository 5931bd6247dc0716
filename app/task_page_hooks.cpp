// The Templates and Scripts pages belong to subsystems above the shell: the frame builds them
// through the program's hooks.
#include "app/main_frame.h"

#include "app/program_parts.h"

#include <wx/notebook.h>
#include <wx/stattext.h>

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
