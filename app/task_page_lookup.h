#pragma once
// Finding a task page of the main frame by its class, sizes given in dialog units, and the
// set-up the scrolled task pages share.
#include "app/main_frame.h"

#include <wx/notebook.h>
#include <wx/scrolwin.h>
#include <wx/settings.h>
#include <wx/sizer.h>

#include <algorithm>

// The frame's task page of class Page; null before it is built.
template <typename Page>
Page* task_page_of(const MainFrame& frame)
{
    if (frame.task_notebook == nullptr)
        return nullptr;
    for (std::size_t k = 0; k < frame.task_notebook->GetPageCount(); ++k)
        if (auto* page = dynamic_cast<Page*>(frame.task_notebook->GetPage(k)))
            return page;
    return nullptr;
}

// A size in the frame's dialog units as pixels; a default height of -1 stays -1.
inline wxSize dialog_units(const MainFrame& frame, int width, int height = -1)
{
    const wxSize pixels = frame.ConvertDialogToPixels(wxSize(width, std::max(height, 0)));
    return {pixels.x, height < 0 ? -1 : pixels.y};
}

// A scrolled task page in the button-face colour, scrolled 10 pixels a step, added to the
// notebook under `title` without being selected; returns its vertical sizer.
inline wxBoxSizer* set_up_task_page(wxScrolledWindow& page, wxNotebook* notebook, const wxString& title)
{
    page.SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
    page.SetScrollRate(10, 10);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    page.SetSizer(sizer);
    notebook->AddPage(&page, title, false);
    return sizer;
}
