// The main window's handlers of the Templates page's folder button and template list.
#include "app/main_frame.h"
#include "app/task_page_lookup.h"
#include "files/gui/templates_page.h"

#include <wx/listctrl.h>

void MainFrame::OnTemplatesFolder(wxCommandEvent&)
{
    if (auto* page = task_page_of<templates_page>(*this))
        page->choose_folder();
}

void MainFrame::OnTemplateActivated(wxListEvent& event)
{
    auto* page = task_page_of<templates_page>(*this);
    if (page == nullptr)
        return;
    // An activation raised without its item's text still names the item by index.
    const long index = event.GetIndex();
    if (!event.GetText().empty())
        page->load_template(event.GetText());
    else if (index >= 0 && index < page->template_list()->GetItemCount())
        page->load_template(page->template_list()->GetItemText(index));
}
