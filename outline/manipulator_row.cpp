/*
 * Creates the three manipulator widgets for one reslice entry and lays them out in a horizontal
 * row.
 */
#include "outline/manipulator_row.h"

#include "outline/trackball.h"
#include "outline/trackgrid.h"
#include "outline/trackzgrid.h"

#include <wx/sizer.h>

void place_manipulators(wxWindow* page, int reslice_index)
{
    const wxSize size(100, 100);
    // The page owns the widgets as their parent, and takes over the sizer in SetSizer.
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new trackball(reslice_index, page, wxID_ANY, wxDefaultPosition, size), 0, wxALL, 4);
    row->Add(new trackgrid(reslice_index, page, wxID_ANY, wxDefaultPosition, size), 0, wxALL, 4);
    row->Add(new trackzgrid(reslice_index, page, wxID_ANY, wxDefaultPosition, size), 0, wxALL, 4);
    page->SetSizer(row);
}
