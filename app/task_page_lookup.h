#pragma once
// Finding a task page of the main frame by its class, and sizes given in dialog units.
#include "app/main_frame.h"

#include <wx/notebook.h>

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
