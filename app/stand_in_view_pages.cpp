// The view pages as titled, empty pages, with the part of the page-change handler that the
// main window relies on: disabled pages cannot be selected, the lower views show what the page
// needs, the help follows the page and RES_CURRENT_VISUAL_PAGE names it. The view-pages
// subsystem fills the pages and creates the reslice engines.
#include "app/main_frame.h"

#include "app/program_parts.h"
#include "app/stand_in_views.h"
#include "resources/resource_record.h"

#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/splitter.h>

#include <array>

namespace {

struct view_page {
    const char* title;
    const char* help_page;  // null: unchanged
};

constexpr std::array<view_page, 9> view_pages{{
    {"Blank", nullptr},
    {"Ortho", "ortho.htm"},
    {"Reslice", "reslice.htm"},
    {"Isocentre", "vis_isocent.htm"},
    {"Panorama", "panorama.htm"},
    {"Pressure", "vis_pressure.htm"},
    {"Thickness", "vis_thickness.htm"},
    {"RF Oscilloscope", "rfscope.htm"},
    {"Spine", "spine_intro.htm"},
}};

constexpr int spine_view_page = 8;
constexpr int ortho_view_page = 1;
constexpr int reslice_view_page = 2;

} // namespace

void MainFrame::CreateViewPages(wxNotebook* notebook)
{
    for (const view_page& page : view_pages)
        notebook->AddPage(new wxPanel(notebook, wxID_ANY), page.title, false);
    installed_program_parts().create_reslice_manipulators(notebook->GetPage(reslice_view_page));
    // The Spine page is kept for the spine task's users only.
    if (!res->spine_task->read()) {
        notebook->GetPage(spine_view_page)->Hide();
        notebook->RemovePage(spine_view_page);
    }
}

void MainFrame::OnViewPageChanged(wxBookCtrlEvent& event)
{
    const int page = event.GetSelection();
    if (page < 0 || page >= static_cast<int>(view_notebook->GetPageCount()))
        return;
    if (!view_notebook->GetPage(page)->IsEnabled()) {
        const int previous = res->current_visual_page->read();
        if (previous != page && previous < static_cast<int>(view_notebook->GetPageCount()))
            view_notebook->SetSelection(previous);
        return;
    }
    lower_splitter->Unsplit();
    if (page == 0) {
        centre_window->Hide();
        corner_window->Hide();
        lower_splitter->ReplaceWindow(lower_splitter->GetWindow1(), blank_window);
        blank_window->Show();
    } else {
        blank_window->Hide();
        lower_splitter->ReplaceWindow(lower_splitter->GetWindow1(), centre_window);
        centre_window->Show();
        if (page == ortho_view_page) {
            corner_window->Show();
            lower_splitter->SplitVertically(centre_window, corner_window);
        } else {
            corner_window->Hide();
        }
    }
    lower_splitter->UpdateSize();
    if (const char* help = view_pages[page].help_page)
        help_page = help;
    res->current_visual_page->write(page);
    installed_program_parts().view_page_shown(page);
}

bool MainFrame::update_rfscope_viable()
{
    // Nothing can feed the oscilloscope until RF probe definitions and RF sources exist.
    res->rfscope_viable->write(false);
    return false;
}
